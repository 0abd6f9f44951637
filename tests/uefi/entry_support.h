// What the stub takes from the decompressor, stood in for the host tests
// that run uefi_image_entry against the fake firmware: uefi_handoff
// records its registers and comes back into run_entry, payload_size_word
// returns entry_support::size_word, and fdt_guard_bind does nothing (on
// the host libfdt's stack guard is the C library's).
#pragma once

#include <stdint.h>

#include "fake_firmware.h"

namespace entry_support {

// The registers of the last hand-over.
struct handoff_call {
	bool called = false;
	uint32_t dest = 0, fdt = 0, size = 0;
};
extern handoff_call handoff;

// The payload's size word as the stub reads it: a kernel of 16 MiB unless
// a test sets another.
constexpr uint32_t DEFAULT_SIZE_WORD = 16u << 20;
extern uint32_t size_word;

// Forgets the last hand-over and restores the default size word.
void reset();

// Runs uefi_image_entry on the fake; true when it handed over instead of
// returning, and then *status is left as it was.
bool run_entry(fakefw::fake_firmware &fw, EFI_STATUS *status);

}  // namespace entry_support
