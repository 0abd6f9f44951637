// State that the stub's steps share: the system-table pointer, the settings
// the command line sets, and the two inputs of the runtime virtual map.
//
// The stub runs before anything clears zero-initialised data, so every one
// of these variables carries its initial value in the image file. Define
// them with STUB_DATA; the build checks that the stub has no .bss at all.
#pragma once

#include "proto/efi_system_table.h"

#define STUB_DATA __attribute__((section(".data")))

// Log levels that the command line selects; a levelled message is shown
// when its level is below opt_log_level.
constexpr int32_t VERBOSITY_DEFAULT = 7;
constexpr int32_t VERBOSITY_QUIET = 4;
constexpr int32_t VERBOSITY_DEBUG = 10;

struct stub_option_set {
	int32_t opt_log_level;    // VERBOSITY_DEFAULT until the options are read
	uint8_t opt_nokaslr;      // non-zero: the runtime base is not randomised
	uint8_t opt_noinitrd;     // non-zero: no initial RAM disk is loaded
	uint8_t opt_novamap;      // non-zero: no virtual map for runtime services
	uint8_t opt_pci_dma_off;  // non-zero: PCI bus mastering off before the exit
	uint8_t opt_efi_cleared;  // cleared by every "efi" option with a value
};

// Set once, by the entry point, before anything else; NULL until then.
extern EFI_SYSTEM_TABLE *fw_systab;
// Written only by the option scan (and opt_novamap by the entry flow).
extern stub_option_set stub_options;
// Virtual address from which runtime regions are packed (0x20000000).
extern uint64_t rt_virt_base;
// Non-zero: runtime regions keep VirtualStart = PhysicalStart.
extern uint8_t rt_identity_map;

// The values the image starts with, for code that must restore them.
constexpr stub_option_set STUB_OPTIONS_INITIAL = {VERBOSITY_DEFAULT, 1, 0, 0, 0, 0};
constexpr uint64_t RT_VIRT_BASE_INITIAL = 0x20000000;
