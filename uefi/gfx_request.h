// The graphics mode that the command line asks for: the options of every
// "video=efifb:" argument, gathered by gfx_parse_opts (declared in gfx.h)
// while the options are scanned and read once when graphics are set up.
#pragma once

#include <stdint.h>

// Request kinds; any other value keeps the current mode, as GFX_REQ_NONE.
constexpr uint32_t GFX_REQ_NONE = 0;  // keep the current mode
constexpr uint32_t GFX_REQ_MODE = 1;  // a mode number
constexpr uint32_t GFX_REQ_RES = 2;   // a resolution, optionally a format or depth
constexpr uint32_t GFX_REQ_AUTO = 3;  // the largest mode, then the deepest
constexpr uint32_t GFX_REQ_LIST = 4;  // list the modes and wait for a key

// pixel_format of a resolution that takes any format; every negative value
// does.
constexpr int32_t GFX_FMT_ANY = -1;

// An accepted option writes only the fields of its own kind.
struct gfx_request_set {
	uint32_t kind;
	uint32_t mode_or_width;  // GFX_REQ_MODE: the mode; GFX_REQ_RES: the width
	uint32_t height;         // GFX_REQ_RES
	int32_t pixel_format;    // GFX_REQ_RES: GFX_FMT_ANY, or the pixel format wanted
	uint8_t depth;           // GFX_REQ_RES: bits per pixel wanted; 0: any
};

// All zero (GFX_REQ_NONE) when the image is loaded.
extern gfx_request_set gfx_request;

// Takes the graphics options of a "video=efifb:" argument (the text after
// the prefix, possibly empty); called once per such argument, in order.
// (Also declared in gfx.h, for the option scan.)
void gfx_parse_opts(const char *opts);

// True when text starts with the whole of prefix.
[[nodiscard]] bool begins_with(const char *text, const char *prefix);
