// The payload's size word, unpacked_size, and the checks made before it is
// trusted: it decides whether the image moves, how far the caches are
// cleaned and how much the decoder may write.
#pragma once

#include <stdint.h>

extern "C" {

// unpacked_size, read byte by byte (it is not aligned). Position
// independent and without writable data: usable before the got fix-up and
// by the UEFI stub.
uint32_t payload_size_word(void);

// boot_halt with "XZ-compressed data is corrupt".
[[noreturn]] void payload_corrupt(void);
}
