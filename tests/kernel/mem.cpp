// The two memory routines the compiler may emit calls to on its own.
#include <stddef.h>
#include <stdint.h>

extern "C" void *memset(void *dst, int c, size_t n)
{
	uint8_t *d = static_cast<uint8_t *>(dst);
	for (size_t i = 0; i < n; i++) {
		d[i] = static_cast<uint8_t>(c);
	}
	return dst;
}

extern "C" void *memcpy(void *dst, const void *src, size_t n)
{
	uint8_t *d = static_cast<uint8_t *>(dst);
	const uint8_t *s = static_cast<const uint8_t *>(src);
	for (size_t i = 0; i < n; i++) {
		d[i] = s[i];
	}
	return dst;
}
