// Leaving the firmware against the fake: the kernel's tree, the exit with
// its single retry, and the runtime services' virtual map.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fake_firmware.h"
#include "fdt_test_util.h"
#include "leave_firmware.h"
#include "stub_settings.h"

namespace {

using namespace fdt_test;

constexpr uint64_t RT = EFI_MEMORY_RUNTIME;
constexpr uint64_t B = 0x20000000;  // the initial rt_virt_base

const std::string kExiting = "EFI stub: Exiting boot services...\n";
const std::string kConstruct = "EFI stub: ERROR: Unable to construct new device tree.\n";

class LeaveFirmware : public ::testing::Test {
protected:
	fakefw::fake_firmware fw;
	uint32_t fdt_addr = 0;
	uint64_t rt_code = 0;  // the runtime regions that add_runtime_regions adds
	uint64_t rt_data = 0;

	EFI_STATUS run(const char *cmdline = nullptr, const void *src = nullptr,
		       uint32_t src_size = 0, uint64_t initrd_addr = 0, uint64_t initrd_size = 0)
	{
		return leave_firmware(fw.image_handle(), &fdt_addr, initrd_addr, initrd_size,
				      cmdline, src, src_size);
	}
	const void *tree() const { return reinterpret_cast<const void *>(uintptr_t{fdt_addr}); }

	// Two runtime regions and a non-runtime device region below the fake's
	// memory, where nothing is allocated.
	void add_runtime_regions()
	{
		std::vector<EFI_MEMORY_DESCRIPTOR> m = fw.memory_map();
		ASSERT_GT(m[0].PhysicalStart, 0x2000000u);
		const uint64_t base = (m[0].PhysicalStart - 0x1000000) & ~UINT64_C(0x1FFFFF);
		rt_code = base;
		rt_data = base + 0x501000;
		m.push_back(
			{EfiRuntimeServicesCode, rt_code, 0, 768, RT | EFI_MEMORY_WB});  // 3 MiB
		m.push_back({EfiMemoryMappedIO, base + 0x400000, 0, 16, EFI_MEMORY_UC});
		m.push_back({EfiRuntimeServicesData, rt_data, 0, 2, RT | EFI_MEMORY_WB});
		fw.set_memory_map(m);
	}

	// The map that "/chosen" publishes, read at its own stride.
	std::vector<EFI_MEMORY_DESCRIPTOR> published_map() const
	{
		const auto *p = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(
			prop_u64(tree(), "/chosen", "omrek,uefi-mmap-start")));
		const uint32_t size = prop_u32(tree(), "/chosen", "omrek,uefi-mmap-size");
		const uint32_t stride = prop_u32(tree(), "/chosen", "omrek,uefi-mmap-desc-size");
		std::vector<EFI_MEMORY_DESCRIPTOR> map;
		for (uint32_t off = 0; stride != 0 && off + stride <= size; off += stride) {
			EFI_MEMORY_DESCRIPTOR d;
			std::memcpy(&d, p + off, sizeof(d));
			map.push_back(d);
		}
		return map;
	}

	const EFI_MEMORY_DESCRIPTOR *find(const std::vector<EFI_MEMORY_DESCRIPTOR> &map,
					  uint64_t phys) const
	{
		for (const auto &d : map) {
			if (d.PhysicalStart == phys)
				return &d;
		}
		return nullptr;
	}

	// Between each map read and the ExitBootServices that uses its key the
	// fake saw no other call: nothing allocated, freed or printed.
	void expect_quiet_exit_window() const
	{
		const auto &calls = fw.calls();
		for (size_t i = 0; i < calls.size(); i++) {
			if (calls[i].name == "ExitBootServices") {
				ASSERT_GT(i, 0u);
				EXPECT_EQ(calls[i - 1].name, "GetMemoryMap")
					<< "before exit call " << i;
			}
		}
	}

