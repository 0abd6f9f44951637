/*
 * Assembles the payload's size word and provides the halt for a corrupt payload.
 */
#include "size_word.h"

#include "halt.h"
#include "xz.h"
#include "xz_unpack.h"

extern "C" const uint8_t unpacked_size[4];  // payload.S

uint32_t payload_size_word(void)
{
	// Last byte first: bytes 00 10 20 00 give 0x201000.
	const uint8_t *p = unpacked_size + 4;
	uint32_t size = 0;
	do
		size = size << 8 | *--p;
	while (p != unpacked_size);
	return size;
}

void payload_corrupt(void)
{
	boot_halt(xz_result_message(XZ_DATA_ERROR));
}
