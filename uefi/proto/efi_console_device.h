// The marker protocol on the handle of the active console output.
#pragma once

#include "efi_guid.h"

constexpr EFI_GUID EFI_CONSOLE_OUT_DEVICE_GUID = {
	0xD3B36F2C, 0xD551, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
