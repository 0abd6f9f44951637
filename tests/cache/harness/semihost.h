// ARM semihosting calls of the cache harness (SVC 0x123456).
#pragma once

#include <stdint.h>

void sh_write(const char *text);
void sh_write_hex(uint32_t value);
// Copies the command line (NUL-terminated) into buf; false when none.
bool sh_cmdline(char *buf, uint32_t size);
[[noreturn]] void sh_exit(bool pass);
