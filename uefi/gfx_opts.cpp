// The graphics options of "video=efifb:" arguments: a comma-separated list
// of items, of which the last one accepted decides the request. An item
// that breaks its form is ignored whole, silently.

#include "efi_graphics_output.h"
#include "gfx.h"
#include "gfx_request.h"
#include "omrek_string.h"
#include "opt_numbers.h"
#include "stub_settings.h"

STUB_DATA gfx_request_set gfx_request = {GFX_REQ_NONE, 0, 0, 0, 0};

namespace {

constexpr char MODE_PREFIX[] = "mode=";
constexpr uint32_t MODE_PREFIX_LEN = sizeof(MODE_PREFIX) - 1;
constexpr uint32_t BASE_DETECT = 0;
constexpr uint32_t BASE_DECIMAL = 10;

bool is_digit(char c)
{
	return static_cast<uint8_t>(c - '0') < 10;
}

bool ends_item(char c)
{
	return c == '\0' || c == ',';
}

// A resolution "WxH", optionally followed by "-rgb", "-bgr" or "-" and a
// depth. Written to gfx_request only when the whole item fits.
void parse_resolution(const char *p)
{
	const char *end;
	const uint64_t width = str_to_u64(p, &end, BASE_DECIMAL);
	if (end[0] != 'x' || !is_digit(end[1]))
		return;
	const uint64_t height = str_to_u64(end + 1, &end, BASE_DECIMAL);
	int32_t format = GFX_FMT_ANY;
	uint64_t depth = 0;
	if (*end == '-') {
		end++;
		if (begins_with(end, "rgb")) {
			format = static_cast<int32_t>(PixelRedGreenBlueReserved8BitPerColor);
			end += 3;
		} else if (begins_with(end, "bgr")) {
			format = static_cast<int32_t>(PixelBlueGreenRedReserved8BitPerColor);
			end += 3;
		} else if (is_digit(*end)) {
			depth = str_to_u64(end, &end, BASE_DECIMAL);
		} else {
			return;
		}
	}
	if (!ends_item(*end))
		return;
	gfx_request.kind = GFX_REQ_RES;
	gfx_request.mode_or_width = static_cast<uint32_t>(width);
	gfx_request.height = static_cast<uint32_t>(height);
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
		if (begins_with(p, MODE_PREFIX)) {
			const char *end;
			const uint64_t n = str_to_u64(p + MODE_PREFIX_LEN, &end, BASE_DETECT);
			if (ends_item(*end)) {
				gfx_request.kind = GFX_REQ_MODE;
				gfx_request.mode_or_width = static_cast<uint32_t>(n);
			}
		} else if (is_digit(*p)) {
			parse_resolution(p);
		} else if (begins_with(p, "auto") && ends_item(p[4])) {
			gfx_request.kind = GFX_REQ_AUTO;
		} else if (begins_with(p, "list") && ends_item(p[4])) {
			gfx_request.kind = GFX_REQ_LIST;
		}
		// No accepted item holds a ',', so the next item starts after the
		// first one from here, whether this item was taken or not.
		while (*p != '\0' && *p != ',')
			p++;
		if (*p == ',')
			p++;
	}
}
