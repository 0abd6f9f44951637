// RAM-start search over small trees written with libfdt.

#include <gtest/gtest.h>

#include <libfdt.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dt_ram_start.h"

namespace {

using Cells = std::vector<uint32_t>;

// A property as raw bytes, so that a row can give it a length no valid tree has, such as a 3-byte
// "#address-cells" or a "reg" with an odd tail.
struct Prop {
	std::string name;
	std::vector<uint8_t> value;
};

struct Node {
	std::string name;
	// Written in this order, so a row decides whether "reg" comes before or after "device_type".
	std::vector<Prop> props;
};

// Device-tree cells are big-endian, so each value goes out most significant byte first: 0x10000000
// becomes 10 00 00 00. No cells give an empty value.
std::vector<uint8_t> be(const Cells &cells)
{
	std::vector<uint8_t> out;
	for (uint32_t c : cells) {
		for (int s = 24; s >= 0; s -= 8)
			out.push_back(static_cast<uint8_t>(c >> s));
	}
	return out;
}

// The terminating NUL is part of the value, as in a string property: "memory" gives 7 bytes. Rows
// that need a value without it spell out the bytes.
std::vector<uint8_t> str(const char *s)
{
	return std::vector<uint8_t>(s, s + strlen(s) + 1);
}

Prop memory_type()
{
	return {"device_type", str("memory")};
}

// A tree with the given root properties and one level of child nodes.
std::vector<uint8_t> make_tree(const std::vector<Prop> &root, const std::vector<Node> &children)
{
	// The whole buffer is returned, but fdt_finish sets the header's total size to the part in
	// use, so the tree ends well before the vector does.
	std::vector<uint8_t> buf(4096);
	void *t = buf.data();
	EXPECT_EQ(fdt_create(t, static_cast<int>(buf.size())), 0);
	EXPECT_EQ(fdt_finish_reservemap(t), 0);
	EXPECT_EQ(fdt_begin_node(t, ""), 0);
	// The format puts a node's properties before its child nodes, so the root's must be written
	// before the first child is begun.
	for (const Prop &p : root)
		EXPECT_EQ(fdt_property(t, p.name.c_str(), p.value.data(),
				       static_cast<int>(p.value.size())),
			  0);
	for (const Node &n : children) {
		EXPECT_EQ(fdt_begin_node(t, n.name.c_str()), 0);
		for (const Prop &p : n.props)
			EXPECT_EQ(fdt_property(t, p.name.c_str(), p.value.data(),
					       static_cast<int>(p.value.size())),
				  0);
		EXPECT_EQ(fdt_end_node(t), 0);
	}
	EXPECT_EQ(fdt_end_node(t), 0);
	EXPECT_EQ(fdt_finish(t), 0);
	return buf;
}

std::vector<Prop> cells(uint32_t ac, uint32_t sc)
{
	return {{"#address-cells", be({ac})}, {"#size-cells", be({sc})}};
}

// `reg` is a flat run of cells, split into banks by the root's cell counts. With cells(2, 1), {1,
// 0x78000000, 0x1000000, 0, 0xA0000000, 0x1000} is two banks, starting at 0x178000000 and
// 0xA0000000.
Node memory(const char *name, const Cells &reg)
{
	return {name, {memory_type(), {"reg", be(reg)}}};
}

struct Case {
	const char *what;
	uint32_t candidate;
	// Left empty, the root has no cell counts at all, which is not the same input as counts of 0.
	std::vector<Prop> root;
	std::vector<Node> nodes;
	uint32_t want;
};

// The rows pin these rules: a bank that holds the candidate keeps it; otherwise the lowest usable
// start is taken, rounded up to 2 MiB; with no usable bank the candidate stays. Rounding
// 0x60000001 gives 0x60200000. For the 64-bit sizes, {0x80000000, 1, 0} ends at 0x180000000 and so
// holds 0xF8000000, while {0x80000000, 0, 0x10000000} ends at 0x90000000 and does not.
TEST(DtRamStart, Table)
{
	// c78 lies 128 MiB below c8, so a bank starting at 0x80000000 never holds it, and a result of
	// c78 shows that the bank was not used.
	const uint32_t c8 = 0x80000000, c78 = 0x78000000;
	// clang-format off
	const std::vector<Case> cases = {
		{"no memory node", c8, cells(1, 1), {{"cpus", {}}}, c8},
		{"bank holds the candidate", c8, cells(1, 1), {memory("memory@80000000", {0x80000000, 0x20000000})}, c8},
		{"lowest start rounded up", c78, cells(1, 1),
		 {memory("memory@80000000", {0x80000000, 0x1000000}), memory("memory@60000001", {0x60000001, 0x100000})},
		 0x60200000},
		{"aligned lowest start stays", c78, cells(1, 1), {memory("m", {0x80000000, 0x1000})}, 0x80000000},
		{"lowest start 0 stays 0", c78, cells(1, 1), {memory("m", {0, 0x1000})}, 0},
		{"first holding bank wins over lower banks", c78, cells(1, 1),
		 {memory("m", {0x10000000, 0x1000, 0x70000000, 0x10000000})}, c78},
		{"zero-size bank skipped for both tests", c78, cells(1, 1),
		 {memory("m", {0x78000000, 0, 0x90000000, 0x1000})}, 0x90000000},
		{"bank above 4 GiB skipped, high cell 0 counts", c78, cells(2, 1),
		 {memory("m", {1, 0x78000000, 0x1000000, 0, 0xA0000000, 0x1000})}, 0xA0000000},
		{"64-bit size reaching past 4 GiB", 0xF8000000, cells(1, 2), {memory("m", {0x80000000, 1, 0})}, 0xF8000000},
		{"64-bit size below 4 GiB", 0xF8000000, cells(1, 2), {memory("m", {0x80000000, 0, 0x10000000})}, 0x80000000},
		{"usable-memory wins over reg", c8, cells(1, 1),
		 {{"memory", {memory_type(), {"omrek,usable-memory", be({0x90000000, 0x1000})}, {"reg", be({0x80000000, 0x20000000})}}}},
		 0x90000000},
		{"empty usable-memory skips the node", c8, cells(1, 1),
		 {{"memory", {memory_type(), {"omrek,usable-memory", {}}, {"reg", be({0x80000000, 0x20000000})}}}}, c8},
		{"trailing partial entry ignored", c78, cells(1, 1), {memory("m", {0x80000000, 0x1000, 0x60000000})}, 0x80000000},
		{"odd byte tail ignored", c78, cells(1, 1),
		 {{"m", {memory_type(), {"reg", {0x80, 0, 0, 0, 0, 0, 0x10, 0, 0x60}}}}}, 0x80000000},
		{"entry shorter than one bank", c78, cells(2, 2), {memory("m", {0, 0x80000000, 0})}, c78},
		{"absent cell counts mean 1 and 1", c78, {}, {memory("m", {0x80000000, 0x1000})}, 0x80000000},
		{"3-byte address-cells counts as absent", c78, {{"#address-cells", {0, 0, 2}}, {"#size-cells", be({1})}},
		 {memory("m", {0x80000000, 0x1000})}, 0x80000000},
		{"size-cells 3", c78, cells(1, 3), {memory("m", {0x80000000, 0, 0, 0x1000})}, c78},
		{"address-cells 3", c78, cells(3, 1), {memory("m", {0, 0, 0x80000000, 0x1000})}, c78},
		{"memory name without device_type", c78, cells(1, 1), {{"memory@80000000", {{"reg", be({0x80000000, 0x1000})}}}}, c78},
		{"device_type memory under another name", c78, cells(1, 1), {memory("dram", {0x80000000, 0x1000})}, 0x80000000},
		{"other device_type", c78, cells(1, 1), {{"m", {{"device_type", str("cpu")}, {"reg", be({0x80000000, 0x1000})}}}}, c78},
		// "device_type" read no further than its length.
		{"device_type memory without its NUL", c78, cells(1, 1),
		 {{"m", {{"reg", be({0x80000000, 0x1000})}, {"device_type", {'m', 'e', 'm', 'o', 'r', 'y'}}}}}, 0x80000000},
		{"device_type a prefix of memory", c78, cells(1, 1),
		 {{"m", {{"reg", be({0x80000000, 0x1000})}, {"device_type", {'m', 'e', 'm', 'o', 'r'}}}}}, c78},
		{"device_type memory and more", c78, cells(1, 1),
		 {{"m", {{"reg", be({0x80000000, 0x1000})}, {"device_type", str("memory2")}}}}, c78},
		// A zero cell count leaves entries without a start or a size.
		{"address-cells 0", c78, cells(0, 1), {memory("m", {0x80000000, 0x1000})}, c78},
		{"size-cells 0", c78, cells(1, 0), {memory("m", {0x80000000})}, c78},
		{"both cell counts 0", c78, cells(0, 0), {memory("m", {0x80000000})}, c78},
		// No 2 MiB-aligned 32-bit address lies at or above such a start.
		{"lowest start above the last 2 MiB boundary", c78, cells(1, 1), {memory("m", {0xFFF00000, 0x1000})}, c78},
		{"lowest start at the last 2 MiB boundary", c78, cells(1, 1), {memory("m", {0xFFE00000, 0x1000})}, 0xFFE00000},
	};
	// clang-format on
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		const std::vector<uint8_t> tree = make_tree(c.root, c.nodes);
		EXPECT_EQ(dt_ram_start(c.candidate, tree.data()), c.want);
	}
}

