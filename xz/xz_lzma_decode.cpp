// The LZMA symbol decoder in portable C++ (see xz_lzma.h), for processors
// without lzma_decode_arm.S. Single-call mode: the output is the
// dictionary, so a match is copied inside it.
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

// Copies len bytes (at least 1) to dst from dist bytes before it (dist >=
// 1; when the two overlap, the pattern repeats). A long match clear of its
// source goes to memcpy, which moves it a word at a time.
inline void copy_match(uint8_t *dst, uint32_t dist, uint32_t len) {
  constexpr uint32_t kCallFrom = 16;
  const uint8_t *src = dst - dist;
  // len >= kCallFrom and dist >= len, tested as one sign: neither
  // difference may wrap (a distance of 2 GiB or more just takes bytes).
  if (static_cast<int32_t>((len - kCallFrom) | (dist - len)) >= 0) {
    memcpy(dst, src, len);
    return;
  }
  do *dst++ = *src++;
  while (--len != 0);
}

// The range decoder works on the locals range, code, in and in_end.
//
//   RC_BIT(p)                  one bit with the probability at p, yielded
//                              as the value of the expression
//   RC_TREE(probs, sym, n)     n bits of a bit tree: sym (1 at the root)
//                              gains them, the probabilities at probs[sym]
//   RC_MATCHED(lit, sym, m)    a literal's bits predicted by the match byte
//                              m while they agree, then the rest as plain
//                              (sym 1 on entry, 0x100-0x1FF after)
//   RC_REVERSE(probs, n, dist) n bits of a reverse bit tree into dist from
//                              bit 0 up
//   RC_DIRECT(n, dist)         n bits of even probability appended to dist
#define RC_NORMALIZE()                                                                 \
  do {                                                                                 \
    if (range < kRcTop) {                                                              \
      range <<= 8;                                                                     \
      code = (code << 8) | (in < in_end ? *reinterpret_cast<const uint8_t *>(in) : 0u); \
      ++in;                                                                            \
    }                                                                                  \
  } while (0)

#define RC_BIT(where)                                             \
  ({                                                              \
    uint16_t *const at_ = (where);                                \
    RC_NORMALIZE();                                               \
    const uint32_t prob_ = *at_;                                  \
    const uint32_t bound_ = (range >> kProbBits) * prob_;         \
    const bool bit_ = code >= bound_;                             \
    if (bit_) {                                                   \
      range -= bound_;                                            \
      code -= bound_;                                             \
      *at_ = static_cast<uint16_t>(prob_ - (prob_ >> kMoveBits)); \
    } else {                                                      \
      range = bound_;                                             \
      *at_ = static_cast<uint16_t>(prob_ + (((1u << kProbBits) - prob_) >> kMoveBits)); \
    }                                                             \
    bit_;                                                         \
  })

#define RC_TREE(probs, sym, n)                             \
  do {                                                     \
    uint16_t *const probs_ = (probs);                      \
    for (uint32_t k_ = 0; k_ < (n); ++k_) {                \
      const uint32_t bit_ = RC_BIT(&probs_[sym]);          \
      sym = (sym << 1) + bit_;                             \
    }                                                      \
  } while (0)

#define RC_MATCHED(lit, sym, m)                                    \
  do {                                                             \
    uint16_t *const lit_ = (lit);                                  \
    uint32_t m_ = (m);                                             \
    do {                                                           \
      m_ <<= 1;                                                    \
      const uint32_t bit_ = RC_BIT(&lit_[0x100 + (m_ & 0x100) + sym]); \
      sym = (sym << 1) + bit_;                                     \
      if (((m_ >> 8) ^ bit_) & 1) break;                           \
    } while (sym < 0x100);                                         \
    while (sym < 0x100) {                                          \
      const uint32_t bit_ = RC_BIT(&lit_[sym]);                    \
      sym = (sym << 1) + bit_;                                     \
    }                                                              \
  } while (0)

#define RC_REVERSE(probs, n, dist)                          \
  do {                                                      \
    uint16_t *const probs_ = (probs);                       \
    uint32_t i_ = 1;                                        \
    for (uint32_t k_ = 0; k_ < (n); ++k_) {                 \
      const uint32_t bit_ = RC_BIT(&probs_[i_]);            \
      i_ = (i_ << 1) + bit_;                                \
      dist |= bit_ << k_;                                   \
    }                                                       \
  } while (0)

#define RC_DIRECT(n, dist)                                                    \
  do {                                                                        \
    for (uint32_t k_ = (n); k_ != 0; --k_) {                                  \
      RC_NORMALIZE();                                                         \
      range >>= 1;                                                            \
      code -= range;                                                          \
      const uint32_t t_ = 0u - (code >> 31); /* all ones when the bit is 0 */ \
      code += range & t_;                                                     \
      dist = (dist << 1) + (t_ + 1);                                          \
    }                                                                         \
  } while (0)


}  // namespace

