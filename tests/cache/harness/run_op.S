// run_cache_op(op, a0, a1, record): calls a cache entry point the way the
// start-up sequence does and records what it kept.
//   op is entered with r0 = a0, r1 = a1, r4 = record->dest, r5-r8 = marks,
//   and the 256 bytes below sp filled with a pattern. Afterwards record
//   gets r4-r8, sp, and the number of pattern words that changed (a routine
//   that used the stack).
	.syntax unified
	.arch armv4
	.arm
	.text

	.equ	REC_DEST, 0
	.equ	REC_KEPT, 4		// r4-r8 after the call
	.equ	REC_SP_BEFORE, 24
	.equ	REC_SP_AFTER, 28
	.equ	REC_STACK_DIRTY, 32
	.equ	STACK_PROBE, 256
	.equ	PATTERN, 0x5AA5C33C

	.global run_cache_op
	.type run_cache_op, %function
run_cache_op:
	push	{r4-r11, lr}
	str	r3, saved_record
	str	sp, [r3, #REC_SP_BEFORE]
	ldr	r4, =PATTERN
	sub	r5, sp, #STACK_PROBE
1:	str	r4, [r5], #4
	cmp	r5, sp
	blo	1b
	mov	r12, r0
	mov	r0, r1
	mov	r1, r2
	ldr	r4, [r3, #REC_DEST]
	ldr	r5, =0x55550005
	ldr	r6, =0x66660006
	ldr	r7, =0x77770007
	ldr	r8, =0x88880008
	mov	lr, pc
	mov	pc, r12
	ldr	r3, saved_record
	str	sp, [r3, #REC_SP_AFTER]
	add	r0, r3, #REC_KEPT
	stmia	r0, {r4-r8}
	ldr	r4, =PATTERN
	sub	r5, sp, #STACK_PROBE
	mov	r6, #0
2:	ldr	r7, [r5], #4
	cmp	r7, r4
	addne	r6, r6, #1
	cmp	r5, sp
	blo	2b
	str	r6, [r3, #REC_STACK_DIRTY]
	pop	{r4-r11, lr}
	mov	pc, lr
	.size run_cache_op, . - run_cache_op

// call_code(address): runs code written to memory, returns its r0.
	.global call_code
	.type call_code, %function
call_code:
	push	{r4, lr}
	mov	lr, pc
	mov	pc, r0
	pop	{r4, lr}
	mov	pc, lr
	.size call_code, . - call_code

	.ltorg
	.balign 4
saved_record:
	.word 0
