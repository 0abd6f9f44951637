// Number readers: unsigned and signed values, integer lists and sizes.

#include "opt_numbers.h"

#include "ctype_table.h"
#include "omrek_string.h"

namespace {

constexpr uint32_t NO_DIGIT = 0xFF;  // above every base

// The value of a digit (0-9, a-f, A-F), else NO_DIGIT.
uint32_t digit_value(char c)
{
	const uint8_t cls = ctype_table[static_cast<uint8_t>(c)];
	if ((cls & CT_DIGIT) != 0)
		return static_cast<uint32_t>(c - '0');
	if ((cls & CT_HEX_LETTER) != 0)
		return static_cast<uint32_t>((c | 0x20) - 'a' + 10);
	return NO_DIGIT;
}

}  // namespace

uint64_t str_to_u64(const char *text, const char **end, uint32_t base)
{
	const char *p = text;
	if (base == 0) {
		base = 10;
		if (p[0] == '0') {
			base = 8;
			if ((p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16) {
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

int32_t str_to_i32(const char *text, const char **end, uint32_t base)
{
	if (*text == '-')
		return static_cast<int32_t>(0u -
					    static_cast<uint32_t>(str_to_u64(text + 1, end, base)));
	return static_cast<int32_t>(static_cast<uint32_t>(str_to_u64(text, end, base)));
}

int opt_read_int(const char **cursor, int32_t *out)
{
	const char *p = *cursor;
	if (p == nullptr || *p == '\0')
		return OPT_INT_NONE;
	const bool negative = *p == '-';
	if (negative)
		p++;
	const char *end;
	uint32_t value = static_cast<uint32_t>(str_to_u64(p, &end, 0));
	if (negative)
		value = 0u - value;
	*cursor = end;
	if (out != nullptr)
		*out = static_cast<int32_t>(value);
	if (end == p)
		return OPT_INT_NONE;
	if (*end == ',') {
		*cursor = end + 1;
		return OPT_INT_COMMA;
	}
	return *end == '-' ? OPT_INT_RANGE : OPT_INT_LAST;
}

const char *opt_read_int_list(const char *text, uint32_t n, int32_t *array)
{
	const char *pos = text;
	uint32_t i = 1;
	while (n == 0 || i < n) {
		int32_t *slot = n == 0 ? &array[0] : &array[i];
		const int got = opt_read_int(&pos, slot);
		if (got == OPT_INT_NONE)
			break;
		if (got == OPT_INT_RANGE) {
			pos++;  // the "-"; the position then stays at the upper bound
			const int32_t start = *slot;
			const int64_t span =
				static_cast<int64_t>(str_to_i32(pos, nullptr, 0)) - start;
			if (span < 0)
				break;
			for (int64_t k = 0; k < span && n != 0 && i + k < n; k++)
				array[i + k] = static_cast<int32_t>(start + k);
			i += static_cast<uint32_t>(span);
			continue;  // the upper bound itself is read as the next value
		}
		i++;
		if (got == OPT_INT_LAST)
			break;
	}
	array[0] = static_cast<int32_t>(i - 1);
	return pos;
}

uint64_t opt_read_size(const char *text, const char **end)
{
	static const char suffixes[] = "kmgtpe";  // 2^10 to 2^60
	const char *p;
	uint64_t value = str_to_u64(text, &p, 0);
	// Folding to lower case cannot give the NUL, which strchr would find.
	const char *s = LIB_NAME(strchr)(suffixes, *p | 0x20);
	if (s != nullptr) {
		value <<= 10 * (s - suffixes + 1);
		p++;
	}
	if (end != nullptr)
		*end = p;
	return value;
}
