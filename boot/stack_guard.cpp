// The stack guard of the prebuilt libfdt objects, which check it in many
// of their functions. Those functions run at any load address, before the
// got fix-up and inside the UEFI stub, so the guard is read-only data that
// the libfdt code reaches PC-relatively (the link rewrites its address
// loads, see tools/fdt_guard_pcrel.py). Its value only has to stay the
// same while a function runs.
#include <stdint.h>

#include "halt.h"

extern "C" {
extern const uint32_t __stack_chk_guard;
const uint32_t __stack_chk_guard = 0x0A0DFF00;

[[noreturn]] void __stack_chk_fail(void);
void __stack_chk_fail(void)
{
	stack_guard_failed();
}
}
