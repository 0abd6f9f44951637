// The Secure Boot state, read from firmware variables and from the state
// variable that a Secure Boot shim leaves for the loaders it starts.
#pragma once

#include "proto/efi_guid.h"

enum secboot_state : uint32_t {
	SECBOOT_UNKNOWN = 1,
	SECBOOT_DISABLED = 2,
	SECBOOT_ENABLED = 3,
};

[[nodiscard]] secboot_state read_secure_boot_state();

// Vendor GUID of the shim's variables ("MokSBStateRT").
constexpr EFI_GUID MOK_VENDOR_GUID = {
	0x605DAB50, 0xE046, 0x4300, {0xAB, 0xB6, 0x3D, 0xD8, 0x10, 0xDD, 0x8B, 0x23}};
