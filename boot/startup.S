// Boot-loader entry and the common start-up path.
//
// loader_entry is entered at image offset 0x1000 (through the header's
// branch) with r1 = machine number and r2 = tree address, in any
// privileged mode or in user mode. No stack and no writable variable is
// used until the stack pointer is set and got is fixed up; values travel
// in the registers listed in layout.h.
#include "arm_regs.h"
#include "layout.h"
#include "asm_macros.h"

	.syntax unified
	.arm
	.section .text.boot.entry, "ax", %progbits

// A time stamp for the boot benchmark (bench_marks.h); nothing in other
// builds. Changes r0-r3, r12 and lr; needs the stack.
	.macro bench_mark_here name
#ifdef OMREK_BENCH_MARKS
	adr	r0, 1f
	bl	bench_mark
	b	2f
1:	.asciz	"\name"
	.balign	4
2:
#endif
	.endm

	.global loader_entry
	.type loader_entry, %function
loader_entry:
	mrs	r9, cpsr			// entry CPSR, for boot_mode_record
	bl	hyp_setup
	mov	r7, r1				// machine number
	mov	r8, r2				// tree address

	tst	r9, #3				// user mode: mode bits 1:0 clear
	bne	1f
	mov	r0, #SEMIHOST_ENTER_SVC		// ask the debug monitor for SVC
	svc	#SEMIHOST_SVC_IMM

1:	mrs	r0, cpsr			// SVC, IRQ and FIQ masked
	and	r1, r0, #MODE_MASK
	bic	r0, r0, #MODE_MASK
	orr	r0, r0, #PSR_SVC_IRQ_FIQ_OFF
	cmp	r1, #MODE_HYP
	bne	2f
	orr	r0, r0, #PSR_A_BIT		// HYP is left by an exception return
	msr	spsr_cxsf, r0			// SPSR_hyp, this mode's SPSR
	adr	lr, 3f
	INSN_MSR_ELR_HYP_LR
	INSN_ERET
2:	msr	cpsr_c, r0
3:	msr	spsr_cxsf, r9			// boot_mode_record

	bl	fdt_guard_bind			// before libfdt's first call
	adr	r0, loader_entry		// RAM-start candidate: 128 MiB down
	and	r0, r0, #0xF8000000
	run_addr r1, .Lstack_top, r2
	mov	sp, r1
	mov	r1, r8
	bl	dt_ram_start
	add	r4, r0, #DEST_OFFSET		// destination

.Learly_enable:					// caches on now unless the
	adr	r0, .Learly_enable		// destination lies above the
	cmp	r0, r4				// image and below the limit
	bhs	4f
	run_addr r0, .Learly_limit, r1
	cmp	r4, r0
	orrlo	r4, r4, #CACHES_DEFERRED
	blo	clearance_check
4:	bl	enable_caches

// Everything from here on is part of a relocated copy.
	.balign 32
	.global clearance_check
	.type clearance_check, %function
