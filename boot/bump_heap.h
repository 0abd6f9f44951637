// The decoder's hooks into the image: its allocator, a 4-byte-aligned bump
// pointer over bump_heap with a count of live blocks, and the place of its
// CRC-32 table. State lives in boot_bss (heap_base, heap_limit, heap_next,
// heap_live_blocks, xz_crc32_table), reached through got.
#pragma once

#include <stdint.h>

extern "C" {
// A block of `size` bytes that ends strictly below heap_limit, or NULL
// (negative size, or no room; a refusal for room leaves heap_next past the
// limit until the heap empties).
void *bump_alloc(int32_t size);
// Counts one block released; the heap empties when the count reaches 0.
void bump_free(void *block);
}
