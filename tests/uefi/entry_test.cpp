// The UEFI road end to end against the fake firmware: the hand-over on
// success, and for each fatal failure the status returned, what is released
// and what stays installed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu_state.h"
#include "entry.h"
#include "entry_support.h"
#include "fake_firmware.h"
#include "fake_rng.h"
#include "fdt_test_util.h"
#include "handover.h"
#include "leave_firmware.h"
#include "memreserve.h"
#include "proto/efi_properties_table.h"
#include "rng_seed.h"
#include "runtime_base.h"
#include "stub_settings.h"

namespace {

using entry_support::handoff;
using fakefw::fake_firmware;

// The image's size word, as the stub reads it; the real payload's size.
constexpr uint32_t kPayloadSize = 21578380;

std::string ascii(const std::u16string &s)
{
	std::string out;
	for (char16_t c : s)
		out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
	return out;
}

uint32_t be32_at(uint32_t addr, uint32_t off)
{
	const auto *p = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(addr)) + off;
	return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

class Entry : public ::testing::Test {
protected:
	fake_firmware fw;

	void SetUp() override
	{
		entry_support::reset();
		entry_support::size_word = kPayloadSize;
	}

	// Runs the entry; true when it handed over instead of returning.
	bool run(EFI_STATUS *status) { return entry_support::run_entry(fw, status); }

	std::string console() const { return ascii(fw.output_text()); }

	void expect_clean() { EXPECT_TRUE(fw.violations().empty()) << fw.violations().front(); }

	size_t index_of(const std::string &name, size_t arg, uint64_t value) const
	{
		size_t n = 0;
		for (const auto &c : fw.calls()) {
			if (c.name != name)
				continue;
			if (c.args.size() > arg && c.args[arg] == value)
				return n;
			n++;
		}
		ADD_FAILURE() << "no " << name << " call with argument " << value;
		return 0;
	}
};

TEST_F(Entry, HandsOverWithTheNewTree)
{
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	expect_clean();
	EXPECT_TRUE(fw.exited());
	const std::string out = console();
	EXPECT_NE(out.find("EFI stub: Booting Omrek Kernel...\r\n"), std::string::npos) << out;
	EXPECT_NE(out.find("EFI stub: Generating empty DTB\r\n"), std::string::npos) << out;
	EXPECT_NE(out.find("EFI stub: Exiting boot services...\r\n"), std::string::npos) << out;

	// r0: 2 MiB-aligned base + 0x8000; r2: the packed tree's total size.
	EXPECT_EQ(handoff.dest & 0x1FFFFF, 0x8000u);
	ASSERT_NE(handoff.fdt, 0u);
	EXPECT_EQ(be32_at(handoff.fdt, 0), 0xD00DFEEDu);
	EXPECT_EQ(handoff.size, be32_at(handoff.fdt, 4));
	EXPECT_LT(handoff.size, NEW_FDT_SIZE);

	// The empty memory-reservation table is installed, all zeros.
	const auto *list =
		static_cast<const memreserve_list *>(fw.config_table(MEMRESERVE_LIST_GUID));
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(list->word0, 0u);
	EXPECT_EQ(list->word1, 0u);
	EXPECT_EQ(list->next, 0u);
}

TEST_F(Entry, UsesTheFirmwaresTree)
{
	std::vector<uint8_t> tree = fdt_test::make_source({});
	EFI_CONFIGURATION_TABLE t{DTB_CONFIG_TABLE_GUID, tree.data()};
	fw.set_config_tables({t});
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	expect_clean();
	EXPECT_NE(console().find("EFI stub: Using DTB from configuration table\r\n"),
		  std::string::npos);
	// The firmware's tree is read, never written: the kernel gets a copy.
	EXPECT_NE(handoff.fdt, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tree.data())));
	EXPECT_EQ(tree, fdt_test::make_source({}));
}

// The size word bounds what the decoder writes into the kept region: a
// kernel that fills the room boots, one byte more is refused before
// anything is placed, and the firmware gets the error.
TEST_F(Entry, KernelMustFitItsRoom)
{
	entry_support::size_word = KERNEL_ROOM;
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	expect_clean();
}

TEST_F(Entry, RefusesAKernelLargerThanItsRoom)
{
	entry_support::size_word = KERNEL_ROOM + 1;
	EFI_STATUS status = 0;
	ASSERT_FALSE(run(&status));
	expect_clean();
	EXPECT_EQ(status, EFI_LOAD_ERROR);
	const std::string out = console();
	EXPECT_NE(out.find("EFI stub: ERROR: Kernel too large: 0x1ffb001 bytes\r\n"
			   "EFI stub: ERROR: Failed to relocate kernel\r\n"),
		  std::string::npos)
		<< out;
	EXPECT_EQ(fw.count("AllocatePages"), 0u);
	EXPECT_EQ(fw.live_pool(), 1u);  // the processor-state record stays installed
	EXPECT_FALSE(fw.exited());
}

