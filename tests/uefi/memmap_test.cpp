// Memory-map reads, page allocation and release, and the first fit, against
// the fake firmware.

#include <algorithm>
#include <functional>

#include "memmap.h"
#include "memmap_fixture.h"
#include "proto/efi_boot_services.h"

namespace {

using namespace memmap_testing;
using ::testing::ElementsAre;

// n small reserved descriptors, then one conventional 64 MiB region.
std::vector<EFI_MEMORY_DESCRIPTOR> map_of(size_t n)
{
	std::vector<EFI_MEMORY_DESCRIPTOR> map;
	for (size_t i = 0; i + 1 < n; i++)
		map.push_back(desc(i % 2 ? EfiReservedMemoryType : EfiBootServicesData,
				   0x10000000 + i * 0x10000, 0x10000));
	map.push_back(conv(0x40000000, 64 * MiB));
	return map;
}

struct read_result {
	EFI_STATUS status;
	EFI_MEMORY_DESCRIPTOR *map = reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(0x4);
	uint32_t map_size = 0, desc_size = 0, desc_ver = 0, map_key = 0, buff_size = 0;
};

read_result read_map()
{
	read_result r;
	const memmap_refs refs = {&r.map,      &r.map_size, &r.desc_size,
				  &r.desc_ver, &r.map_key,  &r.buff_size};
	r.status = fw_read_memmap(&refs);
	return r;
}

// Stands in for the fake's GetMemoryMap: runs it, then lets the test change
// what the firmware reports.
class map_quirk {
public:
	using after_fn = std::function<EFI_STATUS(EFI_STATUS, UINTN *size, UINTN *desc_size)>;

	map_quirk(fakefw::fake_firmware &fw, after_fn after) : bs_(fw.boot_services())
	{
		real_ = bs_->GetMemoryMap;
		after_ = std::move(after);
		bs_->GetMemoryMap = call;
	}
	~map_quirk() { bs_->GetMemoryMap = real_; }

private:
	static EFI_STATUS EFIAPI call(UINTN *size, EFI_MEMORY_DESCRIPTOR *map, UINTN *key,
				      UINTN *desc_size, UINT32 *version)
	{
		return after_(real_(size, map, key, desc_size, version), size, desc_size);
	}

