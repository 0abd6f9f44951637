// The block check's pass in portable C++ (see xz_private.h), for
// processors without crc32_unfilter_arm.S.
#include "xz_private.h"

namespace {

// A table entry by its byte offset: with the mask in a register, each
// lookup is one AND of a shifted operand and one load.
inline uint32_t entry(const uint32_t *t, uint32_t offset) {
  return *reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(t) + offset);
}

}  // namespace

extern "C" uint32_t xz_crc32_unfilter(uint8_t *buf, size_t size, uint32_t bl_byte,
                                      const xz::crc32_tables &t) {
  const uint32_t *const t0 = t[0];
  const uint32_t *const t1 = t[1];
  const uint32_t *const t2 = t[2];
  const uint32_t *const t3 = t[3];
  uint32_t mask = 0xFF << 2;
  asm("" : "+r"(mask));  // kept in a register, not folded into the shifts
  xz::word32 *const first = reinterpret_cast<xz::word32 *>(buf);
  xz::word32 *const end = first + size / 4;
  uint32_t crc = ~0u;
  for (xz::word32 *p = first; p != end; ++p) {
    uint32_t v = *p;
    if ((v >> 24) == bl_byte) {
      // The BL at block offset i holds its target / 4; its offset is
      // that minus (i + 8) / 4, in 24 bits.
      const uint32_t q = static_cast<uint32_t>(p - first) + 2;
      v = ((v - q) & 0x00FFFFFFu) | (xz::kBlByte << 24);
      *p = v;
    }
    v ^= crc;
    crc = entry(t3, (v << 2) & mask) ^ entry(t2, (v >> 6) & mask) ^
          entry(t1, (v >> 14) & mask) ^ entry(t0, (v >> 22) & mask);
  }
  return xz::crc32(reinterpret_cast<uint8_t *>(end), size & 3, ~crc);
}
