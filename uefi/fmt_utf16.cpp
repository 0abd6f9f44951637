// UTF-16 measuring and conversion for the formatter.

#include "fmt_utf16.h"

namespace {

bool is_high_surrogate(uint32_t u)
{
	return u >= 0xD800 && u <= 0xDBFF;
}

bool is_low_surrogate(uint32_t u)
{
	return u >= 0xDC00 && u <= 0xDFFF;
}

// Lone surrogates fall into the 3-byte case, which is also the length of the U+FFFD that
// utf16_emit writes for them.
uint32_t utf8_need(uint32_t u)
{
	if (u < 0x80)
		return 1;
	return u < 0x800 ? 2 : 3;
}

}  // namespace

uint32_t utf16_measure(const char16_t *s, uint32_t limit, const char16_t **stop)
{
	uint32_t n = 0;
	while (n < limit && *s != 0) {  // no unit past the limit is read
		const uint32_t u = *s;
		uint32_t need = utf8_need(u);
		uint32_t units = 1;
		if (n + need > limit)
			break;
		if (is_high_surrogate(u)) {
			// At least 3 bytes remain after the check above, so exactly 3 means no room for a
			// pair. Stopping here also avoids reading s[1] past the limit.
			if (limit - n == 3)
				break;
			// *s is not NUL, so s[1] is at worst the terminator.
			if (is_low_surrogate(s[1])) {
				need = 4;
				units = 2;
			}
		}
		n += need;
		s += units;
	}
	*stop = s;
	return n;
}

void utf16_emit(fmt_out &out, const char16_t *s, const char16_t *stop)
{
	while (s < stop) {
		uint32_t cp = *s++;
		if (cp < 0x80) {
			out.put(static_cast<char>(cp));
			continue;
		}
		// Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
		if (is_high_surrogate(cp) && s < stop && is_low_surrogate(*s))
			cp = 0x10000 + ((cp - 0xD800) << 10) +
			     (static_cast<uint32_t>(*s++) - 0xDC00);
		else if (is_high_surrogate(cp) || is_low_surrogate(cp))
			cp = 0xFFFD;

		char seq[4];
		uint32_t len;
		if (cp < 0x800) {
			seq[0] = static_cast<char>(0xC0 | (cp >> 6));
			len = 2;
		} else if (cp < 0x10000) {
			seq[0] = static_cast<char>(0xE0 | (cp >> 12));
			len = 3;
		} else {
			seq[0] = static_cast<char>(0xF0 | (cp >> 18));
			len = 4;
		}
		// Continuation bytes take 6 bits each, highest first: U+20AC becomes E2 82 AC.
		for (uint32_t i = 1; i < len; i++)
			seq[i] = static_cast<char>(0x80 | ((cp >> (6 * (len - 1 - i))) & 0x3F));
		out.put_seq(seq, len);
	}
}
