// Helpers of the assembly start-up code.
#pragma once

#ifdef __ASSEMBLER__
// Assembler from here on.
// clang-format off
// rd = run address of the object that the distance word at `label` names.
// A distance word holds `object - label`, so it needs no fix-up.
	.macro run_addr rd, label, tmp
	adr	\rd, \label
	ldr	\tmp, [\rd]
	add	\rd, \rd, \tmp
	.endm

// A distance word for run_addr.
	.macro distance_to object
	.word	\object - .
	.endm

// ARMv7 instructions, which the ARMv5TE (and ARMv4) assembler does not
// know; executed only in HYP mode or on ARMv7 processors.
#define INSN_ERET .inst 0xe160006e
#define INSN_HVC_0 .inst 0xe1400070
#define INSN_MSR_ELR_HYP_LR .inst 0xe12ef30e
// The ARMv7 barrier: the CP15 barrier operation may be disabled
// (SCTLR.CP15BEN, HSCTLR.CP15BEN), this instruction never is.
#define INSN_ISB .inst 0xf57ff06f
#endif
