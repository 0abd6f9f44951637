// The kernel's placement and the image move, against the fake firmware.

#include <cstring>

#include "log.h"
#include "memmap.h"
#include "memmap_fixture.h"
#include "stub_settings.h"

namespace {

using namespace memmap_testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr uint32_t UNSET = 0x5A5A5A5A;

struct placement {
	EFI_STATUS status;
	uint32_t image_addr = UNSET, image_size = UNSET, reserve_addr = UNSET, reserve_size = UNSET;
};

placement place(fakefw::fake_firmware &fw)
{
	placement p;
	p.status = place_kernel(&p.image_addr, &p.image_size, &p.reserve_addr, &p.reserve_size,
				&fw.loaded_image());
	return p;
}

std::string ascii(const std::u16string &s)
{
	return std::string(s.begin(), s.end());
}

std::string hex(uint64_t v)
{
	char buf[24];
	std::snprintf(buf, sizeof(buf), "0x%llx", static_cast<unsigned long long>(v));
	return buf;
}

// True when the map holds one descriptor of the type exactly covering
// [start, start + bytes).
bool map_has(const fakefw::fake_firmware &fw, uint32_t type, uint64_t start, uint64_t bytes)
{
	for (const auto &d : fw.memory_map()) {
		if (d.Type == type && d.PhysicalStart == start && d.NumberOfPages == bytes >> 12)
			return true;
	}
	return false;
}

using Placement = MemmapTest;

// Free memory starting at each of these offsets above a 2 MiB boundary B,
// exactly 34 MiB of it: the kernel_base chosen and the pages given back.
TEST_F(Placement, WorkedExamples)
{
	stub_options.opt_log_level = VERBOSITY_DEBUG;
	const struct {
		uint32_t b, offset;
		uint32_t kernel_base;  // relative to b
		uint64_t head, tail;   // pages
		bool logged;
	} table[] = {
		{0x40000000, 0, 0, 3, 509, false},
		{0x40000000, 0x2000, 0, 1, 511, false},
		{0x40000000, 0x3000, 0, 0, 512, false},
		{0x40000000, 0x4000, 0x200000, 511, 1, true},
		{0x40000000, 0x1FF000, 0x200000, 4, 508, true},
		// The allocation ending at 4 GiB: nothing wraps.
		{0xFDE00000, 0, 0, 3, 509, false},
		{0xFDC00000, 0x1FF000, 0x200000, 4, 508, true},
	};
	for (const auto &row : table) {
		const uint32_t base = row.b + row.offset;
		SCOPED_TRACE(hex(base));
		fw.set_memory_map(
			{desc(EfiLoaderCode, row.b - 0x600000, 0x600000), conv(base, 34 * MiB)});
		fw.clear_calls();
		fw.clear_output();

		const placement p = place(fw);
		ASSERT_EQ(p.status, EFI_SUCCESS);
		const uint32_t kernel_base = row.b + row.kernel_base;
		EXPECT_EQ(p.image_addr, kernel_base + 0x8000);
		EXPECT_EQ(p.image_addr, kernel_base + DEST_OFFSET);
		EXPECT_EQ(p.image_size, 0u);
		EXPECT_EQ(p.reserve_addr, kernel_base + 0x3000);
		EXPECT_EQ(p.reserve_size, 0x2000000u);

		std::vector<std::vector<uint64_t>> frees;
		if (row.head != 0)
			frees.push_back({base, row.head});
		frees.push_back({p.reserve_addr + 0x2000000ull, row.tail});
		EXPECT_EQ(args_of(fw, "FreePages"), frees);
		EXPECT_EQ(row.head + row.tail + 0x2000, 0x2200u);

		// What stays allocated is exactly the kept region.
		EXPECT_EQ(fw.allocated_pages(), 0x2000u);
		EXPECT_TRUE(map_has(fw, EfiLoaderData, p.reserve_addr, 32 * MiB));

		std::string want;
		if (row.logged)
			want += "EFI stub: Free memory starts at " + hex(base) +
				", setting kernel_base to " + hex(kernel_base) + "\r\n";
		want += "EFI stub: DEBUG: image addr == " + hex(p.image_addr) +
			", reserve_addr == " + hex(p.reserve_addr) + "\r\n";
		EXPECT_EQ(ascii(fw.output_text()), want);
	}
}

// The first fit's failures: the error line, the status, and no result.
TEST_F(Placement, NoRoomWritesNoResult)
{
	// clang-format off
	const struct {
		const char *what;
		std::vector<EFI_MEMORY_DESCRIPTOR> map;
		const char *fail;
		EFI_STATUS status;
	} table[] = {
		{"no 34 MiB region", {conv(0x40000000, 34 * MiB - 0x1000), conv(0x50000000, 32 * MiB)},
		 nullptr, EFI_NOT_FOUND},
		{"only above 4 GiB", {conv(GiB4, 1024 * MiB)}, nullptr, EFI_NOT_FOUND},
		{"map read fails", {conv(0x40000000, 64 * MiB)}, "AllocatePool", EFI_OUT_OF_RESOURCES},
	};
	// clang-format on
	for (const auto &row : table) {
		SCOPED_TRACE(row.what);
		fw.set_memory_map(row.map);
		if (row.fail != nullptr)
			fw.fail(row.fail, row.status);
		fw.clear_calls();
		fw.clear_output();
		const placement p = place(fw);
		EXPECT_EQ(p.status, row.status);
		EXPECT_EQ(
			ascii(fw.output_text()),
			"EFI stub: ERROR: Unable to allocate memory for uncompressed kernel.\r\n");
		EXPECT_EQ(p.image_addr, UNSET);
		EXPECT_EQ(p.image_size, UNSET);
		EXPECT_EQ(p.reserve_addr, UNSET);
		EXPECT_EQ(p.reserve_size, UNSET);
		EXPECT_EQ(fw.count("FreePages"), 0u);
		EXPECT_EQ(fw.allocated_pages(), 0u);
	}
}

// The running image (whose memory covers the decompressor's stack and heap
// behind the file) and everything allocated earlier stay outside the kept
// region and the page directory below the destination.
TEST_F(Placement, StaysClearOfAllocatedMemory)
{
	constexpr uint32_t IMAGE_BYTES = 0x578000;  // image, stack and heap, whole pages
	// clang-format off
	const struct {
		const char *what;
		uint32_t image;
		std::vector<EFI_MEMORY_DESCRIPTOR> map;
	} table[] = {
		{"free memory right behind the image", 0x40000000,
		 {desc(EfiLoaderCode, 0x40000000, IMAGE_BYTES),
		  conv(0x40000000 + IMAGE_BYTES, 128 * MiB - IMAGE_BYTES)}},
		{"image inside the first large region", 0x40100000,
		 {conv(0x40000000, 1 * MiB), desc(EfiLoaderCode, 0x40100000, IMAGE_BYTES),
		  conv(0x40678000, 64 * MiB)}},
		{"earlier allocations between", 0x40000000,
		 {desc(EfiLoaderCode, 0x40000000, IMAGE_BYTES),
		  desc(EfiLoaderData, 0x40578000, 2 * MiB), conv(0x40778000, 16 * MiB),
		  desc(EfiBootServicesData, 0x41778000, 1 * MiB), conv(0x41878000, 64 * MiB)}},
	};
	// clang-format on
	for (const auto &row : table) {
		SCOPED_TRACE(row.what);
		fw.set_memory_map(row.map);
		fw.loaded_image().ImageBase =
			reinterpret_cast<void *>(static_cast<uintptr_t>(row.image));
		fw.loaded_image().ImageSize = IMAGE_BYTES;
		const placement p = place(fw);
		ASSERT_EQ(p.status, EFI_SUCCESS);
		// From the page directory to the end of the kept region.
		const uint64_t lo = p.image_addr - 0x4000ull, hi = p.reserve_addr + 32 * MiB;
		EXPECT_GE(lo, p.reserve_addr);
		bool inside_free = false;
		for (const auto &d : row.map) {
			const uint64_t end = d.PhysicalStart + (d.NumberOfPages << 12);
			if (d.Type == EfiConventionalMemory)
				inside_free |= d.PhysicalStart <= p.reserve_addr && hi <= end;
			else
				EXPECT_TRUE(hi <= d.PhysicalStart || lo >= end)
					<< hex(d.PhysicalStart);
		}
		EXPECT_TRUE(inside_free);
		EXPECT_TRUE(hi <= row.image || lo >= row.image + IMAGE_BYTES);
		fw_free_pages(p.reserve_size, p.reserve_addr);
	}
}

// The same with pages that the fake really hands out: what a caller took
// before the placement is never part of the kept region.
TEST_F(Placement, KeepsOutOfPagesTakenBefore)
{
	uint32_t low = 0, high = 0;
	const uint64_t start = fw.memory_map().at(0).PhysicalStart;
	ASSERT_EQ(fw_alloc_below(0x578000, &low, static_cast<uint32_t>(start) + 0x677FFF),
		  EFI_SUCCESS);
	ASSERT_EQ(fw_alloc_below(0x200000, &high, 0xFFFFFFFF), EFI_SUCCESS);
	const placement p = place(fw);
	ASSERT_EQ(p.status, EFI_SUCCESS);
	const uint64_t lo = p.reserve_addr, hi = lo + p.reserve_size;
	EXPECT_TRUE(hi <= low || lo >= low + 0x578000ull);
	EXPECT_TRUE(hi <= high || lo >= high + 0x200000ull);
	EXPECT_EQ(fw.allocated_pages(), (0x578000u + 0x200000u + 0x2000000u) >> 12);
}

using MoveImage = MemmapTest;

TEST_F(MoveImage, RefusesBadArgumentsWithoutFirmwareCalls)
{
	uint32_t addr = 0x40000000;
	const struct {
		uint32_t *addr;
		uint32_t image_size, alloc_size;
	} table[] = {{nullptr, 16, 16}, {&addr, 0, 16}, {&addr, 16, 0}, {&addr, 17, 16}};
	for (const auto &row : table) {
		EXPECT_EQ(
			move_image(row.addr, row.image_size, row.alloc_size, 0x40000000, 0x1000, 0),
			EFI_INVALID_PARAMETER);
	}
	EXPECT_TRUE(fw.calls().empty());
	EXPECT_EQ(addr, 0x40000000u);
}

// At the preferred address when the firmware gives it, else at the first
// fit; the bytes arrive and the old pages are not freed.
TEST_F(MoveImage, CopiesToThePreferredAddressOrTheFirstFit)
{
	const uint32_t space = static_cast<uint32_t>(fw.memory_map().at(0).PhysicalStart);
	std::vector<uint8_t> image(0x3001);
	for (size_t i = 0; i < image.size(); i++)
		image[i] = static_cast<uint8_t>(i * 7 + 1);
	const uint32_t old_addr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(image.data()));

