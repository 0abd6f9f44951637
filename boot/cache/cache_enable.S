// Enable routines of the cache and MMU control, and mmu_switch_on.
//
// Register contract: see cache_defs.h. In: r4 destination (bit 0 clear),
// r9 MIDR. The enable routines keep their return address in r10 while they
// call build_section_map and mmu_switch_on (no stack); they change r0-r3,
// r10-r12 and lr.
//
// Same section as build_section_map, behind it (section_map.S), so that
// the code that runs on after the MMU goes on lies in the two MiBs that
// the map makes executable wherever the cacheable window lies.
#include "../asm_macros.h"
#include "cache_defs.h"
#include "cache_macros.h"

	.syntax unified
	.arch armv4
	.arm

	.section .text.cache_enable, "ax", %progbits

// ARM11: alignment checks off, unaligned-access model on, then as ARMv4.
routine enable_caches_v6
	mrc	p15, 0, r0, c1, c0, 0
	bic	r0, r0, #SCTLR_A
	orr	r0, r0, #SCTLR_U
	mcr	p15, 0, r0, c1, c0, 0
	// fall through
	.size enable_caches_v6, . - enable_caches_v6

routine enable_caches_v4
	mov	r10, lr
	mov	r2, #SECTION_FLAGS_V4
	bl	build_section_map
	mov	r3, r0				// directory
	mov	r0, #0
	cp15_op	c7, c10, 4			// drain write buffer
	cp15_op	c8, c7, 0			// TLBIALL
	mrc	p15, 0, r0, c1, c0, 0
	orr	r0, r0, #SCTLR_I | SCTLR_RR
	orr	r0, r0, #SCTLR_P | SCTLR_D
	bl	mmu_switch_on
	mov	r0, #0
	cp15_op	c8, c7, 0			// TLBIALL
	mov	pc, r10
	.size enable_caches_v4, . - enable_caches_v4

routine enable_caches_fa526
	mov	r10, lr
	mov	r2, #SECTION_FLAGS_V4
	bl	build_section_map
	mov	r3, r0				// directory
	mov	r0, #0
	cp15_op	c7, c7, 0			// invalidate I and D caches
	cp15_op	c7, c10, 4			// drain write buffer
	cp15_op	c8, c7, 0			// TLBIALL
	mrc	p15, 0, r0, c1, c0, 0
	orr	r0, r0, #SCTLR_I
	bl	mmu_switch_on
	mov	r0, #0
	cp15_op	c8, c7, 0			// TLBIALL
	mov	pc, r10
	.size enable_caches_fa526, . - enable_caches_fa526

// CPUID-scheme processors; without VMSA (ID_MMFR0 bits 3:0 = 0) only the
// caches go on and no translation register is touched.
routine enable_caches_v7
	mov	r10, lr
	mrc	p15, 0, r0, c1, c0, 0
	tst	r0, #SCTLR_CP15BEN		// CP15 barriers must be enabled
	bne	1f
	orr	r0, r0, #SCTLR_CP15BEN
	mcr	p15, 0, r0, c1, c0, 0
	isb_after_cp15ben r12
1:	mrc	p15, 0, r11, c0, c1, 4		// ID_MMFR0
	ands	r11, r11, #ID_MMFR0_VMSA_MASK	// r11 != 0: VMSA
	movne	r2, #SECTION_FLAGS_V7
	blne	build_section_map		// changes the flags
	teq	r11, #0
	movne	r3, r0				// directory
	mov	r0, #0
	cp15_op	c7, c10, 4			// DSB
	teq	r11, #0
	mcrne	p15, 0, r0, c8, c7, 0		// TLBIALL
	mrc	p15, 0, r0, c1, c0, 0
	bic	r0, r0, #SCTLR_TRE | SCTLR_A
	orr	r0, r0, #SCTLR_I | SCTLR_RR
	orr	r0, r0, #SCTLR_C | SCTLR_W | SCTLR_P | SCTLR_CP15BEN
	orr	r0, r0, #SCTLR_U
	teq	r11, #0
	beq	2f
	orr	r0, r0, #SCTLR_M
	mcr	p15, 0, r3, c2, c0, 0		// TTBR0 = directory
	mvn	r1, #~DACR_D0_CLIENT
	mcr	p15, 0, r1, c3, c0, 0		// DACR
	mrc	p15, 0, r1, c2, c0, 2		// TTBCR: short descriptors,
	bic	r1, r1, #TTBCR_EAE		// all through TTBR0
	bic	r1, r1, #TTBCR_PD0 | TTBCR_N_MASK
	mcr	p15, 0, r1, c2, c0, 2