clearance_check:
	run_addr r0, .Lstack_top, r1
	mov	sp, r0
	// An image cut short lacks got, which lies behind the payload and its
	// size word: until the fix-up its last word names heap_base, the
	// second word of boot_bss, by its link-time address.
	adr	r0, layout_words
	ldr	r1, [r0, #(.Lgot_last - layout_words)]
	ldr	r1, [r0, r1]
	ldr	r2, [r0, #4]			// boot_bss_start, link time
	sub	r1, r1, r2
	cmp	r1, #4
	bne	payload_corrupt
	bl	payload_size_word
	mov	r9, r0
	ldr	r0, .Lkernel_room		// no payload is larger
	cmp	r9, r0
	bhi	payload_corrupt
	run_addr r6, .Lend_of_data, r1
	bic	r2, r4, #CACHES_DEFERRED
	adds	r1, r2, r9			// end of the kernel's room,
	bcs	payload_corrupt			// below 4 GiB
	add	r0, sp, #(BUMP_HEAP_SIZE + PAGE_DIR_SIZE)
	cmp	r2, r0				// destination above heap and
	bhs	fixup_and_unpack		// page directory
	adr	r0, fixup_and_unpack
	cmp	r1, r0				// kernel ends below this code
	bls	fixup_and_unpack

// Moves [clearance_check rounded down to 32, end of data) above the
// decoded kernel and resumes there at clearance_check. A copy that would
// reach past 4 GiB (its heap included) is not made.
	.global self_relocate
	.type self_relocate, %function
self_relocate:
	bench_mark_here reloc_start
	adds	r3, r4, r9
	addscc	r3, r3, #RELOC_GAP
	bcs	payload_corrupt
	bic	r3, r3, #0xFF			// new base
	adr	r5, clearance_check
	bic	r5, r5, #31			// source
	sub	r2, r6, r5
	add	r2, r2, #31
	bic	r2, r2, #31			// length
	sub	r0, sp, r5			// the copy's heap end
	add	r0, r0, #BUMP_HEAP_SIZE
	cmn	r0, r3
	bcs	payload_corrupt

	mrs	r0, spsr			// booted in HYP: the stub's
	and	r0, r0, #MODE_MASK		// vectors become the copy's
	cmp	r0, #MODE_HYP
	bne	1f
	run_addr r0, .Lhyp_vector_table, r1
	sub	r0, r0, r5
	add	r0, r0, r3
	bl	hyp_call_set_vbar

1:	add	r0, r5, r2			// copy downward, 32 bytes a step
	add	r1, r3, r2
2:	ldmdb	r0!, {r2, r3, r6, r9, r10, r11, r12, lr}
	stmdb	r1!, {r2, r3, r6, r9, r10, r11, r12, lr}
	cmp	r0, r5
	bhi	2b

	sub	r5, r1, r0			// offset = new base - source
	run_addr r6, .Lend_of_data, r2
	run_addr r2, .Lstack_top, r0
	mov	r0, r1				// clean the copy, its bss and
	add	r1, r2, r5			// its stack
	bl	clean_caches
	bench_mark_here reloc_end
	adr	r0, clearance_check
	add	pc, r0, r5

// Common path of both roads: r4 destination, r7 machine number, r8 tree
// address, sp the stack top.
	.global fixup_and_unpack
	.type fixup_and_unpack, %function
fixup_and_unpack:
	adr	r0, layout_words
	ldmia	r0, {r1, r2, r3, r9, r10}
	subs	r0, r0, r1			// load offset
	beq	2f
	add	r2, r2, r0
	add	r3, r3, r0
	add	r9, r9, r0
	add	r10, r10, r0
1:	ldr	r1, [r9]			// move every got word once
	add	r1, r1, r0
	str	r1, [r9], #4
	cmp	r9, r10
	blo	1b

2:	mov	r1, #0				// clear boot_bss
3:	cmp	r2, r3
	strlo	r1, [r2], #4
	blo	3b

	tst	r4, #CACHES_DEFERRED
	beq	4f
	bic	r4, r4, #CACHES_DEFERRED
	bl	enable_caches

4:	bl	payload_size_word
	adds	r5, r4, r0			// end of the kernel's room: the
	bcs	payload_corrupt			// clean below must not wrap
	mov	r0, r4				// destination
	mov	r1, sp				// heap start = stack top
	add	r2, sp, #BUMP_HEAP_SIZE		// heap end
	mov	r3, r7				// machine number
	bl	unpack_kernel

	mov	r0, r4
	mov	r1, r5
	bl	clean_caches
	bl	disable_caches

	mrs	r0, spsr			// boot_mode_record
	and	r0, r0, #MODE_MASK
	cmp	r0, #MODE_HYP
	bne	jump_to_kernel
	run_addr r0, .Lhyp_kernel_vectors, r1	// the kernel starts in HYP
	bl	hyp_call_set_vbar
	INSN_HVC_0
5:	b	5b

	.balign 4
// Link-time addresses, from which the load offset follows.
	.global layout_words
	.hidden layout_words
layout_words:
	.word	layout_words
	.word	boot_bss_start, boot_bss_end
	.word	got, got_end
	.size	layout_words, . - layout_words

.Lgot_last:	.word	got_end - 4 - layout_words
.Lkernel_room:	.word	KERNEL_ROOM
.Lstack_top:	distance_to boot_stack_top
.Lend_of_data:	distance_to file_end
.Learly_limit:	distance_to early_enable_limit
.Lhyp_vector_table: distance_to hyp_vector_table
.Lhyp_kernel_vectors: distance_to hyp_kernel_vectors
