// The system registers the stub reads for the processor's state: CPSR,
// SCTLR, HSCTLR (readable in HYP mode only) and ID_MMFR0.
//
// In the image each accessor is one instruction. Host tests run in user
// mode, where the CP15 reads are undefined: built with OMREK_FAKE_CPU_REGS
// the accessors return the values a test put into fake_cpu_regs and count
// the reads, so a test sees which registers were read and how often.
#pragma once

#include <stdint.h>

#include "arm_regs.h"  // the register fields, shared with the decompressor

#ifdef OMREK_FAKE_CPU_REGS

struct fake_cpu_reg {
	uint32_t value;
	uint32_t reads;
};

struct fake_cpu_reg_set {
	fake_cpu_reg cpsr;
	fake_cpu_reg sctlr;
	fake_cpu_reg hsctlr;
	fake_cpu_reg id_mmfr0;
};

extern fake_cpu_reg_set fake_cpu_regs;

inline uint32_t fake_cpu_read(fake_cpu_reg &r)
{
	r.reads++;
	return r.value;
}

inline uint32_t read_cpsr()
{
	return fake_cpu_read(fake_cpu_regs.cpsr);
}
inline uint32_t read_sctlr()
{
	return fake_cpu_read(fake_cpu_regs.sctlr);
}
inline uint32_t read_hsctlr()
{
	return fake_cpu_read(fake_cpu_regs.hsctlr);
}
inline uint32_t read_id_mmfr0()
{
	return fake_cpu_read(fake_cpu_regs.id_mmfr0);
}

#else

// volatile: the mode and the control registers change between calls.
inline uint32_t read_cpsr()
{
	uint32_t v;
	asm volatile("mrs %0, cpsr" : "=r"(v));
	return v;
}

inline uint32_t read_sctlr()
{
	uint32_t v;
	asm volatile("mrc p15, 0, %0, c1, c0, 0" : "=r"(v));
	return v;
}

inline uint32_t read_hsctlr()
{
	uint32_t v;
	asm volatile("mrc p15, 4, %0, c1, c0, 0" : "=r"(v));
	return v;
}

inline uint32_t read_id_mmfr0()
{
	uint32_t v;
	asm volatile("mrc p15, 0, %0, c0, c1, 4" : "=r"(v));
	return v;
}

#endif
