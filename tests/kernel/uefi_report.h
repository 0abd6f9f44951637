// What the UEFI road left for the kernel, read through the "/chosen"
// values: the EFI system table and its configuration tables, the final
// memory map, and whether what the kernel must keep lies clear of the
// region that the kernel occupies, [base + 0x3000, base + 0x3000 + 32 MiB)
// with base = entry - 0x8000. Nothing is read outside the tree's RAM.
//
// Report lines:
//   tree_outside_kernel, initrd_outside_kernel (with both initrd values)   yes | no
//   With the four memory-map values usable and not placeholders:
//     mmap_readable yes | no (in RAM, descriptor size 40 .. 4096)
//     mmap_descriptors, entry_mem_type, tree_mem_type (the Type of the
//     descriptor holding the entry address / the tree's first byte, or
//     "none"), mmap_outside_kernel yes | no
//   With "omrek,uefi-system-table":
//     systab_signature_ok   yes | no ("no" too when the table is not in RAM)
//     config_tables=N, config_tables_addr (as stored: virtual once the
//     firmware has its runtime map, made physical through the map's runtime
//     descriptors), config_tables_phys, then per table config_table_<i>
//     (the GUID as text, lower case) and config_table_<i>_addr (as stored);
//     tables_outside_kernel yes | no (every table's first byte, physical;
//     "no" when the entries are not in RAM); for the processor-state
//     record's table, the lines of cpu_state_report.h; and the event log's
//     lines (event_log_report.h) when a table is the stub's copy of the
//     TPM event log
#ifndef OMREK_TESTKERNEL_UEFI_REPORT_H
#define OMREK_TESTKERNEL_UEFI_REPORT_H

#include <stdint.h>

#include "chosen_report.h"
#include "ram_banks.h"

void report_uefi(uint32_t entry, uint32_t tree, uint32_t tree_size, const chosen_info &c,
		 const ram_banks &ram);

#endif