2:	mov	r1, #0
	cp15_op	c7, c5, 4, r1			// ISB
	mcr	p15, 0, r0, c1, c0, 0
	mrc	p15, 0, r0, c1, c0, 0
	cp15_op	c7, c5, 4, r1			// ISB
	mov	pc, r10
	.size enable_caches_v7, . - enable_caches_v7

// Protection unit of the ARM740T: region 7 over all 4 GiB, cacheable,
// bufferable, full access.
routine enable_caches_mpu740
	mov	r0, #0x3F			// base 0, size 4 GiB, enabled
	mcr	p15, 0, r0, c6, c7, 0
	mov	r0, #0x80			// region 7
	mcr	p15, 0, r0, c2, c0, 0		// cacheable
	mcr	p15, 0, r0, c3, c0, 0		// write buffer
	mov	r0, #0xC000			// region 7 full access
	mcr	p15, 0, r0, c5, c0, 0
	mov	r0, #0
	cp15_op	c7, c0, 0			// invalidate the whole cache
	mrc	p15, 0, r0, c1, c0, 0
	orr	r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W
	mcr	p15, 0, r0, c1, c0, 0
	mov	r0, #0
	cp15_op	c7, c0, 0			// invalidate the whole cache
	mov	pc, lr
	.size enable_caches_mpu740, . - enable_caches_mpu740

// Protection unit of the ARM940T and ARM946E-S, separate data and
// instruction sides.
routine enable_caches_mpu94x
	mov	r0, #0x3F			// base 0, size 4 GiB, enabled
	mcr	p15, 0, r0, c6, c7, 0		// data region 7
	mcr	p15, 0, r0, c6, c7, 1		// instruction region 7
	mov	r0, #0x80			// region 7
	mcr	p15, 0, r0, c2, c0, 0		// data cacheable
	mcr	p15, 0, r0, c2, c0, 1		// instruction cacheable
	mcr	p15, 0, r0, c3, c0, 0		// data write buffer
	mov	r0, #0xC000			// region 7 full access
	mcr	p15, 0, r0, c5, c0, 1		// instruction
	mcr	p15, 0, r0, c5, c0, 0		// data
	mov	r0, #0
	cp15_op	c7, c10, 4			// drain write buffer
	cp15_op	c7, c5, 0			// invalidate I cache
	cp15_op	c7, c6, 0			// invalidate D cache
	mrc	p15, 0, r0, c1, c0, 0
	orr	r0, r0, #SCTLR_I
	orr	r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W | SCTLR_D
	mcr	p15, 0, r0, c1, c0, 0
	mov	r0, #0
	cp15_op	c7, c5, 0			// invalidate I cache
	cp15_op	c7, c6, 0			// invalidate D cache
	mov	pc, lr
	.size enable_caches_mpu94x, . - enable_caches_mpu94x

// mmu_switch_on
//   in    r0 control value being built, r3 directory
//   out   r0 control register as read back
//   uses  r1
// The control-register write, its read-back and the return sit in one
// 32-byte group, so that they are fetched together while translation
// changes; the return address depends on the value read, so the return
// waits for the read.
routine mmu_switch_on
	orr	r0, r0, #SCTLR_M | SCTLR_C | SCTLR_W
	mcr	p15, 0, r3, c2, c0, 0		// TTBR0
	mvn	r1, #~DACR_ALL_MANAGER
	mcr	p15, 0, r1, c3, c0, 0		// DACR
	.balign 32
	mcr	p15, 0, r0, c1, c0, 0
	mrc	p15, 0, r0, c1, c0, 0
	sub	pc, lr, r0, lsr #32
	.size mmu_switch_on, . - mmu_switch_on
