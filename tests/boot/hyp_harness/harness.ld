/* The HYP-service harness: linked and loaded 128 MiB into virt's RAM,
   clear of the tree that QEMU puts at its start. */
ENTRY(_start)
SECTIONS
{
	. = 0x48000000;
	.text : { KEEP(*(.text.entry)) *(.text .text.*) }
	.rodata : { *(.rodata .rodata.*) }
	.data : { *(.got .got.*) *(.data .data.*) }
	.bss (NOLOAD) : { *(.bss .bss.* COMMON) }
	. = ALIGN(8);
	. += 0x2000;
	stack_top = .;
	/DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) }
}
