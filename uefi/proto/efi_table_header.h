// The header that opens the system table and the service tables.
#pragma once

#include "efi_base.h"

struct EFI_TABLE_HEADER {
	UINT64 Signature;
	UINT32 Revision;
	UINT32 HeaderSize;
	UINT32 CRC32;
	UINT32 Reserved;
};

static_assert(sizeof(EFI_TABLE_HEADER) == 24, "table header size");
static_assert(offsetof(EFI_TABLE_HEADER, Revision) == 8, "Revision");
static_assert(offsetof(EFI_TABLE_HEADER, HeaderSize) == 12, "HeaderSize");
