// String and memory routines with their C-library meaning, byte-wise but
// for memcpy (and memmove through it), which moves longer runs a word at a
// time. They run with the MMU off, so no access is ever unaligned, and
// serve both the decompressor and the UEFI stub, libfdt and the decoder.
#pragma once

#include <stddef.h>

#include "libname.h"

#ifdef __cplusplus
extern "C" {
#endif

size_t LIB_NAME(strlen)(const char *s);
size_t LIB_NAME(strnlen)(const char *s, size_t max);
void *LIB_NAME(memset)(void *dst, int c, size_t n);
// Copies in ascending address order; memmove relies on that for copies to
// a lower address. Every word it reads holds a byte of the source.
void *LIB_NAME(memcpy)(void *dst, const void *src, size_t n);
void *LIB_NAME(memmove)(void *dst, const void *src, size_t n);
int LIB_NAME(memcmp)(const void *a, const void *b, size_t n);
void *LIB_NAME(memchr)(const void *s, int c, size_t n);
int LIB_NAME(strcmp)(const char *a, const char *b);
int LIB_NAME(strncmp)(const char *a, const char *b, size_t n);
char *LIB_NAME(strchr)(const char *s, int c);
char *LIB_NAME(strrchr)(const char *s, int c);
char *LIB_NAME(strstr)(const char *haystack, const char *needle);

#ifdef __cplusplus
}
#endif
