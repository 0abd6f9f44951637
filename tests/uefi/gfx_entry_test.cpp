// Graphics on the UEFI road: the record stays installed on the way to the
// kernel, a set-up that finds nothing usable leaves no table and no
// message, and every later failure of the road removes the record.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entry.h"
#include "entry_support.h"
#include "fake_firmware.h"
#include "fake_gop.h"
#include "gfx_info.h"
#include "gfx_request.h"
#include "gfx_test_util.h"

namespace {

using fakefw::fake_firmware;
using fakefw::fake_gop;
using namespace gfxtest;

class GfxEntry : public ::testing::Test {
protected:
	fake_firmware fw;
	std::unique_ptr<fake_gop> gop;

	void SetUp() override
	{
		entry_support::reset();
		gfx_request = {};
	}
	void TearDown() override { gfx_request = {}; }

	void add(gop_mode m)
	{
		gop = std::make_unique<fake_gop>(std::vector<gop_mode>{m, bgr(1024, 768)}, 0);
		gop->install(fw, /*console_out=*/true);
	}

	// True when the road handed over instead of returning.
	bool run(EFI_STATUS *status) { return entry_support::run_entry(fw, status); }

	// The 64-byte EfiRuntimeServicesData allocation, if there was one.
	const void *record_allocated() const
	{
		for (const auto &c : fw.calls()) {
			if (c.name == "AllocatePool" && c.args.size() == 2 &&
			    c.args[0] == EfiRuntimeServicesData && c.args[1] == 64)
				return &c;
		}
		return nullptr;
	}

	void expect_clean() { EXPECT_TRUE(fw.violations().empty()) << fw.violations().front(); }
};

TEST_F(GfxEntry, RecordReachesTheKernel)
{
	add(bgr(800, 600));
	gfx_request = {GFX_REQ_RES, 1024, 768, GFX_FMT_ANY, 32};
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	expect_clean();
	EXPECT_TRUE(fw.exited());
	const auto *r = static_cast<const gfx_info *>(fw.config_table(GFX_INFO_TABLE_GUID));
	ASSERT_NE(r, nullptr);
	EXPECT_TRUE(fw.pool_is_live(r));
	EXPECT_EQ(r->video_type, GFX_VIDEO_TYPE_EFI);
	EXPECT_EQ(r->width, 1024);
	EXPECT_EQ(r->line_bytes, 4096);
	EXPECT_EQ(gop->current(), 1u);
	EXPECT_EQ(ascii(fw.output_text()).find("ERROR"), std::string::npos);
}

TEST_F(GfxEntry, BltOnlyOutputLeavesNoTableAndSaysNothing)
{
	add(blt(800, 600));
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	expect_clean();
	EXPECT_NE(record_allocated(), nullptr);
	EXPECT_EQ(fw.config_table(GFX_INFO_TABLE_GUID), nullptr);
	EXPECT_EQ(ascii(fw.output_text()).find("ERROR"), std::string::npos);
}

TEST_F(GfxEntry, NoOutputMakesNoRecord)
{
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	expect_clean();
	EXPECT_EQ(record_allocated(), nullptr);
	EXPECT_EQ(fw.config_table(GFX_INFO_TABLE_GUID), nullptr);
}

// The record's allocation, refused by a wrapper around the fake's own.
EFI_STATUS(EFIAPI *g_allocate_pool)(EFI_MEMORY_TYPE, UINTN, VOID **);

EFI_STATUS EFIAPI allocate_pool_but_runtime_data(EFI_MEMORY_TYPE type, UINTN size, VOID **p)
{
	if (type == EfiRuntimeServicesData)
		return EFI_OUT_OF_RESOURCES;
	return g_allocate_pool(type, size, p);
}

TEST_F(GfxEntry, NoPoolForTheRecordStillBoots)
{
	add(bgr(800, 600));
	g_allocate_pool = fw.boot_services()->AllocatePool;
	fw.boot_services()->AllocatePool = allocate_pool_but_runtime_data;
	EFI_STATUS status = 0;
	const bool handed_over = run(&status);
	fw.boot_services()->AllocatePool = g_allocate_pool;
	ASSERT_TRUE(handed_over);
	expect_clean();
	EXPECT_EQ(fw.config_table(GFX_INFO_TABLE_GUID), nullptr);
	EXPECT_TRUE(gop->queries().empty() && gop->sets().empty());
}

struct later_failure {
	const char *name;
	const char *service;
	uint32_t skip;
	EFI_STATUS injected;
};

// The placement reads the memory map first; the 2 MiB tree block is the
// second page allocation.
const later_failure kLater[] = {
	{"Placement", "GetMemoryMap", 0, EFI_DEVICE_ERROR},
	{"LeaveFirmware", "AllocatePages", 1, EFI_OUT_OF_RESOURCES},
};

class GfxEntryLater : public GfxEntry, public ::testing::WithParamInterface<later_failure> {};

TEST_P(GfxEntryLater, FailureRemovesTheRecord)
{
	const later_failure &c = GetParam();
	add(bgr(800, 600));
	fw.fail(c.service, c.injected, c.skip);
	EFI_STATUS status = 0;
	ASSERT_FALSE(run(&status));
	expect_clean();
	EXPECT_NE(status, EFI_SUCCESS);
	EXPECT_NE(record_allocated(), nullptr);
	EXPECT_EQ(fw.config_table(GFX_INFO_TABLE_GUID), nullptr);
	for (const auto &f : fw.freed_pool()) {
		if (f.bytes.size() == 64 && f.bytes[0x0F] == GFX_VIDEO_TYPE_EFI)
			return;  // the filled record went back to the pool
	}
	ADD_FAILURE() << "the record was not freed";
}

INSTANTIATE_TEST_SUITE_P(Steps, GfxEntryLater, ::testing::ValuesIn(kLater),
			 [](const auto &info) { return std::string(info.param.name); });

}  // namespace
