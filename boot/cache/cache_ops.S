// Cache and MMU operations of the boot decompressor: the three entry
// points, the processor table, and the disable and clean routines.
//
// Register contract: see cache_defs.h (r4 destination with CACHES_DEFERRED
// in bit 0; r0, r1 start and end for clean_caches; r4-r8 and sp kept;
// r0-r3, r9-r12, lr and the flags may change; no stack).
//
// Everything here can run with the MMU off and lies in one section, which
// the image places in one stretch together with the kernel-entry code. The
// whole file is assembled for ARMv4 (no BX; barriers are the CP15 forms,
// which serve on every processor of the table, except right after setting
// SCTLR.CP15BEN on ARMv7, see isb_after_cp15ben).
#include "../asm_macros.h"
#include "cache_defs.h"
#include "cache_macros.h"

	.syntax unified
	.arch armv4
	.arm

	.section .text.cache_ops, "ax", %progbits

// dispatch_cache_op
//   in    r3 selector (CACHE_OP_ENABLE, _DISABLE or _CLEAN), the
//         operation's own inputs
//   out   continues in the selected slot of the first matching entry,
//         which returns to the caller of the entry point; r9 = MIDR
//   uses  r2, r9-r12
routine dispatch_cache_op
	mrc	p15, 0, r9, c0, c0, 0		// MIDR
	adr	r11, 1f
	b	cache_op_find
1:	add	pc, r12, r3
	.size dispatch_cache_op, . - dispatch_cache_op

// cache_op_find: the table walk on its own, so that it can run for any ID.
//   in    r9 ID value, r11 return address
//   out   r12 address of the first entry with (id_value ^ r9) & id_mask
//         = 0; the last entry matches every ID, so there is no end test
//   uses  r2, r10, flags
routine cache_op_find
	adr	r12, cache_op_table
2:	ldmia	r12, {r2, r10}
	eor	r2, r2, r9
	tst	r2, r10
	addne	r12, r12, #CACHE_OP_ENTRY_SIZE
	bne	2b
	mov	pc, r11
	.size cache_op_find, . - cache_op_find

// enable_caches: in r4 destination (bit 0 clear).
routine enable_caches
	mov	r3, #CACHE_OP_ENABLE
	b	dispatch_cache_op
	.size enable_caches, . - enable_caches

// disable_caches: no inputs.
routine disable_caches
	mov	r3, #CACHE_OP_DISABLE
	b	dispatch_cache_op
	.size disable_caches, . - disable_caches

// clean_caches: in r0 start, r1 end (exclusive), r4 destination.
routine clean_caches
	mov	r3, #CACHE_OP_CLEAN
	b	dispatch_cache_op
	.size clean_caches, . - clean_caches

	.macro entry id, mask, enable=none, disable=none, clean=none
	.word	\id, \mask
	.ifc \enable, none
	mov	pc, lr
	.else
	b	\enable
	.endif
	.ifc \disable, none
	mov	pc, lr
	.else
	b	\disable
	.endif
	.ifc \clean, none
	mov	pc, lr
	.else
	b	\clean
	.endif
	.endm

	.balign 4
	.global cache_op_table
	.hidden cache_op_table
	.type cache_op_table, %object
