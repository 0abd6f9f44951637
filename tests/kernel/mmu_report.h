// What the decompressor's MMU set-up left behind: the translation base and
// domain registers and the section entries of the page directory that
// lies 16 KiB below the kernel. They show which cache routine ran.
#ifndef OMREK_TESTKERNEL_MMU_REPORT_H
#define OMREK_TESTKERNEL_MMU_REPORT_H

#include <stdint.h>

// Reports ttbr0, dacr and the directory entries for the kernel's own MiB
// (pgd_self), the MiBs 0xFF and 0x100 above it and the MiB below it.
void report_mmu(uint32_t entry);

#endif