TEST_F(Entry, WrongSignatureDoesNothing)
{
	fw.systab()->Hdr.Signature ^= 1ull << 40;
	EFI_STATUS status = 0;
	ASSERT_FALSE(run(&status));
	EXPECT_EQ(status, EFI_INVALID_PARAMETER);
	EXPECT_EQ(fw_systab, fw.systab());
	EXPECT_TRUE(fw.calls().empty());
	EXPECT_TRUE(fw.output().empty());
}

// A fatal step: the failure the fake is told to produce (call `skip` of
// the service, counting from 0), the status and message that come back, and
// whether the memory-reservation table was installed before it.
struct fatal_case {
	const char *what;
	const char *service;
	uint32_t skip;
	EFI_STATUS injected;
	EFI_STATUS want;
	const char *message;
	bool memreserve_installed;
};

const fatal_case kFatal[] = {
	{"loaded image", "HandleProtocol", 0, EFI_UNSUPPORTED, EFI_UNSUPPORTED,
	 "EFI stub: ERROR: Failed to get loaded image protocol\r\n", false},
	// The processor-state record comes first.
	{"command line", "AllocatePool", 1, EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES,
	 "EFI stub: ERROR: getting command line via LOADED_IMAGE_PROTOCOL\r\n", false},
	// The first fit reads the map first: a refused read fails the placement.
	{"placement", "GetMemoryMap", 0, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR,
	 "EFI stub: ERROR: Failed to relocate kernel\r\n", false},
	// After the placement's own allocation, the 2 MiB tree block is refused.
	{"tree block", "AllocatePages", 1, EFI_OUT_OF_RESOURCES, EFI_LOAD_ERROR,
	 "EFI stub: ERROR: Failed to update FDT and exit boot services\r\n", true},
};

class EntryFatal : public Entry, public ::testing::WithParamInterface<fatal_case> {};

TEST_P(EntryFatal, ReturnsTheStatusAndReleasesWhatItHolds)
{
	const fatal_case &c = GetParam();
	fw.fail(c.service, c.injected, c.skip);
	EFI_STATUS status = 0;
	ASSERT_FALSE(run(&status));
	expect_clean();
	EXPECT_EQ(status, c.want);
	const std::string out = console();
	EXPECT_NE(out.find(c.message), std::string::npos) << out;
	EXPECT_FALSE(fw.exited());
	// Every page is back (the kept region, the tree block); of the pool only
	// the processor-state record and the memory-reservation table stay,
	// installed.
	EXPECT_EQ(fw.allocated_pages(), 0u);
	const void *cpu = fw.config_table(CPU_STATE_RECORD_GUID);
	ASSERT_NE(cpu, nullptr);
	EXPECT_TRUE(fw.pool_is_live(cpu));
	const void *list = fw.config_table(MEMRESERVE_LIST_GUID);
	EXPECT_EQ(list != nullptr, c.memreserve_installed);
	EXPECT_EQ(fw.live_pool(), c.memreserve_installed ? 2u : 1u);
	if (list != nullptr)
		EXPECT_TRUE(fw.pool_is_live(list));
}

INSTANTIATE_TEST_SUITE_P(Steps, EntryFatal, ::testing::ValuesIn(kFatal), [](const auto &info) {
	std::string n = info.param.what;
	for (char &ch : n)
		ch = ch == ' ' ? '_' : ch;
	return n;
});

TEST_F(Entry, ExitFailureAfterTheAttemptReleasesNothing)
{
	// The map key is stale on both attempts: ExitBootServices was called,
	// so nothing may be printed or released afterwards.
	fw.disturb_map_before_exit(2);
	EFI_STATUS status = 0;
	ASSERT_FALSE(run(&status));
	EXPECT_EQ(status, EFI_LOAD_ERROR);
	expect_clean();
	EXPECT_EQ(console().find("Failed to update FDT"), std::string::npos);
}

// The runtime properties table decides opt_novamap; absent counts as
// SetVirtualAddressMap supported, and only the 14 defined bits count.
struct rt_case {
	bool table;
	uint32_t supported;
	bool want_map;
};

class EntryRtProperties : public Entry, public ::testing::WithParamInterface<rt_case> {};

TEST_P(EntryRtProperties, DecideTheVirtualMap)
{
	const rt_case &c = GetParam();
	EFI_RT_PROPERTIES_TABLE rt{1, sizeof(EFI_RT_PROPERTIES_TABLE), c.supported};
	if (c.table)
		fw.set_config_tables({{EFI_RT_PROPERTIES_TABLE_GUID, &rt}});
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	expect_clean();
	EXPECT_EQ(stub_options.opt_novamap, c.want_map ? 0 : 1);
	EXPECT_EQ(fw.virtual_map_set(), c.want_map);
}

