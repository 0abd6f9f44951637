// Whether the kernel that the image carries fits the room that the
// placement keeps for it (KERNEL_ROOM behind the destination).
#pragma once

#include "handover.h"
#include "log.h"
#include "proto/efi_base.h"
#include "size_word.h"

// EFI_SUCCESS when the payload's size word is at most KERNEL_ROOM; else an
// "ERROR: " line and EFI_LOAD_ERROR: a larger word is damage, and the
// decoder would write past the region.
[[nodiscard]] inline EFI_STATUS check_kernel_size(void)
{
	const uint32_t size = payload_size_word();
	if (size <= KERNEL_ROOM)
		return EFI_SUCCESS;
	log_printf(LVL_MARK LVL_ERROR "ERROR: Kernel too large: 0x%lx bytes\n", size);
	return EFI_LOAD_ERROR;
}
