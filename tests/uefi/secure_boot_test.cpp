// The Secure Boot state from the firmware's variables: one table of what the
// store holds, and for each row the state, the variables read (in order,
// each with a one-byte size), and the console at the default level and
// after "quiet".

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "fake_firmware.h"
#include "proto/efi_runtime_services.h"
#include "secure_boot.h"
#include "stub_settings.h"

namespace {

using fakefw::fake_firmware;

constexpr uint32_t VOLATILE = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr uint32_t NON_VOLATILE = VOLATILE | EFI_VARIABLE_NON_VOLATILE;

const char ERROR_LINE[] = "EFI stub: ERROR: Could not determine UEFI Secure Boot status.\r\n";
const char ENABLED_LINE[] = "EFI stub: UEFI Secure Boot is enabled.\r\n";

struct var {
	std::vector<uint8_t> data;  // empty: the variable does not exist
	uint32_t attributes = VOLATILE;
};

struct sb_case {
	const char *what;
	var secure_boot, setup_mode, mok;
	const char *fail;  // a GetVariable of this name fails with DEVICE_ERROR
	secboot_state want;
	std::vector<std::u16string> reads;
	const char *line;  // the one message, or NULL
};

const std::u16string SB = u"SecureBoot", SM = u"SetupMode", MOK = u"MokSBStateRT";
const std::vector<std::u16string> SB_ONLY = {SB}, SB_SM = {SB, SM}, ALL = {SB, SM, MOK};

// clang-format off
const sb_case kCases[] = {
	{"no SecureBoot", {}, {{1}}, {{1}}, nullptr, SECBOOT_DISABLED, SB_ONLY, nullptr},
	{"SecureBoot of two bytes", {{1, 0}}, {}, {}, nullptr, SECBOOT_UNKNOWN, SB_ONLY, ERROR_LINE},
	{"SecureBoot unreadable", {{1}}, {}, {}, "SecureBoot", SECBOOT_UNKNOWN, SB_ONLY, ERROR_LINE},
	{"SecureBoot 0", {{0}}, {{0}}, {}, nullptr, SECBOOT_DISABLED, SB_SM, nullptr},
	{"SecureBoot 1 in setup mode", {{1}}, {{1}}, {{0}}, nullptr, SECBOOT_DISABLED, SB_SM, nullptr},
	{"SecureBoot 1, no SetupMode", {{1}}, {}, {}, nullptr, SECBOOT_ENABLED, ALL, ENABLED_LINE},
	{"SetupMode unreadable counts as 0", {{1}}, {{1}}, {}, "SetupMode", SECBOOT_ENABLED, ALL,
	 ENABLED_LINE},
	{"SetupMode of two bytes counts as 0", {{1}}, {{1, 1}}, {}, nullptr, SECBOOT_ENABLED, ALL,
	 ENABLED_LINE},
	{"SetupMode 2 is not setup mode", {{1}}, {{2}}, {}, nullptr, SECBOOT_ENABLED, ALL,
	 ENABLED_LINE},
	{"SecureBoot 2 counts as on", {{2}}, {{0}}, {}, nullptr, SECBOOT_ENABLED, ALL, ENABLED_LINE},
	{"MOK 1, volatile", {{1}}, {{0}}, {{1}, VOLATILE}, nullptr, SECBOOT_DISABLED, ALL, nullptr},
	{"MOK 1, non-volatile", {{1}}, {{0}}, {{1}, NON_VOLATILE}, nullptr, SECBOOT_ENABLED, ALL,
	 ENABLED_LINE},
	{"MOK 0", {{1}}, {{0}}, {{0}}, nullptr, SECBOOT_ENABLED, ALL, ENABLED_LINE},
	{"MOK 2", {{1}}, {{0}}, {{2}}, nullptr, SECBOOT_ENABLED, ALL, ENABLED_LINE},
	{"MOK of two bytes", {{1}}, {{0}}, {{1, 0}}, nullptr, SECBOOT_ENABLED, ALL, ENABLED_LINE},
	{"MOK unreadable", {{1}}, {{0}}, {{1}}, "MokSBStateRT", SECBOOT_ENABLED, ALL, ENABLED_LINE},
};
// clang-format on

std::string ascii(const std::u16string &s)
{
	std::string out;
	for (char16_t c : s)
		out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
	return out;
}

void PrintTo(const sb_case &c, std::ostream *os)
{
	*os << c.what;
}

class SecureBoot : public ::testing::TestWithParam<sb_case> {};

TEST_P(SecureBoot, StateReadsAndMessages)
{
	const sb_case &c = GetParam();
	for (const bool quiet : {false, true}) {
		SCOPED_TRACE(quiet ? "quiet" : "default level");
		fake_firmware fw;
		if (quiet)
			stub_options.opt_log_level = VERBOSITY_QUIET;
		if (!c.secure_boot.data.empty())
			fw.set_variable(SB, EFI_GLOBAL_VARIABLE, c.secure_boot.attributes,
					c.secure_boot.data);
		if (!c.setup_mode.data.empty())
			fw.set_variable(SM, EFI_GLOBAL_VARIABLE, c.setup_mode.attributes,
					c.setup_mode.data);
		if (!c.mok.data.empty())
			fw.set_variable(MOK, MOK_VENDOR_GUID, c.mok.attributes, c.mok.data);
		// The fake records the name only for calls it does not fail, so the
		// failing read is found by its position.
		size_t fail_at = c.reads.size();
		for (size_t i = 0; c.fail != nullptr && i < c.reads.size(); i++)
			if (ascii(c.reads[i]) == c.fail)
				fail_at = i;
		if (c.fail != nullptr)
			fw.fail("GetVariable", EFI_DEVICE_ERROR, static_cast<uint32_t>(fail_at));

		EXPECT_EQ(read_secure_boot_state(), c.want);

		// Only variables are read, each into one byte; nothing is set or
		// allocated.
		std::vector<std::u16string> names;
		for (const auto &call : fw.calls()) {
			if (call.name == "OutputString")
				continue;
			ASSERT_EQ(call.name, "GetVariable");
			ASSERT_EQ(call.args.size(), 1u);
			EXPECT_EQ(call.args[0], 1u) << "size before reading " << ascii(call.text);
			names.push_back(call.text);
		}
		if (fail_at < names.size())
			names[fail_at] = c.reads[fail_at];
		EXPECT_EQ(names, c.reads);

		const std::string out = ascii(fw.output_text());
		const bool shown = c.line != nullptr && (!quiet || c.line == ERROR_LINE);
		EXPECT_EQ(out, shown ? c.line : "");
		EXPECT_TRUE(fw.violations().empty());
	}
}

INSTANTIATE_TEST_SUITE_P(Variables, SecureBoot, ::testing::ValuesIn(kCases), [](const auto &info) {
	std::string n;
	for (const char *p = info.param.what; *p != '\0'; p++)
		n.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
	return n;
});

// The GUIDs are the firmware's and the shim's, in the firmware's byte order.
TEST(SecureBootGuids, AreTheFirmwaresAndTheShims)
{
	const uint8_t global[16] = {0x61, 0xDF, 0xE4, 0x8B, 0xCA, 0x93, 0xD2, 0x11,
				    0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C};
	const uint8_t mok[16] = {0x50, 0xAB, 0x5D, 0x60, 0x46, 0xE0, 0x00, 0x43,
				 0xAB, 0xB6, 0x3D, 0xD8, 0x10, 0xDD, 0x8B, 0x23};
	EXPECT_EQ(std::memcmp(&EFI_GLOBAL_VARIABLE, global, 16), 0);
	EXPECT_EQ(std::memcmp(&MOK_VENDOR_GUID, mok, 16), 0);
}

}  // namespace
