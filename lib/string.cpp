// Byte-wise string and memory routines (see omrek_string.h).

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

void *LIB_NAME(memcpy)(void *dst, const void *src, size_t n)
{
	auto *d = static_cast<uint8_t *>(dst);
	const auto *s = static_cast<const uint8_t *>(src);
	for (size_t i = 0; i < n; i++)
		d[i] = s[i];
	return dst;
}

void *LIB_NAME(memmove)(void *dst, const void *src, size_t n)
{
	auto *d = static_cast<uint8_t *>(dst);
	const auto *s = static_cast<const uint8_t *>(src);
	// An ascending copy is safe whenever the destination lies below the source.
	if (reinterpret_cast<uintptr_t>(d) <= reinterpret_cast<uintptr_t>(s))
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

} // extern "C"
