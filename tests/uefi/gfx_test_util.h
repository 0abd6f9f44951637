// Shared parts of the graphics tests: mode presets for fake outputs and
// the screen-information record written out byte by byte, as the kernel
// reads it, independently of the stub's own structure.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "fake_gop.h"

namespace gfxtest {

using fakefw::gop_mode;

inline gop_mode bgr(uint32_t w, uint32_t h)
{
	return {w, h, PixelBlueGreenRedReserved8BitPerColor};
}

inline gop_mode rgb(uint32_t w, uint32_t h)
{
	return {w, h, PixelRedGreenBlueReserved8BitPerColor};
}

inline gop_mode blt(uint32_t w, uint32_t h)
{
	return {w, h, PixelBltOnly};
}

inline gop_mode masks(uint32_t w, uint32_t h, EFI_PIXEL_BITMASK m, uint32_t ppl = 0)
{
	return {w, h, PixelBitMask, m, ppl};
}

inline gop_mode failing(gop_mode m, EFI_STATUS status = EFI_DEVICE_ERROR)
{
	m.query_status = status;
	return m;
}

constexpr EFI_PIXEL_BITMASK MASKS_565 = {0xF800, 0x07E0, 0x001F, 0};
// Red and reserved alone: the fields add up to 16 bits, the span is 32.
constexpr EFI_PIXEL_BITMASK MASKS_RED_RSVD = {0x000000FF, 0, 0, 0xFF000000};

struct record_fields {
	uint16_t width, height, depth;
	uint32_t fb_base_low, fb_size;
	uint16_t line_bytes;
	uint8_t colour[8];  // red bits, shift, green bits, shift, blue..., reserved...
	uint32_t caps, fb_base_high;
};

// The 64 bytes the kernel expects for the fields, every other byte 0.
inline std::array<uint8_t, 64> record_bytes(const record_fields &f)
{
	std::array<uint8_t, 64> b{};
	auto put = [&b](uint32_t off, uint32_t v, uint32_t n) {
		for (uint32_t i = 0; i < n; i++)
			b[off + i] = static_cast<uint8_t>(v >> (8 * i));
	};
	b[0x0F] = 0x70;
	put(0x12, f.width, 2);
	put(0x14, f.height, 2);
	put(0x16, f.depth, 2);
	put(0x18, f.fb_base_low, 4);
	put(0x1C, f.fb_size, 4);
	put(0x24, f.line_bytes, 2);
	for (uint32_t i = 0; i < 8; i++)
		b[0x26 + i] = f.colour[i];
	put(0x32, 1, 2);
	put(0x36, f.caps, 4);
	put(0x3A, f.fb_base_high, 4);
	return b;
}

inline std::string ascii(const std::u16string &s)
{
	std::string out;
	for (char16_t c : s)
		out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
	return out;
}

}  // namespace gfxtest
