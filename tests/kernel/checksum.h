// CRC-32 (the reflected 0xEDB88320 polynomial, as zlib computes it) of the
// kernel's own file, with the four bytes of the checksum word left out, and
// of any other bytes.
#ifndef OMREK_TESTKERNEL_CHECKSUM_H
#define OMREK_TESTKERNEL_CHECKSUM_H

#include <stdint.h>

// image: the file's first byte; size: its length in bytes (> header end).
// Reads byte-wise; uses 1 KiB of stack for the table.
[[nodiscard]] uint32_t image_checksum(const uint8_t *image, uint32_t size);

// The same CRC-32 of size bytes at p, all of them (zlib's crc32 of the data).
[[nodiscard]] uint32_t crc32_of(const uint8_t *p, uint32_t size);

#endif
