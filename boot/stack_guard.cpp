// The stack guard of the prebuilt libfdt objects, which check it in many
// of their functions. They read it through a GOT slot that fdt_guard_bind
// points at this constant before any libfdt call, on either road. Its
// value only has to stay the same while a function runs.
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