	const struct {
		const char *what;
		uint32_t preferred;
		uint32_t dest;
		size_t first_fits;  // GetMemoryMap calls
	} table[] = {
		{"preferred", space + 0x100000, space + 0x100000, 0},
		{"preferred not free memory", 0x1000, space + 0x400000, 1},
	};
	for (const auto &row : table) {
		SCOPED_TRACE(row.what);
		fw.clear_calls();
		uint32_t addr = old_addr;
		ASSERT_EQ(move_image(&addr, image.size(), 0x4000, row.preferred, 0x200000,
				     space + 0x300001),
			  EFI_SUCCESS);
		EXPECT_EQ(addr, row.dest);
		EXPECT_EQ(
			args_of(fw, "AllocatePages").at(0),
			(std::vector<uint64_t>{AllocateAddress, EfiLoaderData, 4, row.preferred}));
		EXPECT_EQ(fw.count("GetMemoryMap"), row.first_fits);
		EXPECT_EQ(std::memcmp(reinterpret_cast<void *>(static_cast<uintptr_t>(addr)),
				      image.data(), image.size()),
			  0);
		EXPECT_EQ(fw.count("FreePages"), 0u);
		EXPECT_TRUE(map_has(fw, EfiLoaderData, row.dest, 0x4000));
	}
}

TEST_F(MoveImage, NoRoomLeavesTheAddress)
{
	uint32_t addr = 0x12345000;
	// A size near 4 GiB asks for 0x100000 pages, which nothing holds.
	EXPECT_EQ(move_image(&addr, 1, 0xFFFFFFFF, 0x40000000, 0x1000, 0), EFI_NOT_FOUND);
	EXPECT_EQ(addr, 0x12345000u);
	EXPECT_EQ(args_of(fw, "AllocatePages"),
		  (std::vector<std::vector<uint64_t>>{
			  {AllocateAddress, EfiLoaderData, 0x100000, 0x40000000}}));
	EXPECT_EQ(ascii(fw.output_text()),
		  "EFI stub: ERROR: Failed to allocate usable memory for kernel.\r\n");
	EXPECT_EQ(fw.live_pool(), 0u);
}

}  // namespace
