// xz_crc32_unfilter for ARM (A32, ARMv5TE and later): the block check's
// pass of xz_crc32.cpp (see xz_private.h), two words a step.
//
// uint32_t xz_crc32_unfilter(uint8_t *buf, size_t size, uint32_t bl_byte,
//                            const crc32_tables &t)
//   in:  r0 = buf (4-byte aligned), r1 = size, r2 = bl_byte (0xEB, or
//        0x100 for no filter), r3 = t (four tables of 256 words)
//   out: r0 = the CRC-32 of the block after the filter
//   keeps r4-r11 and sp (AAPCS); stack: 40 bytes.
//
// A word whose top byte is bl_byte is an ARM BL holding its target / 4;
// it gets back its offset, that minus (block offset + 8) / 4 in 24 bits,
// before the CRC takes it. Each word's CRC is four table lookups, each an
// AND of a shifted operand with 0x3FC and a load.

	.syntax unified
	.arm
	.section .text.crc32_unfilter, "ax", %progbits

buf	.req	r0		// next word
size	.req	r1
bl_byte	.req	r2
t0	.req	r3
first	.req	r4		// the block's first byte
end	.req	r5		// end of the pairs of words
t1	.req	r6
t2	.req	r7
t3	.req	r8
mask	.req	r9
crc	.req	r10
w0	.req	r11
w1	.req	ip
// lr: scratch

// crc = crc32 step over the word in \w.
	.macro crc_word w
	eor	\w, \w, crc
	and	lr, mask, \w, lsl #2
	ldr	crc, [t3, lr]
	and	lr, mask, \w, lsr #6
	ldr	lr, [t2, lr]
	eor	crc, crc, lr
	and	lr, mask, \w, lsr #14
	ldr	lr, [t1, lr]
	eor	crc, crc, lr
	and	lr, mask, \w, lsr #22
	ldr	lr, [t0, lr]
	eor	crc, crc, lr
	.endm

// Undoes the filter on \w, the word at buf - \back (a BL when its top
// byte is bl_byte).
	.macro unfilter w, back
	cmp	bl_byte, \w, lsr #24
	bne	1f
	sub	lr, buf, first
	sub	lr, lr, #(\back - 8)		// block offset + 8
	sub	\w, \w, lr, lsr #2
	bic	\w, \w, #0xFF000000
	orr	\w, \w, #0xEB000000
	str	\w, [buf, #-\back]
1:
	.endm

	.global xz_crc32_unfilter
	.hidden xz_crc32_unfilter
	.type xz_crc32_unfilter, %function
xz_crc32_unfilter:
	push	{r4-r11, lr}
	sub	sp, sp, #4
	mov	first, buf
	add	t1, t0, #1024
	add	t2, t0, #2048
	add	t3, t0, #3072
	mov	mask, #0x3FC
	mvn	crc, #0
	tst	size, #4			// an odd word first
	beq	2f
	ldr	w0, [buf], #4
	unfilter w0, 4
	crc_word w0
2:	bic	end, size, #3			// after the odd one, pairs
	add	end, first, end
	cmp	buf, end
	beq	4f
3:	ldmia	buf!, {w0, w1}
	unfilter w0, 8
	crc_word w0
	unfilter w1, 4
	crc_word w1
	cmp	buf, end
	bne	3b
4:	ands	size, size, #3			// the bytes after the last word
	beq	6f
5:	ldrb	lr, [buf], #1
	eor	lr, lr, crc
	and	lr, lr, #0xFF
	ldr	lr, [t0, lr, lsl #2]
	eor	crc, lr, crc, lsr #8
	subs	size, size, #1
	bne	5b
6:	mvn	r0, crc
	add	sp, sp, #4
	pop	{r4-r11, pc}
	.size xz_crc32_unfilter, . - xz_crc32_unfilter
