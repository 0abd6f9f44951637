// Decoder internals shared by the stream, LZMA2 and branch-call parts.
// Every block keeps fixed-width fields first and pads the rest, so the
// three sizes are the same in every build.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "xz.h"
#include "xz_lzma.h"

namespace xz {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are read little-endian");

// An aligned 32-bit word of a byte buffer.
using word32 = uint32_t __attribute__((may_alias));

// CRC-32 of buf[0, size) continued from crc (0 for a fresh sum).
uint32_t crc32(const uint8_t *buf, size_t size, uint32_t crc);

// Tables of the block check's pass: xz_crc32_table and more derived from
// it, for four bytes a step on ARM (crc32_unfilter_arm.S, which has
// registers for four) and sixteen on the others.
#if defined(__arm__)
inline constexpr uint32_t kCrcTables = 4;
#else
inline constexpr uint32_t kCrcTables = 16;
#endif
using crc32_tables = uint32_t[kCrcTables][256];
void crc32_make_tables(crc32_tables &t);

// Top byte of an ARM BL (condition "always"), and a value no byte has.
inline constexpr uint32_t kBlByte = 0xEB;
inline constexpr uint32_t kNoByte = 0x100;

}  // namespace xz

// The block check's pass over a whole decoded block at buf (4-byte
// aligned): undoes the ARM filter on every word whose top byte is bl_byte
// (kNoByte: none) and returns the CRC-32 of the result. ARM builds use
// crc32_unfilter_arm.S, the others xz_crc32.cpp.
extern "C" uint32_t xz_crc32_unfilter(uint8_t *buf, size_t size, uint32_t bl_byte,
				      const xz::crc32_tables &t);

