// What the stub gathers for the kernel besides the device tree: the TPM
// event log, the Secure Boot state, files named in the load options, the
// initial RAM disk and the random seed.
#pragma once

#include "proto/efi_loaded_image.h"

enum secboot_state : uint32_t {
	SECBOOT_UNKNOWN = 1,
	SECBOOT_DISABLED = 2,
	SECBOOT_ENABLED = 3,
};

// Copies the TPM event log into a configuration table; never stops the boot.
void install_event_log();
[[nodiscard]] secboot_state read_secure_boot_state();
// Loads the files named by the option `opt` (UTF-16, opt_bytes long) into
// pages below the limits; *addr stays 0 when no option names a file.
[[nodiscard]] EFI_STATUS load_option_files(EFI_LOADED_IMAGE_PROTOCOL *image, const CHAR16 *opt,
					   uint32_t opt_bytes, uint32_t soft_limit,
					   uint32_t hard_limit, uint32_t *addr, uint32_t *size);
// Loads the initial RAM disk below max; 0 and 0 when none is offered.
[[nodiscard]] EFI_STATUS load_initrd_lf2(EFI_LOADED_IMAGE_PROTOCOL *image, uint32_t *addr,
					 uint32_t *size, uint32_t soft_limit, uint32_t max);
// Installs a random seed for the kernel; the caller does not look at the result.
EFI_STATUS install_rng_seed();
