/* The seed application is linked where its one PE section will lie, at
   0x1000 behind the header page, and runs at any address: it reaches
   everything relative to the PC. As with the test kernel, the
   position-independent link only makes the linker list every absolute
   address, and the assertions reject any. */
ENTRY(seed_app_entry)

SECTIONS
{
  . = 0x1000;
  .text : {
    KEEP(*(.text.entry))
    *(.text .text.*)
  }
  .rodata : {
    *(.rodata .rodata.*)
  }
  .data : { *(.data .data.* .data.rel.ro .data.rel.ro.*) }
  .bss : { *(.bss .bss.* COMMON) }
  .got : { *(.got .got.*) }
  .rel.dyn : { *(.rel.dyn .rel.*) }
  .dynsym : { *(.dynsym) }
  .dynstr : { *(.dynstr) }
  .hash : { *(.hash .gnu.hash) }
  .dynamic : { *(.dynamic) }

  /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) *(.note*) *(.interp) }
}

ASSERT(seed_app_entry == 0x1000, "seed app: the entry must open the section")
ASSERT(SIZEOF(.data) == 0 && SIZEOF(.bss) == 0, "seed app: no writable data")
ASSERT(SIZEOF(.got) <= 12, "seed app: GOT use would break position independence")
ASSERT(SIZEOF(.rel.dyn) == 0, "seed app: absolute addresses would need relocating")
