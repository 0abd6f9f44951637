// The shared string and memory routines against the C library.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "omrek_string.h"

namespace {

int sign(int v)
{
	return (v > 0) - (v < 0);
}

// Pairs chosen for the cases that byte-wise code gets wrong: empty strings,
// prefixes, bytes above 0x7F (compared as unsigned) and embedded NULs.
// clang-format off
const std::vector<std::pair<std::string, std::string>> kPairs = {
	{"", ""}, {"", "a"}, {"a", ""}, {"abc", "abc"}, {"abc", "abd"},
	{"abd", "abc"}, {"ab", "abc"}, {"abc", "ab"}, {"\x80", "\x7f"},
	{"\xff" "a", "\x01" "a"}, {std::string("a\0b", 3), std::string("a\0c", 3)},
};
// clang-format on

TEST(String, CompareLikeTheCLibrary)
{
	for (const auto &[a, b] : kPairs) {
		SCOPED_TRACE(a + " / " + b);
		EXPECT_EQ(sign(omrek_strcmp(a.c_str(), b.c_str())),
			  sign(strcmp(a.c_str(), b.c_str())));
		const size_t n = std::min(a.size(), b.size());
		EXPECT_EQ(sign(omrek_memcmp(a.data(), b.data(), n)),
			  sign(memcmp(a.data(), b.data(), n)));
		for (size_t k = 0; k <= 4; k++) {
			EXPECT_EQ(sign(omrek_strncmp(a.c_str(), b.c_str(), k)),
				  sign(strncmp(a.c_str(), b.c_str(), k)))
				<< "n=" << k;
		}
	}
}

TEST(String, LengthsAndSearches)
{
	const char *texts[] = {"", "x", "hello world", "a/b/c/", "\xe9t\xe9"};
	for (const char *s : texts) {
		SCOPED_TRACE(s);
		EXPECT_EQ(omrek_strlen(s), strlen(s));
		for (size_t max : {size_t{0}, size_t{1}, size_t{3}, size_t{100}})
			EXPECT_EQ(omrek_strnlen(s, max), strnlen(s, max));
		for (int c : {int{'/'}, int{'o'}, int{'x'}, 0, 0xe9, 0x100 + 'o'}) {
			EXPECT_EQ(omrek_strchr(s, c), strchr(s, c)) << c;
			EXPECT_EQ(omrek_strrchr(s, c), strrchr(s, c)) << c;
			EXPECT_EQ(omrek_memchr(s, c, strlen(s)), memchr(s, c, strlen(s))) << c;
		}
		for (const char *needle : {"", "o", "lo w", "world", "worlds", "/c/", "\xe9"})
			EXPECT_EQ(omrek_strstr(s, needle), strstr(s, needle)) << needle;
	}
}

TEST(String, StrnlenStopsAtTheBound)
{
	// No terminator inside the bound: nothing past it may be read.
	const char buf[4] = {'a', 'b', 'c', 'd'};
	EXPECT_EQ(omrek_strnlen(buf, sizeof(buf)), 4u);
}

TEST(Memory, SetAndCopy)
{
	std::vector<uint8_t> a(64, 0xAA), b(64, 0xAA);
	EXPECT_EQ(omrek_memset(a.data() + 3, 0x1FF, 17), a.data() + 3);
	memset(b.data() + 3, 0x1FF, 17);
	EXPECT_EQ(a, b);

	uint8_t src[40];
	for (int i = 0; i < 40; i++)
		src[i] = static_cast<uint8_t>(i * 7 + 1);
	EXPECT_EQ(omrek_memcpy(a.data() + 1, src + 2, 33), a.data() + 1);
	memcpy(b.data() + 1, src + 2, 33);
	EXPECT_EQ(a, b);
	EXPECT_EQ(omrek_memcpy(a.data(), src, 0), a.data());
}

TEST(Memory, MemcpyCopiesUpwardByBytes)
{
	// An ascending byte copy onto a range one byte above its source smears
	// the first byte; memmove relies on that order for lower targets.
	uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	omrek_memcpy(buf + 1, buf, 6);
	const uint8_t want[8] = {1, 1, 1, 1, 1, 1, 1, 8};
	EXPECT_EQ(0, memcmp(buf, want, 8));
}

TEST(Memory, CopiesAtEveryAlignment)
{
	// The word-wise paths: every source and destination alignment, runs
	// shorter than a word to several words, nothing written outside.
	uint8_t src[64];
	for (int i = 0; i < 64; i++)
		src[i] = static_cast<uint8_t>(i * 13 + 5);
	for (size_t d = 0; d < 4; d++) {
		for (size_t s = 0; s < 4; s++) {
			for (size_t n = 0; n <= 40; n++) {
				SCOPED_TRACE(::testing::Message()
					     << "dst+" << d << " src+" << s << " n=" << n);
				uint8_t a[64], b[64];
				memset(a, 0xEE, sizeof a);
				memset(b, 0xEE, sizeof b);
				EXPECT_EQ(omrek_memcpy(a + d, src + s, n), a + d);
				memcpy(b + d, src + s, n);
				EXPECT_EQ(0, memcmp(a, b, sizeof a));
			}
		}
	}
}

TEST(Memory, OverlappingMovesByWords)
{
	// Long overlapping moves both ways at every skew, the word-wise
	// copy taking those to a lower address.
	for (size_t gap = 1; gap < 12; gap++) {
		for (size_t lo = 0; lo < 4; lo++) {
			for (size_t n : {size_t{8}, size_t{9}, size_t{23}, size_t{40}}) {
				SCOPED_TRACE(::testing::Message()
					     << "gap " << gap << " at " << lo << " n=" << n);
				uint8_t a[64], b[64];
				for (int i = 0; i < 64; i++)
					a[i] = b[i] = static_cast<uint8_t>(0x11 * i + 3);
				omrek_memmove(a + lo, a + lo + gap, n);
				memmove(b + lo, b + lo + gap, n);
				EXPECT_EQ(0, memcmp(a, b, 64)) << "down";
				omrek_memmove(a + lo + gap, a + lo, n);
				memmove(b + lo + gap, b + lo, n);
				EXPECT_EQ(0, memcmp(a, b, 64)) << "up";
			}
		}
	}
}

TEST(Memory, OverlappingMoves)
{
	struct Case {
		size_t dst, src, n;
	};
	// clang-format off
	const Case cases[] = {
		{0, 1, 10}, {1, 0, 10}, {0, 8, 8}, {8, 0, 8}, {3, 3, 5},
		{0, 31, 1}, {31, 0, 1}, {2, 5, 0}, {0, 1, 31}, {1, 0, 31},
	};
	// clang-format on
	for (const Case &c : cases) {
		SCOPED_TRACE(::testing::Message() << c.dst << "<-" << c.src << " n=" << c.n);
		uint8_t a[32], b[32];
		for (int i = 0; i < 32; i++)
			a[i] = b[i] = static_cast<uint8_t>(0x40 + i);
		EXPECT_EQ(omrek_memmove(a + c.dst, a + c.src, c.n), a + c.dst);
		memmove(b + c.dst, b + c.src, c.n);
		EXPECT_EQ(0, memcmp(a, b, 32));
	}
}

}  // namespace
