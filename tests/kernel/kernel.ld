/* The test kernel is linked at 0 and runs at any address: everything it
   reaches, it reaches relative to the PC. It is linked as a
   position-independent program only so that the linker lists every
   absolute address in .rel.dyn; the assertions reject any such entry
   and any GOT slot beyond the three reserved words. */
ENTRY(_start)

SECTIONS
{
  . = 0;
  .text : {
    KEEP(*(.text.entry))
    *(.text .text.*)
  }
  .rodata : {
    *(.rodata .rodata.*)
  }
  . = ALIGN(8);
  __image_end = .;

  .data : { *(.data .data.* .data.rel.ro .data.rel.ro.*) }
  .bss : { *(.bss .bss.* COMMON) }
  /* The linker's bookkeeping of a position-independent link; only
     .text and .rodata go into the file. */
  .got : { *(.got .got.*) }
  .rel.dyn : { *(.rel.dyn .rel.*) }
  .dynsym : { *(.dynsym) }
  .dynstr : { *(.dynstr) }
  .hash : { *(.hash .gnu.hash) }
  .dynamic : { *(.dynamic) }

  /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) *(.interp) }
}

ASSERT(SIZEOF(.data) == 0, "test kernel: no writable data allowed")
ASSERT(SIZEOF(.bss) == 0, "test kernel: no bss allowed, use the work area")
ASSERT(SIZEOF(.got) <= 12, "test kernel: GOT use would break position independence")
ASSERT(SIZEOF(.rel.dyn) == 0, "test kernel: absolute addresses would need relocating")