	// What every successful exit leaves: boot services gone, the tree packed
	// and valid, the final map published and matching the firmware's.
	void expect_exited()
	{
		EXPECT_TRUE(fw.exited());
		EXPECT_TRUE(fw.violations().empty()) << fw.violations()[0];
		expect_quiet_exit_window();
		ASSERT_EQ(fdt_check_header(tree()), 0);
		EXPECT_LT(fdt_totalsize(tree()), NEW_FDT_SIZE);  // packed
		EXPECT_EQ(fdt_num_mem_rsv(tree()), 0);
		EXPECT_EQ(prop_u64(tree(), "/chosen", "omrek,uefi-system-table"),
			  reinterpret_cast<uintptr_t>(fw.systab()));
		EXPECT_EQ(prop_u32(tree(), "/chosen", "omrek,uefi-mmap-desc-ver"),
			  EFI_MEMORY_DESCRIPTOR_VERSION);
		const std::vector<EFI_MEMORY_DESCRIPTOR> map = published_map();
		const std::vector<EFI_MEMORY_DESCRIPTOR> want = fw.memory_map();
		ASSERT_EQ(map.size(), want.size());
		for (size_t i = 0; i < map.size(); i++) {
			EXPECT_EQ(map[i].Type, want[i].Type) << i;
			EXPECT_EQ(map[i].PhysicalStart, want[i].PhysicalStart) << i;
			EXPECT_EQ(map[i].NumberOfPages, want[i].NumberOfPages) << i;
		}
		// The tree's own block is in it, as loader data of 512 pages.
		const EFI_MEMORY_DESCRIPTOR *block = find(map, fdt_addr);
		ASSERT_NE(block, nullptr);
		EXPECT_EQ(block->Type, EfiLoaderData);
		EXPECT_EQ(block->NumberOfPages, 512u);
	}
};

// ------------------------------------------------------------- "/chosen"

enum class source { none, file, file_unsized, firmware, file_without_chosen };

struct chosen_case {
	const char *what;
	source src;
	const char *cmdline;
	uint64_t initrd_addr, initrd_size;
	const char *want_bootargs;  // nullptr: absent
	bool want_old_initrd;       // the source's initrd properties kept
};

// clang-format off
const chosen_case kChosenCases[] = {
	{"empty tree, nothing", source::none, nullptr, 0, 0, nullptr, false},
	{"empty tree, cmdline and initrd", source::none, "console=ttyAMA0 root=/dev/vda", 0x48000000,
	 0x123456, "console=ttyAMA0 root=/dev/vda", false},
	{"empty tree, initrd ending past 4 GiB", source::none, "", 0xFFF00000, 0x200000, nullptr, false},
	{"file tree, nothing new", source::file, nullptr, 0, 0, OLD_BOOTARGS, true},
	{"file tree, empty cmdline", source::file, "", 0, 0, OLD_BOOTARGS, true},
	{"file tree, cmdline and initrd", source::file, "quiet", 0x48000000, 0x1000, "quiet", false},
	{"file tree of unknown size", source::file_unsized, "quiet", 0, 0, "quiet", true},
	{"firmware tree, nothing new", source::firmware, nullptr, 0, 0, OLD_BOOTARGS, true},
	{"firmware tree, cmdline and initrd", source::firmware, "a=b", 0x50000000, 0x8000, "a=b", false},
	{"file tree without chosen", source::file_without_chosen, "x", 0, 0, "x", false},
};
// clang-format on

void PrintTo(const chosen_case &c, std::ostream *os)
{
	*os << c.what;
}

class ChosenCases : public LeaveFirmware, public ::testing::WithParamInterface<chosen_case> {};

