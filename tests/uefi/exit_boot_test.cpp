// The exit from boot services with hooks of the test's own, and the exit
// hook that publishes the final map, on trees built by the stub itself.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fake_firmware.h"
#include "fdt_test_util.h"
#include "leave_firmware.h"
#include "proto/efi_boot_services.h"
#include "stub_settings.h"

namespace {

using namespace fdt_test;

// What the test hooks saw and what they return, per run.
struct hook_log {
	fakefw::fake_firmware *fw = nullptr;
	std::vector<std::string> previous_call;  // the fake's last call at each run
	std::vector<EFI_MEMORY_DESCRIPTOR *> maps;
	std::vector<EFI_STATUS> results;  // by run; EFI_SUCCESS beyond
};
hook_log hooks;

EFI_STATUS test_hook(const memmap_refs *refs, exit_hook_ctx *)
{
	const size_t run = hooks.previous_call.size();
	hooks.previous_call.push_back(hooks.fw->calls().back().name);
	hooks.maps.push_back(*refs->map);
	return run < hooks.results.size() ? hooks.results[run] : EFI_SUCCESS;
}

class ExitBoot : public ::testing::Test {
protected:
	fakefw::fake_firmware fw;
	EFI_MEMORY_DESCRIPTOR *map = nullptr;
	uint32_t map_size = 0, desc_size = 0, desc_ver = 0, map_key = 0, buff_size = 0;
	memmap_refs refs = {&map, &map_size, &desc_size, &desc_ver, &map_key, &buff_size};
	exit_hook_ctx ctx = {};

	void SetUp() override
	{
		hooks = hook_log{};
		hooks.fw = &fw;
	}
	EFI_STATUS exit() { return fw_exit_boot(fw.image_handle(), &refs, &ctx, test_hook); }
};

TEST_F(ExitBoot, HookRunsRightAfterEachMapRead)
{
	fw.disturb_map_before_exit(1);
	EXPECT_EQ(exit(), EFI_SUCCESS);
	EXPECT_TRUE(fw.exited());
	EXPECT_TRUE(fw.violations().empty());
	EXPECT_EQ(hooks.previous_call, (std::vector<std::string>{"GetMemoryMap", "GetMemoryMap"}));
	ASSERT_EQ(hooks.maps.size(), 2u);
	EXPECT_EQ(hooks.maps[0], hooks.maps[1]);  // read again in place
	EXPECT_EQ(fw.count("AllocatePool"), 1u);
	EXPECT_TRUE(fw.pool_is_live(map));  // the kernel's now
}

TEST_F(ExitBoot, HookFailingOnTheFirstRunReleasesTheMap)
{
	hooks.results = {EFI_LOAD_ERROR};
	EXPECT_EQ(exit(), EFI_LOAD_ERROR);
	EXPECT_EQ(fw.count("ExitBootServices"), 0u);
	EXPECT_EQ(fw.live_pool(), 0u);
	EXPECT_EQ(fw_exit_attempted, 0);
	EXPECT_TRUE(fw.violations().empty());
}

// After the failed first attempt nothing is released any more: the fake
// notes any call but GetMemoryMap and ExitBootServices as a violation.
class ExitRetryFails : public ExitBoot {
protected:
	void expect_one_attempt_and_no_release()
	{
		EXPECT_EQ(fw.count("ExitBootServices"), 1u);
		EXPECT_EQ(fw_exit_attempted, 1);
		EXPECT_FALSE(fw.exited());
		EXPECT_EQ(fw.count("FreePool"), 0u);
		EXPECT_TRUE(fw.violations().empty()) << fw.violations()[0];
	}
};

TEST_F(ExitRetryFails, HookOfTheSecondRun)
{
	hooks.results = {EFI_SUCCESS, EFI_LOAD_ERROR};
	fw.disturb_map_before_exit(1);
	EXPECT_EQ(exit(), EFI_LOAD_ERROR);
	EXPECT_EQ(hooks.previous_call.size(), 2u);
	expect_one_attempt_and_no_release();
}

TEST_F(ExitRetryFails, MapReRead)
{
	fw.disturb_map_before_exit(1);
	// The first read takes one GetMemoryMap; the re-read is the next.
	fw.fail("GetMemoryMap", EFI_DEVICE_ERROR, /*skip=*/1);
	EXPECT_EQ(exit(), EFI_DEVICE_ERROR);
	EXPECT_EQ(hooks.previous_call.size(), 1u);
	expect_one_attempt_and_no_release();
}

// ------------------------------------------------------ the exit hook

constexpr uint32_t kMapSize = 3 * 48;

class PatchChosen : public ::testing::Test {
protected:
	fakefw::fake_firmware fw;
	std::vector<uint8_t> block = std::vector<uint8_t>(NEW_FDT_SIZE);
	std::vector<uint8_t> final_map = std::vector<uint8_t>(kMapSize + 8 * 48);
	std::vector<uint8_t> rt_buf = std::vector<uint8_t>(kMapSize);
	EFI_MEMORY_DESCRIPTOR *map = reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(final_map.data());
	uint32_t map_size = kMapSize, desc_size = 48, desc_ver = 1, map_key = 7,
		 buff_size = static_cast<uint32_t>(final_map.size());
	memmap_refs refs = {&map, &map_size, &desc_size, &desc_ver, &map_key, &buff_size};
	uint32_t rt_count = 99;
	exit_hook_ctx ctx = {reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(rt_buf.data()), &rt_count,
			     block.data(), static_cast<uint32_t>(rt_buf.size())};

