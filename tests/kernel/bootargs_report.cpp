#include "bootargs_report.h"

#include "report.h"

namespace {

constexpr uint32_t CRC_POLY = 0xEDB88320;

}  // namespace

void report_bootargs_crc(bytes text, uint32_t len)
{
	// Bit by bit: a command line is at most a few KiB.
	uint32_t crc = 0xFFFFFFFF;
	for (uint32_t i = 0; i < len; i++) {
		crc ^= text[i];
		for (int bit = 0; bit < 8; bit++) {
			crc = (crc & 1) ? (crc >> 1) ^ CRC_POLY : crc >> 1;
		}
	}
	report_hex("bootargs_crc32", crc ^ 0xFFFFFFFF);
}
