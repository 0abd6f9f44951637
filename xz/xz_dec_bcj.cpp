// ARM branch-call filter, decoding direction. The encoder replaced the
// 24-bit word offset of every BL (condition "always", byte 3 = 0xEB) at a
// 4-byte aligned block position by its absolute target; this turns it back.
// It runs on a finished block because the LZMA2 dictionary (the output
// itself) must keep holding the filtered bytes while the block decodes.
// An aligned block takes the word-wise form folded into the CRC-32 pass
// (crc32_unfilter); this one serves the others.
#include "xz_private.h"

namespace xz {

void bcj_arm_decode(uint8_t *buf, size_t size)
{
	if (size < 4)
		return;
	const size_t last = size - 4;
	for (size_t i = 0; i <= last; i += 4) {
		if (buf[i + 3] != kBlByte)
			continue;
		uint32_t target = (static_cast<uint32_t>(buf[i + 2]) << 16) |
				  (static_cast<uint32_t>(buf[i + 1]) << 8) | buf[i];
		target <<= 2;
		// The offset is taken from the address of the BL plus 8 (ARM pipeline).
		const uint32_t offset = (target - (static_cast<uint32_t>(i) + 8)) >> 2;
		buf[i] = static_cast<uint8_t>(offset);
		buf[i + 1] = static_cast<uint8_t>(offset >> 8);
		buf[i + 2] = static_cast<uint8_t>(offset >> 16);
	}
}

}  // namespace xz
