// Byte sizes to 4 KiB page counts for the memory operations.
#pragma once

#include <stdint.h>

#include "proto/efi_memory.h"

// ceil(size / 4096) without the wrap of (size + 4095) / 4096 near 4 GiB:
// 0xFFFFFFFF gives 0x100000.
constexpr uint32_t pages_for(uint32_t size)
{
	return (size >> EFI_PAGE_SHIFT) + ((size & EFI_PAGE_MASK) != 0 ? 1u : 0u);
}

static_assert(pages_for(0) == 0 && pages_for(1) == 1 && pages_for(4096) == 1 &&
		      pages_for(4097) == 2 && pages_for(0xFFFFFFFFu) == 0x100000u,
	      "page counts");