// A header that fdt_check_header rejects leaves the candidate, though the
// tree behind it names a bank: libfdt keeps its reads inside the tree only
// once it has accepted the header's sizes and offsets.
TEST(DtRamStart, RejectedHeaderLeavesTheCandidate)
{
	const std::vector<uint8_t> good =
		make_tree(cells(1, 1), {memory("m", {0x80000000, 0x1000})});
	// Shows that the unspoiled tree moves the result, so a candidate returned below is due to the
	// spoiled word alone.
	ASSERT_EQ(dt_ram_start(0x78000000, good.data()), 0x80000000u);
	// Used as a block's offset or size, this is just too large: a block of this size at any offset
	// above 0 ends past the tree.
	const uint32_t total = fdt_totalsize(good.data());
	const struct {
		const char *what;
		uint32_t offset;  // of the header word
		uint32_t value;
	} spoils[] = {
		{"total size below the header", 4, 16},
		{"structure block at the total size", 8, total},
		{"version below the first supported", 20, 1},
		{"last compatible version above 17", 24, 18},
		{"strings block past the total size", 32, total},
		{"structure block past the total size", 36, total},
	};
	for (const auto &sp : spoils) {
		SCOPED_TRACE(sp.what);
		// A fresh copy for each row, so that just one header word is wrong at a time.
		std::vector<uint8_t> tree = good;
		const std::vector<uint8_t> word = be({sp.value});
		std::copy(word.begin(), word.end(), tree.begin() + sp.offset);
		EXPECT_NE(fdt_check_header(tree.data()), 0);
		EXPECT_EQ(dt_ram_start(0x78000000, tree.data()), 0x78000000u);
	}
}

