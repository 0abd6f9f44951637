// lzma_decode for ARM (A32, ARMv5TE and later): the LZMA symbol decoder of
// xz_lzma.h, step for step the portable xz_lzma_decode.cpp.
//
// uint32_t lzma_decode(xz_lzma2 *s, lzma_run *r)
//   in:  r0 = s, r1 = r (both stay valid throughout)
//   out: r0 = LZMA_STOP_DONE, LZMA_STOP_LIMIT or LZMA_STOP_CORRUPT
//   keeps r4-r11 and sp (AAPCS); stack: 80 bytes.
//
// One bit (rc_bit) is 13 instructions without a branch on its value: the
// bit is the carry flag of the comparison with the bound, and the updates
// of range, code and the probability are executed conditionally on it.
// Normalizing the range (once every eight bits or so) is a call to
// rc_normalize. Bit trees are unrolled; a matched literal leaves its
// predicted steps for the plain ones at the first bit that differs from
// the match byte.
#include "xz_lzma.h"

	.syntax unified
	.arm
	.section .text.lzma_decode, "ax", %progbits

// Registers of the whole routine.
P	.req	r0		// s->p; the fields lie below it
range	.req	r1
code	.req	r2
in	.req	r3
dict	.req	r4		// kept in the frame too: the distance borrows r4
pos	.req	r5
state	.req	r6		// the matched literal parks it in the frame
rep0	.req	r7
sym	.req	r8		// tree index, then the match length
at	.req	r9		// address of the probability of the next bit
base	.req	r10		// the current tree or length coder
tmp	.req	r11		// position state, count, second tree
// ip holds the probability of a bit and lr its bound; both are free
// between bits. rc_normalize uses ip and returns through lr.

// The frame.
#define F_IN_END 0
#define F_END 4
#define F_PB_MASK 8
#define F_LIT_MASK 12
#define F_LC 16
#define F_DICT_SIZE 20
#define F_RUN 24
#define F_STATE 28
#define F_LEN 32
#define F_LIT 36
#define F_DICT 40
#define FRAME 44

// A field of the xz_lzma2 block, as an offset from P.
#define FIELD(offset) ((offset) - LZMA_PROBS)

// rd = rn + off for an offset below 64 KiB.
	.macro add_off rd, rn, off
	.if (\off) & 0xFF00
	add	\rd, \rn, #((\off) & 0xFF00)
	.if (\off) & 0xFF
	add	\rd, \rd, #((\off) & 0xFF)
	.endif
	.else
	add	\rd, \rn, #(\off)
	.endif
	.endm

