// The code that runs with the MMU off at the end of the UEFI road, in the
// order the clean of uefi_handoff relies on (after the cache operations):
// hyp_kernel_vectors, jump_to_kernel, hyp_mmu_off_jump, uefi_handoff.
#include "arm_regs.h"
#include "layout.h"
#include "asm_macros.h"

	.syntax unified
	.arm

// Catches the final hypervisor call and starts the kernel in HYP mode.
	.section .text.boot.mmuoff.2, "ax", %progbits
	.balign 32
	.global hyp_kernel_vectors
hyp_kernel_vectors:
	b	.				// not used
	b	.				// undefined instruction
	b	hyp_mmu_off_jump		// hypervisor call in HYP mode
	b	.				// prefetch abort
	b	.				// data abort
	b	jump_to_kernel			// hypervisor call from below
	b	.				// IRQ
	b	.				// FIQ

// r4 = destination (bit 0 clear), r7 = machine number, r8 = tree address.
	.section .text.boot.mmuoff.3, "ax", %progbits
	.global jump_to_kernel
	.type jump_to_kernel, %function
jump_to_kernel:
	mov	r0, #0
	mov	r1, r7
	mov	r2, r8
	mov	pc, r4				// ARM state

// HYP translation and HYP data cache off, then the kernel.
	.section .text.boot.mmuoff.4, "ax", %progbits
	.global hyp_mmu_off_jump
	.type hyp_mmu_off_jump, %function
hyp_mmu_off_jump:
	mrc	p15, 4, r0, c1, c0, 0		// HSCTLR
	bic	r0, r0, #(HSCTLR_M | HSCTLR_C)
	mcr	p15, 4, r0, c1, c0, 0
	INSN_ISB
	b	jump_to_kernel

// Entered by the UEFI stub after the exit from boot services, never
// returning: r0 = destination, r1 = tree address, r2 = tree size.
	.section .text.boot.mmuoff.5, "ax", %progbits
	.global uefi_handoff
	.type uefi_handoff, %function
uefi_handoff:
	mov	r4, r0
	mov	r8, r1
	mov	r6, r2
	run_addr r0, .Ldispatch, r1		// the code that runs with the
	adr	r1, uefi_handoff_end		// MMU off lies in memory
	bl	clean_caches

	mrs	r0, cpsr			// boot_mode_record
	msr	spsr_cxsf, r0
	and	r1, r0, #MODE_MASK
	cmp	r1, #MODE_HYP
	bne	3f
	mrc	p15, 4, r1, c1, c0, 0		// HSCTLR
	tst	r1, #HSCTLR_M
	beq	2f
	bic	r1, r1, #HSCTLR_TE		// stay in HYP on the firmware's
	mcr	p15, 4, r1, c1, c0, 0		// translation; exceptions in ARM
	run_addr r1, .Lkernel_vectors, r2
	mcr	p15, 4, r1, c12, c0, 0		// HVBAR
	INSN_ISB
	b	4f

2:	bl	hyp_setup			// HYP translation off: drop to SVC
	mrs	r0, cpsr
	bic	r0, r0, #MODE_MASK
	orr	r0, r0, #PSR_SVC_IRQ_FIQ_OFF
	orr	r0, r0, #PSR_A_BIT
	msr	spsr_cxsf, r0			// SPSR_hyp, this mode's SPSR
	adr	lr, 1f
	INSN_MSR_ELR_HYP_LR
	INSN_ERET
1:	mov	r0, #MODE_HYP
	msr	spsr_cxsf, r0
	orr	r4, r4, #CACHES_DEFERRED
	b	4f

3:	mrc	p15, 0, r1, c1, c0, 0		// SCTLR: MMU off, caches later
	tst	r1, #SCTLR_M
	orreq	r4, r4, #CACHES_DEFERRED

4:	mov	r0, r8				// the tree lies in memory
	add	r1, r8, r6
	bl	clean_caches
	run_addr r0, .Lstack, r1
	mov	sp, r0
	mvn	r7, #~MACHINE_NR_UEFI
	b	fixup_and_unpack

	.balign 4
.Ldispatch:	distance_to dispatch_cache_op
.Lkernel_vectors: distance_to hyp_kernel_vectors
.Lstack:	distance_to boot_stack_top
	.global uefi_handoff_end
uefi_handoff_end:
