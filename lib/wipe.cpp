/*
 * Zeroes memory bytewise, so p needs no particular alignment.
 */
#include "wipe.h"

#include <stdint.h>

extern "C" void wipe_bytes(void *p, size_t n)
{
	auto *d = static_cast<volatile uint8_t *>(p);
	for (size_t i = 0; i < n; i++)
		d[i] = 0;
}
