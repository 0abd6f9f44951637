// Firmware GUIDs: 16 bytes in the firmware's byte order (the first three
// fields little-endian, the last eight bytes as written).
#pragma once

#include "efi_base.h"

struct EFI_GUID {
	UINT32 Data1;
	UINT16 Data2;
	UINT16 Data3;
	UINT8 Data4[8];
};

static_assert(sizeof(EFI_GUID) == 16, "GUID size");
static_assert(alignof(EFI_GUID) == 4, "GUID alignment");
static_assert(offsetof(EFI_GUID, Data2) == 4 && offsetof(EFI_GUID, Data3) == 6 &&
		      offsetof(EFI_GUID, Data4) == 8,
	      "GUID fields");
