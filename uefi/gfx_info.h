// The screen information that the kernel finds as the configuration table
// GFX_INFO_TABLE_GUID: 64 bytes of EfiRuntimeServicesData describing the
// frame buffer of the mode that graphics set-up left. The kernel reads the
// layout byte by byte: packed, little-endian, every unnamed byte 0.
#pragma once

#include "proto/efi_guid.h"

constexpr EFI_GUID GFX_INFO_TABLE_GUID = {
	0xE03FC20A, 0x85DC, 0x406E, {0xB9, 0x0E, 0x4A, 0xB5, 0x02, 0x37, 0x1D, 0x95}};

constexpr uint8_t GFX_VIDEO_TYPE_EFI = 0x70;
constexpr uint32_t GFX_CAP_ALWAYS = 1;     // set in every record
constexpr uint32_t GFX_CAP_BASE_HIGH = 2;  // fb_base_high is not 0

struct __attribute__((packed, aligned(4))) gfx_info {
	uint8_t unused_00[15];
	uint8_t video_type;  // GFX_VIDEO_TYPE_EFI
	uint8_t unused_10[2];
	uint16_t width;  // low 16 bits of the resolutions
	uint16_t height;
	uint16_t depth;  // bits per pixel: the four colour fields' widths
	uint32_t fb_base_low;
	uint32_t fb_size;  // line_bytes * height, as stored
	uint8_t unused_20[4];
	uint16_t line_bytes;  // low 16 bits of PixelsPerScanLine * depth / 8
	uint8_t red_bits;     // width and lowest bit of each colour field
	uint8_t red_shift;
	uint8_t green_bits;
	uint8_t green_shift;
	uint8_t blue_bits;
	uint8_t blue_shift;
	uint8_t rsvd_bits;
	uint8_t rsvd_shift;
	uint8_t unused_2e[4];
	uint16_t pages;  // 1
	uint8_t unused_34[2];
	uint32_t caps;  // GFX_CAP_ALWAYS, GFX_CAP_BASE_HIGH
	uint32_t fb_base_high;
	uint8_t unused_3e[2];
};

static_assert(offsetof(gfx_info, video_type) == 0x0F, "video_type");
static_assert(offsetof(gfx_info, width) == 0x12, "width");
static_assert(offsetof(gfx_info, height) == 0x14, "height");
static_assert(offsetof(gfx_info, depth) == 0x16, "depth");
static_assert(offsetof(gfx_info, fb_base_low) == 0x18, "fb_base_low");
static_assert(offsetof(gfx_info, fb_size) == 0x1C, "fb_size");
static_assert(offsetof(gfx_info, line_bytes) == 0x24, "line_bytes");
static_assert(offsetof(gfx_info, red_bits) == 0x26, "red_bits");
static_assert(offsetof(gfx_info, rsvd_shift) == 0x2D, "rsvd_shift");
static_assert(offsetof(gfx_info, pages) == 0x32, "pages");
static_assert(offsetof(gfx_info, caps) == 0x36, "caps");
static_assert(offsetof(gfx_info, fb_base_high) == 0x3A, "fb_base_high");
static_assert(sizeof(gfx_info) == 64, "screen information size");

// Red, green, blue and reserved lie in this order, each as its width and
// then its lowest bit, and are filled as a row.
constexpr uint32_t GFX_COLOUR_FIELDS = 4;
static_assert(offsetof(gfx_info, red_shift) == offsetof(gfx_info, red_bits) + 1 &&
		      offsetof(gfx_info, green_bits) == offsetof(gfx_info, red_bits) + 2 &&
		      offsetof(gfx_info, blue_bits) == offsetof(gfx_info, red_bits) + 4 &&
		      offsetof(gfx_info, rsvd_bits) == offsetof(gfx_info, red_bits) + 6,
	      "colour fields as a row");
