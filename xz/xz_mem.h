// The two memory routines the decoder uses. In the image they come from
// lib/; hosted builds take them from the C library.
#pragma once

#include <stddef.h>

#if defined(__STDC_HOSTED__) && __STDC_HOSTED__
#include <string.h>
#else
extern "C" void *memcpy(void *dst, const void *src, size_t n);
extern "C" void *memmove(void *dst, const void *src, size_t n);
#endif
