// Graphics mode and the screen-information table for the kernel.
#pragma once

#include "efi_guid.h"

struct gfx_info;

// Takes the graphics options of a "video=efifb:" argument (the text after
// the prefix, possibly empty); called once per such argument, in order.
void gfx_parse_opts(const char *opts);
// The installed screen-information record, or NULL.
[[nodiscard]] gfx_info *gfx_info_create();
// Fills the record from the graphics output; handles_size is the byte
// length of the graphics-output handle buffer.
[[nodiscard]] EFI_STATUS gfx_configure(gfx_info *info, const EFI_GUID *gop_guid,
				       uint32_t handles_size);
// Uninstalls and frees the record; NULL does nothing.
void gfx_info_drop(gfx_info *info);
