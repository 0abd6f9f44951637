// The parts of graphics set-up that gfx.cpp shares with the mode list and
// the tests: pixel layouts, the list's lines and the error line.
#pragma once

#include "proto/efi_graphics_output.h"

// A mode whose frame buffer can be described: its PixelFormat is one of
// the three direct formats. Blt-only and unknown values (also those that
// read as negative numbers) are unusable.
constexpr bool gfx_usable(EFI_GRAPHICS_PIXEL_FORMAT format)
{
	return format <= PixelBitMask;
}

// Bits per pixel as modes are compared and listed: for PixelBitMask the
// span from the lowest to the highest bit of the four masks together (0
// when all are 0), for every other format 32.
[[nodiscard]] uint8_t gfx_bits_per_pixel(int32_t format, uint32_t red, uint32_t green,
					 uint32_t blue, uint32_t reserved);
// *shift = the mask's lowest set bit, *width = its span up to the highest
// set bit, gaps included; both 0 for a zero mask.
void gfx_mask_field(uint32_t mask, uint8_t *shift, uint8_t *width);
// gfx_bits_per_pixel of a mode.
[[nodiscard]] uint8_t gfx_mode_depth(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &info);

// The mode list on the console: its head for modes 0 to max - 1, one line
// for each mode that answers its query (cur marked as current), then a
// wait of up to ten seconds for a key.
void gfx_list_head(uint32_t max);
void gfx_list_line(uint32_t mode, uint32_t cur, const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &info);
void gfx_list_wait();

// The error line "ERROR: <what>" at LVL_ERROR: one format for every error
// of graphics set-up.
void gfx_error(const char *what);
