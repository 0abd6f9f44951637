// Whether the kernel that the image carries fits the room that the
// placement keeps for it (KERNEL_ROOM behind the destination).
#pragma once

#include "efi_base.h"

// EFI_SUCCESS when the payload's size word is at most KERNEL_ROOM; else an
// "ERROR: " line and EFI_LOAD_ERROR: a larger word is damage, and the
// decoder would write past the region.
[[nodiscard]] EFI_STATUS check_kernel_size(void);
