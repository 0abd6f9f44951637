// The command line: the loaded image's UTF-16 load options as UTF-8, and
// the option words it carries.
#pragma once

#include "efi_loaded_image.h"

// A pool copy (EfiLoaderData) of the command line with its NUL; *size gets
// its length including the NUL, at least 1. NULL only when the pool
// allocation failed.
[[nodiscard]] char *cmdline_from_load_options(EFI_LOADED_IMAGE_PROTOCOL *image, uint32_t *size);
// Sets stub_options from the command line's words.
[[nodiscard]] EFI_STATUS scan_options(const char *cmdline);
