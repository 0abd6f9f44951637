/* Layout of the boot image. Linked at 0; file offset = link address.
 * Preprocessed with layout.h, which defines the sizes and offsets.
 * 0x0000-0x0FFF  header page, filled in by tools/mkimage.py
 * .text          start-up code (loader_entry at 0x1000), all other code,
 *                ext_table, read-only data, packed_payload + unpacked_size,
 *                zeros to the next 4 KiB boundary
 * .data          got, then initialised data, zeros to a multiple of 0x200;
 *                the file ends here
 * behind the file: boot_bss, boot_stack, bump_heap (not in the file)
 * OMREK_KERNEL_BSS comes from the link command (--defsym).
 */
#include "layout.h"

OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)
ENTRY(loader_entry)

SECTIONS
{
	.text 0 : {
		header_page = .;
		. = IMAGE_HEADER_SIZE;
		KEEP(*(.text.boot.entry))
		KEEP(*(.text.cache_enable))
		KEEP(*(.text.boot.hyp))
		/* The stretch that runs with the MMU off on the UEFI road. */
		KEEP(*(.text.cache_ops))
		KEEP(*(.text.boot.mmuoff.2))
		KEEP(*(.text.boot.mmuoff.3))
		KEEP(*(.text.boot.mmuoff.4))
		KEEP(*(.text.boot.mmuoff.5))
		*(.text .text.*)
		. = ALIGN(4);
		ext_table = .;
		LONG(6)
		LONG(0x5A534C4B)		/* "KLSZ" */
		LONG(unpacked_size)
		LONG(OMREK_KERNEL_BSS)
		LONG(DEST_OFFSET)
		LONG(BUMP_HEAP_SIZE)
		LONG(0)				/* end of the table */
		*(.rodata .rodata.*)
		KEEP(*(.payload))
		. = ALIGN(IMAGE_SECTION_ALIGN);
		text_end = .;
	}

	.data : {
		data_start = .;
		KEEP(*(.data.got_table))
		*(.data .data.*)
		/* Zero-initialised variables of the code that runs before
		 * boot_bss is cleared live in the file. */
		*(.bss .bss.* COMMON)
		/* The compiler's GOT: only libfdt's stack-guard slot, which fdt_guard_bind
		 * points at the guard's run-time address (the checker allows no other). */
		. = ALIGN(4);
		compiler_got_start = .;
		*(.got.plt) *(.igot.plt) *(.got) *(.igot)
		compiler_got_end = .;
		. = ALIGN(IMAGE_FILE_ALIGN);
		file_end = .;
	}

	.boot_bss file_end (NOLOAD) : {
		KEEP(*(.boot_bss))
	}
	boot_stack_top = ADDR(.boot_bss) + SIZEOF(.boot_bss) + BOOT_STACK_SIZE;
	bump_heap_end = boot_stack_top + BUMP_HEAP_SIZE;
	early_enable_limit = ADDR(.boot_bss) + SIZEOF(.boot_bss) + EARLY_ENABLE_SLACK;

	ASSERT(loader_entry == IMAGE_HEADER_SIZE, "loader_entry must follow the header page")
	ASSERT(SIZEOF(.boot_bss) == BOOT_BSS_SIZE, "boot_bss has the wrong size")
	ASSERT(got == data_start, "got must open .data")
	ASSERT(hyp_vector_table % 32 == 0, "HYP vectors need 32-byte alignment")
	ASSERT(hyp_kernel_vectors % 32 == 0, "HYP vectors need 32-byte alignment")

	.ARM.attributes 0 : { KEEP(*(.ARM.attributes)) }
	.debug_info 0 : { *(.debug_info .gnu.linkonce.wi.*) }
	.debug_abbrev 0 : { *(.debug_abbrev) }
	.debug_line 0 : { *(.debug_line .debug_line.*) }
	.debug_str 0 : { *(.debug_str) }
	.debug_line_str 0 : { *(.debug_line_str) }
	.debug_aranges 0 : { *(.debug_aranges) }
	.debug_rnglists 0 : { *(.debug_rnglists) }
	.debug_loclists 0 : { *(.debug_loclists) }
	.debug_frame 0 : { *(.debug_frame) }
	/DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) *(.eh_frame*) }
}

/* With the MMU on and the window away from the image, only the two forced
 * MiBs around the running code are executable: the enable code must lie in
 * the same page as the start-up code that calls it. */
ASSERT(build_section_map - loader_entry < 0x1000, "cache enable code too far from loader_entry")
