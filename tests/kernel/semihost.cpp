#include "semihost.h"

namespace {

constexpr uint32_t SYS_WRITE0 = 0x04;
constexpr uint32_t SYS_EXIT = 0x18;
constexpr uint32_t ADP_STOPPED_APPLICATION_EXIT = 0x20026;
constexpr uint32_t ADP_STOPPED_RUN_TIME_ERROR_UNKNOWN = 0x20024;

uint32_t semihost_call(uint32_t op, uint32_t arg)
{
	register uint32_t r0 asm("r0") = op;
	register uint32_t r1 asm("r1") = arg;
	// A debugger that takes the real SVC exception in SVC mode overwrites lr.
	asm volatile("svc 0x123456" : "+r"(r0) : "r"(r1) : "memory", "lr");
	return r0;
}

}  // namespace

void semihost_write0(const char *text)
{
	(void)semihost_call(SYS_WRITE0, reinterpret_cast<uintptr_t>(text));
}

void semihost_exit(bool pass)
{
	// In A32 state the reason travels in r1 itself, not through a block.
	(void)semihost_call(SYS_EXIT, pass ? ADP_STOPPED_APPLICATION_EXIT
					   : ADP_STOPPED_RUN_TIME_ERROR_UNKNOWN);
	for (;;) {
	}
}
