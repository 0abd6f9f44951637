/* Bare-metal cache harness: linked and loaded at 0, where -M none puts RAM.
   Everything, stacks included, stays below the first directory the
   harness builds (0x3C000). */
ENTRY(_start)
SECTIONS
{
	. = 0;
	.text : { KEEP(*(.text.vectors)) *(.text .text.*) }
	.rodata : { *(.rodata .rodata.*) }
	.data : { *(.got .got.*) *(.data .data.*) }
	.bss (NOLOAD) : { *(.bss .bss.* COMMON) }
	. = ALIGN(8);
	. += 0x2000;
	__svc_stack_top = .;
	. += 0x400;
	__exc_stack_top = .;
	ASSERT(. <= 0x3C000, "harness overlaps its first page directory")
	/DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) }
}
