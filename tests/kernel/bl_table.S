// A long run of ARM BL instructions, so that the file carries the
// instruction pattern a packer's branch-call filter is made for. The calls
// really run: bl_table_run returns the sum of what its targets added, which
// the kernel compares with TK_BL_SUM (a corrupted call lands elsewhere).
//
// In: nothing. Out: r0 = sum. Clobbers r0, r1. Stack: 8 bytes.
#include "layout.h"

        .syntax unified
        .arm
        .section .text.bl_table, "ax"

bl_add1:
        add     r0, r0, #1
        bx      lr
bl_add2:
        add     r0, r0, #2
        bx      lr

        .global bl_table_run
bl_table_run:
        push    {r4, lr}
        mov     r0, #0
        .rept   TK_BL_ROUNDS
        bl      bl_add1
        bl      bl_add3
        bl      bl_add2
        bl      bl_add4
        .endr
        pop     {r4, pc}

bl_add3:
        add     r0, r0, #3
        bx      lr
bl_add4:
        add     r0, r0, #4
        bx      lr
