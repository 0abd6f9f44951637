// The command line from the load options against the fake firmware: the
// UTF-8 text, its size, the cut below 1024 bytes and its message, and that
// nothing past LoadOptionsSize is read.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "cmdline.h"
#include "fake_firmware.h"
#include "stub_settings.h"

namespace {

using fakefw::fake_firmware;

std::string ascii(const std::u16string &s)
{
	std::string out;
	for (char16_t c : s)
		out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
	return out;
}

std::u16string rep(const std::u16string &s, size_t n)
{
	std::u16string out;
	for (size_t i = 0; i < n; i++)
		out += s;
	return out;
}

std::string rep(const std::string &s, size_t n)
{
	std::string out;
	for (size_t i = 0; i < n; i++)
		out += s;
	return out;
}

std::string cut_message(int bytes)
{
	return "EFI stub: ERROR: Command line is too long: truncated to " + std::to_string(bytes) +
	       " bytes\r\n";
}

class Cmdline : public ::testing::Test {
protected:
	fake_firmware fw;

	// Converts and checks that the block is a live pool block of exactly
	// the reported size holding the text and its NUL.
	std::string convert(uint32_t *size)
	{
		char *line = cmdline_from_load_options(&fw.loaded_image(), size);
		EXPECT_NE(line, nullptr);
		if (line == nullptr)
			return {};
		EXPECT_TRUE(fw.pool_is_live(line));
		EXPECT_EQ(std::strlen(line) + 1, *size);
		std::string text(line);
		EXPECT_EQ(fw.boot_services()->FreePool(line), EFI_SUCCESS);
		return text;
	}
};

struct conversion_case {
	const char *what;
	std::u16string units;
	std::string text;
	int cut_to;  // the number in the message; -1: no message
};

const std::u16string kLetters1023 = std::u16string(1023, u'a');

// clang-format off
const conversion_case kConversions[] = {
	{"empty", u"", "", -1},
	{"ascii", u"console=ttyAMA0 quiet", "console=ttyAMA0 quiet", -1},
	{"nul ends it", std::u16string(u"ab\0cd", 5), "ab", -1},
	{"line feed ends it", u"abc\nd", "abc", -1},
	{"carriage return stays", u"abc\rd", "abc\rd", -1},
	{"two bytes", u"\u00e9", "\xc3\xa9", -1},
	{"three bytes", u"\u20ac", "\xe2\x82\xac", -1},
	{"surrogate pair", u"\U0001F600", "\xf0\x9f\x98\x80", -1},
	{"high surrogate then letter", std::u16string{0xD800, u'A'}, "\xef\xbf\xbd" "A", -1},
	{"lone low surrogate", std::u16string{0xDC00, u'A'}, "\xef\xbf\xbd" "A", -1},
	{"trailing high surrogate dropped", std::u16string{u'a', 0xD800}, "a", -1},
	{"quotes kept", u"x=\"a b\" \"c\"", "x=\"a b\" \"c\"", -1},
	{"1023 letters", kLetters1023, std::string(1023, 'a'), -1},
	{"1024 letters", std::u16string(1024, u'a'), "", 0},
	{"1023 letters and a space", kLetters1023 + u" ", std::string(1023, 'a'), 1023},
	{"300 words", rep(u"abcd ", 300), rep(std::string("abcd "), 203) + "abcd", 1019},
	{"a tab is a blank", std::u16string(1000, u'a') + u"\tb" + std::u16string(30, u'c'),
	 std::string(1000, 'a'), 1000},
	{"a no-break space is no blank", std::u16string(1000, u'a') + u"\u00a0" +
	 std::u16string(30, u'c'), "", 0},
	{"quoted blank is never the cut", u"\"ab " + std::u16string(1100, u'x'), "", 0},
	{"blank after the closing quote", u"\"a b\" " + std::u16string(1100, u'x'), "\"a b\"", 5},
	{"511 e-acute and a letter", rep(u"\u00e9", 511) + u"z", rep(std::string("\xc3\xa9"), 511) + "z",
	 -1},
	{"512 e-acute", rep(u"\u00e9", 512), "", 0},
	// The limit is reached in the middle of a pair: the cut still lands
	// at the last blank.
	{"pair across the limit", std::u16string(1019, u'a') + u" " + std::u16string(3, u'b') +
	 u"\U0001F600", std::string(1019, 'a'), 1019},
};
// clang-format on

class CmdlineConversion : public Cmdline, public ::testing::WithParamInterface<conversion_case> {};

TEST_P(CmdlineConversion, TextSizeAndMessage)
{
	const conversion_case &c = GetParam();
	fw.set_load_options(c.units);
	uint32_t size = 0;
	EXPECT_EQ(convert(&size), c.text);
	EXPECT_EQ(size, c.text.size() + 1);
	const std::string out = ascii(fw.output_text());
	EXPECT_EQ(out, c.cut_to < 0 ? "" : cut_message(c.cut_to));
	EXPECT_EQ(fw.live_pool(), 0u);
	EXPECT_TRUE(fw.violations().empty());
}

INSTANTIATE_TEST_SUITE_P(LoadOptions, CmdlineConversion, ::testing::ValuesIn(kConversions),
			 [](const auto &info) {
				 std::string n = info.param.what;
				 for (char &ch : n)
					 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch
											   : '_';
				 return n;
			 });

TEST_F(Cmdline, NoOptionsGiveAnEmptyLine)
{
	const struct {
		bool null;
		uint32_t size;
	} rows[] = {{true, 0}, {true, 8}, {false, 0}, {false, 1}};
	const char16_t text[] = u"abcd";
	for (const auto &row : rows) {
		SCOPED_TRACE(row.size);
		fw.loaded_image().LoadOptions = row.null ? nullptr : const_cast<char16_t *>(text);
		fw.loaded_image().LoadOptionsSize = row.size;
		uint32_t size = 0;
		EXPECT_EQ(convert(&size), "");
		EXPECT_EQ(size, 1u);
	}
}

TEST_F(Cmdline, OddLastByteIsIgnored)
{
	fw.set_load_options(u"abc");
	fw.loaded_image().LoadOptionsSize = 5;
	uint32_t size = 0;
	EXPECT_EQ(convert(&size), "ab");
	EXPECT_EQ(size, 3u);
}

// A lone high surrogate just before the end: the formatter takes a high
// surrogate only with 4 bytes of room, so it is left out, and the size
// still matches the text.
TEST_F(Cmdline, LoneHighSurrogateAtTheEndKeepsTheSizeTrue)
{
	// clang-format off
	const struct {
		const char *what;
		std::u16string units;
		std::string text;
		int cut_to;
	} rows[] = {
		{"before a line feed", std::u16string{u'a', 0xD800, u'\n', u'b'}, "a", -1},
		{"before the NUL", std::u16string{u'a', 0xD800, 0, u'b'}, "a", -1},
		{"before the cut", std::u16string{u'a', 0xD800, u' '} + std::u16string(1100, u'x'), "a", 4},
	};
	// clang-format on
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		fw.clear_output();
		fw.set_load_options(row.units);
		uint32_t size = 0;
		EXPECT_EQ(convert(&size), row.text);
		EXPECT_EQ(size, row.text.size() + 1);
		EXPECT_EQ(ascii(fw.output_text()), row.cut_to < 0 ? "" : cut_message(row.cut_to));
	}
}

