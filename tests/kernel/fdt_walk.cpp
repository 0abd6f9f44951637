/*
 * Steps through the structure block token by token and hands back one property per call, with
 * offsets into the tree instead of copies. fdt_walk_start must set the walk up first; the
 * position, depth and node names then carry over between calls. The loop's breaks mark the walk
 * failed for good, while the end token returns false without that.
 */
#include "fdt_walk.h"

namespace {

constexpr uint32_t FDT_BEGIN_NODE = 0x1;
constexpr uint32_t FDT_END_NODE = 0x2;
constexpr uint32_t FDT_PROP = 0x3;
constexpr uint32_t FDT_NOP = 0x4;
constexpr uint32_t FDT_END = 0x9;

constexpr uint32_t align4(uint32_t v)
{
	// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8.
	return (v + 3) & ~3u;
}

// The text at [off, limit) up to its NUL matches s; with unit, "s@..." too.
bool text_is(bytes tree, uint32_t off, uint32_t limit, const char *s, bool unit)
{
	uint32_t i = 0;
	for (; s[i] != '\0'; i++) {
		if (off + i >= limit || tree[off + i] != static_cast<uint8_t>(s[i])) {
			return false;
		}
	}
	if (off + i >= limit) {
		return false;
	}
	// With unit, "memory" matches "memory@0" but not "memory1".
	return tree[off + i] == '\0' || (unit && tree[off + i] == '@');
}

}  // namespace

void fdt_walk_start(fdt_walk *w, uint32_t addr, const tree_header &h)
{
	*w = fdt_walk{};
	w->tree = at(addr);
	w->pos = h.off_dt_struct;
	// A version 16 header has no structure size: the block may reach the end.
	w->struct_end = h.version >= 17 ? h.off_dt_struct + h.size_dt_struct : h.totalsize;
	w->strings = h.off_dt_strings;
	w->strings_size = h.size_dt_strings;
}

bool fdt_walk_next(fdt_walk *w, fdt_prop *p)
{
	while (!w->failed) {
		if (w->pos > w->struct_end || w->struct_end - w->pos < 4) {
			break;
		}
		uint32_t token = read_be32(w->tree + w->pos);
		uint32_t body = w->pos + 4;
		if (token == FDT_BEGIN_NODE) {
			uint32_t end = body;
			while (end < w->struct_end && w->tree[end] != '\0') {
				end++;
			}
			if (end >= w->struct_end) {
				break;
			}
			w->depth++;
			// Deeper nodes are still counted, so their end tokens balance, but their names aren't
			// kept.
			if (w->depth <= FDT_WALK_MAX_DEPTH) {
				w->name_at[w->depth] = body;
			}
			w->pos = align4(end + 1);
		} else if (token == FDT_END_NODE) {
			if (w->depth == 0) {
				break;
			}
			// The parent's name is still at its own depth.
			w->depth--;
			w->pos = body;
		} else if (token == FDT_PROP) {
			if (w->depth == 0 || w->struct_end - body < 8) {
				break;
			}
			uint32_t len = read_be32(w->tree + body);
			uint32_t name = read_be32(w->tree + body + 4);
			uint32_t value = body + 8;
			// Comparing with the bytes left avoids the wrap that value + len could have with a
			// huge len.
			if (len > w->struct_end - value || name >= w->strings_size) {
				break;
			}
			p->depth = w->depth;
			// 0 makes fdt_node_is false for nodes too deep to have a name kept.
			p->node_name = w->depth <= FDT_WALK_MAX_DEPTH ? w->name_at[w->depth] : 0;
			p->name = w->strings + name;
			p->value = value;
			p->len = len;
			w->pos = align4(value + len);
			return true;
		} else if (token == FDT_NOP) {
			w->pos = body;
		} else if (token == FDT_END) {
			// pos stays on the token, so a further call returns false again.
			return false;
		} else {
			break;
		}
	}
	w->failed = true;
	return false;
}

bool fdt_prop_is(const fdt_walk &w, const fdt_prop &p, const char *s)
{
	return text_is(w.tree, p.name, w.strings + w.strings_size, s, false);
}

bool fdt_node_is(const fdt_walk &w, const fdt_prop &p, const char *s, bool unit)
{
	return p.node_name != 0 && text_is(w.tree, p.node_name, w.struct_end, s, unit);
}

uint32_t fdt_count_mem_rsv(uint32_t addr, const tree_header &h)
{
	bytes tree = at(addr);
	uint32_t n = 0;
	for (uint32_t off = h.off_mem_rsvmap; off <= h.totalsize && h.totalsize - off >= 16;
	     off += 16) {
		// The all-zero entry ends the list and isn't counted.
		if (read_be64(tree + off) == 0 && read_be64(tree + off + 8) == 0) {
			return n;
		}
		n++;
	}
	return 0xFFFFFFFF;
}

void fdt_root_cells(uint32_t addr, const tree_header &h, uint32_t *addr_cells, uint32_t *size_cells)
{
	*addr_cells = 2;
	*size_cells = 1;
	fdt_walk w;
	fdt_prop p;
	fdt_walk_start(&w, addr, h);
	while (fdt_walk_next(&w, &p)) {
		// Only the root, depth 1, counts; the defaults stand when a property is missing or not 4
		// bytes long.
		if (p.depth == 1 && p.len == 4 && fdt_prop_is(w, p, "#address-cells")) {
			*addr_cells = read_be32(w.tree + p.value);
		} else if (p.depth == 1 && p.len == 4 && fdt_prop_is(w, p, "#size-cells")) {
			*size_cells = read_be32(w.tree + p.value);
		}
	}
}
