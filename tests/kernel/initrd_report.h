// The initial RAM disk that "/chosen" names, as the UEFI road leaves it:
// where it lies and what it holds. Reports nothing unless both initrd
// values are there with their 8-byte length.
//
// Report lines:
//   initrd_size              end - start, in decimal; "bad" when end < start
//                            or the range leaves the 32-bit space (then nothing
//                            else is reported)
//   initrd_page_aligned      yes | no (start on a 4 KiB boundary)
//   initrd_below_limit       yes | no: the range ends at or below the limit
//                            the stub places it under, the entry address
//                            rounded down to 4 MiB plus 512 MiB (at most 4 GiB)
//   initrd_limit_binds       yes | no: that limit lies below the end of RAM,
//                            so that it, not the RAM, bounded the placement
//   initrd_in_loader_data    yes | no: every byte lies in EfiLoaderData
//                            descriptors of the final memory map; "unknown"
//                            when the map is not readable
//   initrd_crc32             CRC-32 of the bytes (zlib's), 0x%08x; "not_in_ram"
//                            when the range does not lie inside one RAM bank
#ifndef OMREK_TESTKERNEL_INITRD_REPORT_H
#define OMREK_TESTKERNEL_INITRD_REPORT_H

#include <stdint.h>

#include "chosen_report.h"
#include "ram_banks.h"

void report_initrd(uint32_t entry, const chosen_info &c, const ram_banks &ram);

#endif
