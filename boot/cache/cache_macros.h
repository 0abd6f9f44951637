// Assembler only: included by the cache routines after cache_defs.h.
#pragma once
// clang-format off

// A CP15 register-0 write: mcr p15, 0, reg, crn, crm, opc2.
	.macro cp15_op crn, crm, opc2, reg=r0
	mcr	p15, 0, \reg, \crn, \crm, \opc2
	.endm

// A global, hidden function label.
	.macro routine name
	.global \name
	.hidden \name
	.type \name, %function
\name:
	.endm

// The barrier right after setting SCTLR.CP15BEN: the ISB instruction on
// ARMv7, where the CP15 form may still be disabled; the CP15 form on the
// ARM11 cores that share the ARMv7 table entry, which have no ISB
// instruction (and no CP15BEN). In: r9 = MIDR. Changes \tmp and the flags.
	.macro isb_after_cp15ben tmp
	and	\tmp, r9, #0xF000
	cmp	\tmp, #0xB000			// ARM11: part numbers 0xBxx
	beq	.Lcp15_isb\@
	INSN_ISB
	b	.Lisb_done\@
.Lcp15_isb\@:
	mov	\tmp, #0
	mcr	p15, 0, \tmp, c7, c5, 4
.Lisb_done\@:
	.endm
