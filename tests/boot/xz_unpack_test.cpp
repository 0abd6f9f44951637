// The decoder glue over a stream and the size word behind it: the word
// must be exactly the stream's uncompressed size.
#include <gtest/gtest.h>

#include <string>

#include "xz_test_support.h"
#include "xz_unpack.h"

namespace {

std::string g_message;

void record(const char *message)
{
	g_message = message;
}

TEST(XzUnpack, SizeWordMustMatchTheDecodedSize)
{
	const xz_test::bytes kernel = xz_test::arm_code(40000);
	const xz_test::bytes stream =
		xz_test::xz_compress(kernel, "--check=crc32 --arm --lzma2=preset=6");
	const uint32_t size = static_cast<uint32_t>(kernel.size());
	// clang-format off
	const struct {
		uint32_t word;
		const char *message;  // nullptr: decoded
	} cases[] = {
		{size, nullptr},
		{size + 1, "XZ-compressed data is corrupt"},     // the stream ends short
		{size + 4096, "XZ-compressed data is corrupt"},
		{size - 1, "XZ-compressed data is corrupt"},     // the stream runs past it
		{0, "XZ-compressed data is corrupt"},
		{0xFFFFFFFF, "XZ-compressed data is corrupt"},
	};
	// clang-format on
	for (const auto &c : cases) {
		xz_test::bytes in = stream;
		in.resize(in.size() + 4);
		xz_test::put_le32(&in, stream.size(), c.word);
		xz_test::bytes out(kernel.size() + 8192, 0xA5);
		g_message.clear();
		const int32_t r =
			xz_unpack(in.data(), static_cast<uint32_t>(in.size()), out.data(), record);
		if (c.message == nullptr) {
			EXPECT_EQ(r, 0) << c.word;
			EXPECT_EQ(g_message, "") << c.word;
			EXPECT_TRUE(std::equal(kernel.begin(), kernel.end(), out.begin()))
				<< c.word;
		} else {
			EXPECT_EQ(r, -1) << c.word;
			EXPECT_EQ(g_message, c.message) << c.word;
		}
		// Never past the size word's count, nor past the stream's output.
		const uint32_t bound = c.word < size ? c.word : size;
		for (size_t i = bound; i < out.size(); i++)
			ASSERT_EQ(out[i], 0xA5) << c.word << " wrote byte " << i;
	}
}

}  // namespace
