// CP15 register access for the cache harness.
#pragma once

#include <stdint.h>

// The register numbers are encoded in the instruction itself, so they must be compile-time
// constants; opc1 is fixed at 0.
template <int crn, int crm, int opc2>
inline uint32_t cp15_read()
{
	uint32_t v;
	asm volatile("mrc p15, 0, %0, c%c1, c%c2, %c3" : "=r"(v) : "i"(crn), "i"(crm), "i"(opc2));
	return v;
}

template <int crn, int crm, int opc2>
inline void cp15_write(uint32_t v)
{
	// The memory clobber keeps the compiler from moving loads and stores across a write that may
	// change caching or translation.
	asm volatile("mcr p15, 0, %0, c%c1, c%c2, %c3"
		     :
		     : "r"(v), "i"(crn), "i"(crm), "i"(opc2)
		     : "memory");
}

inline uint32_t read_midr()
{
	return cp15_read<0, 0, 0>();
}
inline uint32_t read_sctlr()
{
	return cp15_read<1, 0, 0>();
}
inline void write_sctlr(uint32_t v)
{
	cp15_write<1, 0, 0>(v);
	cp15_write<7, 5, 4>(0);  // CP15 ISB where the processor has one
}
inline uint32_t read_id_mmfr0()
{
	return cp15_read<0, 1, 4>();
}
inline uint32_t read_ttbr0()
{
	return cp15_read<2, 0, 0>();
}
inline uint32_t read_ttbcr()
{
	return cp15_read<2, 0, 2>();
}
inline void write_ttbcr(uint32_t v)
{
	cp15_write<2, 0, 2>(v);
}
inline uint32_t read_dacr()
{
	return cp15_read<3, 0, 0>();
}