TEST_F(Cmdline, RefusedPoolReturnsNullAndWritesNoSize)
{
	fw.set_load_options(std::u16string(1100, u'a'));
	fw.fail("AllocatePool", EFI_OUT_OF_RESOURCES);
	uint32_t size = 77;
	EXPECT_EQ(cmdline_from_load_options(&fw.loaded_image(), &size), nullptr);
	EXPECT_EQ(size, 77u);
	// The cut is reported before the allocation.
	EXPECT_EQ(ascii(fw.output_text()), cut_message(0));
	const std::vector<uint64_t> want = {EfiLoaderData, 1};
	ASSERT_EQ(fw.count("AllocatePool"), 1u);
	EXPECT_EQ(fw.calls().back().args, want);
}

TEST_F(Cmdline, OneBlockOfTheTextsSize)
{
	fw.set_load_options(u"\u00e9t\u00e9");
	uint32_t size = 0;
	EXPECT_EQ(convert(&size), "\xc3\xa9t\xc3\xa9");
	ASSERT_EQ(fw.count("AllocatePool"), 1u);
	EXPECT_EQ(fw.calls().front().args, (std::vector<uint64_t>{EfiLoaderData, 6}));
}

// The options end the page, and the next page is unmapped: a read of any
// unit past LoadOptionsSize faults.
class CmdlineAtPageEnd : public Cmdline {
protected:
	void SetUp() override
	{
		page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
		void *p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE,
			       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		ASSERT_NE(p, MAP_FAILED);
		mem_ = static_cast<uint8_t *>(p);
		ASSERT_EQ(mprotect(mem_ + page_, page_, PROT_NONE), 0);
	}
	void TearDown() override { munmap(mem_, 2 * page_); }

	// Places bytes so that the last one ends the readable page.
	void place(const void *bytes, uint32_t n)
	{
		uint8_t *at = mem_ + page_ - n;
		std::memcpy(at, bytes, n);
		fw.loaded_image().LoadOptions = at;
		fw.loaded_image().LoadOptionsSize = n;
	}

	size_t page_ = 0;
	uint8_t *mem_ = nullptr;
};

TEST_F(CmdlineAtPageEnd, ReadsNothingPastTheOptions)
{
	// clang-format off
	const struct {
		const char *what;
		std::u16string units;
		std::string text;
	} rows[] = {
		{"no NUL", u"quiet efi=debug", "quiet efi=debug"},
		{"no unit", u"", ""},
		{"trailing high surrogate", std::u16string{u'a', 0xD800}, "a"},
		{"pair at the end", u"a\U0001F600", "a\xf0\x9f\x98\x80"},
		{"lone high surrogate before the last unit", std::u16string{0xD800, u'b'},
		 "\xef\xbf\xbd" "b"},
	};
	// clang-format on
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		place(row.units.data(), static_cast<uint32_t>(row.units.size() * 2));
		uint32_t size = 0;
		EXPECT_EQ(convert(&size), row.text);
	}
	// An odd byte count: the last byte is the one that ends the page.
	const char16_t ab[] = u"ab";
	uint8_t bytes[5];
	std::memcpy(bytes, ab, 4);
	bytes[4] = 'c';
	place(bytes, 5);
	uint32_t size = 0;
	EXPECT_EQ(convert(&size), "ab");
}

}  // namespace
