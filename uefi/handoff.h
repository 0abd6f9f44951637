// The one call by which the stub hands over to the decompressor, after the
// exit from boot services: r0 = the kernel's destination, r1 = the device
// tree, r2 = the tree's total size. It never returns.
#pragma once

#include <stdint.h>

extern "C" [[noreturn]] void uefi_handoff(uint32_t dest, uint32_t fdt, uint32_t fdt_size);
