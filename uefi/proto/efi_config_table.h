// Configuration-table entries: a GUID and a pointer, 20 bytes each here.
#pragma once

#include "efi_guid.h"

struct EFI_CONFIGURATION_TABLE {
	EFI_GUID VendorGuid;
	VOID *VendorTable;
};

static_assert(sizeof(EFI_CONFIGURATION_TABLE) == 20, "configuration-table entry");
static_assert(offsetof(EFI_CONFIGURATION_TABLE, VendorTable) == 16, "VendorTable");
