// The RAM that the tree's memory nodes name ("memory" or "memory@..." under
// the root, "reg" read with the root's #address-cells and #size-cells).
// Addresses found in the tree are read only when they lie inside it, so a
// wild value is reported instead of faulting.
#ifndef OMREK_TESTKERNEL_RAM_BANKS_H
#define OMREK_TESTKERNEL_RAM_BANKS_H

#include <stdint.h>

#include "tree_check.h"

struct ram_banks {
	static constexpr uint32_t MAX = 8;  // further banks are ignored
	uint32_t count;
	uint64_t start[MAX];
	uint64_t end[MAX];  // exclusive
};

// Reads the banks of the tree at addr, which tree_check accepted with h.
void read_ram_banks(uint32_t addr, const tree_header &h, ram_banks *ram);

// [addr, addr + size) lies inside one bank.
[[nodiscard]] bool in_ram(const ram_banks &ram, uint64_t addr, uint64_t size);

#endif
