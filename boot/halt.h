// Message output and the halt routine of the decompressor, with the hooks
// that end in it. None of them uses writable global data, so they work
// before the got fix-up and inside the UEFI stub.
#pragma once

#include <stdint.h>

extern "C" {

// Walks `text` up to its NUL. This build has no character output.
void emit_message(const char *text);

// "\n\n", the message, "\n\n -- System halted", then a stop in place that
// never ends; the processor state stays as the caller left it.
[[noreturn]] void boot_halt(const char *message);

// Zero divisor in the division routines.
[[noreturn]] void on_divide_by_zero(void);
// Failed length check of a string routine; `routine` is not looked at.
[[noreturn]] void on_buffer_overflow(const char *routine);
// Failed stack guard.
[[noreturn]] void stack_guard_failed(void);
}
