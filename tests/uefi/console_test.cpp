// Console output through the fake firmware: UTF-8 decoding, CR LF and the
// chunks handed to OutputString.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console.h"
#include "fake_firmware.h"

namespace {

class Console : public ::testing::Test {
protected:
	fakefw::fake_firmware fw;

	std::vector<size_t> chunk_sizes() const
	{
		std::vector<size_t> sizes;
		for (const auto &s : fw.output())
			sizes.push_back(s.size());
		return sizes;
	}
};

TEST_F(Console, DecodesUtf8AndKeepsMalformedBytesAsLatin1)
{
	// clang-format off
	struct {
		std::string in;
		std::u16string out;
	} cases[] = {
		{"\xC3\xA9", u"\u00E9"},
		{"\xF0\x90\x80\x80", {0xD800, 0xDC00}},
		{"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},               // U+10FFFF
		{"\xE2\x82\xAC", u"\u20AC"},
		{"\xC0\x80", {0xC0, 0x80}},                           // overlong
		{"\xE0\x9F\xBF", {0xE0, 0x9F, 0xBF}},                 // overlong 3-byte
		{"\xF0\x8F\xBF\xBF", {0xF0, 0x8F, 0xBF, 0xBF}},       // overlong 4-byte
		{"\xED\xA0\x80", {0xED, 0xA0, 0x80}},                 // a surrogate
		{"\xF4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}},       // above U+10FFFF
		{"\xC3", {0xC3}},                                     // cut off by the end
		{"\xE2\x82", {0xE2, 0x82}},
		{"\xC3\x41", {0xC3, 0x41}},
		{"\x80\xBF", {0x80, 0xBF}},                           // continuation bytes first
		{"\xF8\x88\x80\x80\x80", {0xF8, 0x88, 0x80, 0x80, 0x80}},  // five leading ones
		{"\xFF", {0xFF}},
		{"a\nb", u"a\r\nb"},
		{"a\r\nb", u"a\r\r\nb"},                              // every LF gets its own CR
		{"\x01", {0x01}},
	};
	// clang-format on
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.in));
		fw.clear_output();
		con_write_utf8(c.in.c_str());
		ASSERT_EQ(fw.output().size(), 1u);
		EXPECT_EQ(fw.output()[0], c.out);
	}
}

TEST_F(Console, ChunkBoundaries)
{
	// clang-format off
	struct {
		std::string in;
		std::vector<size_t> chunks;
	} cases[] = {
		{"", {}},
		{std::string(126, 'a'), {126}},
		{std::string(127, 'a'), {126, 1}},
		{std::string(252, 'a'), {126, 126}},
		{std::string(125, 'a') + "\nxyz", {127, 3}},             // CR LF kept together
		{std::string(125, 'a') + "\xF0\x90\x80\x80" "b", {127, 1}},  // so is a pair
		{std::string(124, 'a') + "\xF0\x90\x80\x80" "b", {126, 1}},
		{std::string(125, 'a') + "\xC3\xA9" "b", {126, 1}},
	};
	// clang-format on
	for (const auto &c : cases) {
		SCOPED_TRACE(c.in.size());
		fw.clear_output();
		con_write_utf8(c.in.c_str());
		EXPECT_EQ(chunk_sizes(), c.chunks);
	}
	EXPECT_EQ(fw.output()[0].back(), u'\u00E9');
}

// Random texts of one-, two-, three- and four-byte characters and line
// feeds: the chunks join up to the expected units, every chunk but the last
// is handed over at the threshold, and none ends inside a pair or a CR LF.
TEST_F(Console, ChunksNeverSplitPairsOrLineEnds)
{
	uint32_t x = 12345;
	auto next = [&] {
		x = x * 1103515245 + 12345;
		return x >> 8;
	};
	for (int round = 0; round < 200; round++) {
		std::string text;
		std::u16string want;
		const uint32_t chars = next() % 400;
		for (uint32_t i = 0; i < chars; i++) {
			switch (next() % 5) {
			case 0:
				text += '\n';
				want += u"\r\n";
				break;
			case 1:
				text += "\xC3\xA9";
				want += u'\u00E9';
				break;
			case 2:
				text += "\xE2\x82\xAC";
				want += u'\u20AC';
				break;
			case 3:
				text += "\xF0\x9F\x98\x80";
				want += std::u16string({0xD83D, 0xDE00});
				break;
			default:
				text += static_cast<char>('a' + next() % 26);
				want += static_cast<char16_t>(text.back());
				break;
			}
		}
		fw.clear_output();
		con_write_utf8(text.c_str());
		EXPECT_EQ(fw.output_text(), want);
		for (size_t i = 0; i < fw.output().size(); i++) {
			const std::u16string &chunk = fw.output()[i];
			ASSERT_FALSE(chunk.empty());
			ASSERT_LE(chunk.size(), 127u);
			if (i + 1 < fw.output().size())
				ASSERT_GE(chunk.size(), 126u);
			ASSERT_FALSE(chunk.back() >= 0xD800 && chunk.back() <= 0xDBFF);
			ASSERT_NE(chunk.back(), u'\r');
		}
	}
}

TEST_F(Console, RefusedTextIsDroppedAndOutputGoesOn)
{
	fw.fail("OutputString", EFI_DEVICE_ERROR);
	con_write_utf8((std::string(126, 'a') + "bc").c_str());
	EXPECT_EQ(fw.count("OutputString"), 2u);
	EXPECT_EQ(fw.output_text(), u"bc");
}

TEST_F(Console, NoConsoleOutputWritesNothing)
{
	fw.systab()->ConOut = nullptr;
	con_write_utf8("hello\n");
	EXPECT_TRUE(fw.calls().empty());
	EXPECT_EQ(con_out_utf16(u"x"), EFI_UNSUPPORTED);
}

}  // namespace
