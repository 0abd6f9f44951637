// The block check's pass in portable C++ (see xz_private.h), for
// processors without crc32_unfilter_arm.S.
#include "xz_private.h"

namespace {

// A table entry by the byte of v at bit shift: on these processors a load
// indexes by a byte register, scaled, in one instruction.
inline uint32_t entry(const uint32_t *t, uint32_t v, uint32_t shift)
{
	return t[(v >> shift) & 0xFF];
}

}  // namespace

extern "C" uint32_t xz_crc32_unfilter(uint8_t *buf, size_t size, uint32_t bl_byte,
				      const xz::crc32_tables &t)
{
	xz::word32 *const first = reinterpret_cast<xz::word32 *>(buf);
	xz::word32 *const end = first + size / 4;
	xz::word32 *p = first;
	uint32_t crc = ~0u;
	// The filter on one word.
	const auto unfilter = [&](xz::word32 *w) {
		uint32_t v = *w;
		if ((v >> 24) == bl_byte) {
			// The BL at block offset i holds its target / 4; its offset is
			// that minus (i + 8) / 4, in 24 bits.
			const uint32_t q = static_cast<uint32_t>(w - first) + 2;
			v = ((v - q) & 0x00FFFFFFu) | (xz::kBlByte << 24);
			*w = v;
		}
		return v;
	};
	// Sixteen bytes a step, then four.
	for (; end - p >= 4; p += 4) {
		const uint32_t a = unfilter(p) ^ crc;
		const uint32_t b = unfilter(p + 1);
		const uint32_t c = unfilter(p + 2);
		const uint32_t d = unfilter(p + 3);
		crc = entry(t[15], a, 0) ^ entry(t[14], a, 8) ^ entry(t[13], a, 16) ^
		      entry(t[12], a, 24) ^ entry(t[11], b, 0) ^ entry(t[10], b, 8) ^
		      entry(t[9], b, 16) ^ entry(t[8], b, 24) ^ entry(t[7], c, 0) ^
		      entry(t[6], c, 8) ^ entry(t[5], c, 16) ^ entry(t[4], c, 24) ^
		      entry(t[3], d, 0) ^ entry(t[2], d, 8) ^ entry(t[1], d, 16) ^
		      entry(t[0], d, 24);
	}
	for (; p != end; ++p) {
		const uint32_t v = unfilter(p) ^ crc;
		crc = entry(t[3], v, 0) ^ entry(t[2], v, 8) ^ entry(t[1], v, 16) ^
		      entry(t[0], v, 24);
	}
	return xz::crc32(reinterpret_cast<uint8_t *>(end), size & 3, ~crc);
}
