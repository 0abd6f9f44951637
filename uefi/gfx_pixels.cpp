// Pixel layouts of graphics modes.

#include "gfx_modes.h"

namespace {

// Lowest and highest set bit of a mask that is not 0.
uint32_t low_bit(uint32_t mask)
{
	return static_cast<uint32_t>(__builtin_ctz(mask));
}

uint32_t high_bit(uint32_t mask)
{
	// The builtin counts zeros from bit 31 down: 0x00FF0000 has 8, giving bit 23.
	return 31 - static_cast<uint32_t>(__builtin_clz(mask));
}

}  // namespace

uint8_t gfx_bits_per_pixel(int32_t format, uint32_t red, uint32_t green, uint32_t blue,
			   uint32_t reserved)
{
	if (format != static_cast<int32_t>(PixelBitMask))
		return 32;
	const uint32_t m = red | green | blue | reserved;
	if (m == 0)
		return 0;
	// Masks 0xF800, 0x07E0, 0x001F and 0 merge to 0xFFFF: 15 + 1 - 0 = 16 bits.
	return static_cast<uint8_t>(high_bit(m) + 1 - low_bit(m));
}

void gfx_mask_field(uint32_t mask, uint8_t *shift, uint8_t *width)
{
	// Both bit builtins are undefined for 0, so a zero mask must return before reaching them.
	if (mask == 0) {
		*shift = 0;
		*width = 0;
		return;
	}
	*shift = static_cast<uint8_t>(low_bit(mask));
	*width = static_cast<uint8_t>(high_bit(mask) + 1 - low_bit(mask));
}

uint8_t gfx_mode_depth(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &info)
{
	const EFI_PIXEL_BITMASK &m = info.PixelInformation;
	// Formats other than PixelBitMask yield 32 whatever these masks hold.
	return gfx_bits_per_pixel(static_cast<int32_t>(info.PixelFormat), m.RedMask, m.GreenMask,
				  m.BlueMask, m.ReservedMask);
}
