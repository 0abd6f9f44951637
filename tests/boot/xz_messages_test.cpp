// The decoder glue's mapping from decoder results to halt messages.
#include <gtest/gtest.h>

#include <string>

#include "xz.h"
#include "xz_unpack.h"

namespace {

// XZ_OK counts as a bug because a finished decode ends with XZ_STREAM_END. Results with no meaning
// of their own, such as 9, get the bug message too.
TEST(XzMessages, EveryResultMapsToItsMessage)
{
	const std::string bug = "Bug in the XZ decompressor";
	const std::string corrupt = "XZ-compressed data is corrupt";
	// clang-format off
	const struct {
		// A plain integer, so the table can also hold values listed by number alone.
		uint32_t result;
		const char *message; // nullptr: success
	} cases[] = {
		{XZ_OK, bug.c_str()},
		{XZ_STREAM_END, nullptr},
		{XZ_UNSUPPORTED_CHECK, bug.c_str()},
		{XZ_MEM_ERROR, "XZ decompressor ran out of memory"},
		{XZ_MEMLIMIT_ERROR, bug.c_str()},
		{XZ_FORMAT_ERROR, "Input is not in the XZ format (wrong magic bytes)"},
		{XZ_OPTIONS_ERROR,
		 "Input was encoded with settings that are not supported by this XZ decoder"},
		{XZ_DATA_ERROR, corrupt.c_str()},
		{XZ_BUF_ERROR, corrupt.c_str()},
		{9, bug.c_str()},
		{0x80000000, bug.c_str()},
		{0xFFFFFFFF, bug.c_str()},
	};
	// clang-format on
	for (const auto &c : cases) {
		const char *got = xz_result_message(c.result);
		if (c.message == nullptr) {
			EXPECT_EQ(got, nullptr) << c.result;
		} else {
			// Ends the test here on a missing message, before it is compared as text.
			ASSERT_NE(got, nullptr) << c.result;
			EXPECT_STREQ(got, c.message) << c.result;
		}
	}
}

}  // namespace