INSTANTIATE_TEST_SUITE_P(
	Tables, EntryRtProperties,
	::testing::Values(rt_case{false, 0, true}, rt_case{true, EFI_RT_SUPPORTED_ALL, true},
			  rt_case{true,
				  EFI_RT_SUPPORTED_ALL & ~EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP,
				  false},
			  rt_case{true, 0x4000u, false},
			  rt_case{true, EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP, true}));

TEST_F(Entry, PropertiesTableSetsTheIdentityMap)
{
	EFI_PROPERTIES_TABLE props{0, sizeof(EFI_PROPERTIES_TABLE), 1};
	fw.set_config_tables({{EFI_PROPERTIES_TABLE_GUID, &props}});
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	EXPECT_EQ(rt_identity_map, 1);
	for (const EFI_MEMORY_DESCRIPTOR &d : fw.virtual_map())
		EXPECT_EQ(d.VirtualStart, d.PhysicalStart);
}

TEST_F(Entry, MemreserveInstallFailureIsLoggedAndTheBootGoesOn)
{
	// The processor-state record is installed first.
	fw.fail("InstallConfigurationTable", EFI_OUT_OF_RESOURCES, /*skip=*/1);
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	expect_clean();
	EXPECT_NE(console().find("EFI stub: ERROR: Failed to install memreserve config table!\r\n"),
		  std::string::npos);
	EXPECT_EQ(fw.config_table(MEMRESERVE_LIST_GUID), nullptr);
}

// With a random-number protocol the kernel gets a seed table; the runtime
// base is randomised only once opt_nokaslr is cleared, which nothing in the
// boot does.
struct kaslr_case {
	uint8_t nokaslr;
	std::vector<fakefw::rng_alg> rng_calls;
	uint64_t base;
};

class EntryRng : public Entry, public ::testing::WithParamInterface<kaslr_case> {};

TEST_P(EntryRng, InstallsTheSeedAndRandomisesOnlyWithoutNokaslr)
{
	const kaslr_case &c = GetParam();
	fakefw::fake_rng rng;
	rng.install(fw);
	stub_options.opt_nokaslr = c.nokaslr;
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	expect_clean();
	const auto *seed =
		static_cast<const rng_seed_table *>(fw.config_table(RNG_SEED_TABLE_GUID));
	ASSERT_NE(seed, nullptr);
	EXPECT_EQ(seed->size, 32u);
	std::vector<fakefw::rng_alg> algs;
	for (const auto &call : rng.calls())
		algs.push_back(call.alg);
	EXPECT_EQ(algs, c.rng_calls);
	EXPECT_EQ(rt_virt_base, c.base);
}

// The seed takes the fake's bytes 0x40..0x5F; the base the next four.
INSTANTIATE_TEST_SUITE_P(
	Nokaslr, EntryRng,
	::testing::Values(kaslr_case{1, {fakefw::rng_alg::raw}, RT_VIRT_BASE_INITIAL},
			  kaslr_case{0,
				     {fakefw::rng_alg::raw, fakefw::rng_alg::firmware_default},
				     runtime_base_from(0x63626160u)}));

// Which AllocatePool call makes the 16-byte record, in an undisturbed run:
// the last of that size (the processor-state record, made first, has it too).
uint32_t memreserve_pool_call()
{
	fake_firmware fw;
	handoff = {};
	EFI_STATUS status = EFI_SUCCESS;
	(void)entry_support::run_entry(fw, &status);  // the calls are what counts
	uint32_t n = 0;
	uint32_t found = UINT32_MAX;
	for (const auto &c : fw.calls()) {
		if (c.name != "AllocatePool")
			continue;
		if (c.args.size() > 1 && c.args[1] == sizeof(memreserve_list))
			found = n;
		n++;
	}
	if (found == UINT32_MAX)
		ADD_FAILURE() << "no 16-byte AllocatePool";
	return found == UINT32_MAX ? 0 : found;
}

TEST(EntryMemreserve, AllocationFailureIsLoggedAndTheBootGoesOn)
{
	const uint32_t skip = memreserve_pool_call();
	fake_firmware fw;
	fw.fail("AllocatePool", EFI_OUT_OF_RESOURCES, skip);
	handoff = {};
	EFI_STATUS status = EFI_SUCCESS;
	(void)entry_support::run_entry(fw, &status);  // handoff.called tells
	EXPECT_TRUE(handoff.called);
	EXPECT_TRUE(fw.violations().empty());
	const std::string out = ascii(fw.output_text());
	EXPECT_NE(out.find("EFI stub: ERROR: Failed to allocate memreserve entry!\r\n"),
		  std::string::npos)
		<< out;
	EXPECT_EQ(fw.config_table(MEMRESERVE_LIST_GUID), nullptr);
}

}  // namespace
