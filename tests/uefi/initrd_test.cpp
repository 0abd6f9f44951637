// The initial RAM disk through LoadFile2, against fake providers: what each
// answer of the firmware and the provider makes of the result, the pages
// and the console; then the disk's way through the entry into "/chosen".

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "entry.h"
#include "entry_support.h"
#include "fake_device_path.h"
#include "fake_firmware.h"
#include "fake_load_file2.h"
#include "fdt_test_util.h"
#include "initrd.h"
#include "memmap_fixture.h"
#include "page_count.h"
#include "stub_settings.h"

namespace {

using entry_support::handoff;
using fakefw::fake_firmware;
using fakefw::lf2_provider;
using memmap_testing::arg_of;
using memmap_testing::args_of;

constexpr uint32_t SENTINEL = 0xDEADBEEF;
constexpr EFI_GUID OTHER_MEDIA_GUID = {
	0x5568E427, 0x68FC, 0x4F3D, {0xAC, 0x74, 0xCA, 0x55, 0x52, 0x31, 0xCC, 0x69}};
const char LOADED_LINE[] = "EFI stub: Loaded initrd from OMREK_EFI_INITRD_MEDIA_GUID device path\n";

std::vector<uint8_t> our_path()
{
	const auto *p = reinterpret_cast<const uint8_t *>(&INITRD_MEDIA_PATH);
	return std::vector<uint8_t>(p, p + sizeof(INITRD_MEDIA_PATH));
}

std::vector<uint8_t> pattern(uint32_t n)
{
	std::vector<uint8_t> v(n);
	for (uint32_t i = 0; i < n; i++)
		v[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
	return v;
}

void *at(uint32_t addr)
{
	return reinterpret_cast<void *>(static_cast<uintptr_t>(addr));
}

TEST(InitrdMediaPath, IsTheVendorNodeThenTheEnd)
{
	const std::vector<uint8_t> want = {0x04, 0x03, 0x14, 0x00, 0x27, 0xE4, 0x68, 0x55,
					   0xFC, 0x68, 0x3D, 0x4F, 0xAC, 0x74, 0xCA, 0x55,
					   0x52, 0x31, 0xCC, 0x68, 0x7F, 0xFF, 0x04, 0x00};
	EXPECT_EQ(our_path(), want);
	EXPECT_EQ(fakefw::vendor_media_path(OMREK_EFI_INITRD_MEDIA_GUID), want);
}

enum class outcome { loaded, none, untouched };

// One firmware and provider behaviour. The provider sits on our path unless
// there is none, or it sits on another vendor path; answers left unset are
// a well-behaved provider's. max_room: pages of room below the maximum
// (0: plenty).
struct initrd_case {
	const char *what;
	bool provider;
	bool other_path;
	const char *fail_service;
	EFI_STATUS fail_status;
	uint32_t data;
	EFI_STATUS query_status;
	std::optional<uint32_t> query_size;
	EFI_STATUS load_status;
	std::optional<uint32_t> load_size;
	uint32_t max_room;
	// Expected:
	EFI_STATUS status;
	outcome result;
	uint32_t size;         // when loaded
	uint32_t held_pages;   // pages still allocated afterwards
	uint32_t freed_pages;  // pages of the one FreePages call, 0 for none
};

void PrintTo(const initrd_case &c, std::ostream *os)
{
	*os << c.what;
}

constexpr EFI_STATUS TOO_SMALL = EFI_BUFFER_TOO_SMALL;
constexpr EFI_STATUS OK = EFI_SUCCESS;

// clang-format off
const initrd_case kCases[] = {
	{"no provider", false, false, nullptr, 0, 5000, TOO_SMALL, {}, OK, {}, 0,
	 EFI_SUCCESS, outcome::none, 0, 0, 0},
	{"provider on another vendor path", true, true, nullptr, 0, 5000, TOO_SMALL, {}, OK, {}, 0,
	 EFI_SUCCESS, outcome::none, 0, 0, 0},
	{"LocateDevicePath refused", true, false, "LocateDevicePath", EFI_DEVICE_ERROR, 5000,
	 TOO_SMALL, {}, OK, {}, 0, EFI_DEVICE_ERROR, outcome::untouched, 0, 0, 0},
	{"HandleProtocol not found", true, false, "HandleProtocol", EFI_NOT_FOUND, 5000, TOO_SMALL,
	 {}, OK, {}, 0, EFI_SUCCESS, outcome::none, 0, 0, 0},
	{"HandleProtocol refused", true, false, "HandleProtocol", EFI_INVALID_PARAMETER, 5000,
	 TOO_SMALL, {}, OK, {}, 0, EFI_INVALID_PARAMETER, outcome::untouched, 0, 0, 0},
	// Only EFI_BUFFER_TOO_SMALL is a size; NOT_FOUND from the provider
	// is not the absence of a disk.
	{"size query answers success", true, false, nullptr, 0, 5000, EFI_SUCCESS, {}, OK, {}, 0,
	 EFI_LOAD_ERROR, outcome::untouched, 0, 0, 0},
	{"size query answers not found", true, false, nullptr, 0, 5000, EFI_NOT_FOUND, {}, OK, {},
	 0, EFI_LOAD_ERROR, outcome::untouched, 0, 0, 0},
	{"size query answers a device error", true, false, nullptr, 0, 5000, EFI_DEVICE_ERROR, {},
	 OK, {}, 0, EFI_LOAD_ERROR, outcome::untouched, 0, 0, 0},
	// Five pages, three of room below the maximum: left out, silently.
	{"no room below the maximum", true, false, nullptr, 0, 5 * 4096, TOO_SMALL, {}, OK, {}, 3,
	 EFI_SUCCESS, outcome::none, 0, 0, 0},
	{"allocation out of resources", true, false, "AllocatePages", EFI_OUT_OF_RESOURCES, 5000,
	 TOO_SMALL, {}, OK, {}, 0, EFI_OUT_OF_RESOURCES, outcome::untouched, 0, 0, 0},
	{"load fails", true, false, nullptr, 0, 5000, TOO_SMALL, {}, EFI_DEVICE_ERROR, {}, 0,
	 EFI_LOAD_ERROR, outcome::untouched, 0, 0, 2},
	// The pages go back with the size they were taken for.
	{"load fails and changes the size", true, false, nullptr, 0, 5000, TOO_SMALL, {},
	 EFI_DEVICE_ERROR, 5000 + 3 * 4096, 0, EFI_LOAD_ERROR, outcome::untouched, 0, 0, 2},
	{"load claims more than the pages hold", true, false, nullptr, 0, 5000, TOO_SMALL, {}, OK,
	 2 * 4096 + 1, 0, EFI_LOAD_ERROR, outcome::untouched, 0, 0, 2},
	// A query that under-reports: the load finds the buffer too small.
	{"query under-reports the size", true, false, nullptr, 0, 5000, TOO_SMALL, 4096, OK, {}, 0,
	 EFI_LOAD_ERROR, outcome::untouched, 0, 0, 1},
	{"5000 bytes in two pages", true, false, nullptr, 0, 5000, TOO_SMALL, {}, OK, {}, 0,
	 EFI_SUCCESS, outcome::loaded, 5000, 2, 0},
	{"one byte", true, false, nullptr, 0, 1, TOO_SMALL, {}, OK, {}, 0, EFI_SUCCESS,
	 outcome::loaded, 1, 1, 0},
	// The size returned is the load's, as long as the pages hold it.
	{"load grows within the last page", true, false, nullptr, 0, 5000, TOO_SMALL, {}, OK,
	 2 * 4096, 0, EFI_SUCCESS, outcome::loaded, 2 * 4096, 2, 0},
	// ... and a smaller one gives the spare pages back at once, so that a
	// release by the published size later leaves nothing behind.
	{"load smaller than the query", true, false, nullptr, 0, 5000, TOO_SMALL, 9000, OK, {}, 0,
	 EFI_SUCCESS, outcome::loaded, 5000, 2, 1},
	{"load of nothing after a size", true, false, nullptr, 0, 5000, TOO_SMALL, {}, OK, 0, 0,
	 EFI_SUCCESS, outcome::loaded, 0, 0, 2},
	// Exactly the room there is.
	{"exactly the room below the maximum", true, false, nullptr, 0, 3 * 4096, TOO_SMALL, {}, OK,
	 {}, 3, EFI_SUCCESS, outcome::loaded, 3 * 4096, 3, 0},
};
// clang-format on

class InitrdLoad : public memmap_testing::MemmapTest,
		   public ::testing::WithParamInterface<initrd_case> {};

TEST_P(InitrdLoad, Answers)
{
	const initrd_case &c = GetParam();
	const EFI_MEMORY_DESCRIPTOR arena = fw.memory_map().at(0);
	const auto arena_start = static_cast<uint32_t>(arena.PhysicalStart);
	// Not page-aligned: the last whole page below max + 1 bounds the disk.
	const uint32_t max = c.max_room != 0 ? arena_start + c.max_room * 4096 + 0xFFE
					     : arena_start + (32u << 20) + 0x1234;
	const uint32_t top = (max + 1) & ~0xFFFu;

	lf2_provider p(pattern(c.data));
	p.query_status = c.query_status;
	p.query_size = c.query_size;
	p.load_status = c.load_status;
	p.load_size = c.load_size;
	if (c.provider)
		p.install(fw,
			  c.other_path ? fakefw::vendor_media_path(OTHER_MEDIA_GUID) : our_path());
	if (c.fail_service != nullptr)
		fw.fail(c.fail_service, c.fail_status);

	uint32_t addr = SENTINEL, size = SENTINEL;
	EXPECT_EQ(load_initrd_lf2(&fw.loaded_image(), &addr, &size, /*soft_limit=*/0xFFFFFFFF, max),
		  c.status);

	switch (c.result) {
	case outcome::loaded:
		EXPECT_EQ(size, c.size);
		ASSERT_EQ(addr & 0xFFF, 0u);
		// Top-down below the maximum: the pages taken end at the last
		// whole page below max + 1, and the disk's end lies within them.
		EXPECT_EQ(addr + pages_for(c.query_size.value_or(c.data)) * 4096, top);
		EXPECT_LE(addr + size, addr + c.held_pages * 4096);
		EXPECT_EQ(std::memcmp(at(addr), p.data().data(), std::min<uint32_t>(c.data, size)),
			  0);
		EXPECT_EQ(fdt_test::console_text(fw), LOADED_LINE);
		break;
	case outcome::none:
		EXPECT_EQ(addr, 0u);
		EXPECT_EQ(size, 0u);
		EXPECT_TRUE(fw.output_text().empty());
		break;
	case outcome::untouched:
		EXPECT_EQ(addr, SENTINEL);
		EXPECT_EQ(size, SENTINEL);
		EXPECT_TRUE(fw.output_text().empty());
		break;
	}
	EXPECT_EQ(fw.allocated_pages(), c.held_pages);
	const auto freed = arg_of(fw, "FreePages", 1);
	if (c.freed_pages == 0)
		EXPECT_THAT(freed, ::testing::IsEmpty());
	else
		EXPECT_THAT(freed, ::testing::ElementsAre(c.freed_pages));

	// Every call names the file by the rest of the path, the end node, with
	// no boot policy; the first asks for the size with no buffer.
	for (const auto &call : p.calls()) {
		EXPECT_EQ(call.file_path, (std::vector<uint8_t>{0x7F, 0xFF, 0x04, 0x00}));
		EXPECT_EQ(call.boot_policy, 0);
	}
	if (!p.calls().empty()) {
		EXPECT_EQ(p.calls()[0].buffer, nullptr);
		EXPECT_EQ(p.calls()[0].size_in, 0u);
	}
	// Pages are asked for only below the maximum.
	for (const auto &a : args_of(fw, "AllocatePages")) {
		EXPECT_EQ(a.at(0), AllocateMaxAddress);
		EXPECT_EQ(a.at(1), EfiLoaderData);
		EXPECT_EQ(a.at(3), ((max + 1) & ~0xFFFu) - 1);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, InitrdLoad, ::testing::ValuesIn(kCases), [](const auto &info) {
	std::string n = info.param.what;
	for (char &ch : n)
		ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
	return n;
});

class InitrdArgs : public memmap_testing::MemmapTest {};

TEST_F(InitrdArgs, NullOutputsAreRefusedUnasked)
{
	lf2_provider p(pattern(100));
	p.install(fw, our_path());
	uint32_t v = SENTINEL;
	EXPECT_EQ(load_initrd_lf2(&fw.loaded_image(), nullptr, &v, 0xFFFFFFFF, 0xFFFFFFFF),
		  EFI_INVALID_PARAMETER);
	EXPECT_EQ(load_initrd_lf2(&fw.loaded_image(), &v, nullptr, 0xFFFFFFFF, 0xFFFFFFFF),
		  EFI_INVALID_PARAMETER);
	EXPECT_EQ(v, SENTINEL);
	EXPECT_TRUE(fw.calls().empty());
}

// ------------------------------------------------------------ the entry

class InitrdEntry : public ::testing::Test {
protected:
	fake_firmware fw;
	lf2_provider disk{pattern(300 * 1024 + 123)};

	void SetUp() override { entry_support::reset(); }

	bool run(EFI_STATUS *status) { return entry_support::run_entry(fw, status); }

	void *tree() const { return at(handoff.fdt); }

	// The maximum the allocation of the disk's pages was given.
	std::vector<uint64_t> disk_allocation_max() const
	{
		const uint32_t pages = pages_for(static_cast<uint32_t>(disk.data().size()));
		std::vector<uint64_t> out;
		for (const auto &a : args_of(fw, "AllocatePages")) {
			if (a.at(2) == pages)
				out.push_back(a.at(3));
		}
		return out;
	}
};

TEST_F(InitrdEntry, TheDiskReachesChosen)
{
	disk.install(fw, our_path());
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	EXPECT_THAT(fw.violations(), ::testing::IsEmpty());
	ASSERT_EQ(disk.calls().size(), 2u);
	const auto start =
		static_cast<uint32_t>(reinterpret_cast<uintptr_t>(disk.calls()[1].buffer));
	EXPECT_EQ(fdt_test::prop_u64(tree(), "/chosen", "omrek,initrd-start"), start);
	EXPECT_EQ(fdt_test::prop_u64(tree(), "/chosen", "omrek,initrd-end"),
		  start + disk.data().size());
	EXPECT_EQ(std::memcmp(at(start), disk.data().data(), disk.data().size()), 0);
	EXPECT_NE(fdt_test::console_text(fw).find(LOADED_LINE), std::string::npos);
	// The maximum: the destination rounded down to 4 MiB, plus 512 MiB.
	const uint32_t limit = (handoff.dest & ~0x3FFFFFu) + 0x20000000u;
	EXPECT_THAT(disk_allocation_max(), ::testing::ElementsAre(limit - 1));
}

// The command line's "noinitrd" is set directly here; the provider is not
// even looked for.
TEST_F(InitrdEntry, NoinitrdLeavesTheProviderAlone)
{
	disk.install(fw, our_path());
	stub_options.opt_noinitrd = 1;
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	EXPECT_THAT(fw.violations(), ::testing::IsEmpty());
	EXPECT_EQ(fw.count("LocateDevicePath"), 0u);
	EXPECT_TRUE(disk.calls().empty());
	EXPECT_FALSE(fdt_test::has_prop(tree(), "/chosen", "omrek,initrd-start"));
	EXPECT_FALSE(fdt_test::has_prop(tree(), "/chosen", "omrek,initrd-end"));
}

TEST_F(InitrdEntry, NoProviderNoPropertiesNoMessage)
{
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	EXPECT_EQ(fw.count("LocateDevicePath"), 1u);
	EXPECT_FALSE(fdt_test::has_prop(tree(), "/chosen", "omrek,initrd-start"));
	EXPECT_FALSE(fdt_test::has_prop(tree(), "/chosen", "omrek,initrd-end"));
	EXPECT_EQ(fdt_test::console_text(fw).find("initrd"), std::string::npos);
}

// The disk's allocation refused with OUT_OF_RESOURCES: a firmware service
// that forwards every other allocation.
EFI_STATUS(EFIAPI *g_real_allocate)
(EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE, UINTN, EFI_PHYSICAL_ADDRESS *);
UINTN g_refused_pages;

EFI_STATUS EFIAPI refuse_disk_pages(EFI_ALLOCATE_TYPE how, EFI_MEMORY_TYPE type, UINTN pages,
				    EFI_PHYSICAL_ADDRESS *memory)
{
	if (pages == g_refused_pages)
		return EFI_OUT_OF_RESOURCES;
	return g_real_allocate(how, type, pages, memory);
}

TEST_F(InitrdEntry, FailureIsLoggedAndTheBootGoesOnWithout)
{
	disk.install(fw, our_path());
	g_real_allocate = fw.boot_services()->AllocatePages;
	g_refused_pages = pages_for(static_cast<uint32_t>(disk.data().size()));
	fw.boot_services()->AllocatePages = refuse_disk_pages;
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	EXPECT_THAT(fw.violations(), ::testing::IsEmpty());
	EXPECT_NE(fdt_test::console_text(fw).find("EFI stub: ERROR: Failed to load initrd!\n"),
		  std::string::npos);
	EXPECT_EQ(disk.calls().size(), 1u);  // the size query only
	EXPECT_FALSE(fdt_test::has_prop(tree(), "/chosen", "omrek,initrd-start"));
}

// A destination in the last 512 MiB below 4 GiB: the maximum saturates at
// 0xFFFFFFFF instead of wrapping to a low address. The region the kernel
// gets there is not backed, which only the placement touches.
TEST_F(InitrdEntry, MaximumSaturatesBelowFourGiB)
{
	const EFI_MEMORY_DESCRIPTOR arena = fw.memory_map().at(0);
	constexpr uint64_t high = 0xF0000000u;
	ASSERT_TRUE(arena.PhysicalStart + arena.NumberOfPages * 4096 <= high ||
		    arena.PhysicalStart >= high + (64u << 20))
		<< "the fake's memory lies where the test puts the high region";
	// The placement takes the first region of the map; the page allocations
	// below a maximum take the arena, which the fake tries first.
	fw.set_memory_map({memmap_testing::conv(high, 64u << 20), arena});
	disk.install(fw, our_path());
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	EXPECT_THAT(fw.violations(), ::testing::IsEmpty());
	EXPECT_EQ(handoff.dest, high + 0x8000);
	EXPECT_THAT(disk_allocation_max(), ::testing::ElementsAre(0xFFFFFFFFu));
	EXPECT_TRUE(fdt_test::has_prop(tree(), "/chosen", "omrek,initrd-start"));
}

}  // namespace
