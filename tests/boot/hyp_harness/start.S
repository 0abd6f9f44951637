// Entry of the HYP-service harness and its probes.
//
// _start is entered in HYP mode. It reads the HYP controls as reset left
// them, spoils them (trap bits, HSCTLR with Thumb exceptions, zero
// processor IDs, SCTLR bits the HYP set-up must change, the virtual GIC
// interface on where it exists), calls hyp_setup with r0-r11 holding
// known values and records those registers and the controls afterwards in
// hyp_record, then leaves HYP mode for SVC and calls harness_main.
//
// The probes run in SVC mode (see probes.h for their contracts).
#include "probes.h"

	.syntax unified
	.arch armv7-a
	.arch_extension virt
	.arm
	.section .text.entry, "ax", %progbits
	.global _start
_start:
	ldr	sp, =stack_top
	ldr	r12, =hyp_record
	mrc	p15, 4, r0, c1, c1, 1		// HDCR as found: its HPMN
	str	r0, [r12, #REC_HDCR_BEFORE]

	ldr	r0, =0x04400000			// HCR: TVM, TSW
	mcr	p15, 4, r0, c1, c1, 0
	ldr	r0, =0x00008000			// HSTR: trap CP15 c15
	mcr	p15, 4, r0, c1, c1, 3
	ldr	r0, =0x00000c00			// HCPTR: trap CP10, CP11
	mcr	p15, 4, r0, c1, c1, 2
	mrc	p15, 4, r0, c1, c1, 1		// HDCR: TDE, TPM
	orr	r0, r0, #0x140
	mcr	p15, 4, r0, c1, c1, 1
	ldr	r0, =0x40001006			// HSCTLR: TE, I, C, A
	mcr	p15, 4, r0, c1, c0, 0
	mov	r0, #0
	mcr	p15, 4, r0, c0, c0, 0		// VPIDR
	mcr	p15, 4, r0, c0, c0, 5		// VMPIDR
	mrc	p15, 0, r0, c1, c0, 0		// SCTLR: CP15BEN off, ITD, SED,
	bic	r0, r0, #(1 << 5)		// WXN, UWXN on
	orr	r0, r0, #(3 << 7)
	orr	r0, r0, #(3 << 19)
	mcr	p15, 0, r0, c1, c0, 0
	mrc	p15, 0, r0, c0, c1, 1		// ID_PFR1: GIC system registers?
	tst	r0, #0xF0000000
	movne	r0, #1				// ICH_HCR.En
	mcrne	p15, 4, r0, c12, c11, 0
	isb
	mrc	p15, 0, r0, c1, c0, 0
	str	r0, [r12, #REC_SCTLR_BEFORE]

	mov	r0, #0x10000000			// r0-r11 = 0x10000000 + n << 24
	mov	r1, #0x11000000
	mov	r2, #0x12000000
	mov	r3, #0x13000000
	mov	r4, #0x14000000
	mov	r5, #0x15000000
	mov	r6, #0x16000000
	mov	r7, #0x17000000
	mov	r8, #0x18000000
	mov	r9, #0x19000000
	mov	r10, #0x1A000000
	mov	r11, #0x1B000000
	bl	hyp_setup
	ldr	r12, =hyp_record
	stmia	r12, {r0-r11}

	mrc	p15, 4, r0, c12, c0, 0
	str	r0, [r12, #REC_HVBAR]
	mrc	p15, 4, r0, c1, c1, 0
	str	r0, [r12, #REC_HCR]
	mrc	p15, 4, r0, c1, c1, 2
	str	r0, [r12, #REC_HCPTR]
	mrc	p15, 4, r0, c1, c1, 3
	str	r0, [r12, #REC_HSTR]
	mrc	p15, 4, r0, c1, c0, 0
	str	r0, [r12, #REC_HSCTLR]
	mrc	p15, 4, r0, c1, c1, 1
	str	r0, [r12, #REC_HDCR]
	mrc	p15, 0, r0, c1, c0, 0
	str	r0, [r12, #REC_SCTLR]
	mrc	p15, 4, r0, c0, c0, 0
	str	r0, [r12, #REC_VPIDR]
	mrc	p15, 4, r0, c0, c0, 5
	str	r0, [r12, #REC_VMPIDR]
	mrc	p15, 0, r0, c0, c0, 0
	str	r0, [r12, #REC_MIDR]
	mrc	p15, 0, r0, c0, c0, 5
	str	r0, [r12, #REC_MPIDR]
	mrc	p15, 0, r1, c0, c1, 1
	str	r1, [r12, #REC_ID_PFR1]
	tst	r1, #0xF0000000
	mrcne	p15, 4, r0, c12, c9, 5		// ICC_HSRE
	strne	r0, [r12, #REC_ICC_HSRE]
	mrcne	p15, 4, r0, c12, c11, 0		// ICH_HCR
	strne	r0, [r12, #REC_ICH_HCR]

	mov	r0, #0xD3			// SVC, IRQ and FIQ masked
	msr	spsr_cxsf, r0
	adr	lr, 1f
	msr	elr_hyp, lr
	eret
1:	ldr	sp, =stack_top
	bl	harness_main
2:	b	2b
	.ltorg

	.text
// uint32_t hvc_call(fn, arg, uint32_t* r1_after)
	.global hvc_call
hvc_call:
	hvc	#0
	str	r1, [r2]
	mov	pc, lr

// void svc_setup_probe(uint32_t out[PROBE_WORDS])
	.global svc_setup_probe
svc_setup_probe:
	push	{r4-r11, lr}
	push	{r0}
	mrc	p15, 0, r1, c1, c0, 0
	str	r1, [r0, #PROBE_SCTLR_BEFORE]
	mov	r0, #0x20000000
	mov	r1, #0x21000000
	mov	r2, #0x22000000
	mov	r3, #0x23000000
	mov	r4, #0x24000000
	mov	r5, #0x25000000
	mov	r6, #0x26000000
	mov	r7, #0x27000000
	mov	r8, #0x28000000
	mov	r9, #0x29000000
	mov	r10, #0x2A000000
	mov	r11, #0x2B000000
	bl	hyp_setup
	pop	{r12}
	stmia	r12, {r0-r11}
	mrc	p15, 0, r0, c1, c0, 0
	str	r0, [r12, #PROBE_SCTLR_AFTER]
	mrs	r0, cpsr
	str	r0, [r12, #PROBE_CPSR]
	pop	{r4-r11, pc}

// Reached in HYP mode through HYP_FN_JUMP: r0 = HVBAR, r1 = CPSR, and back
// to the caller of the hypervisor call.
	.global hyp_peek
hyp_peek:
	mrc	p15, 4, r0, c12, c0, 0
	mrs	r1, cpsr
	eret

// A vector table of the harness: a HYP trap puts HVBAR back to r1 and
// returns ALT_MARK.
	.balign 32
	.global alt_vectors
alt_vectors:
	b	.
	b	.
	b	.
	b	.
	b	.
	b	alt_handler
	b	.
	b	.
alt_handler:
	mcr	p15, 4, r1, c12, c0, 0
	ldr	r0, =ALT_MARK
	eret
	.ltorg
