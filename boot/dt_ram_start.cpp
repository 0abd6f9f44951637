// RAM-start search over the device tree's memory nodes.

#include "dt_ram_start.h"
#include "fdt_tags.h"

#include <libfdt.h>

namespace {

constexpr uint32_t kNoBank = 0xFFFFFFFF;
constexpr uint32_t kAlign2M = 0x1FFFFF;
// The highest start whose 2 MiB round-up still fits in 32 bits.
constexpr uint32_t kLastRoundable = 0xFFE00000;

uint32_t be32(const uint8_t *p)
{
	return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
	       static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The value of the bank list of a memory node: "omrek,usable-memory" when it
// is present, however short, else "reg".
const uint8_t *bank_list(const void *tree, int node, int *len)
{
	const void *v = fdt_getprop(tree, node, "omrek,usable-memory", len);
	if (v == nullptr)
		v = fdt_getprop(tree, node, "reg", len);
	return static_cast<const uint8_t *>(v);
}

// "device_type" compared no further than its length: a value that ends
// the tree need not carry its NUL, and one without it reads as its bytes.
bool is_memory_node(const void *tree, int node)
{
	int len = 0;
	const void *type = fdt_getprop(tree, node, "device_type", &len);
	return type != nullptr && len >= 6 &&
	       strncmp(static_cast<const char *>(type), "memory", static_cast<size_t>(len)) == 0;
}

}  // namespace

extern "C" uint32_t dt_root_cells(const void *tree, const char *name)
{
	const int root = fdt_path_offset(tree, "/");
	if (root < 0)
		return 1;
	int len = 0;
	const void *v = fdt_getprop(tree, root, name, &len);
	if (v == nullptr || len < 4)
		return 1;
	return be32(static_cast<const uint8_t *>(v));
}

extern "C" uint32_t dt_ram_start(uint32_t candidate, const void *tree)
{
	// fdt_check_header tests the magic first; libfdt keeps its reads within
	// the header's sizes and offsets only once it has accepted them, and
	// its walks end only on a chain of tags that moves forward.
	if (tree == nullptr || fdt_check_header(tree) != 0 || !fdt_tags_advance(tree))
		return candidate;

	const uint32_t ac = dt_root_cells(tree, "#address-cells");
	const uint32_t sc = dt_root_cells(tree, "#size-cells");
	// Zero cells would give entries without a start or a size; such a tree
	// says nothing usable about RAM.
	if (ac == 0 || sc == 0 || ac > 2 || sc > 2)
		return candidate;
	const uint32_t entry_bytes = (ac + sc) * 4;

	int node = fdt_next_node(tree, -1, nullptr);
	if (node < 0)
		return candidate;

	uint32_t lowest = kNoBank;
	for (; node >= 0; node = fdt_next_node(tree, node, nullptr)) {
		if (!is_memory_node(tree, node))
			continue;
		int len = 0;
		const uint8_t *cells = bank_list(tree, node, &len);
		if (cells == nullptr || len < 0)
			continue;
		// Whole entries only; a trailing partial entry is ignored.
		const uint32_t usable = static_cast<uint32_t>(len) & ~3u;
		for (uint32_t off = 0; off + entry_bytes <= usable; off += entry_bytes) {
			const uint8_t *e = cells + off;
			const uint32_t high = ac == 2 ? be32(e) : 0;
			const uint32_t start = be32(e + (ac - 1) * 4);
			const uint8_t *s = e + ac * 4;
			const uint64_t size =
				sc == 2 ? static_cast<uint64_t>(be32(s)) << 32 | be32(s + 4)
					: be32(s);
			if (size == 0 || high != 0)
				continue;
			if (start <= candidate && candidate < start + size)
				return candidate;
			if (start < lowest)
				lowest = start;
		}
	}

	if (lowest == kNoBank || lowest > kLastRoundable)
		return candidate;
	return ((lowest - 1) | kAlign2M) + 1;
}
