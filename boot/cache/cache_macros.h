// Assembler only: included by the cache routines after cache_defs.h.
#pragma once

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
