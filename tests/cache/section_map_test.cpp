// The flat map of boot_page_dir, filled into a buffer by the routine that
// the enable routines run.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "cache_defs.h"

namespace {

constexpr uint32_t GUARD = 0xA5A5A5A5;

// A table with one guard word on each side.
struct table_buffer {
	std::vector<uint32_t> words = std::vector<uint32_t>(SECTION_ENTRIES + 2, GUARD);
	uint32_t *table() { return words.data() + 1; }
	uint32_t operator[](uint32_t i) const { return words[i + 1]; }
};

// MiB of the code that fills the map: its entry and the next are forced.
uint32_t code_mib()
{
	return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&section_map_fill)) >>
	       SECTION_SHIFT;
}

uint32_t expected_entry(uint32_t i, uint32_t destination, uint32_t flags)
{
	uint32_t base = i << SECTION_SHIFT;
	uint32_t m = code_mib();
	if (i == m || i == ((m + 1) & (SECTION_ENTRIES - 1)))
		return base | 0xC00 | flags | 0x4;
	uint32_t start = (destination - 0x4000) & ~uint32_t{0x3FFFF};
	uint64_t end = uint64_t{start} + 0x10000000;
	bool inside = base >= start && base < end && end < 0x100000000ull;
	return inside ? (base | 0xC02 | flags) : (base | 0xC12);
}

struct spot {
	uint32_t index, value;
};

struct map_case {
	uint32_t destination, flags;
	std::vector<spot> spots;  // literal entries, away from the forced MiBs
};

// The test binary is linked at 0x40000000, so the filling code runs in the
// MiB at 0x40000000 as in the second case.
// clang-format off
const map_case map_cases[] = {
	{0x80008000, SECTION_FLAGS_V4,
	 {{0x000, 0x00000C12}, {0x7FF, 0x7FF00C12}, {0x800, 0x80000C1E},
	  {0x8FF, 0x8FF00C1E}, {0x900, 0x90000C12}, {0xFFF, 0xFFF00C12}}},
	{0x80008000, SECTION_FLAGS_V7, {{0x800, 0x80000C0E}, {0x900, 0x90000C12}}},
	{0x40208000, SECTION_FLAGS_V4,
	 {{0x3FF, 0x3FF00C12}, {0x400, 0x40000C1E}, {0x401, 0x40100C1E},
	  {0x402, 0x40200C1E}, {0x501, 0x50100C1E}, {0x502, 0x50200C12}}},
	// Windows that would reach 4 GiB hold no section.
	{0xF8008000, SECTION_FLAGS_V7, {{0xF7F, 0xF7F00C12}, {0xF80, 0xF8000C12}, {0xFFF, 0xFFF00C12}}},
	{0xF0008000, SECTION_FLAGS_V4, {{0xF00, 0xF0000C12}, {0xFFF, 0xFFF00C12}}},
	// A window that ends one MiB short of 4 GiB.
	{0xEFF08000, SECTION_FLAGS_V4, {{0xEFE, 0xEFE00C12}, {0xEFF, 0xEFF00C1E}, {0xFFE, 0xFFE00C1E}, {0xFFF, 0xFFF00C12}}},
	// A section is inside from the window's first byte: directory on a
	// 256 KiB boundary, and a directory just below one.
	{0x00044000, SECTION_FLAGS_V7, {{0x000, 0x00000C12}, {0x100, 0x10000C0E}, {0x101, 0x10100C12}}},
	{0x00040000, SECTION_FLAGS_V7, {{0x000, 0x00000C0E}, {0x0FF, 0x0FF00C0E}, {0x100, 0x10000C12}}},
};
// clang-format on

TEST(SectionMap, FillsEveryEntryAndNothingElse)
{
	ASSERT_EQ(code_mib(), 0x400u) << "test binary not linked where the cases expect";
	for (const map_case &c : map_cases) {
		SCOPED_TRACE(testing::Message() << std::hex << "destination 0x" << c.destination
						<< " flags 0x" << c.flags);
		table_buffer buf;
		EXPECT_EQ(section_map_fill(buf.table(), c.destination, c.flags), buf.table());
		EXPECT_EQ(buf.words.front(), GUARD);
		EXPECT_EQ(buf.words.back(), GUARD);
		for (const spot &s : c.spots)
			EXPECT_EQ(buf[s.index], s.value) << "entry 0x" << std::hex << s.index;
		int wrong = 0;
		for (uint32_t i = 0; i < SECTION_ENTRIES; ++i)
			if (buf[i] != expected_entry(i, c.destination, c.flags) && ++wrong <= 4)
				ADD_FAILURE() << "entry 0x" << i << " = 0x" << buf[i];
		EXPECT_EQ(wrong, 0);
	}
}

TEST(SectionMap, CodeSectionsAreForcedWhereverTheWindowLies)
{
	table_buffer buf;
	(void)section_map_fill(buf.table(), 0xF8008000, SECTION_FLAGS_V7);
	EXPECT_EQ(buf[0x400], 0x40000C0Eu);
	EXPECT_EQ(buf[0x401], 0x40100C0Eu);
	// Bit 0 of the destination (CACHES_DEFERRED) does not move the window.
	table_buffer odd;
	(void)section_map_fill(odd.table(), 0x80008000 | CACHES_DEFERRED, SECTION_FLAGS_V4);
	EXPECT_EQ(odd[0x7FF], 0x7FF00C12u);
	EXPECT_EQ(odd[0x800], 0x80000C1Eu);
}

}  // namespace
