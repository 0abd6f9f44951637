// The processor's state at entry and at hand-over, recorded for the kernel
// in a configuration table.
#pragma once

#include "proto/efi_guid.h"

constexpr EFI_GUID CPU_STATE_RECORD_GUID = {
	0xEF79E4AA, 0x3C3D, 0x4989, {0xB9, 0x02, 0x07, 0xA9, 0x43, 0xE5, 0x50, 0xD2}};

// 16 bytes of EfiLoaderData pool. The control words are HSCTLR when the
// status word's mode is HYP, else SCTLR. The hand-over words hold whatever
// the pool gave until record_cpu_handoff writes them.
struct cpu_state_record {
	uint32_t entry_status;  // CPSR at entry
	uint32_t entry_control;
	uint32_t handoff_status;  // CPSR at hand-over
	uint32_t handoff_control;
};
static_assert(sizeof(cpu_state_record) == 16, "cpu_state_record is 16 bytes");
static_assert(offsetof(cpu_state_record, handoff_status) == 8, "hand-over words");

// The installed record once check_cpu_entry has accepted the processor;
// NULL before.
extern cpu_state_record *cpu_state_ptr;

// Reports the entry mode and MMU state, installs the record with the entry
// words, and refuses a processor without the long-descriptor translation
// format with EFI_UNSUPPORTED. A failure has been logged and cleaned up.
[[nodiscard]] EFI_STATUS check_cpu_entry();
// Adds the state at hand-over to the record. Calls no firmware service, so
// it may run after the exit from boot services; only after check_cpu_entry
// succeeded.
void record_cpu_handoff();
