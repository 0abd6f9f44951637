// INTERIM, until the command line's number readers are merged (see
// str_to_u64_interim.h): a plain definition of their str_to_u64.

#include "str_to_u64_interim.h"

namespace {

// The value of a digit byte, or 16 (no digit in any base) for other bytes.
uint32_t digit_value(char c)
{
	const auto b = static_cast<uint8_t>(c);
	if (b >= '0' && b <= '9')
		return b - '0';
	const uint8_t lower = b | 0x20;
	if (lower >= 'a' && lower <= 'f')
		return lower - 'a' + 10;
	return 16;
}

}  // namespace

uint64_t str_to_u64(const char *text, const char **end, uint32_t base)
{
	const char *p = text;
	if (base == 0) {
		base = 10;
		if (p[0] == '0') {
			base = 8;
			if ((p[1] | 0x20) == 'x' && digit_value(p[2]) < 16) {
				base = 16;
				p += 2;
			}
		}
	}
	uint64_t value = 0;
	for (uint32_t d; (d = digit_value(*p)) < base; p++)
		value = value * base + d;
	if (end != nullptr)
		*end = p;
	return value;
}
