// See fdt_guard.S: points libfdt's stack-guard slot at the guard's
// run-time address. Clobbers r0 and r1 only, uses no stack.
#pragma once

extern "C" void fdt_guard_bind(void);
