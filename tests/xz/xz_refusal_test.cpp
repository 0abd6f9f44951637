// Streams the decoder must refuse, each with the result it must give and,
// where liblzma has a verdict of its own, the same verdict as liblzma.
// Also: truncation at every length, single-byte corruption everywhere,
// output room, and what lies behind the stream footer.
#include <gtest/gtest.h>

#include <functional>

#include "xz_test_support.h"

namespace xz_test {
namespace {

constexpr size_t kBlock = 12;  // first block header, right after the stream header

const bytes &sample()
{
	static const bytes data = text_data(3000, 7);
	return data;
}

// One block, CRC-32 check, 8 MiB dictionary.
const bytes &base_stream()
{
	static const bytes s = xz_compress(sample(), "--check=crc32 -6");
	return s;
}

// First byte of the LZMA2 data of the first block.
size_t lzma2_start(const bytes &s)
{
	return kBlock + block_header_size(s, kBlock);
}

struct refusal_case {
	const char *name;
	const char *args;  // how the stream is made
	std::function<void(bytes *)> edit;
	xz_ret expected;
	bool liblzma_agrees;  // false where liblzma accepts or cannot tell
};

void none(bytes *) {}

const refusal_case kRefusals[] = {
	{"bad_magic_first", "--check=crc32 -6", [](bytes *s) { (*s)[0] ^= 1; }, XZ_FORMAT_ERROR,
	 true},
	{"bad_magic_last", "--check=crc32 -6", [](bytes *s) { (*s)[5] = 1; }, XZ_FORMAT_ERROR,
	 true},
	{"stream_header_crc", "--check=crc32 -6", [](bytes *s) { (*s)[8] ^= 1; }, XZ_DATA_ERROR,
	 true},
	{"stream_flags_reserved_byte", "--check=crc32 -6",
	 [](bytes *s) {
		 (*s)[6] = 1;
		 fix_stream_header_crc(s);
	 },
	 XZ_OPTIONS_ERROR, true},
	{"stream_flags_reserved_bits", "--check=crc32 -6",
	 [](bytes *s) {
		 (*s)[7] |= 0x10;
		 fix_stream_header_crc(s);
	 },
	 XZ_OPTIONS_ERROR, true},
	{"check_crc64", "--check=crc64 -6", none, XZ_OPTIONS_ERROR, false},
	{"check_sha256", "--check=sha256 -6", none, XZ_OPTIONS_ERROR, false},
	{"check_reserved_id", "--check=crc32 -6",
	 [](bytes *s) {
		 (*s)[7] = 0x02;
		 fix_stream_header_crc(s);
		 (*s)[s->size() - 3] = 0x02;
		 fix_footer_crc(s);
	 },
	 XZ_OPTIONS_ERROR, false},
	{"filter_x86", "--check=crc32 --x86 --lzma2=preset=6", none, XZ_OPTIONS_ERROR, false},
	{"filter_armthumb", "--check=crc32 --armthumb --lzma2=preset=6", none, XZ_OPTIONS_ERROR,
	 false},
	{"filter_delta", "--check=crc32 --delta --lzma2=preset=6", none, XZ_OPTIONS_ERROR, false},
	{"arm_start_offset", "--check=crc32 --arm=start=16 --lzma2=preset=6", none,
	 XZ_OPTIONS_ERROR, false},
	{"three_filters", "--check=crc32 --delta --arm --lzma2=preset=6", none, XZ_OPTIONS_ERROR,
	 false},
	{"lzma2_before_arm", "--check=crc32 --arm --lzma2=preset=6",
	 [](bytes *s) {
		 // Filter flags 07 00 21 01 dd become 21 01 dd 07 00.
		 uint8_t *f = s->data() + kBlock + 2;
		 const uint8_t dict = f[4];
		 const uint8_t swapped[5] = {0x21, 0x01, dict, 0x07, 0x00};
		 for (int i = 0; i < 5; ++i)
			 f[i] = swapped[i];
		 fix_block_header_crc(s, kBlock);
	 },
	 XZ_OPTIONS_ERROR, false},
	{"four_filters_flag", "--check=crc32 -6",
	 [](bytes *s) {
		 (*s)[kBlock + 1] |= 0x03;
		 fix_block_header_crc(s, kBlock);
	 },
	 XZ_OPTIONS_ERROR, false},
	{"dict_byte_40", "--check=crc32 -6",
	 [](bytes *s) {
		 (*s)[kBlock + 4] = 40;
		 fix_block_header_crc(s, kBlock);
	 },
	 XZ_OPTIONS_ERROR, false},
	{"dict_byte_41", "--check=crc32 -6",
	 [](bytes *s) {
		 (*s)[kBlock + 4] = 41;
		 fix_block_header_crc(s, kBlock);
	 },
	 XZ_OPTIONS_ERROR, true},
	{"lzma2_props_size_2", "--check=crc32 -6",
	 [](bytes *s) {
		 (*s)[kBlock + 3] = 2;
		 fix_block_header_crc(s, kBlock);
	 },
	 XZ_OPTIONS_ERROR, true},
	{"block_flags_reserved", "--check=crc32 -6",
	 [](bytes *s) {
		 (*s)[kBlock + 1] |= 0x04;
		 fix_block_header_crc(s, kBlock);
	 },
	 XZ_OPTIONS_ERROR, true},
	{"block_header_crc", "--check=crc32 -6", [](bytes *s) { (*s)[kBlock + 8] ^= 0x80; },
	 XZ_DATA_ERROR, true},
	{"block_header_padding", "--check=crc32 -6",
	 [](bytes *s) {
		 (*s)[kBlock + 5] = 1;
		 fix_block_header_crc(s, kBlock);
	 },
	 XZ_OPTIONS_ERROR, true},
	{"block_check", "--check=crc32 -6", [](bytes *s) { (*s)[index_start(*s) - 1] ^= 1; },
	 XZ_DATA_ERROR, true},
	{"lzma2_no_dict_reset", "--check=crc32 -6",
	 [](bytes *s) { (*s)[lzma2_start(*s)] = 0xC0 | ((*s)[lzma2_start(*s)] & 0x1F); },
	 XZ_DATA_ERROR, true},
	{"lzma2_bad_control", "--check=crc32 -6", [](bytes *s) { (*s)[lzma2_start(*s)] = 0x03; },
	 XZ_DATA_ERROR, true},
	{"lzma2_props_225", "--check=crc32 -6", [](bytes *s) { (*s)[lzma2_start(*s) + 5] = 225; },
	 XZ_DATA_ERROR, true},
	{"lzma2_lc_lp_over_4", "--check=crc32 -6",
	 [](bytes *s) { (*s)[lzma2_start(*s) + 5] = 4 + 9 * 1 + 45 * 2; }, XZ_DATA_ERROR, true},
	{"lzma2_chunk_size_short", "--check=crc32 -6",
	 [](bytes *s) { (*s)[lzma2_start(*s) + 4] -= 1; }, XZ_DATA_ERROR, true},
	{"index_crc", "--check=crc32 -6", [](bytes *s) { (*s)[s->size() - 13] ^= 1; },
	 XZ_DATA_ERROR, true},
	{"index_count", "--check=crc32 -6",
	 [](bytes *s) {
		 (*s)[index_start(*s) + 1] = 2;
		 fix_index_crc(s);
	 },
	 XZ_DATA_ERROR, true},
	{"index_uncompressed_size", "--check=crc32 -6",
	 [](bytes *s) {
		 // Record: unpadded size (2 bytes here), uncompressed size 3000 (2 bytes).
		 (*s)[index_start(*s) + 4] ^= 1;
		 fix_index_crc(s);
	 },
	 XZ_DATA_ERROR, true},
	{"footer_crc", "--check=crc32 -6", [](bytes *s) { (*s)[s->size() - 12] ^= 1; },
	 XZ_DATA_ERROR, true},
	{"footer_backward_size", "--check=crc32 -6",
	 [](bytes *s) {
		 (*s)[s->size() - 8] += 1;
		 fix_footer_crc(s);
	 },
	 XZ_DATA_ERROR, false},
	{"footer_flags_differ", "--check=crc32 -6",
	 [](bytes *s) {
		 (*s)[s->size() - 3] = 0x00;
		 fix_footer_crc(s);
	 },
	 XZ_DATA_ERROR, true},
	{"footer_reserved_bits", "--check=crc32 -6",
	 [](bytes *s) {
		 (*s)[s->size() - 3] |= 0x20;
		 fix_footer_crc(s);
	 },
	 XZ_OPTIONS_ERROR, true},
	{"footer_magic", "--check=crc32 -6", [](bytes *s) { (*s)[s->size() - 2] = 'Z'; },
	 XZ_DATA_ERROR, true},
	// Multi-threaded streams carry both sizes in the block header.
	{"declared_compressed_size", "--check=crc32 -6 -T2 --block-size=2000",
	 [](bytes *s) {
		 (*s)[kBlock + 2] += 1;
		 fix_block_header_crc(s, kBlock);
	 },
	 XZ_DATA_ERROR, true},
	{"declared_uncompressed_size", "--check=crc32 -6 -T2 --block-size=2000",
	 [](bytes *s) {
		 // Compressed size (VLI), then the uncompressed size 2000 = d0 0f.
		 size_t at = kBlock + 2;
		 while ((*s)[at] & 0x80)
			 ++at;
		 (*s)[at + 1] -= 1;
		 fix_block_header_crc(s, kBlock);
	 },
	 XZ_DATA_ERROR, true},
};

// Test names show the case's name, not its bytes.
void PrintTo(const refusal_case &c, std::ostream *os)
{
	*os << c.name;
}

class refusal : public ::testing::TestWithParam<refusal_case> {};

TEST_P(refusal, gives_the_expected_result)
{
	const refusal_case &c = GetParam();
	bytes s = xz_compress(sample(), c.args);
	c.edit(&s);
	const outcome o = decode(s, sample().size() + 64);
	EXPECT_EQ(o.ret, c.expected) << xz_host::ret_name(o.ret);
	if (have_oracle() && c.liblzma_agrees) {
		EXPECT_EQ(oracle_decode(s, sample().size() + 64).ret, c.expected);
	}
}

INSTANTIATE_TEST_SUITE_P(xz, refusal, ::testing::ValuesIn(kRefusals),
			 [](const ::testing::TestParamInfo<refusal_case> &info) {
				 return std::string(info.param.name);
			 });

// A stream that stops anywhere short of its footer, with all of it given,
// is corrupt data, even with exactly the room the whole stream needs (the
// image's case). liblzma refuses these too, though it reports most of them
// as XZ_BUF_ERROR.
TEST(xz_truncation, every_prefix_is_data_error)
{
	for (const char *args :
	     {"--check=crc32 -6 --block-size=1000", "--check=crc32 -6 -T2 --block-size=1000",
	      "--check=none --arm --lzma2=preset=6"}) {
		const bytes full = xz_compress(sample(), args);
		for (size_t n = 0; n < full.size(); ++n) {
			const bytes cut(full.begin(), full.begin() + n);
			const outcome o = decode(cut, sample().size());
			ASSERT_EQ(o.ret, XZ_DATA_ERROR)
				<< args << ": cut at " << n << ": " << xz_host::ret_name(o.ret);
			if (have_oracle()) {
				ASSERT_NE(oracle_decode(cut, sample().size()).ret, XZ_STREAM_END)
					<< n;
			}
		}
	}
}

// Input shorter than a stream header: wrong magic in the bytes there are is
// a format error, the right magic cut short is corrupt data.
TEST(xz_short_input, magic_decides_between_format_and_data_error)
{
	const bytes full = xz_compress(sample(), "--check=crc32 -6");
	for (size_t n : {size_t{1}, size_t{3}, size_t{6}, size_t{11}}) {
		bytes cut(full.begin(), full.begin() + n);
		EXPECT_EQ(decode(cut, sample().size()).ret, XZ_DATA_ERROR) << n;
		cut[n - 1] ^= 0x40;
		const xz_ret want = n <= 6 ? XZ_FORMAT_ERROR : XZ_DATA_ERROR;
		EXPECT_EQ(decode(cut, sample().size()).ret, want) << n;
		cut[0] ^= 0x01;
		EXPECT_EQ(decode(cut, sample().size()).ret, XZ_FORMAT_ERROR) << n;
	}
}

// Any one corrupted byte is refused (the headers, index and data are all
// covered by CRCs), and liblzma says the same. Where a corrupt size makes
// the output overflow, the two decoders notice the overflow and the
// corruption in a different order, so XZ_DATA_ERROR and XZ_BUF_ERROR (both
// "corrupt" to the image) count as agreeing.
TEST(xz_corruption, every_byte_flip_is_refused)
{
	const bytes &base = base_stream();
	for (size_t i = 0; i < base.size(); ++i) {
		for (uint8_t mask : {0x01, 0x80}) {
			bytes s(base);
			s[i] ^= mask;
			const outcome o = decode(s, sample().size());
			ASSERT_NE(o.ret, XZ_STREAM_END) << "flip at " << i;
			ASSERT_NE(o.ret, XZ_OK);
			if (have_oracle()) {
				const auto corrupt = [](xz_ret r) {
					return r == XZ_DATA_ERROR || r == XZ_BUF_ERROR;
				};
				const xz_ret ref = oracle_decode(s, sample().size()).ret;
				if (!(corrupt(o.ret) && corrupt(ref))) {
					ASSERT_EQ(o.ret, ref) << "flip at " << i;
				}
			}
		}
	}
}

TEST(xz_output_room, too_small_is_buf_error)
{
	const bytes &s = base_stream();
	for (size_t room : {size_t{0}, size_t{1}, sample().size() / 2, sample().size() - 1}) {
		EXPECT_EQ(decode(s, room).ret, XZ_BUF_ERROR) << room;
		if (have_oracle()) {
			EXPECT_EQ(oracle_decode(s, room).ret, XZ_BUF_ERROR) << room;
		}
	}
	const outcome roomy = decode(s, sample().size() * 3);
	EXPECT_EQ(roomy.ret, XZ_STREAM_END);
	EXPECT_TRUE(roomy.out == sample());
}

// Decoding ends at the first footer: whatever follows (the image's size
// word, stream padding, a second stream) is neither read nor decoded.
TEST(xz_trailing, decoding_stops_at_the_first_footer)
{
	const bytes &first = base_stream();
	const bytes second = xz_compress(text_data(500, 9), "--check=crc32 -6");
	bytes padded(first);
	padded.insert(padded.end(), 4, 0);
	bytes two(first);
	two.insert(two.end(), second.begin(), second.end());
	bytes word(first);
	word.insert(word.end(), {0xB8, 0x0B, 0x00, 0x00});
	for (const bytes *s : {&padded, &two, &word}) {
		const outcome o = decode(*s, 16384);
		EXPECT_EQ(o.ret, XZ_STREAM_END);
		EXPECT_EQ(o.in_pos, first.size());
		EXPECT_TRUE(o.out == sample());
		if (have_oracle()) {
			const outcome ref = oracle_decode(*s, 16384);
			EXPECT_EQ(ref.ret, XZ_STREAM_END);
			EXPECT_EQ(ref.in_pos, first.size());
		}
	}
}

}  // namespace
}  // namespace xz_test
