// Streams made by the real encoder decode to their input: presets, checks,
// the ARM filter, dictionary sizes, literal/position settings, multi-block
// streams, stored chunks, empty and tiny inputs. Each stream is also
// decoded as the image lays it out (the 4-byte size word behind it) and
// with one byte too little output room.
#include <gtest/gtest.h>

#include "xz_test_support.h"

namespace xz_test {
namespace {

// The values index the two 8-slot arrays in data_of, so a new kind needs a larger array there as
// well as a case in make_data.
enum class data_kind { text, arm, random, far, mixed, zeros, empty, tiny };

struct roundtrip_case {
	const char *name;
	data_kind kind;
	const char *args;
};

bytes make_data(data_kind kind)
{
	switch (kind) {
	case data_kind::text:
		return text_data(200 * 1024, 1);
	case data_kind::arm:
		return arm_code(384 * 1024);
	case data_kind::random:
		return random_data(128 * 1024, 2);
	// The two copies start 96 KiB + 1 MiB = 1,146,880 bytes apart. A 1 MiB dictionary (1,048,576
	// bytes) falls just short of that distance, while 3 MiB and 32 MiB reach it, so the dict_*
	// cases cover both sides.
	case data_kind::far: {
		// A block that comes back 1 MiB later: only a large dictionary
		// reaches it.
		bytes d = random_data(96 * 1024, 3);
		const bytes mid = text_data(1024 * 1024, 4);
		// The repeat needs its own copy: vector::insert must not be given a range from the vector
		// it is growing.
		bytes r(d);
		d.insert(d.end(), mid.begin(), mid.end());
		d.insert(d.end(), r.begin(), r.end());
		return d;
	}
	case data_kind::mixed: {
		// Alternating stored and LZMA chunks.
		bytes d;
		// Each round takes fresh seeds (10 to 13 and 20 to 23), so the random parts do not turn
		// into matches of an earlier round. The total is 4 * (48 + 80) = 512 KiB.
		for (uint32_t i = 0; i < 4; ++i) {
			const bytes t = text_data(48 * 1024, 10 + i);
			const bytes r = random_data(80 * 1024, 20 + i);
			d.insert(d.end(), t.begin(), t.end());
			d.insert(d.end(), r.begin(), r.end());
		}
		return d;
	}
	case data_kind::zeros:
		return bytes(300 * 1024, 0);
	case data_kind::empty:
		return bytes();
	case data_kind::tiny:
		// The first four bytes are the little-endian word 0xEB000001, an ARM BL. At position 0 the
		// encoder's filter turns its offset into an absolute target, (1 * 4 + 0 + 8) / 4 = 3,
		// which decoding must undo. The last three bytes form no whole word and must pass through
		// unfiltered.
		return bytes{0x01, 0x00, 0x00, 0xEB, 0x02, 0x00, 0x00};
	}
	return bytes();
}

// Builds each kind on first use and keeps it, so the reference stays valid for later tests. A
// separate flag marks a built entry because data_kind::empty is rightly an empty vector.
const bytes &data_of(data_kind kind)
{
	static bytes cache[8];
	static bool made[8];
	const int i = static_cast<int>(kind);
	if (!made[i]) {
		cache[i] = make_data(kind);
		made[i] = true;
	}
	return cache[i];
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. In threads_arm the block size 99999 = 4 * 24999 + 3 is deliberately no multiple
// of four: the second block starts inside an instruction word, and the ARM filter counts positions
// from the start of each block.
const roundtrip_case kCases[] = {
	{"preset0", data_kind::text, "--check=crc32 -0"},
	{"preset1", data_kind::text, "--check=crc32 -1"},
	{"preset2", data_kind::text, "--check=crc32 -2"},
	{"preset3", data_kind::text, "--check=crc32 -3"},
	{"preset4", data_kind::text, "--check=crc32 -4"},
	{"preset5", data_kind::text, "--check=crc32 -5"},
	{"preset6", data_kind::text, "--check=crc32 -6"},
	{"preset7", data_kind::text, "--check=crc32 -7"},
	{"preset8", data_kind::text, "--check=crc32 -8"},
	{"preset9", data_kind::text, "--check=crc32 -9"},
	{"preset0e", data_kind::text, "--check=crc32 -0e"},
	{"preset9e", data_kind::text, "--check=crc32 -9e"},
	{"check_none", data_kind::text, "--check=none -6"},
	{"arm_filter_crc32", data_kind::arm, "--check=crc32 --arm --lzma2=preset=6"},
	{"arm_filter_none", data_kind::arm, "--check=none --arm --lzma2=preset=9e"},
	{"arm_like_image", data_kind::arm, "--check=crc32 --arm --lzma2=preset=9e,dict=32MiB"},
	{"arm_code_plain", data_kind::arm, "--check=crc32 -6"},
	{"arm_lc4", data_kind::arm, "--check=crc32 --arm --lzma2=preset=6,lc=4,lp=0,pb=2"},
	{"arm_tiny", data_kind::tiny, "--check=crc32 --arm --lzma2=preset=6"},
	{"dict_4k", data_kind::far, "--check=crc32 --lzma2=preset=6,dict=4KiB"},
	{"dict_64k", data_kind::far, "--check=crc32 --lzma2=preset=6,dict=64KiB"},
	{"dict_1m", data_kind::far, "--check=crc32 --lzma2=preset=6,dict=1MiB"},
	{"dict_3m", data_kind::far, "--check=crc32 --lzma2=preset=6,dict=3MiB"},
	{"dict_32m", data_kind::far, "--check=crc32 --lzma2=preset=6,dict=32MiB"},
	{"lc0_lp4_pb4", data_kind::text, "--check=crc32 --lzma2=preset=6,lc=0,lp=4,pb=4"},
	{"lc4_lp0_pb0", data_kind::text, "--check=crc32 --lzma2=preset=6,lc=4,lp=0,pb=0"},
	{"lc1_lp2_pb1", data_kind::text, "--check=crc32 --lzma2=preset=6,lc=1,lp=2,pb=1"},
	{"mode_fast", data_kind::text, "--check=crc32 --lzma2=preset=6,mode=fast,mf=hc4"},
	{"nice273", data_kind::zeros, "--check=crc32 --lzma2=preset=6,nice=273"},
	{"incompressible", data_kind::random, "--check=crc32 -6"},
	{"incompressible_none", data_kind::random, "--check=none -9"},
	{"stored_and_lzma", data_kind::mixed, "--check=crc32 -6"},
	{"blocks", data_kind::text, "--check=crc32 -6 --block-size=16KiB"},
	{"blocks_arm", data_kind::arm, "--check=crc32 --arm --lzma2=preset=6 --block-size=50000"},
	{"blocks_mixed", data_kind::mixed, "--check=none -6 --block-size=100KiB"},
	{"threads", data_kind::mixed, "--check=crc32 -6 -T4 --block-size=64KiB"},
	{"threads_arm", data_kind::arm,
	 "--check=crc32 --arm --lzma2=preset=6 -T3 --block-size=99999"},
	{"empty", data_kind::empty, "--check=crc32 -6"},
	{"empty_none", data_kind::empty, "--check=none -0"},
	{"empty_arm", data_kind::empty, "--check=crc32 --arm --lzma2=preset=6"},
};

// Test names show the case's name, not its bytes.
void PrintTo(const roundtrip_case &c, std::ostream *os)
{
	*os << c.name;
}

class roundtrip : public ::testing::TestWithParam<roundtrip_case> {};

TEST_P(roundtrip, decodes_to_the_input)
{
	const roundtrip_case &c = GetParam();
	const bytes &data = data_of(c.kind);
	const bytes stream = xz_compress(data, c.args);

	// With no spare byte of room the decoder must still get past the last output byte to the index
	// and footer, hence the check that in_pos reaches the stream's end.
	const outcome exact = decode(stream, data.size());
	ASSERT_EQ(exact.ret, XZ_STREAM_END) << xz_host::ret_name(exact.ret);
	EXPECT_EQ(exact.in_pos, stream.size());
	EXPECT_TRUE(exact.out == data) << "output differs from the input";

	if (have_oracle()) {
		const outcome ref = oracle_decode(stream, data.size());
		ASSERT_EQ(ref.ret, XZ_STREAM_END);
		EXPECT_TRUE(ref.out == exact.out) << "output differs from liblzma's";
	}

	// Output at every alignment: the word-wise paths (block check, match
	// copies) and the byte-wise ones give the same bytes.
	for (size_t misalign = 1; misalign < 4; ++misalign) {
		// Offset 0 was covered by the first decode; 1 to 3 are the remaining positions within a
		// 4-byte word.
		const outcome shifted = decode(stream, data.size(), misalign);
		ASSERT_EQ(shifted.ret, XZ_STREAM_END) << "misaligned by " << misalign;
		EXPECT_TRUE(shifted.out == data) << "output differs, misaligned by " << misalign;
	}

	// As the image gives it: the stream, then its size word, never read.
	bytes framed(stream);
	// Little-endian: 200 KiB = 0x00032000 is appended as 00 20 03 00.
	const uint32_t n = static_cast<uint32_t>(data.size());
	for (int i = 0; i < 4; ++i)
		framed.push_back(static_cast<uint8_t>(n >> (8 * i)));
	const outcome image = decode(framed, data.size());
	EXPECT_EQ(image.ret, XZ_STREAM_END) << xz_host::ret_name(image.ret);
	EXPECT_EQ(image.in_pos, stream.size());

	// For empty data, size() - 1 would wrap round to the largest size_t instead of being too
	// small.
	if (!data.empty()) {
		const outcome tight = decode(stream, data.size() - 1);
		// The stream itself is intact, so the shortage must be reported as lack of room and not as
		// corrupt data.
		EXPECT_EQ(tight.ret, XZ_BUF_ERROR) << xz_host::ret_name(tight.ret);
		if (have_oracle()) {
			EXPECT_EQ(oracle_decode(stream, data.size() - 1).ret, XZ_BUF_ERROR);
		}
	}
}

INSTANTIATE_TEST_SUITE_P(xz, roundtrip, ::testing::ValuesIn(kCases),
			 [](const ::testing::TestParamInfo<roundtrip_case> &info) {
				 return std::string(info.param.name);
			 });

}  // namespace
}  // namespace xz_test
