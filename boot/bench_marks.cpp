// Benchmark time stamps (see bench_marks.h).

#include "bench_marks.h"

#include <stdint.h>

namespace {

uint64_t virtual_count()
{
	// The isb keeps the counter from being read ahead of earlier instructions.
	uint32_t lo, hi;
	asm volatile("isb; mrrc p15, 1, %0, %1, c14" : "=r"(lo), "=r"(hi));
	return static_cast<uint64_t>(hi) << 32 | lo;
}

void semihost_write0(const char *text)
{
	register uint32_t op asm("r0") = 0x04;  // SYS_WRITE0
	register const char *arg asm("r1") = text;
	asm volatile("svc #0x123456" : "+r"(op) : "r"(arg) : "memory");
}

}  // namespace

extern "C" void bench_mark(const char *name)
{
	// Sampled before the formatting, so this mark's own output cost stays out of its count.
	const uint64_t count = virtual_count();
	char line[64];
	uint32_t n = 0;
	for (const char *p = "OMREK-BENCH "; *p != '\0'; p++)
		line[n++] = *p;
	// Stopping at 40 bounds the line: 40 + 3 + 16 digits + newline + NUL = 61 of 64 bytes.
	for (; *name != '\0' && n < 40; name++)
		line[n++] = *name;
	line[n++] = '=';
	line[n++] = '0';
	line[n++] = 'x';
	for (int shift = 60; shift >= 0; shift -= 4)
		line[n++] = "0123456789abcdef"[(count >> shift) & 0xF];
	line[n++] = '\n';
	line[n] = '\0';
	semihost_write0(line);
}
