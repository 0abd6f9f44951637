// The decoder's memory: exactly three requests of the documented sizes,
// all released, none made while decoding; a refused request undoes the
// earlier ones. Plus the CRC-32 table the caller owns.
#include <gtest/gtest.h>

#include "xz_test_support.h"

namespace xz_test {
namespace {

TEST(xz_alloc, init_takes_three_blocks_and_end_returns_them)
{
	const bytes data = text_data(20000, 5);
	const bytes stream = xz_compress(data, "--check=crc32 --arm --lzma2=preset=6");
	xz_host::alloc_reset();
	const outcome o = decode(stream, data.size());
	ASSERT_EQ(o.ret, XZ_STREAM_END);
	const xz_host::alloc_record &log = xz_host::alloc_log();
	// Asserted rather than expected, because the lines below read three size entries, which mean
	// something only if three requests were logged.
	ASSERT_EQ(log.requests, 3);
	EXPECT_EQ(log.sizes[0], 1208);
	EXPECT_EQ(log.sizes[1], 56);
	EXPECT_EQ(log.sizes[2], 28456);
	EXPECT_EQ(log.sizes[0] + log.sizes[1] + log.sizes[2], 29720);
	EXPECT_EQ(log.frees, 3);
}

TEST(xz_alloc, a_refused_request_releases_the_earlier_ones)
{
	// The refused request is itself counted but has nothing to free: with refuse = 2, the third
	// request fails, giving 3 requests and 2 frees.
	for (int32_t refuse = 0; refuse < 3; ++refuse) {
		xz_host::alloc_reset(refuse);
		EXPECT_EQ(xz_dec_init(XZ_SINGLE, 0), nullptr) << refuse;
		EXPECT_EQ(xz_host::alloc_log().requests, refuse + 1);
		EXPECT_EQ(xz_host::alloc_log().frees, refuse);
	}
	// Reset without an index, so that no refusal stays armed for later tests.
	xz_host::alloc_reset();
}

TEST(xz_alloc, dictionary_limit_is_ignored)
{
	const bytes data = text_data(5000, 6);
	const bytes stream = xz_compress(data, "--check=crc32 --lzma2=preset=6,dict=32MiB");
	xz_host::alloc_reset();
	// The stream carries CRC-32 checks, so the table must be filled before decoding.
	xz_crc32_init();
	// The limit is far below the stream's 32 MiB dictionary, yet single-call decoding uses the
	// output buffer as its dictionary.
	xz_dec *s = xz_dec_init(XZ_SINGLE, /*dict_max=*/4096);
	ASSERT_NE(s, nullptr);
	bytes out(data.size());
	xz_buf b = {stream.data(), 0, stream.size(), out.data(), 0, out.size()};
	EXPECT_EQ(xz_dec_run(s, &b), XZ_STREAM_END);
	EXPECT_EQ(b.out_pos, data.size());
	EXPECT_TRUE(out == data);
	xz_dec_end(s);
	EXPECT_EQ(xz_host::alloc_log().requests, 3);
	EXPECT_EQ(xz_host::alloc_log().frees, 3);
}

TEST(xz_crc32, table_is_the_reflected_crc32)
{
	xz_crc32_init();
	EXPECT_EQ(xz_crc32_table[0], 0u);
	EXPECT_EQ(xz_crc32_table[1], 0x77073096u);
	// Index 128 reaches bit 0 after seven shifts, so the eighth step leaves the reflected
	// polynomial itself.
	EXPECT_EQ(xz_crc32_table[128], 0xEDB88320u);
	EXPECT_EQ(xz_crc32_table[255], 0x2D02EF8Du);
	const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
	EXPECT_EQ(crc32(check, sizeof check), 0xCBF43926u);
}

}  // namespace
}  // namespace xz_test