namespace xz {

// ---------------------------------------------------------------- LZMA2

inline constexpr uint32_t kStates = 12;
inline constexpr uint32_t kPosStatesMax = 16;
inline constexpr uint32_t kLiteralCoderSize = 0x300;
inline constexpr uint32_t kLiteralCodersMax = 16;  // lc + lp <= 4

struct lzma_len_probs {
	uint16_t choice;
	uint16_t choice2;
	uint16_t low[kPosStatesMax * 8];
	uint16_t mid[kPosStatesMax * 8];
	uint16_t high[256];
};

struct lzma_probs {
	uint16_t is_match[kStates * kPosStatesMax];
	uint16_t is_rep[kStates];
	uint16_t is_rep0[kStates];
	uint16_t is_rep1[kStates];
	uint16_t is_rep2[kStates];
	uint16_t is_rep0_long[kStates * kPosStatesMax];
	uint16_t dist_slot[4 * 64];
	uint16_t dist_special[114];
	uint16_t dist_align[16];
	lzma_len_probs match_len;
	lzma_len_probs rep_len;
	uint16_t literal[kLiteralCoderSize * kLiteralCodersMax];
};
static_assert(sizeof(lzma_probs) == (1846 + 0x300 * 16) * 2);

struct lzma2_fields {
	// LZMA state carried from chunk to chunk.
	uint32_t state;
	uint32_t rep0, rep1, rep2, rep3;
	uint32_t lc, lp, pb;
	// LZMA2 sequencing.
	uint32_t need_dict_reset;
	uint32_t need_props;
	uint32_t dict_size;
	uint32_t reserved0;
	// Output index where the dictionary starts (the last reset).
	uint64_t dict_start;
};

struct xz_lzma2 {
	lzma2_fields f;
	// Between blocks the probabilities are dead (every block starts with new
	// properties and so a full reset); the block check borrows the space.
	union {
		lzma_probs p;
		crc32_tables crc;
	};
	uint8_t reserved[XZ_LZMA2_STATE_BYTES - sizeof(lzma2_fields) - sizeof(lzma_probs)];
};
static_assert(sizeof(crc32_tables) <= sizeof(lzma_probs));
static_assert(sizeof(xz_lzma2) == XZ_LZMA2_STATE_BYTES);

// The layout as xz_lzma.h gives it to lzma_decode_arm.S.
static_assert(offsetof(lzma2_fields, rep0) == LZMA_F_REP0 &&
	      offsetof(lzma2_fields, rep1) == LZMA_F_REP1 &&
	      offsetof(lzma2_fields, rep2) == LZMA_F_REP2 &&
	      offsetof(lzma2_fields, rep3) == LZMA_F_REP3 &&
	      offsetof(lzma2_fields, lc) == LZMA_F_LC && offsetof(lzma2_fields, lp) == LZMA_F_LP &&
	      offsetof(lzma2_fields, pb) == LZMA_F_PB &&
	      offsetof(lzma2_fields, dict_size) == LZMA_F_DICT_SIZE &&
	      offsetof(xz_lzma2, p) == LZMA_PROBS);
static_assert(offsetof(lzma_probs, is_rep) == LZMA_P_IS_REP &&
	      offsetof(lzma_probs, is_rep0) == LZMA_P_IS_REP0 &&
	      offsetof(lzma_probs, is_rep1) == LZMA_P_IS_REP1 &&
	      offsetof(lzma_probs, is_rep2) == LZMA_P_IS_REP2 &&
	      offsetof(lzma_probs, is_rep0_long) == LZMA_P_IS_REP0_LONG &&
	      offsetof(lzma_probs, dist_slot) == LZMA_P_DIST_SLOT &&
	      offsetof(lzma_probs, dist_special) == LZMA_P_DIST_SPECIAL &&
	      offsetof(lzma_probs, dist_align) == LZMA_P_DIST_ALIGN &&
	      offsetof(lzma_probs, match_len) == LZMA_P_MATCH_LEN &&
	      offsetof(lzma_probs, rep_len) == LZMA_P_REP_LEN &&
	      offsetof(lzma_probs, literal) == LZMA_P_LITERAL);
static_assert(offsetof(lzma_len_probs, choice2) == LZMA_L_CHOICE2 &&
	      offsetof(lzma_len_probs, low) == LZMA_L_LOW &&
	      offsetof(lzma_len_probs, mid) == LZMA_L_MID &&
	      offsetof(lzma_len_probs, high) == LZMA_L_HIGH);

// Input and output of one LZMA2 run. The decoder reads in[in_pos, in_limit)
// and writes nothing outside out[out_pos, out_limit).
struct lzma2_io {
	const uint8_t *in;
	size_t in_pos;
	size_t in_limit;
	uint8_t *out;
	size_t out_pos;
	size_t out_limit;
};

// Prepares for a new block whose dictionary property byte gave dict_size.
void lzma2_reset(xz_lzma2 *s, uint32_t dict_size);

// Decodes LZMA2 chunks up to and including the end marker. Results:
// XZ_STREAM_END at the end marker; XZ_BUF_ERROR when more output was
// needed past out_limit while input remained; XZ_DATA_ERROR for corrupt or
// truncated data.
[[nodiscard]] xz_ret lzma2_decode(xz_lzma2 *s, lzma2_io *io);

// ------------------------------------------------------- branch-call (ARM)

struct xz_bcj {
	uint32_t active;  // the current block has the ARM filter
	uint32_t reserved0;
	uint8_t reserved[XZ_BCJ_STATE_BYTES - 8];
};
static_assert(sizeof(xz_bcj) == XZ_BCJ_STATE_BYTES);

// Turns the absolute BL targets of a whole block buf[0, size) back into
// relative ones, byte by byte (any alignment).
void bcj_arm_decode(uint8_t *buf, size_t size);

// ----------------------------------------------------------- main state

struct main_fields {
	xz_bcj *bcj;
	xz_lzma2 *lzma2;
	uint32_t stream_flags;  // second byte of the stream flags
	uint32_t check_size;    // 0 or 4
	// What the blocks decoded so far make the index have to say.
	uint64_t block_count;
	uint64_t unpadded_sum;
	uint64_t uncompressed_sum;
	uint32_t records_crc;
	uint32_t reserved0;
};

}  // namespace xz

struct xz_dec {
	xz::main_fields f;
	uint8_t reserved[XZ_MAIN_STATE_BYTES - sizeof(xz::main_fields)];
};
static_assert(sizeof(xz_dec) == XZ_MAIN_STATE_BYTES);
