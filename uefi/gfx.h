// Graphics mode and the screen-information table for the kernel.
#pragma once

#include "proto/efi_guid.h"

struct gfx_info;

// Takes the graphics options of a "video=efifb:" argument (the text after
// the prefix, possibly empty); called once per such argument, in order.
void gfx_parse_opts(const char *opts);
// A zero-filled record (64 bytes of EfiRuntimeServicesData) installed as
// the configuration table GFX_INFO_TABLE_GUID, or NULL when it cannot be
// allocated or installed (nothing is then left behind).
[[nodiscard]] gfx_info *gfx_info_create();
// Chooses a graphics output among the handles of gop_guid (handles_size:
// the byte length of their buffer, as a size query reported it), sets the
// mode that gfx_request asks for (at most one SetMode; a mode that cannot
// be had keeps the current one, with an error line) and fills the record
// from the mode that is current then. EFI_SUCCESS once an output was
// chosen; otherwise the failing status, with the record untouched. Every
// buffer the firmware hands out on the way is freed.
[[nodiscard]] EFI_STATUS gfx_configure(gfx_info *info, const EFI_GUID *gop_guid,
				       uint32_t handles_size);
// Uninstalls the table and frees the record; NULL does nothing. When the
// firmware refuses the removal the record stays allocated, since its table
// still points at it.
void gfx_info_drop(gfx_info *info);
