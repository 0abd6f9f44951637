// Character classes of Latin-1 bytes, behind the command-line parsing and
// the number readers.
#pragma once

#include <stdint.h>

constexpr uint8_t CT_UPPER = 0x01;
constexpr uint8_t CT_LOWER = 0x02;
constexpr uint8_t CT_DIGIT = 0x04;
constexpr uint8_t CT_CNTRL = 0x08;
constexpr uint8_t CT_PUNCT = 0x10;
constexpr uint8_t CT_SPACE = 0x20;       // 0x09-0x0D, 0x20, 0xA0
constexpr uint8_t CT_HEX_LETTER = 0x40;  // A-F, a-f
constexpr uint8_t CT_HARD_BLANK = 0x80;  // 0x20, 0xA0

// Indexed by the byte value; each entry is the OR of its classes.
extern const uint8_t ctype_table[256];

inline bool ct_is_space(uint8_t c)
{
	return (ctype_table[c] & CT_SPACE) != 0;
}
