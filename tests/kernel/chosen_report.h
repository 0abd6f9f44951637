// What the boot image wrote into the "/chosen" node of the kernel's tree,
// and the tree's memory reservations.
//
// Report lines (values of 8- and 4-byte properties as "0x" and 16 or 8 hex
// digits of the big-endian value; "absent" when missing; "badlen_N" when
// the length is not the expected one):
//   bootargs                 the text before the final NUL, with every byte
//                            outside '!'..'~' and every '\' as \xNN; "absent"
//   bootargs_len, bootargs_nul   the property's length, whether its last byte is NUL
//   bootargs_crc32           see bootargs_report.h
//   chosen_initrd_start, chosen_initrd_end, chosen_uefi_system_table,
//   chosen_uefi_mmap_start (8 bytes), chosen_uefi_mmap_size,
//   chosen_uefi_mmap_desc_size, chosen_uefi_mmap_desc_ver (4 bytes)
//   chosen_mmap_placeholders none | some (a memory-map property still all
//                            0xFF bytes) | absent (none of the four exists)
//   dt_mem_rsv               number of reservation entries, or "unterminated"
//   dt_walk                  ok | failed (a malformed structure block)
#ifndef OMREK_TESTKERNEL_CHOSEN_REPORT_H
#define OMREK_TESTKERNEL_CHOSEN_REPORT_H

#include <stdint.h>

#include "tree_check.h"

enum chosen_index : uint32_t {
	CHOSEN_INITRD_START,
	CHOSEN_INITRD_END,
	CHOSEN_SYSTEM_TABLE,
	CHOSEN_MMAP_START,
	CHOSEN_MMAP_SIZE,
	CHOSEN_MMAP_DESC_SIZE,
	CHOSEN_MMAP_DESC_VER,
	CHOSEN_COUNT
};

struct chosen_value {
	bool usable;       // present with the expected length
	bool placeholder;  // usable and every byte 0xFF
	uint64_t value;
};

struct chosen_info {
	chosen_value v[CHOSEN_COUNT];
};

// Reads and reports the properties of the tree at addr, which tree_check
// accepted with h.
void report_chosen(uint32_t addr, const tree_header &h, chosen_info *info);

#endif
