// Entry of the test kernel.
//
// In:   r0, r1, r2 and the processor state exactly as the loader left them;
//       any address (the code is position independent).
// Does: records r0-r2, CPSR, its own address, SCTLR and, in HYP mode only,
//       HSCTLR, HVBAR, HCR, SPSR_hyp and SPSR_svc (these undefine outside
//       HYP, and an exception taken later would change the SPSRs) into the
//       state block of the work area behind the file, sets the stack above
//       it and calls kernel_main(state). Writes nothing inside the file's
//       bytes.
// Never returns.
#include "layout.h"

        .syntax unified
        .arm
        .section .text.entry, "ax"
        .global _start
_start:
        b       record
        .word   TK_MAGIC
        .word   0                       // file size, written by seal.py
        .word   0                       // checksum, written by seal.py

record:
        // The generic timer's virtual count first (0 without a timer): under
        // -icount it tells how many instructions ran before this one.
        mov     sp, #0
        mrc     p15, 0, r10, c0, c0, 0  // MIDR
        and     r10, r10, #0x000F0000
        cmp     r10, #0x000F0000        // CPUID scheme: ID_PFR1 exists
        bne     1f
        mrc     p15, 0, r10, c0, c1, 1  // ID_PFR1
        tst     r10, #0x000F0000        // generic timer
        mrrcne  p15, 1, r10, lr, c14    // CNTVCT (low word in r10)
        movne   sp, r10
1:
        adr     r3, _start
        mrs     r4, cpsr
        mrc     p15, 0, r5, c1, c0, 0   // SCTLR
        mov     r6, #0
        mov     r7, #0
        mov     r8, #0
        mov     r11, #0
        mov     r12, #0
        and     r9, r4, #TK_MODE_MASK
        cmp     r9, #TK_MODE_HYP
        mrceq   p15, 4, r6, c1, c0, 0   // HSCTLR
        mrceq   p15, 4, r7, c12, c0, 0  // HVBAR
        mrceq   p15, 4, r8, c1, c1, 0   // HCR
        mrseq   r11, spsr               // SPSR_hyp, this mode's
        .inst   0x0142c300              // mrseq r12, SPSR_svc (banked)

        // Work area = first byte + size rounded up to 8. A size word beyond
        // all reason falls back to the linked end, so the report still runs.
        ldr     r9, [r3, #TK_OFF_SIZE]
        ldr     r10, =TK_MAX_SIZE
        cmp     r9, r10
        ldrhi   r9, linked_size
        add     r9, r9, #7
        bic     r9, r9, #7
        add     r9, r3, r9

        str     r0, [r9, #TK_ST_R0]
        str     r1, [r9, #TK_ST_R1]
        str     r2, [r9, #TK_ST_R2]
        str     r4, [r9, #TK_ST_CPSR]
        str     r3, [r9, #TK_ST_ENTRY]
        str     r5, [r9, #TK_ST_SCTLR]
        str     r6, [r9, #TK_ST_HSCTLR]
        str     r7, [r9, #TK_ST_HVBAR]
        str     r8, [r9, #TK_ST_HCR]
        str     r9, [r9, #TK_ST_WORK]
        str     r11, [r9, #TK_ST_SPSR_HYP]
        str     r12, [r9, #TK_ST_SPSR_SVC]

        str     sp, [r9, #TK_ST_CNTVCT]
        add     sp, r9, #TK_WORK_BYTES
        mov     r0, r9
        bl      kernel_main
1:      b       1b
        .ltorg
linked_size:
        .word   __image_end - _start
