// String and memory routines (see omrek_string.h).

#include "omrek_string.h"

#include <stdint.h>

extern "C" {

size_t LIB_NAME(strlen)(const char *s)
{
	const char *p = s;
	while (*p != '\0')
		p++;
	return static_cast<size_t>(p - s);
}

size_t LIB_NAME(strnlen)(const char *s, size_t max)
{
	size_t n = 0;
	while (n < max && s[n] != '\0')
		n++;
	return n;
}

void *LIB_NAME(memset)(void *dst, int c, size_t n)
{
	auto *d = static_cast<uint8_t *>(dst);
	const auto v = static_cast<uint8_t>(c);
	for (size_t i = 0; i < n; i++)
		d[i] = v;
	return dst;
}

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are assembled little-endian");

// An aligned 32-bit word of a byte buffer.
using word = uint32_t __attribute__((may_alias));

// Shorter copies stay byte by byte: aligning costs more than it saves.
constexpr size_t WORD_COPY_MIN = 8;

}  // namespace

void *LIB_NAME(memcpy)(void *dst, const void *src, size_t n)
{
	auto *d = static_cast<uint8_t *>(dst);
	const auto *s = static_cast<const uint8_t *>(src);
	if (n >= WORD_COPY_MIN) {
		// Bytes up to an aligned destination, then whole words. A source
		// aligned otherwise is read as the aligned words around it, each of
		// which holds a byte of the source: no access is unaligned, and
		// every write lies below the bytes still to be read.
		while ((reinterpret_cast<uintptr_t>(d) & 3) != 0) {
			*d++ = *s++;
			n--;
		}
		auto *dw = reinterpret_cast<word *>(d);
		const uint32_t skew = reinterpret_cast<uintptr_t>(s) & 3;
		const auto *sw = reinterpret_cast<const word *>(s - skew);
		size_t words = n >> 2;
		if (skew == 0) {
			for (; words != 0; words--)
				*dw++ = *sw++;
			s = reinterpret_cast<const uint8_t *>(sw);
		} else {
			const uint32_t low = 8 * skew;
			const uint32_t high = 32 - low;
			uint32_t cur = *sw;
			for (; words != 0; words--) {
				const uint32_t next = *++sw;
				*dw++ = cur >> low | next << high;
				cur = next;
			}
			s = reinterpret_cast<const uint8_t *>(sw) + skew;
		}
		d = reinterpret_cast<uint8_t *>(dw);
		n &= 3;
	}
	for (; n != 0; n--)
		*d++ = *s++;
	return dst;
}

void *LIB_NAME(memmove)(void *dst, const void *src, size_t n)
{
	auto *d = static_cast<uint8_t *>(dst);
	const auto *s = static_cast<const uint8_t *>(src);
	// An ascending copy is safe whenever the destination lies below the
	// source or behind its end.
	const auto da = reinterpret_cast<uintptr_t>(d);
	const auto sa = reinterpret_cast<uintptr_t>(s);
	if (da <= sa || da - sa >= n)
		return LIB_NAME(memcpy)(dst, src, n);
	while (n > 0) {
		n--;
		d[n] = s[n];
	}
	return dst;
}

int LIB_NAME(memcmp)(const void *a, const void *b, size_t n)
{
	const auto *p = static_cast<const uint8_t *>(a);
	const auto *q = static_cast<const uint8_t *>(b);
	for (size_t i = 0; i < n; i++) {
		if (p[i] != q[i])
			return p[i] < q[i] ? -1 : 1;
	}
	return 0;
}

void *LIB_NAME(memchr)(const void *s, int c, size_t n)
{
	const auto *p = static_cast<const uint8_t *>(s);
	const auto v = static_cast<uint8_t>(c);
	for (size_t i = 0; i < n; i++) {
		if (p[i] == v)
			return const_cast<uint8_t *>(p + i);
	}
	return nullptr;
}

int LIB_NAME(strcmp)(const char *a, const char *b)
{
	const auto *p = reinterpret_cast<const uint8_t *>(a);
	const auto *q = reinterpret_cast<const uint8_t *>(b);
	while (*p != 0 && *p == *q) {
		p++;
		q++;
	}
	if (*p == *q)
		return 0;
	return *p < *q ? -1 : 1;
}

int LIB_NAME(strncmp)(const char *a, const char *b, size_t n)
{
	const auto *p = reinterpret_cast<const uint8_t *>(a);
	const auto *q = reinterpret_cast<const uint8_t *>(b);
	for (size_t i = 0; i < n; i++) {
		if (p[i] != q[i])
			return p[i] < q[i] ? -1 : 1;
		if (p[i] == 0)
			break;
	}
	return 0;
}

char *LIB_NAME(strchr)(const char *s, int c)
{
	const auto v = static_cast<char>(c);
	for (;; s++) {
		if (*s == v)
			return const_cast<char *>(s);
		if (*s == '\0')
			return nullptr;
	}
}

char *LIB_NAME(strrchr)(const char *s, int c)
{
	const auto v = static_cast<char>(c);
	const char *last = nullptr;
	for (;; s++) {
		if (*s == v)
			last = s;
		if (*s == '\0')
			return const_cast<char *>(last);
	}
}

char *LIB_NAME(strstr)(const char *haystack, const char *needle)
{
	const size_t n = LIB_NAME(strlen)(needle);
	if (n == 0)
		return const_cast<char *>(haystack);
	for (; *haystack != '\0'; haystack++) {
		if (*haystack == *needle && LIB_NAME(strncmp)(haystack, needle, n) == 0)
			return const_cast<char *>(haystack);
	}
	return nullptr;
}

}  // extern "C"
