// 32-bit division routines of the ARM run-time ABI. The processors this
// image runs on have no divide instruction, so the compiler calls these.
// A zero divisor goes to div0_trampoline, which ends in on_divide_by_zero
// and never returns.
#pragma once

#include <stdint.h>

#include "libname.h"

extern "C" {

uint32_t LIB_NAME(__aeabi_uidiv)(uint32_t n, uint32_t d);
// Quotient in the low word (r0), remainder in the high word (r1).
uint64_t LIB_NAME(__aeabi_uidivmod)(uint32_t n, uint32_t d);
int32_t LIB_NAME(__aeabi_idiv)(int32_t n, int32_t d);
// Quotient in the low word (r0), remainder in the high word (r1).
uint64_t LIB_NAME(__aeabi_idivmod)(int32_t n, int32_t d);

[[noreturn]] void LIB_NAME(div0_trampoline)(void);
// Provided by the boot decompressor's halt code.
[[noreturn]] void LIB_NAME(on_divide_by_zero)(void);
}
