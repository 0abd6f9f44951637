// Decimal digits from base-10000 groups in 32-bit arithmetic; octal and
// hexadecimal digits from shifts by constants (no 64-bit helper calls).

#include "fmt_digits.h"

char *dec4_digits(char *end, uint32_t value)
{
	for (int i = 1; i <= 4; i++) {
		end[-i] = static_cast<char>('0' + value % 10);
		value /= 10;
	}
	return end;
}

uint32_t dec4_split(char *end, uint32_t value)
{
	const uint32_t quot = value / 10000;
	(void)dec4_digits(end, value - quot * 10000);
	return quot;
}

// v is split into four 16-bit limbs; limb k weighs 2^(16k), whose
// base-10000 digits are 1; 6 5536; 42 9496 7296; 281 4749 7671 0656.
// Each group sums its share of every limb plus the carry from the group
// below, and stays below 2^31.
char *fmt_decimal(char *end, uint64_t v)
{
	const uint32_t p0 = static_cast<uint32_t>(v) & 0xFFFF;
	const uint32_t p1 = static_cast<uint32_t>(v) >> 16;
	const uint32_t p2 = static_cast<uint32_t>(v >> 32) & 0xFFFF;
	const uint32_t p3 = static_cast<uint32_t>(v >> 32) >> 16;
	char *d = end;

	uint32_t q = p0 + 5536 * p1 + 7296 * p2 + 656 * p3;
	q = dec4_split(d, q);
	d -= 4;
	q += 6 * p1 + 9496 * p2 + 7671 * p3;
	q = dec4_split(d, q);
	d -= 4;
	q += 42 * p2 + 4749 * p3;
	q = dec4_split(d, q);
	d -= 4;
	q += 281 * p3;
	q = dec4_split(d, q);
	d -= 4;
	d = dec4_digits(d, q) - 4;

	while (d < end && *d == '0')
		d++;
	return d;
}

char *fmt_octal(char *end, uint64_t v)
{
	while (v != 0) {
		*--end = static_cast<char>('0' + (static_cast<uint32_t>(v) & 7));
		v >>= 3;
	}
	return end;
}

char *fmt_hex(char *end, uint64_t v, bool upper)
{
	const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
	while (v != 0) {
		*--end = digits[static_cast<uint32_t>(v) & 15];
		v >>= 4;
	}
	return end;
}
