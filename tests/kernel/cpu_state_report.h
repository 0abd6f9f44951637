// The processor-state record that the UEFI road leaves as a configuration
// table (ef79e4aa-3c3d-4989-b902-07a943e550d2): four little-endian words,
// the status (CPSR) and control word (HSCTLR in HYP mode, else SCTLR) at
// the stub's entry and at its hand-over.
//
// Report lines, when the entry is that table:
//   cpu_state_readable yes | no (the record's 16 bytes lie in RAM)
//   With the record readable:
//     cpu_state_entry_status, cpu_state_entry_control,
//     cpu_state_handoff_status, cpu_state_handoff_control   the words
//     cpu_state_entry_mode, cpu_state_handoff_mode   svc | hyp | other
//     cpu_state_entry_mmu, cpu_state_handoff_mmu     on | off (control bit 0)
//     cpu_state_control_kept   yes | no (the two control words are equal)
#ifndef OMREK_TESTKERNEL_CPU_STATE_REPORT_H
#define OMREK_TESTKERNEL_CPU_STATE_REPORT_H

#include <stdint.h>

#include "byte_read.h"
#include "ram_banks.h"

// entry: one configuration-table entry (GUID, then the pointer); table: its
// pointer made physical.
void report_cpu_state(bytes entry, uint64_t table, const ram_banks &ram);

#endif
