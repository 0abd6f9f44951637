// The levelled log through the fake console: filtering, the prefix, the
// 256-byte buffer and the truncation note.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_firmware.h"
#include "log.h"
#include "stub_settings.h"

namespace {

class Log : public ::testing::Test {
protected:
	fakefw::fake_firmware fw;
};

std::u16string units(const std::string &ascii)
{
	return std::u16string(ascii.begin(), ascii.end());
}

// Which of the levels '0' to '7' each log level shows, and whether it shows
// messages without a level.
TEST_F(Log, LevelFiltering)
{
	// clang-format off
	const struct {
		int32_t log_level;
		std::string levels_shown;
		bool plain_shown;
	} table[] = {
		{10, "01234567", true}, {7, "0123456", true}, {4, "0123", true},
		{0, "", true}, {-1, "", false},
	};
	// clang-format on
	for (const auto &row : table) {
		SCOPED_TRACE(row.log_level);
		stub_options.opt_log_level = row.log_level;
		for (char level = '0'; level <= '7'; level++) {
			fw.clear_output();
			const std::string fmt = std::string(LVL_MARK) + level + "m%d\n";
			const bool shown = row.levels_shown.find(level) != std::string::npos;
			EXPECT_EQ(log_printf(fmt.c_str(), 5), shown ? 3 : 0) << level;
			const std::vector<std::u16string> want =
				shown ? std::vector<std::u16string>{u"EFI stub: ", u"m5\r\n"}
				      : std::vector<std::u16string>{};
			EXPECT_EQ(fw.output(), want) << level;
		}
		const struct {
			const char *fmt;
			std::u16string text;
			int ret;
		} plain[] = {
			{LVL_MARK LVL_CONT "cont", u"cont", 4},
			{LVL_MARK "8x", u"\u00018x", 3},
			{LVL_MARK "9x", u"\u00019x", 3},
			{LVL_MARK LVL_MARK "x", u"\u0001\u0001x", 3},
			{LVL_MARK, u"\u0001", 1},
			{"plain", u"plain", 5},
		};
		for (const auto &p : plain) {
			fw.clear_output();
			const int r = log_printf(p.fmt);
			EXPECT_EQ(r, row.plain_shown ? p.ret : 0) << p.fmt;
			const std::vector<std::u16string> want =
				row.plain_shown ? std::vector<std::u16string>{p.text}
						: std::vector<std::u16string>{};
			EXPECT_EQ(fw.output(), want) << p.fmt;
		}
	}
}

TEST_F(Log, InitialLevelShowsInformationButNotDebug)
{
	EXPECT_EQ(log_printf(LVL_MARK LVL_INFO "Booting\n"), 8);
	EXPECT_EQ(log_printf(LVL_MARK LVL_DEBUG "DEBUG: hidden\n"), 0);
	EXPECT_EQ(fw.output_text(), u"EFI stub: Booting\r\n");
}

TEST_F(Log, PrefixAndMessageAreSeparateCalls)
{
	EXPECT_EQ(log_printf(LVL_MARK LVL_ERROR "ERROR: code %d\n", 7), 14);
	EXPECT_EQ(fw.output(), (std::vector<std::u16string>{u"EFI stub: ", u"ERROR: code 7\r\n"}));
	// An empty message writes the prefix alone.
	fw.clear_output();
	EXPECT_EQ(log_printf(LVL_MARK LVL_WARNING "%s", ""), 0);
	EXPECT_EQ(fw.output(), (std::vector<std::u16string>{u"EFI stub: "}));
	// An unsupported conversion ends the message there.
	fw.clear_output();
	EXPECT_EQ(log_printf(LVL_MARK LVL_INFO "ab%fcd", 1), 2);
	EXPECT_EQ(fw.output_text(), u"EFI stub: ab");
}

TEST_F(Log, BufferBoundaryAndTruncationNote)
{
	const std::string a255(255, 'a');
	EXPECT_EQ(log_printf(LVL_MARK LVL_INFO "%s", a255.c_str()), 255);
	EXPECT_EQ(fw.output_text(), u"EFI stub: " + units(a255));

	const struct {
		std::string tail;        // behind 253 bytes of 'a'
		std::u16string written;  // what reaches the console after them
	} cut[] = {
		{"bcd", u"bc"},
		{"\xE2\x82\xAC", u"\u00E2\u0082"},  // a format's own bytes can be cut
	};
	for (const auto &c : cut) {
		fw.clear_output();
		const std::string fmt = std::string(253, 'a') + c.tail;
		EXPECT_EQ(log_printf(fmt.c_str()), -1);
		EXPECT_EQ(fw.output_text(),
			  units(std::string(253, 'a')) + c.written + u"[Message truncated]\r\n");
		EXPECT_EQ(fw.output().back(), u"[Message truncated]\r\n");
	}

	// A character converted from UTF-16 is never cut.
	fw.clear_output();
	const std::string fmt = std::string(253, 'a') + "%lc";
	EXPECT_EQ(log_printf(fmt.c_str(), 0x20AC), -1);
	EXPECT_EQ(fw.output_text(), units(std::string(253, 'a')) + u"[Message truncated]\r\n");
}

TEST_F(Log, TruncationNoteIsNeitherFilteredNorPrefixed)
{
	stub_options.opt_log_level = 0;
	const std::string fmt = std::string(LVL_MARK LVL_CONT) + std::string(300, 'z');
	EXPECT_EQ(log_printf(fmt.c_str()), -1);
	ASSERT_FALSE(fw.output().empty());
	EXPECT_EQ(fw.output().front(), std::u16string(126, u'z'));
	EXPECT_EQ(fw.output().back(), u"[Message truncated]\r\n");
}

}  // namespace