// range <<= 8 and the next input byte into code (zero past the input's end,
// which in still counts). Changes ip.
	.macro rc_shift_in
	ldr	ip, [sp, #F_IN_END]
	mov	range, range, lsl #8
	cmp	in, ip
	ldrbcc	ip, [in]
	movcs	ip, #0
	orr	code, ip, code, lsl #8
	add	in, in, #1
	.endm

// One bit with the probability at [\p]; carry set for 1. The hottest
// steps (literals) normalize inline, the others call rc_normalize.
	.macro rc_bit p, inline=0
	cmp	range, #0x1000000
	.if \inline
	bcs	1f
	rc_shift_in
1:
	.else
	blcc	rc_normalize
	.endif
	ldrh	ip, [\p]
	mov	lr, range, lsr #11
	mul	lr, ip, lr
	cmp	code, lr
	subcs	range, range, lr
	movcc	range, lr
	subcs	code, code, lr
	rsbcc	lr, ip, #2048
	subcs	ip, ip, ip, lsr #5
	addcc	ip, ip, lr, lsr #5
	strh	ip, [\p]
	.endm

// One bit of the bit tree at \tree: sym gains it.
	.macro rc_tree_bit tree, inline=0
	add	at, \tree, sym, lsl #1
	rc_bit	at, \inline
	adc	sym, sym, sym
	.endm

// \n bits of the bit tree at \tree, sym starting at 1.
	.macro rc_tree tree, n, inline=0
	mov	sym, #1
	.rept	\n
	rc_tree_bit \tree, \inline
	.endr
	.endm

// A bit of a matched literal. The match byte, with a 1 above it, sits in
// state's register and moves up a bit per step: bit 8 is then the match
// byte's next bit, which picks the probabilities at tmp (the literal coder
// + 0x200 bytes) or 0x200 bytes above, and all from bit 8 up is what sym
// becomes if the decoded bit agrees. A bit that differs ends the
// prediction: the literal's remaining bits follow as plain ones from
// .Lplain_\next on.
	.macro matched_bit next
	mov	state, state, lsl #1
	and	at, state, #0x100
	add	at, at, sym
	add	at, tmp, at, lsl #1
	rc_bit	at, 1
	adc	sym, sym, sym
	.if \next < 8
	teq	sym, state, lsr #8
	bne	.Lplain_\next
	.endif
	.endm

// A bit of even probability, as range >>= 1; code -= range; a result
// below 0 is a 0 bit and undone. It enters rep0 inverted (the carry of
// that test), to be turned over at the end.
	.macro direct_bit
	cmp	range, #0x1000000
	blcc	rc_normalize
	mov	range, range, lsr #1
	sub	code, code, range
	adds	ip, code, code
	addcs	code, code, range
	adc	rep0, rep0, rep0
	.endm

	.global lzma_decode
	.hidden lzma_decode
	.type lzma_decode, %function
lzma_decode:
	push	{r4-r11, lr}
	sub	sp, sp, #FRAME
	str	r1, [sp, #F_RUN]
	mov	ip, r1
	add	P, r0, #LZMA_PROBS
	ldr	in, [ip, #LZMA_RUN_IN]
	ldr	lr, [ip, #LZMA_RUN_IN_END]
	str	lr, [sp, #F_IN_END]
	ldr	range, [ip, #LZMA_RUN_RANGE]
	ldr	code, [ip, #LZMA_RUN_CODE]
	ldr	dict, [ip, #LZMA_RUN_DICT]
	str	dict, [sp, #F_DICT]
	ldr	pos, [ip, #LZMA_RUN_POS]
	ldr	lr, [ip, #LZMA_RUN_END]
	str	lr, [sp, #F_END]
	ldr	state, [P, #FIELD(LZMA_F_STATE)]
	ldr	rep0, [P, #FIELD(LZMA_F_REP0)]
	ldr	lr, [P, #FIELD(LZMA_F_DICT_SIZE)]
	str	lr, [sp, #F_DICT_SIZE]
	ldr	ip, [P, #FIELD(LZMA_F_PB)]	// pb_mask = (1 << pb) - 1
	mov	lr, #1
	mov	lr, lr, lsl ip
	sub	lr, lr, #1
	str	lr, [sp, #F_PB_MASK]
	ldr	ip, [P, #FIELD(LZMA_F_LP)]	// lit_mask = (0x100 << lp) - (0x100 >> lc)
	mov	lr, #0x100
	mov	lr, lr, lsl ip
	ldr	ip, [P, #FIELD(LZMA_F_LC)]
	str	ip, [sp, #F_LC]
	mov	tmp, #0x100
	sub	lr, lr, tmp, lsr ip
	str	lr, [sp, #F_LIT_MASK]
	add_off	lr, P, LZMA_P_LITERAL
	str	lr, [sp, #F_LIT]

	cmp	pos, #0
	beq	.Lfirst
.Lloop:
	ldr	lr, [sp, #F_END]
	cmp	pos, lr
	bhs	.Ldone
.Lsymbol:
	ldr	lr, [sp, #F_PB_MASK]
	and	tmp, pos, lr			// position state, kept for the match
	add	at, tmp, state, lsl #4
	add	at, P, at, lsl #1		// is_match[state][pos_state]
	rc_bit	at
	bcs	.Lmatch

	// A literal. Its coder: 3 * ((((pos << 8) + prev) & lit_mask) << lc)
	// coders of 0x300 probabilities up from the first.
	sub	ip, pos, #1
	ldrb	ip, [dict, ip]
.Lliteral_prev:
	add	ip, ip, pos, lsl #8
	ldr	lr, [sp, #F_LIT_MASK]
	and	ip, ip, lr
	ldr	lr, [sp, #F_LC]
	mov	ip, ip, lsl lr
	add	ip, ip, ip, lsl #1
	ldr	base, [sp, #F_LIT]
	add	base, base, ip, lsl #1
	cmp	state, #7
	bhs	.Lmatched
	subs	state, state, #3		// 0-3 to 0, 4-6 to 1-3
	movlt	state, #0
	rc_tree	base, 8, 1
.Lliteral_done:
	strb	sym, [dict, pos]
	add	pos, pos, #1
	ldr	lr, [sp, #F_END]
	cmp	pos, lr
	blo	.Lsymbol
	b	.Ldone

.Lfirst:
	// The dictionary's first byte has no previous one: a 0 stands in.
	ldr	lr, [sp, #F_END]
	cmp	pos, lr
	bhs	.Ldone
	mov	tmp, #0				// position state
	add	at, P, state, lsl #5
	rc_bit	at
	bcs	.Lmatch
	mov	ip, #0
	b	.Lliteral_prev

.Lmatched:
	// The byte at rep0 predicts the bits as long as they agree.
	cmp	rep0, pos
	bhs	.Lcorrupt
	cmp	state, #10			// 7-9 to 4-6, 10 and 11 to 4 and 5
	subcc	state, state, #3
	subcs	state, state, #6
	str	state, [sp, #F_STATE]
	sub	ip, pos, rep0
	sub	ip, ip, #1
	ldrb	state, [dict, ip]
	orr	state, state, #0x100		// a 1 above it: see matched_bit
	add	tmp, base, #0x200
	mov	sym, #1
	matched_bit 1
	matched_bit 2
	matched_bit 3
	matched_bit 4
	matched_bit 5
	matched_bit 6
	matched_bit 7
	matched_bit 8
	b	.Lmatched_done
	.irp	k, 1, 2, 3, 4, 5, 6, 7
.Lplain_\k:
	rc_tree_bit base, 1
	.endr
.Lmatched_done:
	ldr	state, [sp, #F_STATE]
	b	.Lliteral_done

.Lmatch:
	add	at, P, state, lsl #1
	add	at, at, #LZMA_P_IS_REP
	rc_bit	at
	bcs	.Lrep
	// A match with a new distance, decoded after the length.
	cmp	state, #7
	movlo	state, #7
	movhs	state, #10
	ldr	ip, [P, #FIELD(LZMA_F_REP2)]
	str	ip, [P, #FIELD(LZMA_F_REP3)]
	ldr	ip, [P, #FIELD(LZMA_F_REP1)]
	str	ip, [P, #FIELD(LZMA_F_REP2)]
	str	rep0, [P, #FIELD(LZMA_F_REP1)]
	add_off	base, P, LZMA_P_MATCH_LEN
	b	.Llength

.Lrep:
	add	at, P, state, lsl #1
	add	at, at, #LZMA_P_IS_REP0
	rc_bit	at
	bcs	.Lrep_other
	add	at, tmp, state, lsl #4
	add	at, P, at, lsl #1
	add	at, at, #LZMA_P_IS_REP0_LONG
	rc_bit	at
	bcs	.Lrep_long
	// Short rep: one byte from rep0.
	cmp	state, #7
	movlo	state, #9
	movhs	state, #11
	ldr	lr, [sp, #F_DICT_SIZE]
	cmp	rep0, pos
	cmpcc	rep0, lr
	bhs	.Lcorrupt
	sub	ip, pos, rep0
	sub	ip, ip, #1
	ldrb	ip, [dict, ip]
	strb	ip, [dict, pos]
	add	pos, pos, #1
	b	.Lloop

.Lrep_other:
	add	at, P, state, lsl #1
	add	at, at, #LZMA_P_IS_REP1
	rc_bit	at
	ldrcc	sym, [P, #FIELD(LZMA_F_REP1)]	// rep1
	bcc	.Lrep_picked
	add	at, P, state, lsl #1
	add	at, at, #LZMA_P_IS_REP2
	rc_bit	at
	ldrcc	sym, [P, #FIELD(LZMA_F_REP2)]	// rep2
	ldrcs	sym, [P, #FIELD(LZMA_F_REP3)]	// rep3; rep2 moves up
	ldrcs	ip, [P, #FIELD(LZMA_F_REP2)]
	strcs	ip, [P, #FIELD(LZMA_F_REP3)]
	ldr	ip, [P, #FIELD(LZMA_F_REP1)]
	str	ip, [P, #FIELD(LZMA_F_REP2)]
.Lrep_picked:
	str	rep0, [P, #FIELD(LZMA_F_REP1)]
	mov	rep0, sym
.Lrep_long:
	cmp	state, #7
	movlo	state, #8
	movhs	state, #11
	add_off	base, P, LZMA_P_REP_LEN

	// Match length, 2 to 273: a 3-bit tree for 2-9 and for 10-17 (by
	// position state), an 8-bit one beyond. base is the length coder.
.Llength:
	rc_bit	base				// choice
	bcs	.Llength_mid_high
	add	tmp, base, tmp, lsl #4
	add	tmp, tmp, #LZMA_L_LOW
	rc_tree	tmp, 3
	sub	sym, sym, #(8 - 2)
	b	.Llength_done
.Llength_mid_high:
	add	at, base, #LZMA_L_CHOICE2
	rc_bit	at
	bcs	.Llength_high
	add	tmp, base, tmp, lsl #4
	add	tmp, tmp, #LZMA_L_MID
	rc_tree	tmp, 3
	add	sym, sym, #(2 + 8 - 8)
	b	.Llength_done
.Llength_high:
	add	tmp, base, #LZMA_L_HIGH
	rc_tree	tmp, 8
	sub	sym, sym, #(256 - 2 - 16)
.Llength_done:
	sub	ip, base, P			// the rep matches' coder lies above
	cmp	ip, #(LZMA_P_REP_LEN & 0xFF00)
	bhs	.Lcopy
	.if LZMA_P_MATCH_LEN >= (LZMA_P_REP_LEN & 0xFF00)
	.error "the two length coders must lie either side of the test"
	.endif

	// Distance: a 6-bit slot (by length: 2, 3, 4, 5 and more), then for
	// slot 4 and above its low bits, reverse-coded with probabilities
	// below slot 14, else direct bits and four reverse-coded ones.
	str	sym, [sp, #F_LEN]
	sub	ip, sym, #2
	cmp	ip, #3
	movhs	ip, #3
	add	base, P, #LZMA_P_DIST_SLOT
	add	base, base, ip, lsl #7
	rc_tree	base, 6
	sub	sym, sym, #64			// slot
	cmp	sym, #4
	movlo	rep0, sym
	blo	.Ldistance_done
	mov	tmp, sym, lsr #1
	sub	tmp, tmp, #1			// its count of low bits
	and	rep0, sym, #1
	orr	rep0, rep0, #2
	cmp	sym, #14
	bhs	.Ldirect
	mov	rep0, rep0, lsl tmp
	add_off	base, P, LZMA_P_DIST_SPECIAL - 2	// dist_special + rep0 - slot - 1
	add	base, base, rep0, lsl #1
	sub	base, base, sym, lsl #1
	b	.Lreverse
.Ldirect:
	sub	tmp, tmp, #4
	mvn	dict, #0
	rsb	ip, tmp, #32
	mov	dict, dict, lsr ip		// ones over the direct bits
	tst	tmp, #1				// an odd one, then two a step
	beq	1f
	direct_bit
	subs	tmp, tmp, #1
	beq	2f
1:	direct_bit
	direct_bit
	subs	tmp, tmp, #2
	bne	1b
2:	eor	rep0, rep0, dict
	mov	rep0, rep0, lsl #4
	add_off	base, P, LZMA_P_DIST_ALIGN
	mov	tmp, #4
.Lreverse:
	// tmp (1 to 5) bits of the reverse bit tree at base into rep0, bit 0
	// first: the last tmp of five unrolled steps, each rotating its bit
	// into dict from the top, which then holds them in order.
	rsb	ip, tmp, #5
	mov	sym, #1
	add	pc, pc, ip, lsl #6		// pc reads 8 ahead: past the nop
	nop
	.rept	5
0:	rc_tree_bit base			// 15 instructions
	mov	dict, dict, rrx			// and one: 64 bytes a step
	.if . - 0b != 64
	.error "a reverse step must be 64 bytes long"
	.endif
	.endr
	rsb	ip, tmp, #32
	orr	rep0, rep0, dict, lsr ip
	ldr	dict, [sp, #F_DICT]
.Ldistance_done:
	ldr	sym, [sp, #F_LEN]

	// Copy the match. The distance must lie in the decoded part of the
	// dictionary (which also rules out the end-of-payload marker).
.Lcopy:
	ldr	lr, [sp, #F_DICT_SIZE]
	cmp	rep0, pos
	cmpcc	rep0, lr
	bhs	.Lcorrupt
	add	at, dict, pos			// to
	add	pos, pos, sym
	ldr	lr, [sp, #F_END]
	cmp	pos, lr
	bhi	.Llimit_undo
	sub	base, at, rep0
	sub	base, base, #1			// from
	cmp	sym, #8				// short: bytes
	blo	.Lcopy_bytes
	add	ip, rep0, #1
	tst	ip, #3
	beq	.Lcopy_aligned
	cmp	ip, #8
	blo	.Lcopy_bytes

	// A distance of 8 or more, not a multiple of 4: each destination
	// word is put together from the two aligned source words around its
	// bytes. No word read lies within 8 bytes of the destination, so all
	// of it is written already, and each holds a byte of the source.
1:	tst	at, #3
	beq	2f
	ldrb	ip, [base], #1
	strb	ip, [at], #1
	sub	sym, sym, #1
	b	1b
2:	and	tmp, base, #3
	bic	base, base, #3
	mov	tmp, tmp, lsl #3		// shift of the first source word
	rsb	dict, tmp, #32			// and of the second (dict: in the frame)
	ldr	lr, [base], #4
	subs	sym, sym, #4
	blo	4f
3:	ldr	ip, [base], #4
	mov	lr, lr, lsr tmp
	orr	lr, lr, ip, lsl dict
	str	lr, [at], #4
	mov	lr, ip
	subs	sym, sym, #4
	bhs	3b
4:	sub	base, base, #4			// back to the next byte to copy
	add	base, base, tmp, lsr #3
	ldr	dict, [sp, #F_DICT]
	adds	sym, sym, #4
	bne	.Lcopy_bytes
	b	.Lloop

	// A distance that is a multiple of 4 keeps the two aligned alike:
	// words, three at a time from a distance of 12 on (every word read
	// then lies at least as far back as it is long: any overlap is safe).
.Lcopy_aligned:
1:	tst	at, #3
	beq	2f
	ldrb	ip, [base], #1
	strb	ip, [at], #1
	sub	sym, sym, #1
	b	1b
2:	cmp	rep0, #11
	blo	5f
	subs	sym, sym, #12
	blo	4f
3:	ldmia	base!, {tmp, ip, lr}
	stmia	at!, {tmp, ip, lr}
	subs	sym, sym, #12
	bhs	3b
4:	add	sym, sym, #12
5:	subs	sym, sym, #4
	blo	7f
6:	ldr	ip, [base], #4
	str	ip, [at], #4
	subs	sym, sym, #4
	bhs	6b
7:	adds	sym, sym, #4
	beq	.Lloop
.Lcopy_bytes:
	tst	sym, #1				// two bytes a step
	beq	1f
	ldrb	ip, [base], #1
	strb	ip, [at], #1
	subs	sym, sym, #1
	beq	.Lloop
1:	ldrb	ip, [base], #1
	strb	ip, [at], #1
	ldrb	ip, [base], #1
	strb	ip, [at], #1
	subs	sym, sym, #2
	bne	1b
	b	.Lloop

.Llimit_undo:
	sub	pos, pos, sym			// the match is not taken
	mov	sym, #LZMA_STOP_LIMIT
	b	.Lexit
.Lcorrupt:
	mov	sym, #LZMA_STOP_CORRUPT
	b	.Lexit
.Ldone:
	mov	sym, #LZMA_STOP_DONE
.Lexit:
	ldr	ip, [sp, #F_RUN]
	str	in, [ip, #LZMA_RUN_IN]
	str	range, [ip, #LZMA_RUN_RANGE]
	str	code, [ip, #LZMA_RUN_CODE]
	str	pos, [ip, #LZMA_RUN_POS]
	str	state, [P, #FIELD(LZMA_F_STATE)]
	str	rep0, [P, #FIELD(LZMA_F_REP0)]
	mov	r0, sym
	add	sp, sp, #FRAME
	pop	{r4-r11, pc}

// rc_shift_in for the steps that do not normalize inline.
rc_normalize:
	rc_shift_in
	bx	lr
	.size lzma_decode, . - lzma_decode
