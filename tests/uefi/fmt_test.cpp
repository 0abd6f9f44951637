// The formatter: documented cases, agreement with the C library where the
// two agree by definition, UTF-16 conversion, and the buffer boundaries.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fmt.h"

namespace {

using run_fn = std::function<int(char *, uint32_t)>;

struct fmt_case {
	const char *label;
	run_fn run;
	std::string want;  // the complete output; its length is the result
};

// clang-format off
#define CASE(want, ...) \
	fmt_case{#__VA_ARGS__, [](char *b, uint32_t n) { return omrek_snprintf(b, n, __VA_ARGS__); }, want}
// clang-format on

const std::string kNul(1, '\0');

void check(const std::vector<fmt_case> &cases)
{
	for (const auto &c : cases) {
		SCOPED_TRACE(c.label);
		char buf[512];
		std::memset(buf, 0x5A, sizeof(buf));
		const int r = c.run(buf, sizeof(buf));
		ASSERT_EQ(r, static_cast<int>(c.want.size()));
		EXPECT_EQ(std::string(buf, r), c.want);
		EXPECT_EQ(buf[r], '\0');
	}
}

TEST(Fmt, DocumentedCases)
{
	// clang-format off
	check({
		CASE("  5", "%3u", 5), CASE("12345", "%3u", 12345), CASE("5  |", "%-3u|", 5),
		CASE("005", "%03u", 5),
		CASE("-2147483648", "%d", INT32_MIN), CASE("4294967295", "%u", -1),
		CASE("abcdef 5", "%lx %d", 0xABCDEFu, 5),
		CASE("18446744073709551615", "%llu", UINT64_MAX),
		CASE("-9223372036854775808", "%lld", INT64_MIN),
		CASE("1777777777777777777777", "%llo", UINT64_MAX),
		CASE("7 8", "%d %lld", 7, static_cast<int64_t>(8)),  // 'll' from an 8-byte slot
		CASE("-32768", "%hd", 0x18000), CASE("255", "%hhu", 0x1FF), CASE("ff", "%hhx", -1),
		CASE("-128", "%hhd", 0x80), CASE("-5", "%i", -5),
		CASE("", "%.0hhu", 0), CASE("24", "%.0hhu", 24), CASE("     ", "%5.0d", 0),
		CASE("", "%.0u", 0), CASE("0", "%u", 0), CASE("+", "%+.0d", 0),
		CASE("-0000007", "%08d", -7), CASE("    -007", "%08.3d", -7), CASE("+5", "%+d", 5),
		CASE(" 5", "% d", 5), CASE("+5", "%+ d", 5), CASE("5", "%+u", 5),
		CASE("-7      |", "%-08d|", -7),
		CASE("0xff", "%#x", 255), CASE("0x0000ff", "%#08x", 255), CASE("0x0", "%#x", 0),
		CASE("", "%#.0x", 0), CASE("010", "%#o", 8), CASE("0", "%#o", 0),
		CASE("0XFF", "%#X", 255), CASE("  0xff", "%#6x", 255), CASE("1234", "%#d", 1234),
		CASE("00001234", "%p", 0x1234), CASE("0x00001234", "%#p", 0x1234),
		CASE("1234", "%.2p", 0x1234), CASE("00001234 5", "%llp %d", 0x1234, 5),
		CASE("* ", "%c%c", 42, 32), CASE(kNul, "%c", 0), CASE("  A", "%03c", 65),
		CASE("A  |", "%-3c|", 65), CASE("A", "%.0c", 0x141),
		CASE("(null)", "%s", static_cast<char *>(nullptr)),
		CASE("", "%.5s", static_cast<char *>(nullptr)),
		CASE("(null)", "%.6s", static_cast<char *>(nullptr)),
		CASE("  (null)", "%8s", static_cast<char *>(nullptr)),
		CASE("(null)", "%ls", static_cast<char16_t *>(nullptr)),
		CASE("hel", "%.3s", "hello"), CASE("hello", "%.*s", -3, "hello"),
		CASE("   ab|", "%5s|", "ab"), CASE("ab   |", "%-5s|", "ab"), CASE("   ab", "%05s", "ab"),
		CASE("3    ", "%*d", -5, 3), CASE("   3", "%*d", 4, 3), CASE("3", "%.*d", -1, 3),
		CASE("a%b", "a%%b"),
		// Unsupported conversions end the output before their '%'.
		CASE("ab", "ab%5%cd"), CASE("ab", "ab%f%d", 1), CASE("ab", "ab%2$d", 1),
		CASE("", "%hhhd", 1), CASE("", "%lhd", 1), CASE("ab", "ab%"), CASE("ab", "ab%-"),
		CASE("x", "x%-%y"), CASE("1", "%lu%q", 1),
	});
	// clang-format on
}

const char16_t kMixed[] = {0x41, 0xE9, 0x20AC, 0xD800, 0xDC00, 0x42, 0};
const char16_t kHigh[] = {0xD800, 0};
const char16_t kLowA[] = {0xDC00, 0x41, 0};
const char16_t kPair[] = {0xD800, 0xDC00, 0};
const char16_t kHighA[] = {0xD800, 0x41, 0};
const char16_t kAe[] = {0x41, 0xE9, 0};
const char16_t kHighPair[] = {0xD800, 0xD801, 0xDC00, 0};
const char16_t kEdges[] = {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0};
const char16_t kE9[] = {0xE9, 0};

TEST(Fmt, Utf16Conversion)
{
	// clang-format off
	check({
		CASE("\x41\xC3\xA9\xE2\x82\xAC\xF0\x90\x80\x80\x42", "%ls", kMixed),
		CASE("\xEF\xBF\xBD", "%ls", kHigh), CASE("\xEF\xBF\xBD" "A", "%ls", kLowA),
		CASE("\xEF\xBF\xBD\xF0\x90\x90\x80", "%ls", kHighPair),
		CASE("\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", "%ls", kEdges),
		// Precision counts output bytes and admits whole characters only.
		CASE("A", "%.2ls", kAe), CASE("", "%.3ls", kPair), CASE("\xF0\x90\x80\x80", "%.4ls", kPair),
		CASE("", "%.3ls", kHighA), CASE("\xEF\xBF\xBD" "A", "%.4ls", kHighA),
		CASE("\xEF\xBF\xBD", "%.3ls", kLowA), CASE("", "%.0ls", kMixed),
		CASE("hel", "%.*ls", 3, u"hello"), CASE("hello", "%.*ls", -1, u"hello"),
		CASE("    \xC3\xA9", "%6ls", kE9), CASE("\xC3\xA9    |", "%-6ls|", kE9),
		CASE("\xC3\xA9", "%lc", 0xE9), CASE("", "%lc", 0), CASE("\xEF\xBF\xBD", "%lc", 0xD800),
		CASE("A", "%lc", 0x10041), CASE("\xC3\xA9", "%.1lc", 0xE9),
		CASE(" \xE2\x82\xAC", "%4lc", 0x20AC),
		// Other qualifiers on 's' and 'c' mean bytes.
		CASE("ab", "%hs", "ab"), CASE("ab", "%lls", "ab"), CASE("A", "%hhc", 0x141),
	});
	// clang-format on
}

// Formats on which this formatter and the C library agree by definition:
// integers with every flag, width, precision and qualifier, except '#' on
// a hexadecimal zero (written "0x0" here).
TEST(Fmt, IntegersAgreeWithTheCLibrary)
{
	const char *flags[] = {"", "-", "0", "+", " ", "#", "-0", "+ ", "#0", "-+#", "0 "};
	const char *widths[] = {"", "1", "5", "12", "25"};
	const char *precisions[] = {"", ".", ".0", ".1", ".3", ".12", ".22"};
	const char convs[] = {'d', 'i', 'u', 'o', 'x', 'X'};
	const char *quals[] = {"", "hh", "h", "l"};
	const uint32_t values32[] = {
		0,      1,       7,         8,          9,          10,         99,
		100,    0x7F,    0x80,      0xFF,       0x100,      0x7FFF,     0x8000,
		0xFFFF, 0x10000, 123456789, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
	const uint64_t values64[] = {0,
				     1,
				     9,
				     10,
				     0xFFFFFFFF,
				     0x100000000ull,
				     9999999999ull,
				     0x7FFFFFFFFFFFFFFFull,
				     0x8000000000000000ull,
				     10000000000000000000ull,
				     UINT64_MAX};
	char spec[32], mine[96], theirs[96];
	int compared = 0;

	auto compare = [&](auto value, bool hex_zero) {
		if (hex_zero && std::strchr(spec, '#') != nullptr)
			return;
		const int a = omrek_snprintf(mine, sizeof(mine), spec, value);
		const int b = std::snprintf(theirs, sizeof(theirs), spec, value);
		ASSERT_EQ(a, b) << spec << " " << static_cast<uint64_t>(value);
		ASSERT_STREQ(mine, theirs) << spec << " " << static_cast<uint64_t>(value);
		compared++;
	};
	for (const char *f : flags)
		for (const char *w : widths)
			for (const char *p : precisions)
				for (char c : convs) {
					const bool hex = c == 'x' || c == 'X';
					for (const char *q : quals) {
						const uint32_t mask = q[0] != 'h'   ? 0xFFFFFFFF
								      : q[1] == 'h' ? 0xFF
										    : 0xFFFF;
						std::snprintf(spec, sizeof(spec), "%%%s%s%s%s%c", f,
							      w, p, q, c);
						for (uint32_t v : values32)
							compare(v, hex && (v & mask) == 0);
					}
					std::snprintf(spec, sizeof(spec), "%%%s%s%sll%c", f, w, p,
						      c);
					for (uint64_t v : values64)
						compare(v, hex && v == 0);
				}
	EXPECT_GT(compared, 100000);
}

// The decimal digits of 64-bit values come from base-10000 groups; every
// digit count and carry pattern must match a plain conversion.
TEST(Fmt, DecimalDigitsOf64BitValues)
{
	std::vector<uint64_t> values;
	uint64_t p = 1;
	for (int k = 0; k < 20; k++, p *= 10) {
		values.push_back(p - 1);
		values.push_back(p);
		values.push_back(p + 1);
	}
	for (int bit = 0; bit < 64; bit++) {
		values.push_back(1ull << bit);
		values.push_back((1ull << bit) - 1);
	}
	uint64_t x = 0x9E3779B97F4A7C15ull;
	for (int i = 0; i < 20000; i++) {
		x ^= x << 13;
		x ^= x >> 7;
		x ^= x << 17;
		values.push_back(x >> (i % 64));
	}
	char mine[32], theirs[32];
	for (uint64_t v : values) {
		omrek_snprintf(mine, sizeof(mine), "%llu", v);
		std::snprintf(theirs, sizeof(theirs), "%llu", v);
		ASSERT_STREQ(mine, theirs);
	}
}

TEST(Fmt, SizeZeroAndShortBuffers)
{
	char buf[16];
	std::memset(buf, 0x5A, sizeof(buf));
	EXPECT_EQ(omrek_snprintf(buf, 0, "hello"), 5);
	EXPECT_EQ(buf[0], 0x5A);
	EXPECT_EQ(omrek_snprintf(nullptr, 0, "%d", 12345), 5);

	EXPECT_EQ(omrek_snprintf(buf, 3, "hello"), 5);
	EXPECT_EQ(std::string(buf, 4), std::string("he\0\x5A", 4));

	// A converted character is stored whole or leaves a 0 in its place.
	const char16_t euro[] = {0x41, 0x20AC, 0x42, 0};
	std::memset(buf, 0x5A, sizeof(buf));
	EXPECT_EQ(omrek_snprintf(buf, 4, "%ls", euro), 5);
	EXPECT_EQ(std::string(buf, 5), std::string("\x41\0\x5A\0\x5A", 5));
	std::memset(buf, 0x5A, sizeof(buf));
	EXPECT_EQ(omrek_snprintf(buf, 5, "%ls", euro), 5);
	EXPECT_EQ(std::string(buf, 6), std::string("\x41\xE2\x82\xAC\0\x5A", 6));
}

// For every buffer size: the result is the full length, nothing past the
// size is touched, the NUL sits at min(length, size - 1), and the stored
// text is a prefix of the full output that ends on a character boundary.
TEST(Fmt, EveryBufferSize)
{
	const char16_t text[] = {0x61, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0x62, 0xDC00, 0};
	char full[128];
	const int n =
		omrek_snprintf(full, sizeof(full), "<%5d|%-4s|%ls|%#x>", -42, "ab", text, 0xBEEF);
	ASSERT_GT(n, 0);
	const std::string whole(full, n);
	for (uint32_t size = 0; size <= static_cast<uint32_t>(n) + 2; size++) {
		SCOPED_TRACE(size);
		char buf[160];
		std::memset(buf, 0x5A, sizeof(buf));
		ASSERT_EQ(omrek_snprintf(buf, size, "<%5d|%-4s|%ls|%#x>", -42, "ab", text, 0xBEEF),
			  n);
		for (uint32_t i = size; i < sizeof(buf); i++)
			ASSERT_EQ(buf[i], 0x5A) << "byte " << i;
		if (size == 0)
			continue;
		const uint32_t end = std::min<uint32_t>(n, size - 1);
		ASSERT_EQ(buf[end], '\0');
		const std::string stored(buf);
		ASSERT_EQ(whole.compare(0, stored.size(), stored), 0);
		if (stored.size() < whole.size())
			EXPECT_NE(static_cast<uint8_t>(whole[stored.size()]) & 0xC0, 0x80);
	}
}

// The command-line conversion: a buffer one byte longer than the precision
// keeps the whole measured text and its NUL.
TEST(Fmt, PrecisionPlusOneBufferKeepsTheMeasuredText)
{
	const std::u16string texts[] = {u"root=/dev/sda1 quiet", u"\u00e9\u00e9\u00e9",
					u"a\u20ac\u20ac", std::u16string({0xD83D, 0xDE00, 0x41}),
					u""};
	for (const auto &t : texts) {
		for (int len = 0; len <= 8; len++) {
			std::vector<char> buf(len + 1, 0x5A);
			const int r = omrek_snprintf(buf.data(), len + 1, "%.*ls", len, t.c_str());
			ASSERT_LE(r, len);
			EXPECT_EQ(buf[r], '\0');
			EXPECT_EQ(std::strlen(buf.data()), static_cast<size_t>(r));
		}
	}
}

}  // namespace
