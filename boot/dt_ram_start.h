// Start of RAM from the memory nodes of the boot loader's device tree.
//
// Runs before the address-table fix-up, on the stack alone: it uses no
// writable global and reaches its texts PC-relatively.
#pragma once

#include <stdint.h>

extern "C" {

// Cell count of the root property `name` ("#address-cells" or
// "#size-cells"): its first big-endian cell, or 1 when the root or the
// property is missing or the value is shorter than one cell.
uint32_t dt_root_cells(const void *tree, const char *name);

// Confirms `candidate` when a memory bank holds it; otherwise returns the
// lowest bank start below 4 GiB rounded up to 2 MiB. Anything the tree does
// not say clearly (no tree, a header that libfdt rejects, odd cell counts,
// no usable bank, a start with no 2 MiB-aligned address above it) leaves
// the candidate.
uint32_t dt_ram_start(uint32_t candidate, const void *tree);
}