cache_op_table:
	entry 0x41000000, 0xFF00F000		// ARM, ID format before ARM7
	entry 0x41007000, 0xFFF8FE00		// ARM7 parts 0x700-0x71F
	entry 0x41807200, 0xFFFFFF00, enable_caches_v4, disable_caches_v4 // ARM720T
	entry 0x41007400, 0xFF00FF00, enable_caches_mpu740, disable_caches_mpu740, clean_caches_mpu740
	entry 0x41009400, 0xFF00FF00, enable_caches_mpu94x, disable_caches_mpu94x, clean_caches_mpu94x
	entry 0x41069260, 0xFF0FFFF0, enable_caches_v4, disable_caches_v4, clean_caches_v5tej // ARM926EJ-S
	entry 0x00007000, 0x0000F000		// any ARM7-format ID
	entry 0x4401A100, 0xFFFFFFE0, enable_caches_v4, disable_caches_v4, clean_caches_v4 // SA-110, SA-1100
	entry 0x6901B110, 0xFFFFFFF0, enable_caches_v4, disable_caches_v4, clean_caches_v4 // SA-1110
	entry 0x56056900, 0xFFFFFF00, enable_caches_v4, disable_caches_v4, clean_caches_v4
	entry 0x56158000, 0xFFFFF000, enable_caches_v4, disable_caches_v4, clean_caches_v5tej
	entry 0x56050000, 0xFF0F0000, enable_caches_v4, disable_caches_v4, clean_caches_v5tej
	entry 0x66015261, 0xFF01FFF1, enable_caches_fa526, disable_caches_v4, clean_caches_fa526 // FA526
	entry 0x00020000, 0x000F0000, enable_caches_v4, disable_caches_v4, clean_caches_v4 // ARMv4T
	entry 0x00050000, 0x000F0000, enable_caches_v4, disable_caches_v4, clean_caches_v4 // ARMv5TE
	entry 0x00060000, 0x000F0000, enable_caches_v4, disable_caches_v4, clean_caches_v5tej // ARMv5TEJ
	entry 0x0007B000, 0x000FF000, enable_caches_v6, disable_caches_v4, clean_caches_v6 // ARM11 (ARMv6)
	entry 0x000F0000, 0x000F0000, enable_caches_v7, disable_caches_v7, clean_caches_v7 // CPUID scheme
	entry 0x00000000, 0x00000000		// every other processor
	.size cache_op_table, . - cache_op_table
	.if . - cache_op_table - CACHE_OP_ENTRIES * CACHE_OP_ENTRY_SIZE
	.error "cache_op_table has the wrong size"
	.endif

// ---- disable routines (the instruction-cache enable bit stays) ----------

routine disable_caches_v4
	mrc	p15, 0, r0, c1, c0, 0
	bic	r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W
	mcr	p15, 0, r0, c1, c0, 0
	mov	r0, #0
	cp15_op	c7, c7, 0			// invalidate I and D caches
	cp15_op	c8, c7, 0			// TLBIALL
	mov	pc, lr
	.size disable_caches_v4, . - disable_caches_v4

routine disable_caches_v7
	mrc	p15, 0, r0, c1, c0, 0
	bic	r0, r0, #SCTLR_M | SCTLR_C
	mcr	p15, 0, r0, c1, c0, 0
	mov	r0, #0
	cp15_op	c8, c7, 0			// TLBIALL
	cp15_op	c7, c5, 6			// BPIALL
	cp15_op	c7, c10, 4			// DSB
	cp15_op	c7, c5, 4			// ISB
	mov	pc, lr
	.size disable_caches_v7, . - disable_caches_v7

routine disable_caches_mpu740
	mrc	p15, 0, r0, c1, c0, 0
	bic	r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W
	mcr	p15, 0, r0, c1, c0, 0
	mov	r0, #0
	cp15_op	c7, c0, 0			// invalidate the whole cache
	mov	pc, lr
	.size disable_caches_mpu740, . - disable_caches_mpu740

routine disable_caches_mpu94x
	mrc	p15, 0, r0, c1, c0, 0
	bic	r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W
	mcr	p15, 0, r0, c1, c0, 0
	mov	r0, #0
	cp15_op	c7, c10, 4			// drain write buffer
	cp15_op	c7, c6, 0			// invalidate D cache
	cp15_op	c7, c5, 0			// invalidate I cache
	mov	pc, lr
	.size disable_caches_mpu94x, . - disable_caches_mpu94x

// ---- clean routines: in r0 start, r1 end, r4 destination, r9 MIDR -------
// While CACHES_DEFERRED is set the data cache is not on yet and holds
// nothing to write back.

// Processors without a clean operation: evict every dirty line by reading
// twice the data-cache size, from this code's own 64-byte boundary on.
routine clean_caches_v4
	tst	r4, #CACHES_DEFERRED
	movne	pc, lr
	mov	r1, #0x10000			// area without a cache type register
	mov	r2, #32				// line
	mrc	p15, 0, r3, c0, c0, 1		// CTR; reads as MIDR where absent
	teq	r3, r9
	beq	1f
	mov	r12, r3, lsr #18
	and	r12, r12, #7
	mov	r1, #0x400
	mov	r1, r1, lsl r12			// 2 x D-cache size
	tst	r3, #1 << 14
	addne	r1, r1, r1, lsr #1		// M bit: sizes are 1.5 times
	mov	r12, r3, lsr #12
	and	r12, r12, #3
	mov	r2, #8
	mov	r2, r2, lsl r12			// D-cache line length
1:	adr	r12, clean_caches_v4
	bic	r12, r12, #0x3F
	add	r1, r1, r12
