// The LZMA symbol decoder in portable C++ (see xz_lzma.h), for processors
// without lzma_decode_arm.S: the same result, coder state and output, with
// the branches that processors with branch prediction handle well (only
// literal bits and a far distance's align bits, the hardest to guess, are
// decoded without one).
// Single-call mode: the output is the dictionary, so a match is copied
// inside it.
#include "xz_lzma.h"
#include "xz_mem.h"
#include "xz_private.h"

// Test builds for ARM compile this file under another name beside the
// assembly, to compare the two.
#ifndef XZ_LZMA_DECODE
#define XZ_LZMA_DECODE lzma_decode
#endif

namespace xz {
namespace {

constexpr uint32_t kRcTop = 1u << 24;
constexpr uint32_t kProbBits = 11;
constexpr uint32_t kMoveBits = 5;
constexpr uint32_t kMatchLenMin = 2;
constexpr uint32_t kDistModelEnd = 14;  // first slot coded with direct bits
constexpr uint32_t kAlignBits = 4;

// The state after a literal, looked up: a choice between three values is
// hard to guess.
constexpr uint8_t kStateAfterLiteral[kStates] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};

// Copies len bytes (at least 2, as a match has) to dst from dist bytes
// before it (dist >= 1; when the two overlap, the pattern repeats). A
// piece of n bytes from a distance of at least n never overlaps its
// source, so a match goes in such pieces, the last one ending with the
// match (it may cover bytes copied already, with the same values). The
// shortest matches, the most common, are tested for first.
inline void copy_match(uint8_t *dst, uint32_t dist, uint32_t len)
{
	const uint8_t *src = dst - dist;
	if (len <= 4 && dist >= 2) {  // len 2 to 4
		memcpy(dst, src, 2);
		memcpy(dst + len - 2, src + len - 2, 2);
	} else if (len <= 8 && dist >= 4) {  // len 5 to 8
		memcpy(dst, src, 4);
		memcpy(dst + len - 4, src + len - 4, 4);
	} else if (dist >= 8) {
		for (; len > 8; len -= 8, dst += 8, src += 8)
			memcpy(dst, src, 8);
		memcpy(dst + len - 8, src + len - 8, 8);
	} else {
		do
			*dst++ = *src++;
		while (--len != 0);
	}
}

// The range decoder works on the locals range, code, in and in_end.
// Reading past the input never happens: a missing byte counts as zero and
// in still advances (see xz_lzma.h).
#define RC_NORMALIZE() \
	do { \
		if (range < kRcTop) { \
			range <<= 8; \
			code = (code << 8) | \
			       (in < in_end ? *reinterpret_cast<const uint8_t *>(in) : 0u); \
			++in; \
		} \
	} while (0)

#define RC_IF0(p) \
	RC_NORMALIZE(); \
	bound = (range >> kProbBits) * (uint32_t) * (p); \
	if (code < bound)

#define RC_UPDATE0(p) \
	range = bound; \
	*(p) = (uint16_t)(*(p) + (((1u << kProbBits) - *(p)) >> kMoveBits))

#define RC_UPDATE1(p) \
	range -= bound; \
	code -= bound; \
	*(p) = (uint16_t)(*(p) - (*(p) >> kMoveBits))

// One bit of a bit tree: sym gains the decoded bit.
#define RC_TREE_BIT(probs, sym) \
	do { \
		uint16_t *pt_ = &(probs)[sym]; \
		RC_IF0(pt_) \
		{ \
			RC_UPDATE0(pt_); \
			sym <<= 1; \
		} \
		else \
		{ \
			RC_UPDATE1(pt_); \
			sym = (sym << 1) + 1; \
		} \
	} while (0)

// One bit of a reverse bit tree: i walks the tree, the bit goes into
// value at mask.
#define RC_REVERSE_BIT(probs, i, value, mask) \
	do { \
		uint16_t *pt_ = &(probs)[i]; \
		RC_IF0(pt_) \
		{ \
			RC_UPDATE0(pt_); \
			i <<= 1; \
		} \
		else \
		{ \
			RC_UPDATE1(pt_); \
			i = (i << 1) + 1; \
			value |= mask; \
		} \
	} while (0)

#define RC_TREE3(probs, sym) \
	do { \
		sym = 1; \
		RC_TREE_BIT(probs, sym); \
		RC_TREE_BIT(probs, sym); \
		RC_TREE_BIT(probs, sym); \
	} while (0)

// A bit of a literal without a branch on its value (literal bits are the
// hardest to guess): declares m0, all ones for a 0 and zero for a 1 (the
// borrow of code - bound, taken from a 64-bit difference, which is the
// shortest way to it), and combines the two ways with it, as compilers turn
// a plain choice back into a branch. prob is the probability at pt, already
// loaded. Both updates are prob + (target - prob) / 32 rounded down, with
// target 2048 for a 0 and 31 for a 1 (the latter equals prob - prob / 32).
#define RC_MASK_BIT(pt, prob, m0) \
	RC_NORMALIZE(); \
	bound = (range >> kProbBits) * (prob); \
	const uint32_t m0 = static_cast<uint32_t>((static_cast<uint64_t>(code) - bound) >> 32); \
	do { \
		const uint32_t target_ = 31 + (((1u << kProbBits) - 31) & m0); \
		range = (range - bound) - ((range - bound - bound) & m0); \
		code = (code - bound) + (bound & m0); \
		*(pt) = static_cast<uint16_t>( \
			(prob) + static_cast<uint32_t>(static_cast<int32_t>(target_ - (prob)) >> \
						       kMoveBits)); \
	} while (0)

// One bit of a literal's tree. prob holds the probability at probs[sym];
// while the bit is decoded, both children's are loaded (next), and the one
// the bit picks becomes the next prob, so no load waits for the bit.
#define RC_LITERAL_BIT(probs, sym, prob, next) \
	do { \
		uint16_t *pt_ = &(probs)[sym]; \
		uint32_t c0_ = 0, c1_ = 0; \
		if (next) { \
			c0_ = pt_[sym]; \
			c1_ = pt_[sym + 1]; \
		} \
		RC_MASK_BIT(pt_, prob, m_); \
		sym = (sym << 1) + 1 + m_; \
		prob = c1_ ^ ((c0_ ^ c1_) & m_); \
	} while (0)

#define RC_LITERAL8(probs, sym) \
	do { \
		sym = 1; \
		uint32_t prob_ = (probs)[1]; \
		RC_LITERAL_BIT(probs, sym, prob_, true); \
		RC_LITERAL_BIT(probs, sym, prob_, true); \
		RC_LITERAL_BIT(probs, sym, prob_, true); \
		RC_LITERAL_BIT(probs, sym, prob_, true); \
		RC_LITERAL_BIT(probs, sym, prob_, true); \
		RC_LITERAL_BIT(probs, sym, prob_, true); \
		RC_LITERAL_BIT(probs, sym, prob_, true); \
		RC_LITERAL_BIT(probs, sym, prob_, false); \
	} while (0)

// One bit of a matched literal (the locals lit, mb, offs, sym, pt, prob).
// offs is 0x100 while the decoded bits equal those of the match byte, 0
// after; bit 8 of mb is the match byte's bit being decoded. pt and prob are
// the bit's probability; both ways on are loaded while it is decoded.
#define RC_MATCHED_BIT() \
	do { \
		const uint32_t bit_ = mb & offs; \
		const uint32_t offs0_ = offs ^ bit_; \
		mb <<= 1; \
		const uint32_t c0_ = lit[offs0_ + (mb & offs0_) + (sym << 1)]; \
		const uint32_t c1_ = lit[bit_ + (mb & bit_) + (sym << 1) + 1]; \
		RC_MASK_BIT(pt, prob, m_); \
		sym = (sym << 1) + 1 + m_; \
		/* A 1 keeps the match bit, a 0 its complement. */ \
		offs = bit_ ^ (offs & m_); \
		pt = &lit[offs + (mb & offs) + sym]; \
		prob = c1_ ^ ((c0_ ^ c1_) & m_); \
	} while (0)

// One bit of a distance's four align bits without a branch on its value
// (the locals pa, i, prob and rep0; next as in RC_LITERAL_BIT).
#define RC_ALIGN_BIT(bit, next) \
	do { \
		uint32_t c0_ = 0, c1_ = 0; \
		if (next) { \
			c0_ = pa[2 * i]; \
			c1_ = pa[2 * i + 1]; \
		} \
		RC_MASK_BIT(&pa[i], prob, m_); \
		rep0 |= (bit) & ~m_; \
		i = 2 * i + 1 + m_; \
		prob = c1_ ^ ((c0_ ^ c1_) & m_); \
	} while (0)

#define RC_TREE8(probs, sym) \
	do { \
		sym = 1; \
		RC_TREE_BIT(probs, sym); \
		RC_TREE_BIT(probs, sym); \
		RC_TREE_BIT(probs, sym); \
		RC_TREE_BIT(probs, sym); \
		RC_TREE_BIT(probs, sym); \
		RC_TREE_BIT(probs, sym); \
		RC_TREE_BIT(probs, sym); \
		RC_TREE_BIT(probs, sym); \
	} while (0)

// Match length (2..273) into len, from length coder lp.
#define DECODE_LEN(lp) \
	do { \
		uint16_t *pc_ = &(lp).choice; \
		RC_IF0(pc_) \
		{ \
			RC_UPDATE0(pc_); \
			RC_TREE3((lp).low + pos_state * 8, sym); \
			len = sym - 8 + kMatchLenMin; \
		} \
		else \
		{ \
			RC_UPDATE1(pc_); \
			pc_ = &(lp).choice2; \
			RC_IF0(pc_) \
			{ \
				RC_UPDATE0(pc_); \
				RC_TREE3((lp).mid + pos_state * 8, sym); \
				len = sym - 8 + kMatchLenMin + 8; \
			} \
			else \
			{ \
				RC_UPDATE1(pc_); \
				RC_TREE8((lp).high, sym); \
				len = sym - 256 + kMatchLenMin + 16; \
			} \
		} \
	} while (0)

}  // namespace