// A property whose length wraps its offset back to itself: libfdt's walks
// over it would never end. The search refuses the tree instead.
TEST(DtRamStart, ATreeWhoseWalkWouldNotEndLeavesTheCandidate)
{
	std::vector<uint8_t> tree = make_tree(cells(1, 1), {memory("m", {0x80000000, 0x1000})});
	// The structure block opens with the root's begin tag, 4 bytes, and its empty name, padded to
	// 4 bytes.
	const uint32_t prop = fdt_off_dt_struct(tree.data()) + 8;  // the root's first property
	ASSERT_EQ(fdt32_ld(reinterpret_cast<const fdt32_t *>(&tree[prop])),
		  static_cast<uint32_t>(FDT_PROP));
	// A property's tag, length and name offset take 12 bytes, and 12 + 0xFFFFFFF4 is 0 in 32 bits,
	// so the next tag would be this one again. The length is the second word, hence prop + 4
	// below.
	const std::vector<uint8_t> len = be({0xFFFFFFF4});
	std::copy(len.begin(), len.end(), tree.begin() + prop + 4);
	// The header check does not look inside the structure block, so it accepts this tree and the
	// refusal has to come from the search.
	ASSERT_EQ(fdt_check_header(tree.data()), 0);
	EXPECT_EQ(dt_ram_start(0x78000000, tree.data()), 0x78000000u);
}

TEST(DtRamStart, NotATree)
{
	EXPECT_EQ(dt_ram_start(0x40000000, nullptr), 0x40000000u);
	// An ATAG list (ATAG_CORE header) as a boot loader without trees passes.
	const uint32_t atags[] = {5, 0x54410001, 0, 4096, 0, 0, 0};
	EXPECT_EQ(dt_ram_start(0x40000000, atags), 0x40000000u);
	// The magic alone, with a broken header behind it: no nodes are found.
	std::vector<uint8_t> bad(64, 0xFF);
	// The other 60 bytes stay 0xFF, so the total size reads as 0xFFFFFFFF, far more than the 64
	// bytes here, and the last compatible version is above 17.
	bad[0] = 0xD0, bad[1] = 0x0D, bad[2] = 0xFE, bad[3] = 0xED;
	EXPECT_EQ(dt_ram_start(0x40000000, bad.data()), 0x40000000u);
}

// Only the first cell of a longer property counts, so {2, 7} reads as 2. A property shorter than
// one cell, like an absent one, reads as 1.
TEST(DtRamStart, RootCells)
{
	const std::vector<uint8_t> tree =
		make_tree({{"#address-cells", be({2, 7})}, {"short", {0, 1}}}, {});
	EXPECT_EQ(dt_root_cells(tree.data(), "#address-cells"), 2u);
	EXPECT_EQ(dt_root_cells(tree.data(), "short"), 1u);
	EXPECT_EQ(dt_root_cells(tree.data(), "#size-cells"), 1u);
}

}  // namespace
