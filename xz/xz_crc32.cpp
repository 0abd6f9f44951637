// Reflected CRC-32 (polynomial 0xEDB88320) over the caller's table.
#include "xz_private.h"

namespace {

inline uint32_t *table()
{
	return xz_crc32_table_at();
}

}  // namespace

extern "C" void xz_crc32_init(void)
{
	uint32_t *const t = table();
	for (uint32_t i = 0; i < 256; ++i) {
		uint32_t r = i;
		// The mask is all ones when bit 0 is set, else 0.
		for (int k = 0; k < 8; ++k)
			r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1u)));
		t[i] = r;
	}
}

namespace xz {

uint32_t crc32(const uint8_t *buf, size_t size, uint32_t crc)
{
	const uint32_t *const t = table();
	// The inversions here and on return cancel between calls, so a result passed back as crc
	// continues the sum.
	crc = ~crc;
	for (size_t i = 0; i < size; ++i)
		crc = t[(crc ^ buf[i]) & 0xFF] ^ (crc >> 8);
	return ~crc;
}

void crc32_make_tables(crc32_tables &t)
{
	const uint32_t *const t0 = table();
	for (uint32_t i = 0; i < 256; ++i) {
		uint32_t r = t0[i];
		t[0][i] = r;
		for (uint32_t k = 1; k < kCrcTables; ++k) {
			// Appends one zero byte: t[k][i] covers byte i and k zeros, so xz_crc32_init must have
			// run.
			r = (r >> 8) ^ t0[r & 0xFF];
			t[k][i] = r;
		}
	}
}

}  // namespace xz
