// The LZMA symbol decoder, the innermost loop of LZMA2 decoding.
//
// lzma_decode(s, r) decodes symbols with the probabilities and state in s
// (xz_lzma2) into r->dict[r->pos, r->end), where dict is the output from
// the last dictionary reset, reading the range-coded input from r->in on.
// It stops after the symbol that reaches end (LZMA_STOP_DONE), before a
// match that would pass it (LZMA_STOP_LIMIT), or at a distance outside the
// decoded part of the dictionary or beyond the block's dictionary size
// (LZMA_STOP_CORRUPT). On return r holds the coder state and position
// after the last whole symbol, and s->f the state and rep0 (rep1 to rep3
// are kept there throughout). Input bytes are never read at or past
// r->in_end: a missing byte counts as zero and r->in still advances, so
// r->in > r->in_end tells that the input fell short.
//
// ARM builds use lzma_decode_arm.S, the same steps written for the
// instruction set (conditional execution makes each bit branch-free); the
// others compile xz_lzma_decode.cpp. The offsets below are shared by both
// and checked against the C++ layout in xz_private.h.
#pragma once

#define LZMA_STOP_DONE 0
#define LZMA_STOP_LIMIT 1
#define LZMA_STOP_CORRUPT 2

// lzma_run, 32-bit layout.
#define LZMA_RUN_IN 0
#define LZMA_RUN_IN_END 4
#define LZMA_RUN_RANGE 8
#define LZMA_RUN_CODE 12
#define LZMA_RUN_DICT 16
#define LZMA_RUN_POS 20
#define LZMA_RUN_END 24

// xz_lzma2: the fields, then the probabilities at LZMA_PROBS.
#define LZMA_F_STATE 0
#define LZMA_F_REP0 4
#define LZMA_F_REP1 8
#define LZMA_F_REP2 12
#define LZMA_F_REP3 16
#define LZMA_F_LC 20
#define LZMA_F_LP 24
#define LZMA_F_PB 28
#define LZMA_F_DICT_SIZE 40
#define LZMA_PROBS 56

// Byte offsets in lzma_probs.
#define LZMA_P_IS_MATCH 0
#define LZMA_P_IS_REP 384
#define LZMA_P_IS_REP0 408
#define LZMA_P_IS_REP1 432
#define LZMA_P_IS_REP2 456
#define LZMA_P_IS_REP0_LONG 480
#define LZMA_P_DIST_SLOT 864
#define LZMA_P_DIST_SPECIAL 1376
#define LZMA_P_DIST_ALIGN 1604
#define LZMA_P_MATCH_LEN 1636
#define LZMA_P_REP_LEN 2664
#define LZMA_P_LITERAL 3692
// ... and in lzma_len_probs.
#define LZMA_L_CHOICE2 2
#define LZMA_L_LOW 4
#define LZMA_L_MID 260
#define LZMA_L_HIGH 516

#ifndef __ASSEMBLER__

#include <stddef.h>
#include <stdint.h>

namespace xz {

struct xz_lzma2;

struct lzma_run {
	uintptr_t in;      // next input byte
	uintptr_t in_end;  // end of the input
	uint32_t range;
	uint32_t code;
	uint8_t *dict;
	size_t pos;
	size_t end;
};

#if defined(__arm__)
static_assert(offsetof(lzma_run, in_end) == LZMA_RUN_IN_END &&
		      offsetof(lzma_run, range) == LZMA_RUN_RANGE &&
		      offsetof(lzma_run, code) == LZMA_RUN_CODE &&
		      offsetof(lzma_run, dict) == LZMA_RUN_DICT &&
		      offsetof(lzma_run, pos) == LZMA_RUN_POS &&
		      offsetof(lzma_run, end) == LZMA_RUN_END,
	      "lzma_run as lzma_decode_arm.S reads it");
#endif

}  // namespace xz

// Returns LZMA_STOP_DONE, LZMA_STOP_LIMIT or LZMA_STOP_CORRUPT.
extern "C" uint32_t lzma_decode(xz::xz_lzma2 *s, xz::lzma_run *r);

#endif
