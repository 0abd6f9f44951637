// The address table `got` (first thing in .data) and the decompressor's
// zero-initialised data `boot_bss` (first thing behind the file).
#include "layout.h"

	.section .data.got_table, "aw", %progbits
	.balign 4
	.global got
	.hidden got
	// Link-time addresses; fixup_and_unpack adds the load offset once.
got:
	.word packed_payload_end	// GOT_INPUT_END: stream plus size word
	.word heap_next			// GOT_HEAP_NEXT
	.word packed_payload		// GOT_PAYLOAD
	.word heap_live_blocks		// GOT_HEAP_LIVE_BLOCKS
	.word xz_crc32_table		// GOT_XZ_CRC32_TABLE
	.word heap_limit		// GOT_HEAP_LIMIT
	.word boot_halt			// GOT_BOOT_HALT
	.word unpack_dest		// GOT_UNPACK_DEST
	.word machine_nr		// GOT_MACHINE_NR
	.word heap_base			// GOT_HEAP_BASE
	.global got_end
	.hidden got_end
got_end:
	.size got, got_end - got

	.section .boot_bss, "aw", %nobits
	.balign 4
	.global boot_bss_start
	.hidden boot_bss_start
boot_bss_start:
	.global heap_limit, heap_base, unpack_dest, machine_nr
	.global xz_crc32_table, heap_live_blocks, heap_next
	.hidden heap_limit, heap_base, unpack_dest, machine_nr
	.hidden heap_live_blocks, heap_next
heap_limit:	.space 4
heap_base:	.space 4
unpack_dest:	.space 4
machine_nr:	.space 4
xz_crc32_table:	.space 1024
	.size xz_crc32_table, 1024
heap_live_blocks: .space 4
heap_next:	.space 4
	.global boot_bss_end
	.hidden boot_bss_end
boot_bss_end:
	.if boot_bss_end - boot_bss_start - BOOT_BSS_SIZE
	.error "boot_bss has the wrong size"
	.endif
	// clearance_check knows got's last word by this place.
	.if heap_base - boot_bss_start - 4
	.error "heap_base must be the second word of boot_bss"
	.endif
