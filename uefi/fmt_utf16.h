// UTF-16 text as UTF-8 for the formatter's 'ls' and 'lc' conversions.
#pragma once

#include <stdint.h>

#include "fmt_out.h"

// Measures how much of the NUL-terminated text s fits in limit output
// bytes, taking whole characters only: a high surrogate needs 4 bytes of
// room even when no low one follows it (it then becomes U+FFFD, 3 bytes).
// Returns the byte count; *stop receives the first unit not taken.
uint32_t utf16_measure(const char16_t *s, uint32_t limit, const char16_t **stop);

// Writes the units [s, stop) as UTF-8; a surrogate that is not part of a
// pair becomes U+FFFD. Multi-byte sequences go through put_seq.
void utf16_emit(fmt_out &out, const char16_t *s, const char16_t *stop);
