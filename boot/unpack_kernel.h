// Decompression driver: decodes packed_payload into the destination.
#pragma once

#include <stdint.h>

extern "C" {
// Records its arguments in boot_bss, decodes the payload (located through
// got) into `dest` with boot_halt as the error callback, and returns 0.
// Runs once, after the got fix-up and the clearing of boot_bss; any
// failure ends in boot_halt.
uint32_t unpack_kernel(uint32_t dest, uint32_t heap_start, uint32_t heap_end, uint32_t machine_nr);
}
