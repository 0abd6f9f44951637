// The empty memory-reservation table the kernel looks for.
#pragma once

#include "proto/efi_guid.h"

constexpr EFI_GUID MEMRESERVE_LIST_GUID = {
	0x888EB0C6, 0x8EDE, 0x4FF5, {0xA8, 0xF0, 0x9A, 0xEE, 0x5C, 0xB9, 0x77, 0xC2}};

struct memreserve_list {
	uint32_t word0;
	uint32_t word1;
	uint64_t next;
};
static_assert(sizeof(memreserve_list) == 16, "memreserve_list is 16 bytes");

// Allocates, clears and installs the table; failures are logged and the
// boot goes on. The record is never freed, even when its installation fails.
void install_memreserve_list();