	void SetUp() override
	{
		const EFI_MEMORY_DESCRIPTOR descs[] = {
			{EfiRuntimeServicesCode, 0x40000000, 0, 16, EFI_MEMORY_RUNTIME},
			{EfiConventionalMemory, 0x40010000, 0, 16, 0},
			{EfiRuntimeServicesData, 0x40020000, 0, 16, EFI_MEMORY_RUNTIME},
		};
		for (size_t i = 0; i < 3; i++)
			std::memcpy(&final_map[i * 48], &descs[i], sizeof(descs[i]));
	}
	void *tree() { return block.data(); }
};

TEST_F(PatchChosen, OverwritesThePlaceholdersInPlace)
{
	ASSERT_EQ(build_kernel_fdt(tree(), 0, 0, "quiet", nullptr, 0), EFI_SUCCESS);
	EXPECT_EQ(prop(tree(), "/chosen", "omrek,uefi-mmap-start"), std::vector<uint8_t>(8, 0xFF));
	for (const char *name :
	     {"omrek,uefi-mmap-size", "omrek,uefi-mmap-desc-size", "omrek,uefi-mmap-desc-ver"})
		EXPECT_EQ(prop(tree(), "/chosen", name), std::vector<uint8_t>(4, 0xFF)) << name;
	const uint32_t packed = fdt_totalsize(tree());
	const std::vector<uint8_t> before(block.begin(), block.begin() + packed);

	for (int run = 0; run < 2; run++) {  // once per exit attempt
		SCOPED_TRACE(run);
		ASSERT_EQ(patch_chosen_memmap(&refs, &ctx), EFI_SUCCESS);
		EXPECT_EQ(fdt_totalsize(tree()), packed);
		EXPECT_EQ(prop(tree(), "/chosen", "omrek,uefi-mmap-start"),
			  be64(reinterpret_cast<uintptr_t>(map)));
		EXPECT_EQ(prop_u32(tree(), "/chosen", "omrek,uefi-mmap-size"), kMapSize);
		EXPECT_EQ(prop_u32(tree(), "/chosen", "omrek,uefi-mmap-desc-size"), 48u);
		EXPECT_EQ(prop_u32(tree(), "/chosen", "omrek,uefi-mmap-desc-ver"), 1u);
		EXPECT_EQ(rt_count, 2u);
	}
	// Nothing but the four values changed.
	size_t changed = 0;
	for (size_t i = 0; i < before.size(); i++)
		changed += before[i] != block[i];
	EXPECT_LE(changed, 8u + 3 * 4u);
	EXPECT_EQ(fw.calls().size(), 0u);  // no firmware service in the window
}

struct broken_tree {
	const char *name;
	bool chosen;
	const char *drop;   // placeholder left out
	const char *widen;  // placeholder written 8 bytes wide
};

const broken_tree kBrokenTrees[] = {
	{"NoChosen", false, nullptr, nullptr},
	{"PlaceholderMissing", true, "omrek,uefi-mmap-desc-ver", nullptr},
	{"PlaceholderOfOtherLength", true, nullptr, "omrek,uefi-mmap-size"},
};

void PrintTo(const broken_tree &c, std::ostream *os)
{
	*os << c.name;
}

class PatchChosenFails : public PatchChosen, public ::testing::WithParamInterface<broken_tree> {};

TEST_P(PatchChosenFails, OnTreesWithoutTheirPlaceholders)
{
	const broken_tree &c = GetParam();
	ASSERT_EQ(fdt_create_empty_tree(tree(), NEW_FDT_SIZE), 0);
	if (c.chosen) {
		const int node = fdt_add_subnode(tree(), 0, "chosen");
		ASSERT_GE(node, 0);
		for (const char *name : {"omrek,uefi-mmap-start", "omrek,uefi-mmap-size",
					 "omrek,uefi-mmap-desc-size", "omrek,uefi-mmap-desc-ver"}) {
			if (c.drop != nullptr && std::strcmp(name, c.drop) == 0)
				continue;
			const bool wide = std::strcmp(name, "omrek,uefi-mmap-start") == 0 ||
					  (c.widen != nullptr && std::strcmp(name, c.widen) == 0);
			const std::vector<uint8_t> v(wide ? 8 : 4, 0xFF);
			ASSERT_EQ(fdt_setprop(tree(), node, name, v.data(),
					      static_cast<int>(v.size())),
				  0);
		}
	}
	ASSERT_EQ(fdt_pack(tree()), 0);
	const uint32_t packed = fdt_totalsize(tree());
	EXPECT_EQ(patch_chosen_memmap(&refs, &ctx), EFI_LOAD_ERROR);
	EXPECT_EQ(fdt_totalsize(tree()), packed);
}

INSTANTIATE_TEST_SUITE_P(Trees, PatchChosenFails, ::testing::ValuesIn(kBrokenTrees),
			 [](const ::testing::TestParamInfo<broken_tree> &info) {
				 return std::string(info.param.name);
			 });

// More runtime descriptors than the first buffer holds: the hook fails
// (before ExitBootServices) instead of writing past the buffer or handing
// the firmware an incomplete map.
TEST_F(PatchChosen, RuntimeDescriptorsBeyondTheBufferFail)
{
	ASSERT_EQ(build_kernel_fdt(tree(), 0, 0, nullptr, nullptr, 0), EFI_SUCCESS);
	std::vector<uint8_t> small(48 + 16, 0xEE);
	ctx.rt_desc_buf = reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(small.data());
	ctx.rt_desc_cap = 48;
	EXPECT_EQ(patch_chosen_memmap(&refs, &ctx), EFI_LOAD_ERROR);
	for (size_t i = 48; i < small.size(); i++)
		ASSERT_EQ(small[i], 0xEE) << i;
}

}  // namespace

// The stub's empty tree must be the very tree libfdt creates and gives two
// address and two size cells (the free space behind it is no part of it).
TEST(EmptyTree, EqualsTheTreeLibfdtCreates)
{
	std::vector<uint8_t> want(NEW_FDT_SIZE, 0xA5), got(NEW_FDT_SIZE, 0x5A);
	ASSERT_EQ(fdt_create_empty_tree(want.data(), NEW_FDT_SIZE), 0);
	const fdt32_t two = cpu_to_fdt32(2);
	ASSERT_EQ(fdt_setprop(want.data(), 0, "#address-cells", &two, sizeof(two)), 0);
	ASSERT_EQ(fdt_setprop(want.data(), 0, "#size-cells", &two, sizeof(two)), 0);
	ASSERT_TRUE(open_empty_tree(got.data()));
	ASSERT_EQ(fdt_check_header(got.data()), 0);
	const uint32_t used = fdt_off_dt_strings(want.data()) + fdt_size_dt_strings(want.data());
	EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + used),
		  std::vector<uint8_t>(want.begin(), want.begin() + used));
	EXPECT_EQ(fdt_totalsize(got.data()), NEW_FDT_SIZE);
}
