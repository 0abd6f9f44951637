// HYP-mode stub: set-up, the hypervisor-call service and its callers.
//
// hyp_setup: no arguments; returns at once outside HYP mode. In HYP mode it
// installs hyp_vector_table and leaves the HYP controls neutral: no traps,
// no virtualization features, HYP translation and caches off, lower modes
// seeing the real processor IDs, and (where the GIC system-register
// interface exists) lower modes free to use it. No stack, no memory.
// Changes r12 and the flags only; keeps r0-r11 (the boot loader's
// arguments and the entry CPSR among them).
//
// hyp_call_set_vbar: r0 = new HVBAR (32-byte aligned). Issues HVC 0 with
// r0 = HYP_FN_SET_VBAR, r1 = the address; returns r0 = 0. Changes r0, r1.
// hyp_call_jump: r0 = address; continues there in HYP mode, never returns.
//
// The service (hyp_call_handler, slot 5 of hyp_vector_table) takes every
// HYP trap as a call: r0 = function, r1 = argument, result in r0. The HVC
// immediate and the syndrome are not looked at. Touches no memory.
#include "arm_regs.h"
#include "layout.h"
#include "asm_macros.h"

// Register fields that the set-up changes or tests.
#define HDCR_HPMN_MASK 0x1F
#define HYP_SCTLR_CLEAR_IT (3 << 7)		// ITD, SED
#define HYP_SCTLR_CLEAR_XN (3 << 19)		// WXN, UWXN
#define ID_PFR1_GIC_MASK 0xF0000000
#define ICC_HSRE_SRE (1 << 0)
#define ICC_HSRE_ENABLE (1 << 3)

	.syntax unified
	.arm
	.section .text.boot.hyp, "ax", %progbits

	.global hyp_setup
	.type hyp_setup, %function
hyp_setup:
	mrs	r12, cpsr
	and	r12, r12, #MODE_MASK
	teq	r12, #MODE_HYP
	movne	pc, lr

	adr	r12, hyp_vector_table
	mcr	p15, 4, r12, c12, c0, 0		// HVBAR
	mov	r12, #0
	mcr	p15, 4, r12, c1, c1, 0		// HCR: no virtualization features
	mcr	p15, 4, r12, c1, c1, 2		// HCPTR: no coprocessor traps
	mcr	p15, 4, r12, c1, c1, 3		// HSTR: no system-register traps
	mcr	p15, 4, r12, c1, c0, 0		// HSCTLR: no HYP MMU, caches,
						// alignment checks; ARM state
	mrc	p15, 4, r12, c1, c1, 1		// HDCR: keep HPMN, drop every
	and	r12, r12, #HDCR_HPMN_MASK	// debug and monitor trap
	mcr	p15, 4, r12, c1, c1, 1

	mrc	p15, 0, r12, c1, c0, 0		// SCTLR of the lower modes
	orr	r12, r12, #SCTLR_CP15BEN
	bic	r12, r12, #HYP_SCTLR_CLEAR_IT
	bic	r12, r12, #HYP_SCTLR_CLEAR_XN
	mcr	p15, 0, r12, c1, c0, 0

	mrc	p15, 0, r12, c0, c0, 0		// MIDR
	mcr	p15, 4, r12, c0, c0, 0		// VPIDR
	mrc	p15, 0, r12, c0, c0, 5		// MPIDR
	mcr	p15, 4, r12, c0, c0, 5		// VMPIDR

	mrc	p15, 0, r12, c0, c1, 1		// ID_PFR1: GIC system registers?
	tst	r12, #ID_PFR1_GIC_MASK
	moveq	pc, lr
	mrc	p15, 4, r12, c12, c9, 5		// ICC_HSRE
	orr	r12, r12, #(ICC_HSRE_SRE | ICC_HSRE_ENABLE)
	mcr	p15, 4, r12, c12, c9, 5
	INSN_ISB
	mrc	p15, 4, r12, c12, c9, 5
	tst	r12, #ICC_HSRE_SRE		// the interface may refuse
	moveq	pc, lr
	mov	r12, #0
	mcr	p15, 4, r12, c12, c11, 0	// ICH_HCR: virtual interface off
	mov	pc, lr
	.size	hyp_setup, . - hyp_setup

	.global hyp_call_set_vbar
	.type hyp_call_set_vbar, %function
hyp_call_set_vbar:
	mov	r1, r0
	mov	r0, #HYP_FN_SET_VBAR
	INSN_HVC_0
	mov	pc, lr
	.size	hyp_call_set_vbar, . - hyp_call_set_vbar

	.global hyp_call_jump
	.type hyp_call_jump, %function
hyp_call_jump:
	mov	r1, r0
	mov	r0, #HYP_FN_JUMP
	INSN_HVC_0
1:	b	1b				// not reached
	.size	hyp_call_jump, . - hyp_call_jump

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
	.size	hyp_vector_table, . - hyp_vector_table

	.global hyp_call_handler
	.type hyp_call_handler, %function
hyp_call_handler:
	teq	r0, #HYP_FN_SET_VBAR
	bne	1f
	mcr	p15, 4, r1, c12, c0, 0		// HVBAR
	mov	r0, #0
	INSN_ERET
1:	teq	r0, #HYP_FN_JUMP
	moveq	pc, r1				// stays in HYP mode
	mov	r0, #(HYP_FN_BAD & 0xFF000000)	// built from immediates: the
	orr	r0, r0, #(HYP_FN_BAD & 0x00FF0000)	// handler reads no memory
	orr	r0, r0, #(HYP_FN_BAD & 0x0000FF00)
	orr	r0, r0, #(HYP_FN_BAD & 0x000000FF)
	INSN_ERET
	.size	hyp_call_handler, . - hyp_call_handler
