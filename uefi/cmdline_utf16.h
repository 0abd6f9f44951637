// The command line's UTF-8 text from the UTF-16 load options: measured
// before anything is allocated, then written by the formatter.
#pragma once

#include <stdint.h>

// The command line stays below this many bytes of text.
constexpr uint32_t CMDLINE_LIMIT = 1024;

// UTF-8 length of the units [units, units + count) up to the first NUL or
// line feed; a high surrogate as the last unit is dropped. When the text
// would reach CMDLINE_LIMIT bytes it is cut before the last ASCII blank
// outside double quotes (to 0 bytes when there is none) and *cut is set;
// else *cut is cleared. units may be NULL when count is 0.
uint32_t cmdline_utf8_length(const char16_t *units, uint32_t count, bool *cut);

// Writes the measured text, len bytes at most and whole characters only,
// and its NUL into block (len + 1 bytes). Returns the text's length + 1.
uint32_t cmdline_fill(char *block, uint32_t len, const char16_t *units);
