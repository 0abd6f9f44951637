// Files named in the load options ("dtb=\dir\file.dtb"), loaded from the
// image's own volume into one block of pages.
#pragma once

#include "proto/efi_file_info.h"
#include "proto/efi_loaded_image.h"

// The longest name taken from the load options, in UTF-16 units; a longer
// one is cut there.
constexpr uint32_t OPTION_FILE_NAME_MAX = 255;

// GetInfo's record: the fixed part, then room for the name and its NUL.
// The name to open is assembled in the name part, which GetInfo then
// overwrites.
struct option_file_info {
	EFI_FILE_INFO info;
	CHAR16 name[OPTION_FILE_NAME_MAX + 1];
};

static_assert(sizeof(option_file_info) == 592, "file-information record");

// The most that the named files may hold together: the block must lie
// in the 32-bit space, below its last page.
constexpr uint32_t OPTION_FILES_MAX_BYTES = 0xFFFFF000u;

// Loads the files named by the option `opt` (UTF-16, opt_bytes long) into
// pages below the limits; *addr stays 0 when no option names a file.
[[nodiscard]] EFI_STATUS load_option_files(EFI_LOADED_IMAGE_PROTOCOL *image, const CHAR16 *opt,
					   uint32_t opt_bytes, uint32_t soft_limit,
					   uint32_t hard_limit, uint32_t *addr, uint32_t *size);

// The entry's tree from the volume: with Secure Boot off, the files that
// "dtb=" options name become the source tree (*addr stays 0 when none
// names a file), and a failure is returned after "Failed to load device
// tree!"; otherwise a "dtb=" anywhere in the command line is reported and
// ignored.
[[nodiscard]] EFI_STATUS load_dtb_files(EFI_LOADED_IMAGE_PROTOCOL *image, const char *cmdline,
					uint32_t *addr, uint32_t *size);
