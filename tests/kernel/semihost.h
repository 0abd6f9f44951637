// ARM semihosting calls the test kernel uses to talk to the emulator.
// A32 state, trapped by "svc 0x123456" in any privileged mode.
#ifndef OMREK_TESTKERNEL_SEMIHOST_H
#define OMREK_TESTKERNEL_SEMIHOST_H

#include <stdint.h>

// Writes the NUL-terminated text to the debug console.
void semihost_write0(const char *text);

// Ends the emulation: reason 0x20026 (application exit) on pass, which the
// emulator turns into exit status 0; any other reason gives status 1.
[[noreturn]] void semihost_exit(bool pass);

#endif