TEST_P(ChosenCases, KernelTreeCarriesTheChosenProperties)
{
	const chosen_case &c = GetParam();
	source_spec spec;
	spec.chosen = c.src != source::file_without_chosen;
	spec.reservations = 3;
	std::vector<uint8_t> src =
		c.src == source::none ? std::vector<uint8_t>{} : make_source(spec);
	const std::vector<uint8_t> src_copy = src;
	const void *src_ptr = src.empty() ? nullptr : src.data();
	uint32_t src_size = static_cast<uint32_t>(src.size());
	if (c.src == source::file) {
		src.resize(src.size() + 3000, 0);  // a file may be longer than its tree
		src_ptr = src.data();
		src_size = static_cast<uint32_t>(src.size());
	} else if (c.src == source::file_unsized) {
		src_size = 0;
	} else if (c.src == source::firmware) {
		fw.set_config_tables({{DTB_CONFIG_TABLE_GUID, src.data()}});
		src_size = 0;
		src_ptr = find_firmware_dtb(&src_size);
		ASSERT_EQ(src_ptr, src.data());
		ASSERT_EQ(src_size, src_copy.size());
	}

	ASSERT_EQ(run(c.cmdline, src_ptr, src_size, c.initrd_addr, c.initrd_size), EFI_SUCCESS);
	expect_exited();
	EXPECT_EQ(console_text(fw), kExiting);
	const void *t = tree();

	// The source is only read.
	if (!src_copy.empty()) {
		EXPECT_EQ(std::memcmp(src.data(), src_copy.data(), src_copy.size()), 0);
		ASSERT_EQ(fdt_num_mem_rsv(src.data()), 3);
	}

	if (c.want_bootargs != nullptr)
		EXPECT_EQ(prop(t, "/chosen", "bootargs"), str(c.want_bootargs));
	else
		EXPECT_FALSE(has_prop(t, "/chosen", "bootargs"));

	if (c.initrd_size != 0) {
		EXPECT_EQ(prop(t, "/chosen", "omrek,initrd-start"), be64(c.initrd_addr));
		EXPECT_EQ(prop(t, "/chosen", "omrek,initrd-end"),
			  be64(c.initrd_addr + c.initrd_size));
	} else if (c.want_old_initrd) {
		EXPECT_EQ(prop_u64(t, "/chosen", "omrek,initrd-start"), OLD_INITRD_START);
		EXPECT_EQ(prop_u64(t, "/chosen", "omrek,initrd-end"), OLD_INITRD_END);
	} else {
		EXPECT_FALSE(has_prop(t, "/chosen", "omrek,initrd-start"));
		EXPECT_FALSE(has_prop(t, "/chosen", "omrek,initrd-end"));
	}

	// Every published value has its exact width.
	EXPECT_EQ(prop(t, "/chosen", "omrek,uefi-system-table").size(), 8u);
	EXPECT_EQ(prop(t, "/chosen", "omrek,uefi-mmap-start").size(), 8u);
	EXPECT_EQ(prop(t, "/chosen", "omrek,uefi-mmap-size").size(), 4u);
	EXPECT_EQ(prop(t, "/chosen", "omrek,uefi-mmap-desc-size").size(), 4u);
	EXPECT_EQ(prop(t, "/chosen", "omrek,uefi-mmap-desc-ver").size(), 4u);
	EXPECT_EQ(prop_u32(t, "/chosen", "omrek,uefi-mmap-desc-size"),
		  sizeof(EFI_MEMORY_DESCRIPTOR));

	if (c.src == source::none) {
		EXPECT_EQ(prop(t, "/", "#address-cells"), be32(2));
		EXPECT_EQ(prop(t, "/", "#size-cells"), be32(2));
		std::vector<std::string> names = prop_names(t, "/");
		std::sort(names.begin(), names.end());
		EXPECT_EQ(names, (std::vector<std::string>{"#address-cells", "#size-cells"}));
		EXPECT_EQ(fdt_first_subnode(t, 0), fdt_path_offset(t, "/chosen"));
		EXPECT_LT(fdt_next_subnode(t, fdt_first_subnode(t, 0)), 0);  // "chosen" alone
	} else {
		// The rest of the source is kept as it was.
		EXPECT_EQ(prop(t, "/", "compatible"), str("omrek,test-board"));
		EXPECT_FALSE(has_prop(t, "/", "#address-cells"));
		EXPECT_EQ(prop(t, "/memory@80000000", "device_type"), str("memory"));
		EXPECT_EQ(prop(t, "/memory@80000000", "reg"),
			  (std::vector<uint8_t>{0x80, 0, 0, 0, 0x10, 0, 0, 0}));
		if (spec.chosen) {
			EXPECT_EQ(prop(t, "/chosen", "stdout-path"), str("serial0:115200n8"));
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Sources, ChosenCases, ::testing::ValuesIn(kChosenCases),
			 [](const ::testing::TestParamInfo<chosen_case> &info) {
				 std::string name = info.param.what;
				 for (char &ch : name)
					 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch
											   : '_';
				 return name;
			 });

// ------------------------------------------------------ rejected sources

struct bad_source_case {
	const char *name;
	std::vector<uint8_t> (*make)();
	int32_t size_delta;  // added to the tree's size for the size argument
	std::string messages;
};

std::vector<uint8_t> bad_magic()
{
	std::vector<uint8_t> t = make_source({});
	t[0] ^= 0xFF;
	return t;
}

std::vector<uint8_t> good_tree()
{
	return make_source({});
}

std::vector<uint8_t> big_tree()
{
	source_spec spec;
	spec.blob_bytes = NEW_FDT_SIZE;
	return make_source(spec);
}

// The header's words, big-endian, at offset `at`.
void put_word(std::vector<uint8_t> *t, size_t at, uint32_t v)
{
	const std::vector<uint8_t> b = be32(v);
	std::copy(b.begin(), b.end(), t->begin() + static_cast<ptrdiff_t>(at));
}

uint32_t word(const std::vector<uint8_t> &t, size_t at)
{
	return static_cast<uint32_t>(t[at]) << 24 | t[at + 1] << 16 | t[at + 2] << 8 | t[at + 3];
}

// Less than a header: fdt_check_header would read past the stated size.
std::vector<uint8_t> short_tree()
{
	std::vector<uint8_t> t = make_source({});
	t.resize(32);
	return t;
}

// A reservation map that runs into the tree's end without its end entry:
// fdt_open_into would move a negative size.
std::vector<uint8_t> unended_reservations()
{
	std::vector<uint8_t> t = make_source({});
	put_word(&t, 16, word(t, 4) - 8);  // off_mem_rsvmap, 8 bytes before the end
	return t;
}

// The root's first property with a length that wraps its offset back to
// itself: every walk of libfdt over it would loop forever.
std::vector<uint8_t> endless_walk()
{
	std::vector<uint8_t> t = make_source({});
	const uint32_t prop = word(t, 8) + 8;  // behind FDT_BEGIN_NODE and the empty name
	EXPECT_EQ(word(t, prop), static_cast<uint32_t>(FDT_PROP));
	put_word(&t, prop + 4, 0xFFFFFFF4);
	return t;
}

const bad_source_case kBadSources[] = {
	{"BadMagic", bad_magic, 0,
	 kExiting + "EFI stub: ERROR: Device Tree header not valid!\n" + kConstruct},
	{"Truncated", good_tree, -1,
	 kExiting + "EFI stub: ERROR: Truncated device tree! foo!\n" + kConstruct},
	{"TooBigForTheBlock", big_tree, 0, kExiting + kConstruct},
	{"ShorterThanAHeader", short_tree, 0,
	 kExiting + "EFI stub: ERROR: Truncated device tree! foo!\n" + kConstruct},
	{"UnendedReservations", unended_reservations, 0, kExiting + kConstruct},
	{"EndlessWalk", endless_walk, 0, kExiting + kConstruct},
};

void PrintTo(const bad_source_case &c, std::ostream *os)
{
	*os << c.name;
}

class BadSources : public LeaveFirmware, public ::testing::WithParamInterface<bad_source_case> {};

TEST_P(BadSources, FailBeforeTheExitAndReleaseEverything)
{
	const bad_source_case &c = GetParam();
	std::vector<uint8_t> src = c.make();
	ASSERT_FALSE(src.empty());
	const uint64_t pages_before = fw.allocated_pages();
	const size_t pool_before = fw.live_pool();

	EXPECT_EQ(run("quiet", src.data(), static_cast<uint32_t>(src.size() + c.size_delta)),
		  EFI_LOAD_ERROR);
	EXPECT_EQ(console_text(fw), c.messages);
	EXPECT_NE(fdt_addr, 0u);  // written at the allocation, not cleared
	EXPECT_EQ(fw.allocated_pages(), pages_before);
	EXPECT_EQ(fw.live_pool(), pool_before);
	EXPECT_EQ(fw.count("ExitBootServices"), 0u);
	EXPECT_FALSE(fw.exited());
	EXPECT_TRUE(fw.violations().empty());
}

INSTANTIATE_TEST_SUITE_P(Sources, BadSources, ::testing::ValuesIn(kBadSources),
			 [](const ::testing::TestParamInfo<bad_source_case> &info) {
				 return std::string(info.param.name);
			 });

TEST_F(LeaveFirmware, ASizeOfExactlyTheTreeIsAccepted)
{
	std::vector<uint8_t> src = make_source({});
	EXPECT_EQ(run(nullptr, src.data(), static_cast<uint32_t>(src.size())), EFI_SUCCESS);
	expect_exited();
}

// ------------------------------------------------- failures before the tree

TEST_F(LeaveFirmware, FirstMapReadFails)
{
	fw.fail("AllocatePool", EFI_OUT_OF_RESOURCES);
	EXPECT_EQ(run(), EFI_OUT_OF_RESOURCES);
	EXPECT_EQ(console_text(fw), "EFI stub: ERROR: Unable to retrieve UEFI memory map.\n");
	EXPECT_EQ(fw.allocated_pages(), 0u);
	EXPECT_EQ(fw.live_pool(), 0u);
	EXPECT_TRUE(fw.violations().empty());
}

TEST_F(LeaveFirmware, BlockAllocationFails)
{
	fw.fail("AllocatePages", EFI_OUT_OF_RESOURCES);
	fdt_addr = 0x1234;
	EXPECT_EQ(run(), EFI_LOAD_ERROR);
	EXPECT_EQ(console_text(fw),
		  kExiting + "EFI stub: ERROR: Unable to allocate memory for new device tree.\n");
	EXPECT_EQ(fdt_addr, 0x1234u);
	EXPECT_EQ(fw.live_pool(), 0u);
	EXPECT_EQ(fw.count("ExitBootServices"), 0u);
	EXPECT_TRUE(fw.violations().empty());
}

// The final map read fails before any exit attempt: logged and released.
TEST_F(LeaveFirmware, FinalMapReadFails)
{
	fw.fail("AllocatePool", EFI_OUT_OF_RESOURCES, /*skip=*/1);
	EXPECT_EQ(run(), EFI_LOAD_ERROR);
	EXPECT_EQ(console_text(fw), kExiting + "EFI stub: ERROR: Exit boot services failed.\n");
	EXPECT_EQ(fw.allocated_pages(), 0u);
	EXPECT_EQ(fw.live_pool(), 0u);
	EXPECT_EQ(fw.count("ExitBootServices"), 0u);
	EXPECT_EQ(fw_exit_attempted, 0);
	EXPECT_TRUE(fw.violations().empty());
}

// --------------------------------------------------------- the exit

TEST_F(LeaveFirmware, StaleKeyOnceIsRetriedInTheSameBuffer)
{
	add_runtime_regions();
	fw.disturb_map_before_exit(1);
	ASSERT_EQ(run("quiet"), EFI_SUCCESS);
	expect_exited();
	EXPECT_EQ(fw.count("ExitBootServices"), 2u);

	// After the first exit attempt: the re-read (with the buffer's whole
	// size, no allocation) and the second attempt, then the virtual map.
	const auto names = fw.call_names();
	const auto first_exit = std::find(names.begin(), names.end(), "ExitBootServices");
	EXPECT_EQ(std::vector<std::string>(first_exit, names.end()),
		  (std::vector<std::string>{"ExitBootServices", "GetMemoryMap", "ExitBootServices",
					    "SetVirtualAddressMap"}));
	const fakefw::fw_call &reread = fw.calls()[first_exit - names.begin() + 1];
	EXPECT_GE(reread.args[0], published_map().size() * sizeof(EFI_MEMORY_DESCRIPTOR) +
					  MEMMAP_SLACK * sizeof(EFI_MEMORY_DESCRIPTOR));

	// The runtime map describes the second run alone.
	const auto &vmap = fw.virtual_map();
	ASSERT_EQ(vmap.size(), 2u);
	EXPECT_EQ(vmap[0].PhysicalStart, rt_code);
	EXPECT_EQ(vmap[0].VirtualStart, B);
	EXPECT_EQ(vmap[1].PhysicalStart, rt_data);
	EXPECT_EQ(vmap[1].VirtualStart, B + 0x301000);
}

struct final_exit_failure {
	const char *name;
	uint32_t stale_keys;  // ExitBootServices calls that find the key stale
	EFI_STATUS injected;  // or fails outright on the first call
	size_t exit_calls;
};

const final_exit_failure kFinalFailures[] = {
	{"StaleKeyTwice", 2, EFI_SUCCESS, 2},
	{"OtherStatusIsNotRetried", 0, EFI_UNSUPPORTED, 1},
};

void PrintTo(const final_exit_failure &c, std::ostream *os)
{
	*os << c.name;
}

class FinalExitFailure : public LeaveFirmware,
			 public ::testing::WithParamInterface<final_exit_failure> {};

// Once ExitBootServices has failed only GetMemoryMap and ExitBootServices
// are still allowed: no message, no release (the fake notes any other
// boot-services call as a violation).
TEST_P(FinalExitFailure, CallsNothingButMapAndExitAfterwards)
{
	const final_exit_failure &c = GetParam();
	add_runtime_regions();
	fw.disturb_map_before_exit(c.stale_keys);
	if (c.injected != EFI_SUCCESS)
		fw.fail("ExitBootServices", c.injected);
	fw.clear_output();

	EXPECT_EQ(run("quiet"), EFI_LOAD_ERROR);
	EXPECT_EQ(fw_exit_attempted, 1);
	EXPECT_EQ(fw.count("ExitBootServices"), c.exit_calls);
	EXPECT_EQ(fw.count("SetVirtualAddressMap"), 0u);
	EXPECT_FALSE(fw.exited());
	EXPECT_TRUE(fw.violations().empty()) << fw.violations()[0];
	EXPECT_EQ(console_text(fw), kExiting);
	expect_quiet_exit_window();
}

INSTANTIATE_TEST_SUITE_P(Exit, FinalExitFailure, ::testing::ValuesIn(kFinalFailures),
			 [](const ::testing::TestParamInfo<final_exit_failure> &info) {
				 return std::string(info.param.name);
			 });

// ------------------------------------------------- the virtual map

TEST_F(LeaveFirmware, RuntimeRegionsArePackedAndPublished)
{
	add_runtime_regions();
	ASSERT_EQ(run(), EFI_SUCCESS);
	expect_exited();
	const auto &vmap = fw.virtual_map();
	ASSERT_EQ(vmap.size(), 2u);
	EXPECT_EQ(vmap[0].VirtualStart, B);
	EXPECT_EQ(vmap[1].VirtualStart, B + 0x301000);
	const auto map = published_map();
	EXPECT_EQ(find(map, rt_code)->VirtualStart, B);
	EXPECT_EQ(find(map, rt_data)->VirtualStart, B + 0x301000);
}

TEST_F(LeaveFirmware, IdentityMap)
{
	add_runtime_regions();
	rt_identity_map = 1;
	ASSERT_EQ(run(), EFI_SUCCESS);
	expect_exited();
	const auto &vmap = fw.virtual_map();
	ASSERT_EQ(vmap.size(), 2u);
	for (const auto &d : vmap)
		EXPECT_EQ(d.VirtualStart, d.PhysicalStart);
}

TEST_F(LeaveFirmware, NoVirtualMap)
{
	add_runtime_regions();
	stub_options.opt_novamap = 1;
	ASSERT_EQ(run(), EFI_SUCCESS);
	expect_exited();
	EXPECT_EQ(fw.count("SetVirtualAddressMap"), 0u);
	const auto map = published_map();
	EXPECT_EQ(find(map, rt_code)->VirtualStart, rt_code);
	EXPECT_EQ(find(map, rt_data)->VirtualStart, rt_data);
}

TEST_F(LeaveFirmware, RefusedVirtualMapClearsTheRuntimeAddresses)
{
	add_runtime_regions();
	fw.fail("SetVirtualAddressMap", EFI_UNSUPPORTED);
	ASSERT_EQ(run(), EFI_SUCCESS);
	expect_exited();
	EXPECT_EQ(console_text(fw), kExiting);
	EXPECT_EQ(fw.count("SetVirtualAddressMap"), 1u);
	const auto map = published_map();
	EXPECT_EQ(find(map, rt_code)->VirtualStart, 0u);  // packed before, cleared now
	EXPECT_EQ(find(map, rt_data)->VirtualStart, 0u);
}

// The firmware's descriptor size is the stride everywhere: in the walk, in
// each copy, in what the tree publishes and in SetVirtualAddressMap.
TEST_F(LeaveFirmware, WiderDescriptorsAreHonoured)
{
	add_runtime_regions();
	fw.set_descriptor_size(48);
	ASSERT_EQ(run(), EFI_SUCCESS);
	EXPECT_TRUE(fw.violations().empty());
	EXPECT_EQ(prop_u32(tree(), "/chosen", "omrek,uefi-mmap-desc-size"), 48u);
	const auto map = published_map();
	EXPECT_EQ(map.size(), fw.memory_map().size());
	EXPECT_EQ(find(map, rt_data)->VirtualStart, B + 0x301000);
	const fakefw::fw_call &svam = fw.calls().back();
	ASSERT_EQ(svam.name, "SetVirtualAddressMap");
	EXPECT_EQ(svam.args, (std::vector<uint64_t>{2 * 48, 48, EFI_MEMORY_DESCRIPTOR_VERSION}));
	ASSERT_EQ(fw.virtual_map().size(), 2u);
	EXPECT_EQ(fw.virtual_map()[1].PhysicalStart, rt_data);
	EXPECT_EQ(fw.virtual_map()[1].VirtualStart, B + 0x301000);
}

// ------------------------------------------------- the firmware's tree

TEST_F(LeaveFirmware, FirmwareTreeLookup)
{
	uint32_t size = 0xDEAD;
	EXPECT_EQ(find_firmware_dtb(&size), nullptr);
	EXPECT_EQ(size, 0xDEADu);

	std::vector<uint8_t> t = bad_magic();
	fw.set_config_tables({{DTB_CONFIG_TABLE_GUID, t.data()}});
	EXPECT_EQ(find_firmware_dtb(&size), nullptr);
	EXPECT_EQ(size, 0xDEADu);
	EXPECT_EQ(console_text(fw),
		  "EFI stub: ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\n");

	t[0] ^= 0xFF;
	EXPECT_EQ(find_firmware_dtb(&size), t.data());
	EXPECT_EQ(size, t.size());
	EXPECT_TRUE(fw.violations().empty());
}

}  // namespace
