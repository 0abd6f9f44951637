// The processor's state at entry and at hand-over, recorded for the kernel.
#pragma once

#include "efi_base.h"

// Reports and records the entry state and refuses processors the kernel
// cannot run on; a failure has been logged and cleaned up inside.
[[nodiscard]] EFI_STATUS check_cpu_entry();
// Adds the state at hand-over to the record; calls no firmware service.
void record_cpu_handoff();
