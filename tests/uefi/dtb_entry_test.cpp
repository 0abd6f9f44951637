// "dtb=" files on the UEFI road: the entry takes them as the source tree
// only while Secure Boot is off, stops the boot when one cannot be loaded,
// and releases their pages once when a later step fails; with Secure Boot
// on or undetermined a "dtb=" in the command line is reported and ignored.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libfdt.h>

#include <string>
#include <vector>

#include "cpu_state.h"
#include "entry.h"
#include "entry_support.h"
#include "fake_firmware.h"
#include "fake_volume.h"
#include "fdt_test_util.h"
#include "leave_firmware.h"
#include "memmap.h"
#include "option_files.h"
#include "proto/efi_runtime_services.h"
#include "secure_boot.h"

namespace {

using entry_support::handoff;
using fakefw::fake_firmware;
using fakefw::fake_volume;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr uint32_t VOLATILE = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
const char MARKER[] = "omrek,test-marker";
const char USING_FILES[] = "EFI stub: Using DTB from command line\r\n";
const char IGNORING[] = "EFI stub: ERROR: Ignoring DTB from command line.\r\n";

// A small tree whose "/chosen" carries the marker with the given text.
std::vector<uint8_t> marked_tree(const char *text)
{
	std::vector<uint8_t> t(1024);
	EXPECT_EQ(fdt_create_empty_tree(t.data(), static_cast<int>(t.size())), 0);
	const int chosen = fdt_add_subnode(t.data(), 0, "chosen");
	EXPECT_GE(chosen, 0);
	EXPECT_EQ(fdt_setprop_string(t.data(), chosen, MARKER, text), 0);
	EXPECT_EQ(fdt_pack(t.data()), 0);
	t.resize(fdt_totalsize(t.data()));
	return t;
}

void secure_boot_on(fake_firmware &fw)
{
	fw.set_variable(u"SecureBoot", EFI_GLOBAL_VARIABLE, VOLATILE, {1});
	fw.set_variable(u"SetupMode", EFI_GLOBAL_VARIABLE, VOLATILE, {0});
}

class DtbEntry : public ::testing::Test {
protected:
	fake_firmware fw;
	fake_volume vol;

	void SetUp() override
	{
		entry_support::reset();
		vol.install(fw);
		vol.add_file(u"dt\\test.dtb", marked_tree("from-esp"));
	}

	void TearDown() override
	{
		EXPECT_THAT(fw.violations(), IsEmpty());
		EXPECT_THAT(vol.faults(), IsEmpty());
		EXPECT_EQ(vol.open_handles(), 0u);
	}

	bool run(EFI_STATUS *status) { return entry_support::run_entry(fw, status); }

	std::string console() const
	{
		std::string out;
		for (char16_t c : fw.output_text())
			out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
		return out;
	}

	const void *kernel_tree() const
	{
		return reinterpret_cast<const void *>(static_cast<uintptr_t>(handoff.fdt));
	}
};

TEST_F(DtbEntry, SecureBootOffTakesTheNamedTree)
{
	// The firmware's own tree loses to the files.
	std::vector<uint8_t> firmware_tree = marked_tree("from-firmware");
	fw.set_config_tables({{DTB_CONFIG_TABLE_GUID, firmware_tree.data()}});
	fw.set_load_options(u"fs0:\\omrek.efi dtb=\\dt\\test.dtb");
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status)) << console();
	EXPECT_THAT(console(), HasSubstr(USING_FILES));
	EXPECT_THAT(console(), Not(HasSubstr("configuration table")));
	EXPECT_EQ(fdt_test::prop(kernel_tree(), "/chosen", MARKER), fdt_test::str("from-esp"));
	EXPECT_EQ(vol.volumes_opened(), 1u);
}

TEST_F(DtbEntry, FileThatCannotBeLoadedStopsTheBoot)
{
	fw.set_load_options(u"fs0:\\omrek.efi dtb=\\dt\\nope.dtb");
	EFI_STATUS status = 0;
	ASSERT_FALSE(run(&status));
	EXPECT_EQ(status, EFI_NOT_FOUND);
	EXPECT_FALSE(fw.exited());
	const std::string out = console();
	const size_t open = out.find("EFI stub: ERROR: Failed to open file: dt\\nope.dtb\r\n");
	const size_t stop = out.find("EFI stub: ERROR: Failed to load device tree!\r\n");
	ASSERT_NE(open, std::string::npos) << out;
	ASSERT_NE(stop, std::string::npos) << out;
	EXPECT_LT(open, stop);
	// The kept region and the file pages are back; of the pool only the
	// installed processor-state record stays.
	EXPECT_EQ(fw.allocated_pages(), 0u);
	EXPECT_EQ(fw.live_pool(), 1u);
	EXPECT_NE(fw.config_table(CPU_STATE_RECORD_GUID), nullptr);
}

