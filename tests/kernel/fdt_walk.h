// A bounded, read-only walk over the properties of a flattened device tree
// at any address and alignment: every byte is read one at a time and every
// offset is checked against the header's sizes, so a damaged tree ends the
// walk instead of running off its end.
#ifndef OMREK_TESTKERNEL_FDT_WALK_H
#define OMREK_TESTKERNEL_FDT_WALK_H

#include <stdint.h>

#include "byte_read.h"
#include "tree_check.h"

inline bytes at(uint32_t addr)
{
	return reinterpret_cast<bytes>(addr);
}

// Nodes deeper than this are walked but their names are not kept.
constexpr uint32_t FDT_WALK_MAX_DEPTH = 8;

struct fdt_walk {
	bytes tree;
	uint32_t pos;  // next token, offset from the tree's first byte
	uint32_t struct_end;
	uint32_t strings;  // strings block offset and size
	uint32_t strings_size;
	uint32_t depth;                            // 0 outside the root node, 1 inside it
	uint32_t name_at[FDT_WALK_MAX_DEPTH + 1];  // name offsets of the open nodes
	bool failed;                               // the walk stopped at a malformed token
};

struct fdt_prop {
	uint32_t depth;      // of the node holding it: 1 for the root
	uint32_t node_name;  // offset of that node's name (0 past the kept depth)
	uint32_t name;       // offset of the property's name, NUL inside the strings block
	uint32_t value;      // offset of the value
	uint32_t len;
};

// Starts a walk over a tree that tree_check accepted with header h.
void fdt_walk_start(fdt_walk *w, uint32_t addr, const tree_header &h);

// Moves to the next property; false at the end of the structure or when the
// walk failed (then w->failed is set).
[[nodiscard]] bool fdt_walk_next(fdt_walk *w, fdt_prop *p);

// The property's name equals s.
[[nodiscard]] bool fdt_prop_is(const fdt_walk &w, const fdt_prop &p, const char *s);

// The name of the node holding p is s, alone ("chosen") or with a unit
// address ("memory@40000000") when unit is true.
[[nodiscard]] bool fdt_node_is(const fdt_walk &w, const fdt_prop &p, const char *s, bool unit);

// The root's "#address-cells" and "#size-cells", 2 and 1 where it has none.
void fdt_root_cells(uint32_t addr, const tree_header &h, uint32_t *addr_cells,
		    uint32_t *size_cells);

// Number of memory-reservation entries before the terminating pair, or
// 0xFFFFFFFF when the block runs off the tree without one.
[[nodiscard]] uint32_t fdt_count_mem_rsv(uint32_t addr, const tree_header &h);

#endif