2:	ldr	r3, [r12], r2
	cmp	r12, r1
	blo	2b
	mov	r0, #0
	cp15_op	c7, c5, 0			// invalidate I cache
	cp15_op	c7, c6, 0			// invalidate D cache
	cp15_op	c7, c10, 4			// drain write buffer
	mov	pc, lr
	.size clean_caches_v4, . - clean_caches_v4

routine clean_caches_v5tej
	tst	r4, #CACHES_DEFERRED
	movne	pc, lr
1:	mrc	p15, 0, APSR_nzcv, c7, c14, 3	// test, clean and invalidate
	bne	1b
	mov	r0, #0
	cp15_op	c7, c5, 0			// invalidate I cache
	cp15_op	c7, c10, 4			// drain write buffer
	mov	pc, lr
	.size clean_caches_v5tej, . - clean_caches_v5tej

routine clean_caches_v6
	mov	r0, #0
	tst	r4, #CACHES_DEFERRED
	mcreq	p15, 0, r0, c7, c14, 0		// clean and invalidate D cache
	cp15_op	c7, c5, 0			// invalidate I cache
	mcreq	p15, 0, r0, c7, c15, 0		// clean and invalidate unified
	cp15_op	c7, c10, 4			// DSB
	mov	pc, lr
	.size clean_caches_v6, . - clean_caches_v6

routine clean_caches_v7
	mrc	p15, 0, r2, c1, c0, 0
	tst	r2, #SCTLR_CP15BEN		// CP15 barriers must be enabled
	bne	1f
	orr	r2, r2, #SCTLR_CP15BEN
	mcr	p15, 0, r2, c1, c0, 0
	isb_after_cp15ben r12
1:	tst	r4, #CACHES_DEFERRED
	bne	3f
	mrc	p15, 0, r2, c0, c1, 5		// ID_MMFR1
	tst	r2, #0xF << 16			// entire-cache operations present
	movne	r2, #0
	mcrne	p15, 0, r2, c7, c14, 0		// clean and invalidate D cache
	bne	3f
	mrc	p15, 0, r3, c0, c0, 1		// CTR
	mov	r3, r3, lsr #16
	and	r3, r3, #0xF
	mov	r2, #4
	mov	r2, r2, lsl r3			// smallest D-cache line, bytes
	sub	r3, r2, #1
	bic	r0, r0, r3			// first line
	sub	r1, r1, #1
	bic	r1, r1, r3			// last line
	// Compare before stepping, so that a range that ends at 4 GiB stops
	// at its last line instead of wrapping round.
2:	mcr	p15, 0, r0, c7, c14, 1		// DCCIMVAC
	cmp	r0, r1
	addlo	r0, r0, r2
	blo	2b
3:	mov	r0, #0
	cp15_op	c7, c10, 4			// DSB
	cp15_op	c7, c5, 0			// ICIALLU
	cp15_op	c7, c10, 4			// DSB
	cp15_op	c7, c5, 4			// ISB
	mov	pc, lr
	.size clean_caches_v7, . - clean_caches_v7

routine clean_caches_fa526
	tst	r4, #CACHES_DEFERRED
	movne	pc, lr
	mov	r0, #0
	cp15_op	c7, c14, 0			// clean and invalidate D cache
	cp15_op	c7, c5, 0			// invalidate I cache
	cp15_op	c7, c10, 4			// drain write buffer
	mov	pc, lr
	.size clean_caches_fa526, . - clean_caches_fa526

routine clean_caches_mpu740
	tst	r4, #CACHES_DEFERRED
	movne	pc, lr
	mov	r0, #0
	cp15_op	c7, c0, 0			// invalidate the whole cache
	mov	pc, lr
	.size clean_caches_mpu740, . - clean_caches_mpu740

// Clean and invalidate by index: 8 segments of 64 lines, highest first.
routine clean_caches_mpu94x
	tst	r4, #CACHES_DEFERRED
	movne	pc, lr
	mov	r1, #7 << 5			// segment
1:	mov	r0, #63 << 26			// index
2:	orr	r3, r0, r1
	mcr	p15, 0, r3, c7, c14, 2
	subs	r0, r0, #1 << 26
	bcs	2b
	subs	r1, r1, #1 << 5
	bcs	1b
	mov	r0, #0
	cp15_op	c7, c5, 0			// invalidate I cache
	cp15_op	c7, c10, 4			// drain write buffer
	mov	pc, lr
	.size clean_caches_mpu94x, . - clean_caches_mpu94x
