/*
 * Collects address ranges from the tree's memory nodes into a fixed array, which in_ram then
 * searches to decide whether a range may be read.
 */
#include "ram_banks.h"

#include "fdt_walk.h"

void read_ram_banks(uint32_t addr, const tree_header &h, ram_banks *ram)
{
	ram->count = 0;
	// The root's cell sizes, then the banks.
	uint32_t addr_cells;
	uint32_t size_cells;
	fdt_root_cells(addr, h, &addr_cells, &size_cells);
	fdt_walk w;
	fdt_prop p;
	// Unusable cell sizes leave the list empty, so in_ram refuses every range.
	if (addr_cells < 1 || addr_cells > 2 || size_cells < 1 || size_cells > 2) {
		return;
	}
	const uint32_t entry_bytes = (addr_cells + size_cells) * 4;
	fdt_walk_start(&w, addr, h);
	while (fdt_walk_next(&w, &p)) {
		if (p.depth != 2 || !fdt_prop_is(w, p, "reg") ||
		    !fdt_node_is(w, p, "memory", true)) {
			continue;
		}
		// off never passes p.len, so the subtraction cannot wrap: with 16-byte entries, a 20-byte
		// "reg" yields one entry and its last 4 bytes are ignored.
		for (uint32_t off = 0; p.len - off >= entry_bytes && ram->count < ram_banks::MAX;
		     off += entry_bytes) {
			uint64_t start = 0;
			uint64_t size = 0;
			bytes v = w.tree + p.value + off;
			if (!read_cells(v, addr_cells, &start) ||
			    !read_cells(v + addr_cells * 4, size_cells, &size) || size == 0 ||
			    start + size < start) {
				continue;
			}
			ram->start[ram->count] = start;
			ram->end[ram->count] = start + size;
			ram->count++;
		}
	}
}

bool in_ram(const ram_banks &ram, uint64_t addr, uint64_t size)
{
	if (addr + size < addr) {
		return false;
	}
	// Banks are not joined: a range crossing into an adjacent bank is refused.
	for (uint32_t i = 0; i < ram.count; i++) {
		if (addr >= ram.start[i] && addr + size <= ram.end[i]) {
			return true;
		}
	}
	return false;
}