extern "C" uint32_t XZ_LZMA_DECODE(xz_lzma2 *s, lzma_run *r)
{
	lzma_probs &P = s->p;
	lzma2_fields &f = s->f;
	uintptr_t in = r->in;
	const uintptr_t in_end = r->in_end;
	uint32_t range = r->range;
	uint32_t code = r->code;
	uint8_t *const dict = r->dict;
	const size_t end = r->end;
	uint32_t bound;
	uint32_t state = f.state;
	uint32_t rep0 = f.rep0, rep1 = f.rep1, rep2 = f.rep2, rep3 = f.rep3;
	const uint32_t lc = f.lc;
	const uint32_t lp_mask = (1u << f.lp) - 1;
	const uint32_t pb_mask = (1u << f.pb) - 1;
	const size_t dict_size = f.dict_size;
	size_t pos = r->pos;
	uint32_t stop = LZMA_STOP_DONE;

	while (pos < end) {
		const uint32_t pos_state = static_cast<uint32_t>(pos) & pb_mask;
		uint32_t sym;
		uint32_t len;
		uint16_t *p = &P.is_match[state * kPosStatesMax + pos_state];
		RC_IF0(p)
		{
			RC_UPDATE0(p);
			const uint32_t prev = pos != 0 ? dict[pos - 1] : 0;
			uint16_t *lit = P.literal +
					kLiteralCoderSize *
						(((static_cast<uint32_t>(pos) & lp_mask) << lc) +
						 (prev >> (8 - lc)));
			if (state < 7) {
				RC_LITERAL8(lit, sym);
			} else {
				// Matched literal: follow the byte at rep0 while the bits agree.
				if (rep0 >= pos) {
					stop = LZMA_STOP_CORRUPT;
					break;
				}
				uint32_t mb = static_cast<uint32_t>(dict[pos - rep0 - 1]) << 1;
				uint32_t offs = 0x100;
				sym = 1;
				uint16_t *pt = &lit[offs + (mb & offs) + sym];
				uint32_t prob = *pt;
				RC_MATCHED_BIT();
				RC_MATCHED_BIT();
				RC_MATCHED_BIT();
				RC_MATCHED_BIT();
				// On ARM code about three matched literals in four differ
				// from the match byte within four bits: their remaining
				// bits go the plain literal's shorter way.
				if (offs == 0) {
					RC_LITERAL_BIT(lit, sym, prob, true);
					RC_LITERAL_BIT(lit, sym, prob, true);
					RC_LITERAL_BIT(lit, sym, prob, true);
					RC_LITERAL_BIT(lit, sym, prob, false);
				} else {
					RC_MATCHED_BIT();
					RC_MATCHED_BIT();
					RC_MATCHED_BIT();
					RC_MASK_BIT(pt, prob, m);
					sym = (sym << 1) + 1 + m;
				}
			}
			dict[pos++] = static_cast<uint8_t>(sym);
			state = kStateAfterLiteral[state];
			continue;
		}
		RC_UPDATE1(p);

		p = &P.is_rep[state];
		RC_IF0(p)
		{
			// A match with a new distance.
			RC_UPDATE0(p);
			state = state < 7 ? 7 : 10;
			DECODE_LEN(P.match_len);
			rep3 = rep2;
			rep2 = rep1;
			rep1 = rep0;
			const uint32_t len_state = len < kMatchLenMin + 3 ? len - kMatchLenMin : 3;
			uint16_t *ps = P.dist_slot + len_state * 64;
			sym = 1;
			RC_TREE_BIT(ps, sym);
			RC_TREE_BIT(ps, sym);
			RC_TREE_BIT(ps, sym);
			RC_TREE_BIT(ps, sym);
			RC_TREE_BIT(ps, sym);
			RC_TREE_BIT(ps, sym);
			const uint32_t slot = sym - 64;
			if (slot < 4) {
				rep0 = slot;
			} else {
				uint32_t direct = (slot >> 1) - 1;
				rep0 = 2 | (slot & 1);
				if (slot < kDistModelEnd) {
					rep0 <<= direct;
					uint16_t *pd = P.dist_special + rep0 - slot - 1;
					uint32_t i = 1;
					uint32_t mask = 1;
					do {
						RC_REVERSE_BIT(pd, i, rep0, mask);
						mask <<= 1;
					} while (--direct != 0);
				} else {
					direct -= kAlignBits;
					do {
						RC_NORMALIZE();
						range >>= 1;
						code -= range;
						const uint32_t t =
							0u -
							(code >> 31);  // all ones when the bit is 0
						code += range & t;
						rep0 = (rep0 << 1) + (t + 1);
					} while (--direct != 0);
					rep0 <<= kAlignBits;
					// The align bits of a far distance are about as hard
					// to guess as a literal's.
					uint16_t *const pa = P.dist_align;
					uint32_t i = 1;
					uint32_t prob = pa[1];
					RC_ALIGN_BIT(1u, true);
					RC_ALIGN_BIT(2u, true);
					RC_ALIGN_BIT(4u, true);
					RC_ALIGN_BIT(8u, false);
				}
			}
		}
		else
		{
			RC_UPDATE1(p);
			p = &P.is_rep0[state];
			RC_IF0(p)
			{
				RC_UPDATE0(p);
				p = &P.is_rep0_long[state * kPosStatesMax + pos_state];
				RC_IF0(p)
				{
					// Short rep: one byte from rep0.
					RC_UPDATE0(p);
					state = state < 7 ? 9 : 11;
					if (rep0 >= pos || rep0 >= dict_size) {
						stop = LZMA_STOP_CORRUPT;
						break;
					}
					dict[pos] = dict[pos - rep0 - 1];
					++pos;
					continue;
				}
				RC_UPDATE1(p);
			}
			else
			{
				RC_UPDATE1(p);
				uint32_t dist;
				p = &P.is_rep1[state];
				RC_IF0(p)
				{
					RC_UPDATE0(p);
					dist = rep1;
				}
				else
				{
					RC_UPDATE1(p);
					p = &P.is_rep2[state];
					RC_IF0(p)
					{
						RC_UPDATE0(p);
						dist = rep2;
					}
					else
					{
						RC_UPDATE1(p);
						dist = rep3;
						rep3 = rep2;
					}
					rep2 = rep1;
				}
				rep1 = rep0;
				rep0 = dist;
			}
			state = state < 7 ? 8 : 11;
			DECODE_LEN(P.rep_len);
		}

		// Copy the match. The distance must lie in the decoded part of the
		// dictionary (which also rules out the end-of-payload marker).
		if (rep0 >= pos || rep0 >= dict_size) {
			stop = LZMA_STOP_CORRUPT;
			break;
		}
		if (len > end - pos) {
			stop = LZMA_STOP_LIMIT;
			break;
		}
		copy_match(dict + pos, rep0 + 1, len);
		pos += len;
	}

	r->in = in;
	r->range = range;
	r->code = code;
	r->pos = pos;
	f.state = state;
	f.rep0 = rep0;
	f.rep1 = rep1;
	f.rep2 = rep2;
	f.rep3 = rep3;
	return stop;
}

}  // namespace xz
