// The ARM assembly LZMA symbol decoder (lzma_decode_arm.S) against the
// portable one (xz_lzma_decode.cpp, built here as lzma_decode_portable):
// on real LZMA chunks, intact and with bits flipped, with every literal
// and position setting, stopping at output limits and going on, both must
// leave the same result, coder state, position, probabilities, reps and
// output. Host flavour only (the assembly is for ARM).
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

#include "xz_lzma.h"
#include "xz_private.h"
#include "xz_test_support.h"

extern "C" uint32_t lzma_decode_portable(xz::xz_lzma2 *s, xz::lzma_run *r);

namespace xz_test {
namespace {

// The first chunk of a raw LZMA2 stream: its properties and range-coded
// bytes (from the 5 init bytes on), and its decoded size.
struct chunk {
	uint32_t lc, lp, pb;
	bytes data;
	size_t out_size;
};

chunk first_chunk(const bytes &raw)
{
	chunk c{};
	if (raw.size() < 6 || raw[0] < 0xE0)
		abort();  // LZMA, dictionary reset, properties
	c.out_size = (((raw[0] & 0x1Fu) << 16) | (raw[1] << 8) | raw[2]) + 1u;
	const size_t in_size = ((raw[3] << 8) | raw[4]) + 1u;
	uint32_t props = raw[5];
	c.pb = props / 45;
	props %= 45;
	c.lp = props / 9;
	c.lc = props % 9;
	c.data.assign(raw.begin() + 6, raw.begin() + 6 + in_size);
	return c;
}

// One decoder's whole world: its state block, output and coder.
struct world {
	std::unique_ptr<xz::xz_lzma2> s{new xz::xz_lzma2};
	bytes out;
	xz::lzma_run r{};
	uint32_t result = 0;

	world(const chunk &c, size_t out_room, size_t misalign, uint32_t dict_size)
		: out(out_room + misalign, 0xA5)
	{
		memset(s.get(), 0, sizeof(*s));
		s->f.lc = c.lc;
		s->f.lp = c.lp;
		s->f.pb = c.pb;
		s->f.dict_size = dict_size;
		uint16_t *p = reinterpret_cast<uint16_t *>(&s->p);
		for (size_t i = 0; i < sizeof(s->p) / 2; ++i)
			p[i] = 1024;
		r.in = reinterpret_cast<uintptr_t>(c.data.data() + 5);
		r.in_end = reinterpret_cast<uintptr_t>(c.data.data() + c.data.size());
		r.range = 0xFFFFFFFFu;
		r.code = (static_cast<uint32_t>(c.data[1]) << 24) | (c.data[2] << 16) |
			 (c.data[3] << 8) | c.data[4];
		r.dict = out.data() + misalign;
		r.pos = 0;
	}
};

// Runs both up to first_end, then on to the output's end, with the
// output misalign bytes off a word boundary, and compares everything they
// leave.
void expect_same(const chunk &c, size_t first_end, const std::string &what, size_t misalign = 0,
		 uint32_t dict_size = 1u << 20)
{
	const size_t room = c.out_size;
	world a(c, room, misalign, dict_size), b(c, room, misalign, dict_size);
	for (size_t end : {first_end, room}) {
		a.r.end = b.r.end = end;
		a.result = lzma_decode(a.s.get(), &a.r);
		b.result = lzma_decode_portable(b.s.get(), &b.r);
		SCOPED_TRACE(what + ", end " + std::to_string(end));
		ASSERT_EQ(a.result, b.result);
		ASSERT_EQ(a.r.pos, b.r.pos);
		ASSERT_EQ(a.r.in, b.r.in);
		ASSERT_EQ(a.r.range, b.r.range);
		ASSERT_EQ(a.r.code, b.r.code);
		ASSERT_EQ(a.s->f.state, b.s->f.state);
		ASSERT_EQ(a.s->f.rep0, b.s->f.rep0);
		ASSERT_EQ(a.s->f.rep1, b.s->f.rep1);
		ASSERT_EQ(a.s->f.rep2, b.s->f.rep2);
		ASSERT_EQ(a.s->f.rep3, b.s->f.rep3);
		ASSERT_EQ(0, memcmp(&a.s->p, &b.s->p, sizeof(a.s->p))) << "probabilities differ";
		ASSERT_TRUE(a.out == b.out) << "output differs";
		if (a.result == LZMA_STOP_CORRUPT)
			return;
	}
}

struct setting {
	const char *name;
	const char *lzma2;  // --lzma2 options
};

const setting kSettings[] = {
	{"default", "preset=6"},
	{"lc0_lp2", "preset=6,lc=0,lp=2,pb=0"},
	{"lc4_pb4", "preset=6,lc=4,lp=0,pb=4"},
	{"lc1_lp3", "preset=6,lc=1,lp=3,pb=1"},
	{"lc2_lp2", "preset=9,lc=2,lp=2,pb=3"},
};

bytes mixed_data()
{
	bytes d = arm_code(40 * 1024);
	const bytes t = text_data(12 * 1024, 5);
	const bytes r = random_data(2 * 1024, 6);
	d.insert(d.end(), t.begin(), t.end());
	d.insert(d.end(), r.begin(), r.end());
	d.insert(d.end(), d.begin(), d.begin() + 8 * 1024);  // a far repeat
	d.insert(d.end(), 3000, 0);                          // a long run
	return d;
}

// Test names show the setting's name, not its bytes.
void PrintTo(const setting &st, std::ostream *os)
{
	*os << st.name;
}

class lzma_arm : public ::testing::TestWithParam<setting> {};

TEST_P(lzma_arm, matches_the_portable_decoder)
{
	const setting &st = GetParam();
	const bytes raw =
		xz_compress(mixed_data(), std::string("--format=raw --lzma2=") + st.lzma2);
	const chunk intact = first_chunk(raw);
	ASSERT_GT(intact.out_size, 32u * 1024);
	// Whole, at every output alignment (the match copies go by words), and
	// stopping at output limits on the way.
	for (size_t misalign = 0; misalign < 4; ++misalign)
		expect_same(intact, intact.out_size, "intact", misalign);
	for (size_t end :
	     {size_t{1}, size_t{2}, size_t{777}, intact.out_size / 2, intact.out_size - 1})
		expect_same(intact, end, "intact");
	// A dictionary smaller than the distances used.
	expect_same(intact, intact.out_size, "4 KiB dictionary", 0, 4096);
	// Bits flipped here and there: wrong distances, lengths past the end,
	// input that runs out.
	uint32_t rnd = 12345;
	for (int k = 0; k < 40; ++k) {
		chunk bad = intact;
		rnd = rnd * 1664525u + 1013904223u;
		const size_t at = 5 + (rnd >> 8) % (bad.data.size() - 5);
		bad.data[at] ^= static_cast<uint8_t>(1u << ((rnd >> 4) & 7));
		if (k % 4 == 3)
			bad.data.resize(at + 1);  // and cut short there
		expect_same(bad, bad.out_size / 3, "flip at " + std::to_string(at), k & 3);
	}
}

INSTANTIATE_TEST_SUITE_P(xz, lzma_arm, ::testing::ValuesIn(kSettings),
			 [](const ::testing::TestParamInfo<setting> &info) {
				 return std::string(info.param.name);
			 });

}  // namespace
}  // namespace xz_test
