// The graphics options of "video=efifb:" arguments: a comma-separated list
// of items, of which the last one accepted decides the request. An item
// that breaks its form is ignored whole, silently.

// Portable code (no firmware types), so that the fuzz target runs it as it
// is; gfx_request is defined with the stub's other state in gfx.cpp.

#include "gfx_request.h"
#include "omrek_string.h"
#include "opt_numbers.h"

namespace {

constexpr uint32_t BASE_DETECT = 0;
constexpr uint32_t BASE_DECIMAL = 10;
constexpr uint32_t WORD_LEN = 4;    // "auto", "list"
constexpr uint32_t FORMAT_LEN = 3;  // "rgb", "bgr"

// The words of the items, in one object so that one address reaches them
// all: the request words in the order of their kinds from GFX_REQ_AUTO,
// the format names in the order of their pixel formats ("rgb" is
// PixelRedGreenBlueReserved8BitPerColor, 0; "bgr" the BGR format, 1).
struct gfx_words {
	char mode[6];
	char kinds[2][WORD_LEN + 1];
	char formats[2][FORMAT_LEN + 1];
};
constexpr gfx_words WORDS = {"mode=", {"auto", "list"}, {"rgb", "bgr"}};
constexpr uint32_t MODE_LEN = sizeof(WORDS.mode) - 1;

bool is_digit(char c)
{
	return static_cast<uint8_t>(c - '0') < 10;
}

bool ends_item(char c)
{
	return c == '\0' || c == ',';
}

// Every number goes through here, so that one copy of the reader serves;
// the low 32 bits count.
[[gnu::noinline]] uint32_t read_number(const char *text, const char **end, uint32_t base)
{
	return static_cast<uint32_t>(str_to_u64(text, end, base));
}

// A resolution "WxH", optionally followed by "-rgb", "-bgr" or "-" and a
// depth. Written to gfx_request only when the whole item fits.
void parse_resolution(const char *p)
{
	const char *end;
	const uint32_t width = read_number(p, &end, BASE_DECIMAL);
	if (end[0] != 'x' || !is_digit(end[1]))
		return;
	const uint32_t height = read_number(end + 1, &end, BASE_DECIMAL);
	int32_t format = GFX_FMT_ANY;
	uint32_t depth = 0;
	if (*end == '-') {
		end++;
		if (is_digit(*end)) {
			depth = read_number(end, &end, BASE_DECIMAL);
		} else {
			for (int32_t f = 0; f < 2; f++) {
				if (begins_with(end, WORDS.formats[f]))
					format = f;
			}
			if (format == GFX_FMT_ANY)
				return;
			end += FORMAT_LEN;
		}
	}
	if (!ends_item(*end))
		return;
	gfx_request.kind = GFX_REQ_RES;
	gfx_request.mode_or_width = width;
	gfx_request.height = height;
	gfx_request.pixel_format = format;
	gfx_request.depth = static_cast<uint8_t>(depth);  // 256 and 0 alike mean any
}

}  // namespace

bool begins_with(const char *text, const char *prefix)
{
	return LIB_NAME(strncmp)(text, prefix, LIB_NAME(strlen)(prefix)) == 0;
}

void gfx_parse_opts(const char *opts)
{
	const char *p = opts;
	while (*p != '\0') {
		if (begins_with(p, WORDS.mode)) {
			const char *end;
			const uint32_t n = read_number(p + MODE_LEN, &end, BASE_DETECT);
			if (ends_item(*end)) {
				gfx_request.kind = GFX_REQ_MODE;
				gfx_request.mode_or_width = n;
			}
		} else if (is_digit(*p)) {
			parse_resolution(p);
		} else {
			for (uint32_t k = 0; k < 2; k++) {
				if (begins_with(p, WORDS.kinds[k]) && ends_item(p[WORD_LEN]))
					gfx_request.kind = GFX_REQ_AUTO + k;
			}
		}
		// No accepted item holds a ',', so the next item starts after the
		// first one from here, whether this item was taken or not.
		while (*p != '\0' && *p != ',')
			p++;
		if (*p == ',')
			p++;
	}
}
