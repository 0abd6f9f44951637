// The simple file system protocol on a volume's handle: the way to the
// volume's root directory.
#pragma once

#include "efi_file.h"
#include "efi_guid.h"

constexpr EFI_GUID EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID = {
	0x964E5B22, 0x6459, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
	// clang-format off
	UINT64 Revision;
	// Opens the root directory; the caller closes it.
	EFI_STATUS(EFIAPI *OpenVolume)(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This,
				       EFI_FILE_PROTOCOL **Root);
	// clang-format on
};

static_assert(offsetof(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL, OpenVolume) == 8, "OpenVolume");
static_assert(sizeof(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL) == 16, "simple file system size");
