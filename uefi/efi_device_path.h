// The generic device-path node header; node types are added by their users.
#pragma once

#include "efi_base.h"

struct EFI_DEVICE_PATH_PROTOCOL {
	UINT8 Type;
	UINT8 SubType;
	UINT8 Length[2];  // little-endian, header included
};

static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4, "device-path node header");

constexpr UINT8 END_DEVICE_PATH_TYPE = 0x7F;
constexpr UINT8 END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xFF;
