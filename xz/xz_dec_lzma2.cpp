// LZMA2 chunk sequencing and the LZMA decoder.
//
// Single-call mode: the whole output buffer is the dictionary, so matches
// are copied inside the output and nothing is staged. Each LZMA chunk is
// decoded in one go with the range coder held in locals; input reads are
// bounded by the chunk's compressed size and output writes by the caller's
// buffer.
#include "xz_mem.h"
#include "xz_private.h"

namespace xz {
namespace {

constexpr uint32_t kRcTop = 1u << 24;
constexpr uint32_t kProbBits = 11;
constexpr uint16_t kProbInit = 1u << (kProbBits - 1);
constexpr uint32_t kMoveBits = 5;
constexpr uint32_t kMatchLenMin = 2;
constexpr uint32_t kDistModelEnd = 14;  // first slot coded with direct bits
constexpr uint32_t kAlignBits = 4;

// Outcome of decoding one stretch of LZMA symbols.
enum class lzma_stop {
  done,     // reached the end of the stretch exactly
  limit,    // a symbol needs output past the end of the stretch
  corrupt,  // a distance outside the dictionary
};

void lzma_reset_state(xz_lzma2 *s) {
  lzma2_fields &f = s->f;
  f.state = 0;
  f.rep0 = f.rep1 = f.rep2 = f.rep3 = 0;
  // Everything before the literal coders, then the coders in use.
  uint16_t *p = reinterpret_cast<uint16_t *>(&s->p);
  const size_t n = offsetof(lzma_probs, literal) / sizeof(uint16_t) +
                   (kLiteralCoderSize << (f.lc + f.lp));
  for (size_t i = 0; i < n; ++i) p[i] = kProbInit;
}

// Processors with cheap unaligned 8-byte accesses copy matches 8 bytes at
// a time; the benchmark builds it off to measure the image's path.
#ifndef XZ_WIDE_COPY
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
#define XZ_WIDE_COPY 1
#else
#define XZ_WIDE_COPY 0
#endif
#endif

// Copies len bytes from dst - dist to dst (dist >= 1, regions may overlap
// as a repeating pattern). room is how many bytes may be written at dst.
inline void copy_match(uint8_t *dst, size_t dist, uint32_t len, size_t room) {
  const uint8_t *src = dst - dist;
#if XZ_WIDE_COPY
  // Eight bytes at a time, possibly writing up to 7 bytes past the match
  // (they lie inside the buffer and are overwritten by what follows).
  if (room - len >= 8) {
    if (dist < 8) {
      // Lay down the first 8 bytes one by one; then the pattern repeats
      // with a period that is a multiple of dist and at least 8.
      static constexpr uint8_t kPeriod[8] = {0, 8, 8, 9, 8, 10, 12, 14};
      for (int i = 0; i < 8; ++i) dst[i] = src[i];
      if (len <= 8) return;
      dst += 8;
      len -= 8;
      src = dst - kPeriod[dist];
    }
    for (;;) {
      __builtin_memcpy(dst, src, 8);
      if (len <= 8) return;
      dst += 8;
      src += 8;
      len -= 8;
    }
  }
#else
  (void)room;
#endif
  for (uint32_t i = 0; i < len; ++i) dst[i] = src[i];
}

// Range decoder primitives over locals range, code, in, in_end, eof.
// Reading past the chunk's input never happens: a missing byte counts as
// zero and sets eof, which fails the chunk afterwards.
#define RC_NORMALIZE()                  \
  do {                                  \
    if (range < kRcTop) {               \
      range <<= 8;                      \
      code <<= 8;                       \
      if (in != in_end)                 \
        code |= *in++;                  \
      else                              \
        eof = true;                     \
    }                                   \
  } while (0)

#define RC_IF0(p)                                 \
  RC_NORMALIZE();                                 \
  bound = (range >> kProbBits) * (uint32_t)*(p);  \
  if (code < bound)

#define RC_UPDATE0(p)                                                   \
  range = bound;                                                        \
  *(p) = (uint16_t)(*(p) + (((1u << kProbBits) - *(p)) >> kMoveBits))

#define RC_UPDATE1(p) \
  range -= bound;     \
  code -= bound;      \
  *(p) = (uint16_t)(*(p) - (*(p) >> kMoveBits))

// One bit of a bit tree: sym gains the decoded bit.
#define RC_TREE_BIT(probs, sym)            \
  do {                                     \
    uint16_t *pt_ = &(probs)[sym];         \
    RC_IF0(pt_) {                          \
      RC_UPDATE0(pt_);                     \
      sym <<= 1;                           \
    } else {                               \
      RC_UPDATE1(pt_);                     \
      sym = (sym << 1) + 1;                \
    }                                      \
  } while (0)

// One bit of a reverse bit tree: i walks the tree, the bit goes into
// value at mask.
#define RC_REVERSE_BIT(probs, i, value, mask) \
  do {                                        \
    uint16_t *pt_ = &(probs)[i];              \
    RC_IF0(pt_) {                             \
      RC_UPDATE0(pt_);                        \
      i <<= 1;                                \
    } else {                                  \
      RC_UPDATE1(pt_);                        \
      i = (i << 1) + 1;                       \
      value |= mask;                          \
    }                                         \
  } while (0)

#define RC_TREE3(probs, sym) \
  do {                       \
    sym = 1;                 \
    RC_TREE_BIT(probs, sym); \
    RC_TREE_BIT(probs, sym); \
    RC_TREE_BIT(probs, sym); \
  } while (0)

#define RC_TREE8(probs, sym) \
  do {                       \
    sym = 1;                 \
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
#define DECODE_LEN(lp)                                  \
  do {                                                  \
    uint16_t *pc_ = &(lp).choice;                       \
    RC_IF0(pc_) {                                       \
      RC_UPDATE0(pc_);                                  \
      RC_TREE3((lp).low + pos_state * 8, sym);          \
      len = sym - 8 + kMatchLenMin;                     \
    } else {                                            \
      RC_UPDATE1(pc_);                                  \
      pc_ = &(lp).choice2;                              \
      RC_IF0(pc_) {                                     \
        RC_UPDATE0(pc_);                                \
        RC_TREE3((lp).mid + pos_state * 8, sym);        \
        len = sym - 8 + kMatchLenMin + 8;               \
      } else {                                          \
        RC_UPDATE1(pc_);                                \
        RC_TREE8((lp).high, sym);                       \
        len = sym - 256 + kMatchLenMin + 16;            \
      }                                                 \
    }                                                   \
  } while (0)

// The range-coded part of one LZMA chunk.
struct rc_chunk {
  const uint8_t *in;      // first byte after the 5 init bytes
  const uint8_t *in_end;  // end of the chunk's input
  uint32_t code;
  bool eof;               // a byte past in_end was wanted
};

// Decodes symbols into dict[pos, end), where dict is the output from the
// last dictionary reset and room is how many bytes from dict may be
// written. On return *pos_io is the new position and rc holds the coder
// state after the last symbol (range is returned through *range_io).
lzma_stop lzma_decode(xz_lzma2 *s, rc_chunk *rc, uint32_t *range_io, uint8_t *dict,
                      size_t *pos_io, size_t end, size_t room) {
  lzma_probs &P = s->p;
  lzma2_fields &f = s->f;
  const uint8_t *in = rc->in;
  const uint8_t *const in_end = rc->in_end;
  bool eof = rc->eof;
  uint32_t range = *range_io;
  uint32_t code = rc->code;
  uint32_t bound;
  uint32_t state = f.state;
  uint32_t rep0 = f.rep0, rep1 = f.rep1, rep2 = f.rep2, rep3 = f.rep3;
  const uint32_t lc = f.lc;
  const uint32_t lp_mask = (1u << f.lp) - 1;
  const uint32_t pb_mask = (1u << f.pb) - 1;
  const size_t dict_size = f.dict_size;
  size_t pos = *pos_io;
  lzma_stop stop = lzma_stop::done;

  while (pos < end) {
    const uint32_t pos_state = static_cast<uint32_t>(pos) & pb_mask;
    uint32_t sym;
    uint32_t len;
    uint16_t *p = &P.is_match[state * kPosStatesMax + pos_state];
    RC_IF0(p) {
      RC_UPDATE0(p);
      const uint32_t prev = pos != 0 ? dict[pos - 1] : 0;
      uint16_t *lit = P.literal + kLiteralCoderSize *
                                      (((static_cast<uint32_t>(pos) & lp_mask) << lc) +
                                       (prev >> (8 - lc)));
      if (state < 7) {
        RC_TREE8(lit, sym);
      } else {
        // Matched literal: follow the byte at rep0 while the bits agree.
        if (rep0 >= pos) {
          stop = lzma_stop::corrupt;
          break;
        }
        uint32_t match_byte = dict[pos - rep0 - 1];
        uint32_t offs = 0x100;
        sym = 1;
        do {
          match_byte <<= 1;
          const uint32_t match_bit = match_byte & offs;
          uint16_t *pl = &lit[offs + match_bit + sym];
          RC_IF0(pl) {
            RC_UPDATE0(pl);
            sym <<= 1;
            offs &= ~match_bit;
          } else {
            RC_UPDATE1(pl);
            sym = (sym << 1) + 1;
            offs &= match_bit;
          }
        } while (sym < 0x100);
      }
      dict[pos++] = static_cast<uint8_t>(sym);
      state = state < 4 ? 0 : (state < 10 ? state - 3 : state - 6);
      continue;
    }
    RC_UPDATE1(p);

    p = &P.is_rep[state];
    RC_IF0(p) {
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
            const uint32_t t = 0u - (code >> 31);  // all ones when the bit is 0
            code += range & t;
            rep0 = (rep0 << 1) + (t + 1);
          } while (--direct != 0);
          rep0 <<= kAlignBits;
          uint32_t i = 1;
          RC_REVERSE_BIT(P.dist_align, i, rep0, 1u);
          RC_REVERSE_BIT(P.dist_align, i, rep0, 2u);
          RC_REVERSE_BIT(P.dist_align, i, rep0, 4u);
          RC_REVERSE_BIT(P.dist_align, i, rep0, 8u);
        }
      }
    } else {
      RC_UPDATE1(p);
      p = &P.is_rep0[state];
      RC_IF0(p) {
        RC_UPDATE0(p);
        p = &P.is_rep0_long[state * kPosStatesMax + pos_state];
        RC_IF0(p) {
          // Short rep: one byte from rep0.
          RC_UPDATE0(p);
          state = state < 7 ? 9 : 11;
          if (rep0 >= pos || rep0 >= dict_size) {
            stop = lzma_stop::corrupt;
            break;
          }
          dict[pos] = dict[pos - rep0 - 1];
          ++pos;
          continue;
        }
        RC_UPDATE1(p);
      } else {
        RC_UPDATE1(p);
        uint32_t dist;
        p = &P.is_rep1[state];
        RC_IF0(p) {
          RC_UPDATE0(p);
          dist = rep1;
        } else {
          RC_UPDATE1(p);
          p = &P.is_rep2[state];
          RC_IF0(p) {
            RC_UPDATE0(p);
            dist = rep2;
          } else {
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
      stop = lzma_stop::corrupt;
      break;
    }
    if (len > end - pos) {
      stop = lzma_stop::limit;
      break;
    }
    copy_match(dict + pos, static_cast<size_t>(rep0) + 1, len, room - pos);
    pos += len;
  }

  rc->in = in;
  rc->eof = eof;
  rc->code = code;
  *range_io = range;
  f.state = state;
  f.rep0 = rep0;
  f.rep1 = rep1;
  f.rep2 = rep2;
  f.rep3 = rep3;
  *pos_io = pos;
  return stop;
}

uint32_t be16(const uint8_t *p) { return (static_cast<uint32_t>(p[0]) << 8) | p[1]; }

}  // namespace

void lzma2_reset(xz_lzma2 *s, uint32_t dict_size) {
  s->f.need_dict_reset = 1;
  s->f.need_props = 1;
  s->f.dict_size = dict_size;
  s->f.dict_start = 0;
}

xz_ret lzma2_decode(xz_lzma2 *s, lzma2_io *io) {
  lzma2_fields &f = s->f;
  for (;;) {
    if (io->in_pos >= io->in_limit) return XZ_DATA_ERROR;
    const uint32_t control = io->in[io->in_pos++];
    if (control == 0x00) return XZ_STREAM_END;

    if (control >= 0xE0 || control == 0x01) {
      f.need_props = 1;
      f.need_dict_reset = 0;
      f.dict_start = io->out_pos;
    } else if (f.need_dict_reset) {
      return XZ_DATA_ERROR;
    }
    uint8_t *const dict = io->out + f.dict_start;

    if (control < 0x80) {
      // Stored chunk (0x01 with, 0x02 without dictionary reset).
      if (control > 0x02) return XZ_DATA_ERROR;
      if (io->in_limit - io->in_pos < 2) return XZ_DATA_ERROR;
      const size_t size = be16(io->in + io->in_pos) + 1;
      io->in_pos += 2;
      const size_t in_avail = io->in_limit - io->in_pos;
      const size_t out_avail = io->out_limit - io->out_pos;
      if (size > in_avail || size > out_avail)
        return out_avail < in_avail ? XZ_BUF_ERROR : XZ_DATA_ERROR;
      memmove(io->out + io->out_pos, io->in + io->in_pos, size);
      io->in_pos += size;
      io->out_pos += size;
      continue;
    }

    // LZMA chunk: sizes, then the properties byte when new ones are set.
    const uint32_t header = control >= 0xC0 ? 5 : 4;
    if (io->in_limit - io->in_pos < header) return XZ_DATA_ERROR;
    const uint8_t *h = io->in + io->in_pos;
    const size_t out_size = (((control & 0x1F) << 16) | be16(h)) + 1;
    const size_t in_size = be16(h + 2) + 1;
    io->in_pos += header;
    if (control >= 0xC0) {
      // props = (pb * 5 + lp) * 9 + lc, split without a division routine.
      uint32_t props = h[4];
      if (props > (4 * 5 + 4) * 9 + 8) return XZ_DATA_ERROR;
      f.pb = 0;
      while (props >= 45) {
        props -= 45;
        ++f.pb;
      }
      f.lp = 0;
      while (props >= 9) {
        props -= 9;
        ++f.lp;
      }
      f.lc = props;
      if (f.lc + f.lp > 4) return XZ_DATA_ERROR;
      f.need_props = 0;
      lzma_reset_state(s);
    } else if (f.need_props) {
      return XZ_DATA_ERROR;
    } else if (control >= 0xA0) {
      lzma_reset_state(s);
    }

    // The range coder starts with a zero byte and the 32-bit code.
    if (in_size < 5) return XZ_DATA_ERROR;
    const size_t in_avail = io->in_limit - io->in_pos;
    const bool in_short = in_size > in_avail;
    const uint8_t *const chunk = io->in + io->in_pos;
    const uint8_t *const chunk_end = chunk + (in_short ? in_avail : in_size);
    if (chunk_end - chunk < 5) return XZ_DATA_ERROR;
    if (chunk[0] != 0x00) return XZ_DATA_ERROR;
    rc_chunk rc;
    rc.code = (static_cast<uint32_t>(chunk[1]) << 24) | (static_cast<uint32_t>(chunk[2]) << 16) |
              (static_cast<uint32_t>(chunk[3]) << 8) | chunk[4];
    rc.in = chunk + 5;
    rc.in_end = chunk_end;
    rc.eof = false;
    uint32_t range = 0xFFFFFFFFu;

    const size_t chunk_out_end = io->out_pos + out_size;
    const bool out_short = io->out_limit - io->out_pos < out_size;
    const size_t end = out_short ? io->out_limit : chunk_out_end;
    size_t pos = io->out_pos - f.dict_start;
    const lzma_stop stop = lzma_decode(s, &rc, &range, dict, &pos, end - f.dict_start,
                                       io->out_end - f.dict_start);
    io->out_pos = f.dict_start + pos;
    io->in_pos = static_cast<size_t>(rc.in - io->in);
    if (stop == lzma_stop::corrupt || rc.eof) return XZ_DATA_ERROR;
    if (io->out_pos != chunk_out_end || stop == lzma_stop::limit) {
      // More output was wanted than the limit allows.
      if (!out_short) return XZ_DATA_ERROR;
      return in_short && rc.in == rc.in_end ? XZ_DATA_ERROR : XZ_BUF_ERROR;
    }
    // The chunk must end exactly with its input, the coder flushed.
    if (range < kRcTop) {
      if (rc.in == rc.in_end) return XZ_DATA_ERROR;
      rc.code = (rc.code << 8) | *rc.in++;
      io->in_pos = static_cast<size_t>(rc.in - io->in);
    }
    if (in_short || rc.in != rc.in_end || rc.code != 0) return XZ_DATA_ERROR;
  }
}

}  // namespace xz
