// The block check's pass in portable C++ (see xz_private.h), for
// processors without crc32_unfilter_arm.S.
#include "xz_private.h"

namespace {

// A table entry by its byte offset: with the mask in a register, each
// lookup is one AND of a shifted operand and one load.
inline uint32_t entry(const uint32_t *t, uint32_t offset)
{
	return *reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(t) + offset);
}

}  // namespace

extern "C" uint32_t xz_crc32_unfilter(uint8_t *buf, size_t size, uint32_t bl_byte,
				      const xz::crc32_tables &t)
{
	uint32_t mask = 0xFF << 2;
	asm("" : "+r"(mask));  // kept in a register, not folded into the shifts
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
	// Eight bytes a step, then four.
	for (; end - p >= 2; p += 2) {
		const uint32_t a = unfilter(p) ^ crc;
		const uint32_t b = unfilter(p + 1);
		crc = entry(t[7], (a << 2) & mask) ^ entry(t[6], (a >> 6) & mask) ^
		      entry(t[5], (a >> 14) & mask) ^ entry(t[4], (a >> 22) & mask) ^
		      entry(t[3], (b << 2) & mask) ^ entry(t[2], (b >> 6) & mask) ^
		      entry(t[1], (b >> 14) & mask) ^ entry(t[0], (b >> 22) & mask);
	}
	if (p != end) {
		const uint32_t v = unfilter(p++) ^ crc;
		crc = entry(t[3], (v << 2) & mask) ^ entry(t[2], (v >> 6) & mask) ^
		      entry(t[1], (v >> 14) & mask) ^ entry(t[0], (v >> 22) & mask);
	}
	return xz::crc32(reinterpret_cast<uint8_t *>(end), size & 3, ~crc);
}
