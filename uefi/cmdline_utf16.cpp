// Measuring and converting the load options.

#include "cmdline_utf16.h"

#include "ctype_table.h"
#include "fmt.h"

namespace {

constexpr uint32_t SURROGATE_SHIFT = 10;  // what is left tells the surrogate kind
constexpr uint32_t HIGH_SURROGATE = 0xD800;
constexpr uint32_t LOW_SURROGATE = 0xDC00;

}  // namespace

uint32_t cmdline_utf8_length(const char16_t *units, uint32_t count, bool *cut)
{
	const char16_t *const end = units + count;
	const char16_t *u = units;
	uint32_t len = 0;
	uint32_t safe = 0;  // the length before the last blank outside quotes
	bool quoted = false;
	*cut = false;
	while (u != end) {
		const uint32_t c = *u++;
		if (c < 0x80) {
			if (c == '\0' || c == '\n')
				break;
			if (c == '"')
				quoted = !quoted;
			else if (!quoted && ct_is_space(static_cast<uint8_t>(c)))
				safe = len;
			len += 1;
		} else if (c < 0x800) {
			len += 2;
		} else {
			// Three bytes, also for a surrogate without its partner, which
			// becomes U+FFFD; four for a pair.
			if (c >> SURROGATE_SHIFT == HIGH_SURROGATE >> SURROGATE_SHIFT) {
				if (u == end)
					break;  // its partner would lie past the options
				if (*u >> SURROGATE_SHIFT == LOW_SURROGATE >> SURROGATE_SHIFT) {
					u++;
					len++;
				}
			}
			len += 3;
		}
		if (len >= CMDLINE_LIMIT) {
			*cut = true;
			return safe;
		}
	}
	return len;
}

uint32_t cmdline_fill(char *block, uint32_t len, const char16_t *units)
{
	// The formatter reads no unit beyond the len bytes measured. Its count,
	// not len, gives the size: it takes a high surrogate only with 4 bytes
	// of room, also when no low one follows, so a text that ends in a lone
	// one comes out 3 bytes shorter than measured.
	const int written =
		LIB_NAME(snprintf)(block, len + 1, "%.*ls", static_cast<int>(len), units);
	return static_cast<uint32_t>(written) + 1;
}
