// The random seed table that the UEFI road installs: a 32-bit count of
// seed bytes, then the bytes, in a block of ACPI reclaim memory.
//
// Report lines (only when the system table's configuration tables were
// readable):
//   rng_seed_table     yes | no (an entry under 1ce1e5bc-7ceb-42f2-81e5-8aadf180f57b)
//   With the table:
//     rng_seed_readable  yes | no (size word and bytes in RAM, at most 544 bytes)
//     rng_seed_addr      the table's physical address
//     rng_seed_mem_type  the Type of the memory-map descriptor holding it, or "none"
//     With the bytes readable:
//       rng_seed_size      the size word, decimal
//       rng_seed_fresh     the first 32 seed bytes as hex (fewer when the size is smaller)
//       rng_seed_carried   up to 32 of the bytes after those, as hex, when there are any
//       check rng_seed_nonzero   the first 32 bytes are not all zero
#ifndef OMREK_TESTKERNEL_RNG_REPORT_H
#define OMREK_TESTKERNEL_RNG_REPORT_H

#include <stdint.h>

#include "byte_read.h"
#include "ram_banks.h"

constexpr uint32_t RNG_NO_MEM_TYPE = 0xFFFFFFFF;

// The 16 GUID bytes at g name the seed table.
[[nodiscard]] bool is_rng_seed_guid(bytes g);

// found: whether the configuration tables hold the seed table, at the
// physical address addr, in memory of type mem_type (or RNG_NO_MEM_TYPE).
void report_rng_seed(bool found, uint64_t addr, uint32_t mem_type, const ram_banks &ram);

#endif
