// The command line: the loaded image's UTF-16 load options as UTF-8, and
// the option words it carries.
//
// Words the stub acts on (whole, case-sensitive; a value given to the
// first three is ignored):
//   "--"              ends the scan (not "--=...")
//   "nokaslr"         the runtime services' base is not randomised
//   "quiet"           only errors are logged
//   "noinitrd"        no initial RAM disk is loaded
//   "efi=LIST"        comma-separated items: "novamap" (no virtual map for
//                     the runtime services; the last "efi" option decides),
//                     "disable_early_pci_dma" and "no_disable_early_pci_dma"
//                     (PCI bus mastering off or left on; the latter wins in
//                     one list), "debug" (every message is logged)
//   "video=efifb:OPTS" graphics options
// Only the first 1023 bytes are scanned.
#pragma once

#include "proto/efi_loaded_image.h"

// A pool block (EfiLoaderData) holding the command line and its NUL; *size
// gets its length including the NUL, at least 1. The text is cut below
// 1024 bytes, at the last blank outside double quotes, with an error
// message. NULL only when the pool allocation failed (then *size is not
// written).
[[nodiscard]] char *cmdline_from_load_options(EFI_LOADED_IMAGE_PROTOCOL *image, uint32_t *size);
// Sets stub_options from the command line's words (cmdline may be NULL),
// working on a pool copy that is released before it returns. Fails only
// when the copy cannot be allocated, with no setting changed.
[[nodiscard]] EFI_STATUS scan_options(const char *cmdline);

// Where the file loader may have the load options replaced; here both pass
// unchanged.
void load_options_hook(const CHAR16 **options, uint32_t *size);
// True unless an "efi" option has left opt_efi_cleared set. Offered for
// steps that test the flag; none does, so the image leaves it out.
bool opt_flag_unset();
