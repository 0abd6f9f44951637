// A digest of the "bootargs" text, so that a scenario can check a command
// line longer than a report line holds.
//
// Report line:
//   bootargs_crc32   CRC-32 (as zlib computes it) of the text before the
//                    final NUL, as "0x" and 8 hex digits
#ifndef OMREK_TESTKERNEL_BOOTARGS_REPORT_H
#define OMREK_TESTKERNEL_BOOTARGS_REPORT_H

#include <stdint.h>

#include "byte_read.h"

void report_bootargs_crc(bytes text, uint32_t len);

#endif