extern "C" uint32_t XZ_LZMA_DECODE(xz_lzma2 *s, lzma_run *r) {
  lzma_probs &P = s->p;
  lzma2_fields &f = s->f;
  uintptr_t in = r->in;
  const uintptr_t in_end = r->in_end;
  uint32_t range = r->range;
  uint32_t code = r->code;
  uint8_t *const dict = r->dict;
  const size_t end = r->end;
  uint32_t state = f.state;
  uint32_t rep0 = f.rep0;  // rep1 to rep3 stay in f: only rep matches use them
  const uint32_t lc = f.lc;
  // Literal coder of a position and previous byte:
  // 3 * ((((pos << 8) + prev) & lit_mask) << lc) gives 0x300 times
  // ((pos & lp bits) << lc) + (prev >> (8 - lc)).
  const uint32_t lit_mask = (0x100u << f.lp) - (0x100u >> lc);
  const uint32_t pb_mask = (1u << f.pb) - 1;
  const size_t dict_size = f.dict_size;
  size_t pos = r->pos;
  uint32_t stop = LZMA_STOP_DONE;

  while (pos < end) {
    const uint32_t pos_state = static_cast<uint32_t>(pos) & pb_mask;
    uint32_t sym = 1;
    if (!RC_BIT(&P.is_match[state * kPosStatesMax + pos_state])) {
      const uint32_t prev = pos != 0 ? dict[pos - 1] : 0;
      uint16_t *const lit =
          P.literal + 3 * ((((static_cast<uint32_t>(pos) << 8) + prev) & lit_mask) << lc);
      if (state < 7) {
        RC_TREE(lit, sym, 8);
      } else {
        // Matched literal: the byte at rep0 predicts the bits.
        if (rep0 >= pos) {
          stop = LZMA_STOP_CORRUPT;
          break;
        }
        uint32_t match_byte = dict[pos - rep0 - 1];
        RC_MATCHED(lit, sym, match_byte);
      }
      dict[pos++] = static_cast<uint8_t>(sym);
      state = state < 4 ? 0 : (state < 10 ? state - 3 : state - 6);
      continue;
    }

    lzma_len_probs *lp;
    if (!RC_BIT(&P.is_rep[state])) {
      // A match with a new distance, decoded after its length.
      state = state < 7 ? 7 : 10;
      lp = &P.match_len;
      f.rep3 = f.rep2;
      f.rep2 = f.rep1;
      f.rep1 = rep0;
    } else {
      if (!RC_BIT(&P.is_rep0[state])) {
        if (!RC_BIT(&P.is_rep0_long[state * kPosStatesMax + pos_state])) {
          // Short rep: one byte from rep0.
          state = state < 7 ? 9 : 11;
          if (rep0 >= pos || rep0 >= dict_size) {
            stop = LZMA_STOP_CORRUPT;
            break;
          }
          dict[pos] = dict[pos - rep0 - 1];
          ++pos;
          continue;
        }
      } else {
        uint32_t dist;
        if (!RC_BIT(&P.is_rep1[state])) {
          dist = f.rep1;
        } else {
          if (!RC_BIT(&P.is_rep2[state])) {
            dist = f.rep2;
          } else {
            dist = f.rep3;
            f.rep3 = f.rep2;
          }
          f.rep2 = f.rep1;
        }
        f.rep1 = rep0;
        rep0 = dist;
      }
      state = state < 7 ? 8 : 11;
      lp = &P.rep_len;
    }

    // Match length, 2 to 273: a 3-bit tree for 2-9 and for 10-17, an
    // 8-bit one beyond.
    uint32_t len;
    if (!RC_BIT(&lp->choice)) {
      RC_TREE(lp->low + pos_state * 8, sym, 3);
      len = sym - 8 + kMatchLenMin;
    } else if (!RC_BIT(&lp->choice2)) {
      RC_TREE(lp->mid + pos_state * 8, sym, 3);
      len = sym - 8 + kMatchLenMin + 8;
    } else {
      RC_TREE(lp->high, sym, 8);
      len = sym - 256 + kMatchLenMin + 16;
    }

    if (lp == &P.match_len) {
      // Distance: a 6-bit slot (by length, 2 to 5 and more), then for
      // slot 4 and above its low bits, reverse-coded with probabilities
      // (below kDistModelEnd), or direct bits and four reverse-coded ones.
      sym = 1;
      RC_TREE(P.dist_slot + (len < kMatchLenMin + 3 ? len - kMatchLenMin : 3) * 64, sym, 6);
      const uint32_t slot = sym - 64;
      rep0 = slot;
      if (slot >= 4) {
        const uint32_t bits = (slot >> 1) - 1;
        rep0 = 2 | (slot & 1);
        if (slot < kDistModelEnd) {
          rep0 <<= bits;
          RC_REVERSE(P.dist_special + rep0 - slot - 1, bits, rep0);
        } else {
          RC_DIRECT(bits - kAlignBits, rep0);
          rep0 <<= kAlignBits;
          RC_REVERSE(P.dist_align, kAlignBits, rep0);
        }
      }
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
  return stop;
}


}  // namespace xz
