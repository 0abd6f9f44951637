// Reflected CRC-32 (polynomial 0xEDB88320) over the caller's table.
#include "xz_private.h"

#ifdef OMREK_XZ_TABLE_IN_GOT
#include "got.h"
#endif

namespace {

// The caller's table. In the boot image the decoder runs after the address
// table fix-up and reaches the table through its got word, like every
// other variable of the decompressor.
inline uint32_t *table() {
#ifdef OMREK_XZ_TABLE_IN_GOT
  return reinterpret_cast<uint32_t *>(got_address(GOT_XZ_CRC32_TABLE));
#else
  return xz_crc32_table;
#endif
}

}  // namespace

extern "C" void xz_crc32_init(void) {
  uint32_t *const t = table();
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int k = 0; k < 8; ++k) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1u)));
    t[i] = r;
  }
}

namespace xz {

uint32_t crc32(const uint8_t *buf, size_t size, uint32_t crc) {
  const uint32_t *const t = table();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = t[(crc ^ buf[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void crc32_make_tables(crc32_tables &t) {
  const uint32_t *const t0 = table();
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = t0[i];
    for (uint32_t k = 0; k < 3; ++k) {
      r = (r >> 8) ^ t0[r & 0xFF];
      t[k][i] = r;
    }
  }
}

namespace {
// A table entry by its byte offset: with the mask in a register, each
// lookup is one AND of a shifted operand and one load.
inline uint32_t entry(const uint32_t *t, uint32_t offset) {
  return *reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(t) + offset);
}
}  // namespace

uint32_t crc32_unfilter(uint8_t *buf, size_t size, uint32_t bl_byte, const crc32_tables &t) {
  const uint32_t *const t0 = table();
  const uint32_t *const t1 = t[0];
  const uint32_t *const t2 = t[1];
  const uint32_t *const t3 = t[2];
  uint32_t mask = 0xFF << 2;
  asm("" : "+r"(mask));  // kept in a register, not folded into the shifts
  word32 *const first = reinterpret_cast<word32 *>(buf);
  word32 *const end = first + size / 4;
  word32 *p = first;
  uint32_t crc = ~0u;
  if (p != end) do {
      uint32_t v = *p++;
      if ((v >> 24) == bl_byte) {
        // The BL at block offset i holds its target / 4; its offset is
        // that minus (i + 8) / 4, in 24 bits.
        const uint32_t q = static_cast<uint32_t>(p - first) + 1;
        v = ((v - q) & 0x00FFFFFFu) | (kBlByte << 24);
        p[-1] = v;
      }
      v ^= crc;
      crc = entry(t3, (v << 2) & mask) ^ entry(t2, (v >> 6) & mask) ^
            entry(t1, (v >> 14) & mask) ^ entry(t0, (v >> 22) & mask);
    } while (p != end);
  return crc32(reinterpret_cast<uint8_t *>(end), size & 3, ~crc);
}

}  // namespace xz
