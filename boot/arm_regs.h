// Fields of the processor's status and control registers that the
// assembly routines and the C++ code set or test. One definition for
// both: a plain #define, usable as an immediate.
#pragma once

// CPSR: processor modes (bits 4:0) and the mask bits.
#define MODE_MASK 0x1F
#define MODE_SVC 0x13
#define MODE_HYP 0x1A
#define PSR_A_BIT 0x100
#define PSR_SVC_IRQ_FIQ_OFF 0xD3

// SCTLR bits. P and D (bits 4 and 5) select 32-bit exception handlers and
// data addresses on ARMv4 and v5 and read as one on later processors,
// where bit 5 is CP15BEN.
#define SCTLR_M 0x1
#define SCTLR_A 0x2
#define SCTLR_C 0x4
#define SCTLR_W 0x8
#define SCTLR_P 0x10
#define SCTLR_D 0x20
#define SCTLR_CP15BEN 0x20
#define SCTLR_I 0x1000
#define SCTLR_RR 0x4000
#define SCTLR_U 0x400000
#define SCTLR_TRE 0x10000000

// HSCTLR bits used on the way to the kernel (M and C as in SCTLR).
#define HSCTLR_M SCTLR_M
#define HSCTLR_C SCTLR_C
#define HSCTLR_TE 0x40000000

// ID_MMFR0 bits 3:0: the VMSA support; 0 for none.
#define ID_MMFR0_VMSA_MASK 0xF
