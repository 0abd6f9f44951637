// The command line on the whole UEFI road against the fake firmware: the
// kernel's "bootargs" is the line exactly as converted, and the option
// words govern what follows the scan.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "entry.h"
#include "entry_support.h"
#include "fake_firmware.h"
#include "fdt_test_util.h"
#include "stub_settings.h"

namespace {

using entry_support::handoff;
using fakefw::fake_firmware;

class CmdlineEntry : public ::testing::Test {
protected:
	fake_firmware fw;

	void SetUp() override { entry_support::reset(); }

	// Runs the entry; true when it handed over instead of returning.
	bool run(EFI_STATUS *status) { return entry_support::run_entry(fw, status); }

	// Boots with the load options; the kernel's tree.
	const void *boot(const std::u16string &options)
	{
		fw.set_load_options(options);
		EFI_STATUS status = 0;
		EXPECT_TRUE(run(&status)) << std::hex << status;
		EXPECT_TRUE(fw.violations().empty()) << fw.violations().front();
		return reinterpret_cast<const void *>(static_cast<uintptr_t>(handoff.fdt));
	}

	std::string console() const { return fdt_test::console_text(fw); }
};

std::vector<uint8_t> with_nul(const std::string &s)
{
	std::vector<uint8_t> v(s.begin(), s.end());
	v.push_back(0);
	return v;
}

struct bootargs_case {
	const char *what;
	std::u16string options;
	std::string bootargs;
};

const bootargs_case kBootargs[] = {
	{"words_and_quotes", u"console=ttyAMA0 x=\"a b\" \"c d\" -- e",
	 "console=ttyAMA0 x=\"a b\" \"c d\" -- e"},
	{"non_ASCII", u"name=\u00e9t\u00e9 \u20ac \U0001F600",
	 "name=\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
	{"line_feed_ends_it", u"root=/dev/vda\nquiet", "root=/dev/vda"},
	{"cut_at_the_last_blank", std::u16string(1000, u'a') + u" " + std::u16string(100, u'b'),
	 std::string(1000, 'a')},
};

class CmdlineBootargs : public CmdlineEntry, public ::testing::WithParamInterface<bootargs_case> {};

TEST_P(CmdlineBootargs, CarryTheLineAsConverted)
{
	const void *fdt = boot(GetParam().options);
	ASSERT_NE(fdt, nullptr);
	EXPECT_EQ(fdt_test::prop(fdt, "/chosen", "bootargs"), with_nul(GetParam().bootargs));
}

INSTANTIATE_TEST_SUITE_P(Lines, CmdlineBootargs, ::testing::ValuesIn(kBootargs),
			 [](const auto &info) { return std::string(info.param.what); });

TEST_F(CmdlineEntry, NoBootargsForAnEmptyLine)
{
	const void *fdt = boot(u"");
	ASSERT_NE(fdt, nullptr);
	EXPECT_FALSE(fdt_test::has_prop(fdt, "/chosen", "bootargs"));
}

TEST_F(CmdlineEntry, CutIsReportedAndTheBootGoesOn)
{
	const void *fdt = boot(u"quiet " + std::u16string(1100, u'x'));
	ASSERT_NE(fdt, nullptr);
	EXPECT_EQ(fdt_test::prop(fdt, "/chosen", "bootargs"), with_nul("quiet"));
	const std::string out = console();
	EXPECT_NE(out.find("EFI stub: ERROR: Command line is too long: truncated to 5 bytes\n"),
		  std::string::npos)
		<< out;
	EXPECT_EQ(out.find("Booting"), std::string::npos) << out;
}

// Errors only: none of the information lines of the road shows.
TEST_F(CmdlineEntry, QuietHidesTheInformationLines)
{
	const void *fdt = boot(u"quiet");
	ASSERT_NE(fdt, nullptr);
	const std::string out = console();
	for (const char *line :
	     {"Booting Omrek Kernel", "Generating empty DTB", "Exiting boot services"})
		EXPECT_EQ(out.find(line), std::string::npos) << line;
}

TEST_F(CmdlineEntry, DebugShowsTheDebugLines)
{
	(void)boot(u"quiet efi=debug");
	const std::string out = console();
	EXPECT_NE(out.find("EFI stub: Booting Omrek Kernel...\n"), std::string::npos) << out;
	EXPECT_NE(out.find("EFI stub: DEBUG: image addr == 0x"), std::string::npos) << out;
}

TEST_F(CmdlineEntry, DefaultHidesTheDebugLines)
{
	(void)boot(u"console=ttyAMA0");
	const std::string out = console();
	EXPECT_NE(out.find("EFI stub: Booting Omrek Kernel...\n"), std::string::npos) << out;
	EXPECT_EQ(out.find("DEBUG"), std::string::npos) << out;
}

TEST_F(CmdlineEntry, NovamapLeavesTheRuntimeServicesUnmapped)
{
	(void)boot(u"efi=novamap");
	EXPECT_FALSE(fw.virtual_map_set());
	EXPECT_EQ(stub_options.opt_novamap, 1);
}

// Which AllocatePool call, counting from 0, makes the command line of the
// load options `options` in an undisturbed boot: the first of its size.
uint32_t cmdline_pool_call(const std::u16string &options, uint32_t line_size)
{
	fake_firmware fw;
	fw.set_load_options(options);
	EFI_STATUS status = EFI_SUCCESS;
	(void)entry_support::run_entry(fw, &status);  // the calls are what counts
	uint32_t n = 0;
	for (const auto &c : fw.calls()) {
		if (c.name != "AllocatePool")
			continue;
		if (c.args.size() > 1 && c.args[1] == line_size)
			return n;
		n++;
	}
	ADD_FAILURE() << "no AllocatePool of the command line";
	return 0;
}

// The pool blocks left when the boot fails at AllocatePool call `skip`.
size_t pool_left_after(const std::u16string &options, uint32_t skip, EFI_STATUS *status,
		       std::string *out)
{
	fake_firmware fw;
	fw.set_load_options(options);
	fw.fail("AllocatePool", EFI_OUT_OF_RESOURCES, skip);
	*status = EFI_SUCCESS;
	(void)entry_support::run_entry(fw, status);  // *status stays EFI_SUCCESS on a hand-over
	EXPECT_TRUE(fw.violations().empty());
	*out = fdt_test::console_text(fw);
	return fw.live_pool();
}

// The scan's private copy is the pool block after the command line's:
// refusing it ends the boot with the command line released, so no more
// blocks stay than when the command line itself is refused.
TEST(CmdlineEntryFailure, RefusedScanCopyEndsTheBoot)
{
	const std::u16string options = u"quiet";
	const uint32_t line_call = cmdline_pool_call(options, /*line_size=*/6);
	EFI_STATUS status = 0;
	std::string out;
	const size_t left_without_line = pool_left_after(options, line_call, &status, &out);
	EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
	EXPECT_NE(out.find("EFI stub: ERROR: getting command line via LOADED_IMAGE_PROTOCOL\n"),
		  std::string::npos)
		<< out;

	const size_t left = pool_left_after(options, line_call + 1, &status, &out);
	EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
	EXPECT_NE(out.find("EFI stub: ERROR: Failed to parse options\n"), std::string::npos) << out;
	EXPECT_EQ(out.find("Booting"), std::string::npos) << out;
	EXPECT_EQ(left, left_without_line);
}

}  // namespace
