// Digits of 64-bit magnitudes, written backwards from the end of a digit
// area, without 64-bit division (the image has no routine for it).
#pragma once

#include <stdint.h>

// The longest number: a 64-bit value in octal.
constexpr uint32_t FMT_DIGITS_MAX = 22;

// Writes the four decimal digits of value % 10000 (leading zeros
// included) into the four bytes before end; returns value / 10000.
uint32_t dec4_split(char *end, uint32_t value);
// value < 10000: writes its four decimal digits into the four bytes
// before end; returns end.
char *dec4_digits(char *end, uint32_t value);

// The digits of v without leading zeros, ending just before end, in base
// 10, 8 or 16 (upper: A-F). Returns their first byte; the value 0 has no
// digits, so then end itself. The area must hold FMT_DIGITS_MAX bytes.
char *fmt_decimal(char *end, uint64_t v);
char *fmt_octal(char *end, uint64_t v);
char *fmt_hex(char *end, uint64_t v, bool upper);
