// HYP-mode stub: set-up, the hypervisor-call service and its caller.
//
// hyp_setup: no arguments; returns at once outside HYP mode. The stub's
// HYP-mode set-up is not part of this build yet, so it returns at once in
// every mode. May change r10, r12 and lr; keeps r0-r9 and r11.
// hyp_call_set_vbar: r0 = new HVBAR; issues HVC 0 with r0 = 0 (set the
// vector base) and r1 = the address. Changes r0, r1.
#include "layout.h"
#include "asm_macros.h"

#define HYP_FN_SET_VBAR 0
#define HYP_FN_JUMP 1
#define HYP_FN_BAD 0x0BADCA11

	.syntax unified
	.arm
	.section .text.boot.hyp, "ax", %progbits

	.global hyp_setup
	.type hyp_setup, %function
hyp_setup:
	mov	pc, lr

	.global hyp_call_set_vbar
	.type hyp_call_set_vbar, %function
hyp_call_set_vbar:
	mov	r1, r0
	mov	r0, #HYP_FN_SET_VBAR
	INSN_HVC_0
	mov	pc, lr

	.balign 32
	.global hyp_vector_table
hyp_vector_table:
	b	.				// not used
	b	.				// undefined instruction
	b	.				// hypervisor call in HYP mode
	b	.				// prefetch abort
	b	.				// data abort
	b	hyp_call_handler		// HYP trap from a lower mode
	b	.				// IRQ
	b	.				// FIQ

// r0 = function, r1 = argument; result in r0.
	.type hyp_call_handler, %function
hyp_call_handler:
	cmp	r0, #HYP_FN_SET_VBAR
	bne	1f
	mcr	p15, 4, r1, c12, c0, 0		// HVBAR
	mov	r0, #0
	INSN_ERET
1:	cmp	r0, #HYP_FN_JUMP
	moveq	pc, r1
	ldr	r0, =HYP_FN_BAD
	INSN_ERET
	.ltorg
