/*
 * Computes table-driven CRC-32s: both entry points build the table, run the bytes through one
 * shared update step from an all-ones start and invert the result.
 */
#include "checksum.h"

#include "layout.h"

namespace {

constexpr uint32_t CRC_POLY = 0xEDB88320;

// Takes and returns the uninverted state, so consecutive calls continue one CRC.
uint32_t crc_update(const uint32_t *table, uint32_t crc, const uint8_t *p, uint32_t n)
{
	for (uint32_t i = 0; i < n; i++) {
		crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
	}
	return crc;
}

// Built on the stack at each call: the kernel has no writable data.
void make_table(uint32_t *table)
{
	for (uint32_t i = 0; i < 256; i++) {
		uint32_t c = i;
		for (int bit = 0; bit < 8; bit++) {
			c = (c & 1) ? (c >> 1) ^ CRC_POLY : c >> 1;
		}
		table[i] = c;
	}
}

}  // namespace

uint32_t crc32_of(const uint8_t *p, uint32_t size)
{
	uint32_t table[256];
	make_table(table);
	return crc_update(table, 0xFFFFFFFF, p, size) ^ 0xFFFFFFFF;
}

uint32_t image_checksum(const uint8_t *image, uint32_t size)
{
	uint32_t table[256];
	make_table(table);
	uint32_t crc = 0xFFFFFFFF;
	crc = crc_update(table, crc, image, TK_OFF_CHECKSUM);
	// Continues after the checksum word; a size below TK_HEADER_END would wrap the length.
	crc = crc_update(table, crc, image + TK_HEADER_END, size - TK_HEADER_END);
	return crc ^ 0xFFFFFFFF;
}
