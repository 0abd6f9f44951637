// INTERIM, until the command line's number readers are merged: their
// str_to_u64, declared as they declare it. Remove this file and its .cpp
// and include the readers' header instead once they are in the tree.
#pragma once

#include <stdint.h>

// The value of the digits at text; *end (when end is not NULL) receives the
// first byte not used, text itself when there is no digit (the value is
// then 0). Digits are 0-9, a-f and A-F; one that is not below the base ends
// the number. No blank or sign is accepted; the value wraps without an
// overflow test. Base 0 detects the base: "0x" or "0X" followed by a
// hexadecimal digit selects 16 and is skipped, another leading "0" selects
// 8 (and counts as a digit), anything else 10.
uint64_t str_to_u64(const char *text, const char **end, uint32_t base);