	EFI_BOOT_SERVICES *bs_;
	static inline decltype(EFI_BOOT_SERVICES::GetMemoryMap) real_ = nullptr;
	static inline after_fn after_;
};

using MemmapRead = MemmapTest;

// Buffer sizes requested from AllocatePool until the map fits with 8 spare
// descriptors: the first buffer holds 32 descriptors of 40 bytes.
TEST_F(MemmapRead, GrowsUntilEightDescriptorsAreSpare)
{
	// clang-format off
	const struct {
		uint32_t stride;
		size_t entries;
		std::vector<uint64_t> pools;
	} table[] = {
		{40, 24, {1280}},              // 960 + 8 * 40: exactly at the limit
		{40, 25, {1280, 1320}},        // 7 spare: read again 8 larger
		{48, 18, {1280}},              // 864 + 384 <= 1280
		{48, 19, {1280, 1296}},        // 912 + 384 > 1280
		{40, 33, {1280, 1640}},        // too small: the firmware's 1320 + 320
		{48, 40, {1280, 2304}},        // too small: 1920 + 8 * 48
		{64, 300, {1280, 19712}},
	};
	// clang-format on
	for (const auto &row : table) {
		SCOPED_TRACE(testing::Message() << row.stride << " x " << row.entries);
		fw.set_descriptor_size(row.stride);
		fw.set_memory_map(map_of(row.entries));
		fw.clear_calls();

		const read_result r = read_map();
		ASSERT_EQ(r.status, EFI_SUCCESS);
		EXPECT_EQ(arg_of(fw, "AllocatePool", 1), row.pools);
		EXPECT_THAT(arg_of(fw, "AllocatePool", 0), ::testing::Each(EfiLoaderData));
		EXPECT_EQ(fw.count("GetMemoryMap"), row.pools.size());
		EXPECT_EQ(fw.count("FreePool"), row.pools.size() - 1);
		EXPECT_EQ(r.desc_size, row.stride);
		EXPECT_EQ(r.map_size, row.entries * row.stride);
		EXPECT_EQ(r.buff_size, row.pools.back());
		EXPECT_GE(r.buff_size - r.map_size, MEMMAP_SLACK * r.desc_size);
		EXPECT_EQ(r.desc_ver, EFI_MEMORY_DESCRIPTOR_VERSION);
		EXPECT_EQ(r.map_key, fw.map_key());
		ASSERT_TRUE(fw.pool_is_live(r.map));
		EXPECT_EQ(fw.live_pool(), 1u);

		const auto want = fw.memory_map();
		const auto *bytes = reinterpret_cast<const uint8_t *>(r.map);
		for (size_t i = 0; i < row.entries; i++) {
			const auto *d = reinterpret_cast<const EFI_MEMORY_DESCRIPTOR *>(
				bytes + i * r.desc_size);
			EXPECT_EQ(d->PhysicalStart, want[i].PhysicalStart) << i;
		}
		ASSERT_EQ(fw.boot_services()->FreePool(r.map), EFI_SUCCESS);
	}
}

TEST_F(MemmapRead, KeyAndVersionPointersMayBeNull)
{
	EFI_MEMORY_DESCRIPTOR *map = nullptr;
	uint32_t map_size = 0, desc_size = 0, buff_size = 0;
	const memmap_refs refs = {&map, &map_size, &desc_size, nullptr, nullptr, &buff_size};
	ASSERT_EQ(fw_read_memmap(&refs), EFI_SUCCESS);
	EXPECT_EQ(map_size, desc_size);  // the default space is one region
	EXPECT_EQ(fw.boot_services()->FreePool(map), EFI_SUCCESS);
}

// Errors other than "did not fit" end the read at once, with nothing left
// allocated and no buffer handed out.
TEST_F(MemmapRead, OtherErrorsEndTheReadAtOnce)
{
	struct row {
		const char *what;
		std::function<void()> arrange;
		EFI_STATUS status;
		size_t reads, frees;
	};
	// clang-format off
	const row table[] = {
		{"first AllocatePool refused",
		 [&] { fw.fail("AllocatePool", EFI_OUT_OF_RESOURCES); }, EFI_OUT_OF_RESOURCES, 0, 0},
		{"AllocatePool refused when growing",
		 [&] {
			 fw.set_memory_map(map_of(40));
			 fw.fail("AllocatePool", EFI_OUT_OF_RESOURCES, 1);
		 },
		 EFI_OUT_OF_RESOURCES, 1, 1},
		{"GetMemoryMap fails every time",
		 [&] { fw.fail("GetMemoryMap", EFI_DEVICE_ERROR, 0, 1000); }, EFI_DEVICE_ERROR, 1, 1},
	};
	// clang-format on
	for (const auto &r : table) {
		SCOPED_TRACE(r.what);
		r.arrange();
		fw.clear_calls();
		const read_result got = read_map();
		EXPECT_EQ(got.status, r.status);
		EXPECT_EQ(got.map, nullptr);
		EXPECT_EQ(fw.count("GetMemoryMap"), r.reads);
		EXPECT_EQ(fw.count("FreePool"), r.frees);
		EXPECT_EQ(fw.live_pool(), 0u);
	}
}

// A firmware that fills the map and reports its descriptor size but fails:
// with too little spare room this is still not a reason to read again.
TEST_F(MemmapRead, FailureWithTooLittleRoomIsNotRetried)
{
	fw.set_memory_map(map_of(25));  // 7 spare descriptors in the first buffer
	map_quirk quirk(fw, [](EFI_STATUS, UINTN *, UINTN *) { return EFI_DEVICE_ERROR; });
	const read_result r = read_map();
	EXPECT_EQ(r.status, EFI_DEVICE_ERROR);
	EXPECT_EQ(fw.count("GetMemoryMap"), 1u);
	EXPECT_EQ(fw.live_pool(), 0u);
}

// A firmware that never stops asking for more gives up after
// MEMMAP_MAX_READS reads, one short of that still succeeds.
TEST_F(MemmapRead, StopsAfterABoundedNumberOfReads)
{
	for (uint32_t refusals : {MEMMAP_MAX_READS - 1, MEMMAP_MAX_READS}) {
		SCOPED_TRACE(refusals);
		fw.fail("GetMemoryMap", EFI_BUFFER_TOO_SMALL, 0, refusals);
		fw.clear_calls();
		const read_result r = read_map();
		EXPECT_EQ(fw.count("GetMemoryMap"), MEMMAP_MAX_READS);
		if (refusals < MEMMAP_MAX_READS) {
			ASSERT_EQ(r.status, EFI_SUCCESS);
			EXPECT_EQ(fw.boot_services()->FreePool(r.map), EFI_SUCCESS);
		} else {
			EXPECT_EQ(r.status, EFI_BUFFER_TOO_SMALL);
			EXPECT_EQ(r.map, nullptr);
		}
		EXPECT_EQ(fw.live_pool(), 0u);
	}

	// One that asks for a little more every time: the buffers grow, the
	// reads stop all the same.
	UINTN ask = 2000;
	map_quirk quirk(fw, [&ask](EFI_STATUS, UINTN *size, UINTN *) {
		*size = ask;
		ask += 400;  // more than the slack added last time
		return EFI_BUFFER_TOO_SMALL;
	});
	fw.clear_calls();
	const read_result r = read_map();
	EXPECT_EQ(r.status, EFI_BUFFER_TOO_SMALL);
	const auto pools = arg_of(fw, "AllocatePool", 1);
	ASSERT_EQ(pools.size(), MEMMAP_MAX_READS);
	EXPECT_TRUE(std::is_sorted(pools.begin(), pools.end()));
	EXPECT_EQ(pools.back(), 2000 + 14 * 400 + 8 * 40u);
	EXPECT_EQ(fw.live_pool(), 0u);
}

// Sizes reported so large that map size + 8 descriptors passes 2^32 must
// not turn into a small buffer.
TEST_F(MemmapRead, SizesThatWouldWrapEndTheRead)
{
	const struct {
		UINTN size;
		UINTN desc_size;
	} table[] = {
		{0xFFFFFF00, 40},
		{1280, 0x20000000},  // 8 * desc_size is 2^32
		{0xFFFFFFFF, 1},
	};
	for (const auto &row : table) {
		SCOPED_TRACE(row.desc_size);
		map_quirk quirk(fw, [&](EFI_STATUS, UINTN *size, UINTN *desc_size) {
			*size = row.size;
			*desc_size = row.desc_size;
			return EFI_BUFFER_TOO_SMALL;
		});
		fw.clear_calls();
		const read_result r = read_map();
		EXPECT_EQ(r.status, EFI_BUFFER_TOO_SMALL);
		EXPECT_EQ(fw.count("AllocatePool"), 1u);
		EXPECT_EQ(fw.live_pool(), 0u);
	}
}

// A successful read with descriptor size 0 (or one too small for the
// fields read) is handed over, and the first fit walks nothing: no division
// by the size, no descriptor misread.
TEST_F(MemmapRead, DescriptorSizeTooSmallToWalk)
{
	for (UINTN stride : {0u, 16u, 31u}) {
		SCOPED_TRACE(stride);
		map_quirk quirk(fw, [stride](EFI_STATUS s, UINTN *, UINTN *desc_size) {
			*desc_size = stride;  // the map itself, 40 bytes, stays reported
			return s;
		});
		fw.clear_calls();
		const read_result r = read_map();
		ASSERT_EQ(r.status, EFI_SUCCESS);
		EXPECT_EQ(r.desc_size, stride);
		EXPECT_EQ(r.map_size, 40u);
		EXPECT_EQ(fw.boot_services()->FreePool(r.map), EFI_SUCCESS);

		uint32_t addr = 0x5A5A5A5A;
		EXPECT_EQ(fw_alloc_first_fit(0x1000, 0x1000, &addr, 0), EFI_NOT_FOUND);
		EXPECT_EQ(addr, 0x5A5A5A5Au);
		EXPECT_EQ(fw.count("AllocatePages"), 0u);
		EXPECT_EQ(fw.live_pool(), 0u);
	}
}

using Pages = MemmapTest;

// The limit passed for AllocateMaxAddress and the page count; the address
// is stored only on success.
TEST_F(Pages, AllocBelowLimitAndPageCount)
{
	const struct {
		uint32_t size, max;
		EFI_STATUS status;
		uint64_t pages, limit;  // limit 0: no firmware call
		uint32_t addr;
	} table[] = {
		{1, 0xFFFFFFFF, EFI_SUCCESS, 1, 0xFFFFFFFF, 0x2FFFF000},
		{4097, 0x1FFFFFFF, EFI_SUCCESS, 2, 0x1FFFFFFF, 0x1FFFE000},
		{0x2000, 0x20000000, EFI_SUCCESS, 2, 0x1FFFFFFF, 0x1FFFE000},
		{0x2000, 0x20000800, EFI_SUCCESS, 2, 0x1FFFFFFF, 0x1FFFE000},
		{0xFFFFFFFF, 0xFFFFFFFF, EFI_NOT_FOUND, 0x100000, 0xFFFFFFFF, 0},
		{0x1000, 0xFFF, EFI_NOT_FOUND, 1, 0xFFF, 0},
		{0x1000, 0x800, EFI_NOT_FOUND, 0, 0, 0},  // no whole page below max + 1
		{0x1000, 0, EFI_NOT_FOUND, 0, 0, 0},
	};
	fw.set_memory_map({conv(0x10000000, 512 * MiB)});
	for (const auto &row : table) {
		SCOPED_TRACE(testing::Message() << std::hex << row.size << " below " << row.max);
		fw.clear_calls();
		uint32_t addr = 0x5A5A5A5A;
		EXPECT_EQ(fw_alloc_below(row.size, &addr, row.max), row.status);
		EXPECT_EQ(addr, row.status == EFI_SUCCESS ? row.addr : 0x5A5A5A5Au);
		if (row.limit == 0)
			EXPECT_EQ(fw.count("AllocatePages"), 0u);
		else
			EXPECT_THAT(args_of(fw, "AllocatePages"),
				    ElementsAre(ElementsAre(AllocateMaxAddress, EfiLoaderData,
							    row.pages, row.limit)));
		if (row.status == EFI_SUCCESS)
			fw_free_pages(row.size, addr);
	}
	EXPECT_EQ(fw.allocated_pages(), 0u);
}

TEST_F(Pages, AllocBelowPassesTheFirmwareStatusOn)
{
	fw.fail("AllocatePages", EFI_OUT_OF_RESOURCES);
	uint32_t addr = 0x5A5A5A5A;
	EXPECT_EQ(fw_alloc_below(0x1000, &addr, 0xFFFFFFFF), EFI_OUT_OF_RESOURCES);
	EXPECT_EQ(addr, 0x5A5A5A5Au);
}

TEST_F(Pages, FreePagesCountsPagesFromTheSize)
{
	fw.fail("FreePages", EFI_NOT_FOUND, 0, 1000);  // also: the status is not passed on
	const struct {
		uint32_t size;
		uint64_t pages;  // 0: no call
	} table[] = {
		{0, 0}, {1, 1}, {4096, 1}, {4097, 2}, {0x2000000, 0x2000}, {0xFFFFFFFF, 0x100000}};
	for (const auto &row : table) {
		SCOPED_TRACE(row.size);
		fw.clear_calls();
		fw_free_pages(row.size, 0x40000000);
		if (row.pages == 0)
			EXPECT_TRUE(fw.calls().empty());
		else
			EXPECT_THAT(args_of(fw, "FreePages"),
				    ElementsAre(ElementsAre(0x40000000, row.pages)));
	}
}

TEST_F(Pages, RoundTripGivesEveryPageBack)
{
	uint32_t a = 0, b = 0;
	ASSERT_EQ(fw_alloc_below(4097, &a, 0xFFFFFFFF), EFI_SUCCESS);
	ASSERT_EQ(fw_alloc_below(1, &b, a - 1), EFI_SUCCESS);
	EXPECT_LT(b, a);
	EXPECT_EQ(fw.allocated_pages(), 3u);
	fw_free_pages(4097, a);
	fw_free_pages(1, b);
	EXPECT_EQ(fw.allocated_pages(), 0u);
}

using FirstFit = MemmapTest;

TEST_F(FirstFit, TakesTheFirstDescriptorThatFitsAtItsAlignedStart)
{
	const uint32_t K34 = 34 * MiB;
	// clang-format off
	const struct {
		const char *what;
		std::vector<EFI_MEMORY_DESCRIPTOR> map;
		uint32_t size, align, min;
		uint32_t refusals;  // AllocatePages calls the firmware refuses first
		EFI_STATUS status;
		uint32_t addr;
		std::vector<uint64_t> tried;  // AllocateAddress addresses, in order
	} table[] = {
		{"align 0 counts as 4096", {conv(0x10001000, 64 * MiB)}, 0x1000, 0, 0, 0,
		 EFI_SUCCESS, 0x10001000, {0x10001000}},
		{"align 16 counts as 4096", {conv(0x10001000, 64 * MiB)}, 0x1000, 16, 0, 0,
		 EFI_SUCCESS, 0x10001000, {0x10001000}},
		{"align 2 MiB", {conv(0x10001000, 64 * MiB)}, 0x1000, 0x200000, 0, 0,
		 EFI_SUCCESS, 0x10200000, {0x10200000}},
		{"min inside, rounded up", {conv(0x10000000, 64 * MiB)}, K34, 0x100000, 0x10800001, 0,
		 EFI_SUCCESS, 0x10900000, {0x10900000}},
		{"min leaves too little, next one",
		 {conv(0x10000000, 36 * MiB), conv(0x20000000, 34 * MiB)}, K34, 0x1000, 0x10400000, 0,
		 EFI_SUCCESS, 0x20000000, {0x20000000}},
		{"only conventional memory that is large enough",
		 {desc(EfiLoaderCode, 0x10000000, 64 * MiB), conv(0x14000000, 16 * MiB),
		  desc(EfiBootServicesData, 0x15000000, 64 * MiB), conv(0x20000000, 64 * MiB)},
		 K34, 0x1000, 0, 0, EFI_SUCCESS, 0x20000000, {0x20000000}},
		{"nothing large enough", {conv(0x10000000, 32 * MiB)}, K34, 0x1000, 0, 0,
		 EFI_NOT_FOUND, 0, {}},
		{"refused: the next descriptor", {conv(0x10000000, 64 * MiB), conv(0x20000000, 64 * MiB)},
		 K34, 0x1000, 0, 1, EFI_SUCCESS, 0x20000000, {0x10000000, 0x20000000}},
		{"all refused", {conv(0x10000000, 64 * MiB), conv(0x20000000, 64 * MiB)}, K34, 0x1000, 0,
		 2, EFI_NOT_FOUND, 0, {0x10000000, 0x20000000}},
		{"above 4 GiB", {conv(GiB4 + 0x40000000, 64 * MiB)}, 0x1000, 0x1000, 0, 0,
		 EFI_NOT_FOUND, 0, {}},
		{"at 4 GiB", {conv(GiB4, 64 * MiB)}, 0x1000, 0x1000, 0, 0, EFI_NOT_FOUND, 0, {}},
		{"straddling 4 GiB", {conv(0xFF000000, 64 * MiB)}, K34, 0x1000, 0, 0, EFI_NOT_FOUND, 0,
		 {}},
		{"ending at 4 GiB", {conv(0xFDE00000, 34 * MiB)}, K34, 0x1000, 0, 0, EFI_SUCCESS,
		 0xFDE00000, {0xFDE00000}},
		{"high ones skipped, a low one taken",
		 {conv(GiB4 + 0x40000000, 1024 * MiB), conv(GiB4, 64 * MiB), conv(0xFF000000, 64 * MiB),
		  conv(0x40000000, 64 * MiB)},
		 K34, 0x1000, 0, 0, EFI_SUCCESS, 0x40000000, {0x40000000}},
		{"min rounded up to 4 GiB", {conv(0xFFE00000, 2 * MiB)}, 0x1000, 0x1000, 0xFFFFF001, 0,
		 EFI_NOT_FOUND, 0, {}},
		{"start near 2^64, 2 MiB alignment", {conv(0xFFFFFFFFFFF00000ull, 0x3000000)}, K34,
		 0x200000, 0, 0, EFI_NOT_FOUND, 0, {}},
		{"page count past 2^64",
		 {{EfiConventionalMemory, 0x10000000, 0, 1ull << 60, 0}, conv(0x20000000, 64 * MiB)},
		 0x1000, 0x1000, 0, 1, EFI_SUCCESS, 0x20000000, {0x10000000, 0x20000000}},
	};
	// clang-format on
	for (const auto &row : table) {
		SCOPED_TRACE(row.what);
		fakefw::fake_firmware &f = fw;  // short name for the checks below
		f.set_memory_map(row.map);
		if (row.refusals != 0)
			f.fail("AllocatePages", EFI_OUT_OF_RESOURCES, 0, row.refusals);
		f.clear_calls();
		uint32_t addr = 0x5A5A5A5A;
		EXPECT_EQ(fw_alloc_first_fit(row.size, row.align, &addr, row.min), row.status);
		EXPECT_EQ(addr, row.status == EFI_SUCCESS ? row.addr : 0x5A5A5A5Au);
		EXPECT_EQ(arg_of(f, "AllocatePages", 3), row.tried);
		EXPECT_THAT(arg_of(f, "AllocatePages", 0), ::testing::Each(AllocateAddress));
		EXPECT_THAT(arg_of(f, "AllocatePages", 2),
			    ::testing::Each((row.size + 0xFFFull) >> 12));
		EXPECT_EQ(f.live_pool(), 0u);  // the map is released either way
		if (row.status == EFI_SUCCESS) {
			bool kept = false;
			for (const auto &d : f.memory_map())
				kept |= d.PhysicalStart == row.addr && d.Type == EfiLoaderData;
			EXPECT_TRUE(kept);
		}
	}
}

// A size near 4 GiB counts 0x100000 pages, not the 0 that (size + 4095)
// would wrap to.
TEST_F(FirstFit, SizeNear4GiB)
{
	fw.set_memory_map({conv(0, GiB4)});
	uint32_t addr = 0x5A5A5A5A;
	EXPECT_EQ(fw_alloc_first_fit(0xFFFFFFFF, 0x1000, &addr, 0), EFI_SUCCESS);
	EXPECT_EQ(addr, 0u);
	EXPECT_THAT(args_of(fw, "AllocatePages"),
		    ElementsAre(ElementsAre(AllocateAddress, EfiLoaderData, 0x100000, 0)));
	EXPECT_EQ(fw.allocated_pages(), 0x100000u);

	fw.set_memory_map({conv(0x1000, GiB4 - 0x1000)});
	EXPECT_EQ(fw_alloc_first_fit(0xFFFFF001, 0x1000, &addr, 0), EFI_NOT_FOUND);
}

// The walk steps by the firmware's descriptor size, through maps larger
// than the first buffer, and finds the one usable region at the end.
TEST_F(FirstFit, WalksWithTheFirmwaresStride)
{
	for (uint32_t stride : {40u, 44u, 48u, 64u}) {
		SCOPED_TRACE(stride);
		fw.set_descriptor_size(stride);
		std::vector<EFI_MEMORY_DESCRIPTOR> map = map_of(40);
		map[3] = conv(0x30000000, 16 * MiB);  // conventional, too small
		fw.set_memory_map(map);
		fw.clear_calls();
		uint32_t addr = 0;
		ASSERT_EQ(fw_alloc_first_fit(34 * MiB, 0x1000, &addr, 0), EFI_SUCCESS);
		EXPECT_EQ(addr, 0x40000000u);
		EXPECT_EQ(fw.count("GetMemoryMap"), 2u);
		EXPECT_EQ(fw.count("AllocatePages"), 1u);
	}
}

}  // namespace