TEST_F(DtbEntry, LaterFailureReleasesTheFilePagesOnce)
{
	fw.set_load_options(u"dtb=dt/test.dtb");
	// Pages: the placement's first fit, the file block, then the 2 MiB
	// tree block, which is refused.
	fw.fail("AllocatePages", EFI_OUT_OF_RESOURCES, /*skip=*/2);
	EFI_STATUS status = 0;
	ASSERT_FALSE(run(&status));
	EXPECT_THAT(console(), HasSubstr(USING_FILES));
	EXPECT_THAT(console(),
		    HasSubstr("EFI stub: ERROR: Failed to update FDT and exit boot services\r\n"));
	// A second release of the block would be a violation (TearDown).
	EXPECT_EQ(fw.allocated_pages(), 0u);
}

TEST_F(DtbEntry, SecureBootOnLeavesTheVolumeAlone)
{
	secure_boot_on(fw);
	fw.set_load_options(u"fs0:\\omrek.efi dtb=\\dt\\test.dtb");
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	EXPECT_THAT(console(), HasSubstr("EFI stub: UEFI Secure Boot is enabled.\r\n"));
	EXPECT_THAT(console(), HasSubstr("EFI stub: Generating empty DTB\r\n"));
	EXPECT_EQ(vol.volumes_opened(), 0u);
	EXPECT_TRUE(vol.opens().empty());
	EXPECT_FALSE(fdt_test::has_prop(kernel_tree(), "/chosen", MARKER));
}

// The step itself, with the command line it is handed: what is shown, and
// whether the volume is looked at.
struct step_case {
	const char *what;
	bool secure_boot_on;
	bool secure_boot_unknown;  // "SecureBoot" of two bytes
	std::u16string options;
	const char *cmdline;
	EFI_STATUS want;
	std::vector<std::string> lines;
	bool volume_used;
	bool tree_from_files;
};

const char ENABLED[] = "EFI stub: UEFI Secure Boot is enabled.\r\n";
const char UNKNOWN[] = "EFI stub: ERROR: Could not determine UEFI Secure Boot status.\r\n";

// clang-format off
const step_case kSteps[] = {
	{"on_with_dtb", true, false, u"dtb=dt\\test.dtb", "console=ttyAMA0 dtb=dt\\test.dtb",
	 EFI_SUCCESS, {ENABLED, IGNORING}, false, false},
	{"on_dtb_inside_a_word", true, false, u"", "x=adtb=y", EFI_SUCCESS, {ENABLED, IGNORING},
	 false, false},
	{"on_dtb_in_quotes", true, false, u"", "\"a dtb=y\"", EFI_SUCCESS, {ENABLED, IGNORING},
	 false, false},
	{"on_two_dtbs_one_line", true, false, u"", "dtb=a dtb=b", EFI_SUCCESS,
	 {ENABLED, IGNORING}, false, false},
	{"on_without_dtb", true, false, u"dtb=dt\\test.dtb", "console=ttyAMA0 dt=x", EFI_SUCCESS,
	 {ENABLED}, false, false},
	{"unknown_with_dtb", false, true, u"dtb=dt\\test.dtb", "dtb=dt\\test.dtb", EFI_SUCCESS,
	 {UNKNOWN, IGNORING}, false, false},
	// Off: the load options decide, not the command line.
	{"off_options_name_a_file", false, false, u"dtb=dt\\test.dtb", "", EFI_SUCCESS, {}, true,
	 true},
	{"off_dtb_only_in_the_command_line", false, false, u"", "dtb=dt\\test.dtb", EFI_SUCCESS, {},
	 false, false},
	{"off_missing_file", false, false, u"dtb=none", "dtb=none", EFI_NOT_FOUND,
	 {"EFI stub: ERROR: Failed to open file: none\r\n",
	  "EFI stub: ERROR: Failed to load device tree!\r\n"},
	 true, false},
};
// clang-format on

void PrintTo(const step_case &c, std::ostream *os)
{
	*os << c.what;
}

class DtbStep : public DtbEntry, public ::testing::WithParamInterface<step_case> {};

TEST_P(DtbStep, LoadsOrReportsAsTheStateSays)
{
	const step_case &c = GetParam();
	if (c.secure_boot_on)
		secure_boot_on(fw);
	if (c.secure_boot_unknown)
		fw.set_variable(u"SecureBoot", EFI_GLOBAL_VARIABLE, VOLATILE, {1, 0});
	fw.set_load_options(c.options);
	uint32_t addr = 0, size = 0;
	EXPECT_EQ(load_dtb_files(&fw.loaded_image(), c.cmdline, &addr, &size), c.want);
	std::string want;
	for (const auto &l : c.lines)
		want += l;
	EXPECT_EQ(console(), want);
	EXPECT_EQ(vol.volumes_opened() != 0, c.volume_used);
	EXPECT_EQ(addr != 0, c.tree_from_files);
	if (addr != 0) {
		EXPECT_EQ(size, marked_tree("from-esp").size());
		fw_free_pages(size, addr);
	}
	EXPECT_EQ(fw.allocated_pages(), 0u);
}

INSTANTIATE_TEST_SUITE_P(States, DtbStep, ::testing::ValuesIn(kSteps),
			 [](const auto &info) { return std::string(info.param.what); });

}  // namespace
