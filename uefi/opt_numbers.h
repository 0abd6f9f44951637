// Number readers of the command line's option values.
//
// Digits are 0-9, a-f and A-F; one that is not below the base ends the
// number. No blank, "+" or "-" is skipped or accepted (except the sign that
// str_to_i32 and opt_read_int read themselves), and values wrap without an
// overflow test. Base 0 detects the base: "0x" or "0X" followed by a
// hexadecimal digit selects 16 and is skipped, another leading "0" selects
// 8 (and counts as a digit), anything else 10.
#pragma once

#include <stdint.h>

// The value of the digits at text; *end (when end is not NULL) receives the
// first byte not used, text itself when there is no digit (the value is
// then 0).
uint64_t str_to_u64(const char *text, const char **end, uint32_t base);
// As str_to_u64 on the text after a leading "-", negated; the low 32 bits.
int32_t str_to_i32(const char *text, const char **end, uint32_t base);

// opt_read_int, opt_read_int_list and opt_read_size serve option values
// that take such numbers; no option of this stub does, so the image leaves
// them out.

// What opt_read_int found after the number.
constexpr int OPT_INT_NONE = 0;   // no number (or no text)
constexpr int OPT_INT_LAST = 1;   // a number, followed by neither "," nor "-"
constexpr int OPT_INT_COMMA = 2;  // a number and a "," (skipped)
constexpr int OPT_INT_RANGE = 3;  // a number and a "-" (left under the cursor)

// Reads an optionally negative number at *cursor (base 0) and moves the
// cursor past it. *out (when out is not NULL) gets its low 32 bits, 0 when
// no digit was read; nothing is written when *cursor is NULL or at a NUL.
int opt_read_int(const char **cursor, int32_t *out);
// Reads a list of numbers and ranges ("1,3,5-8") into array[1..n-1] and
// stores in array[0] how many it read; n = 0 only counts (array[0] alone
// is written). A range cut short by the end of the array is counted in
// full, so the caller reads at most n - 1 values. A descending range ends
// the list. Returns where reading stopped.
const char *opt_read_int_list(const char *text, uint32_t n, int32_t *array);
// A number (base 0) with an optional binary suffix K, M, G, T, P or E (of
// either case), which is passed over. *end (when end is not NULL) gets the
// first byte not used.
uint64_t opt_read_size(const char *text, const char **end);
