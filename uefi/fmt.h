// The stub's formatted print: a cut-down printf family without floating
// point, positional arguments or locale, where the qualifier 'l' on 's' and
// 'c' takes UTF-16 text and writes it as UTF-8.
//
// Conversions: d i u o x X (qualifiers hh h l ll; l is 32 bits), p (a 32-bit
// value, 8 hex digits by default), c, s, lc, ls and %%. Flags - + space # 0,
// width and precision as digits or '*'. An unsupported conversion ends the
// output there.
//
// Host tests link these next to the C library, so there they carry the
// prefix "omrek_" (see libname.h); callers write LIB_NAME(snprintf).
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "libname.h"

// Stores at most size bytes of the output into buf, a NUL included, and
// nothing when size is 0. A UTF-8 sequence converted from UTF-16 is stored
// whole or not at all (a 0 byte takes its first position). Returns the
// length of the complete output, also the part that was not stored.
int LIB_NAME(vsnprintf)(char *buf, uint32_t size, const char *fmt, va_list ap);
// No printf format attribute: 'l' is 32 bits and 'ls' takes UTF-16 here.
int LIB_NAME(snprintf)(char *buf, uint32_t size, const char *fmt, ...);
