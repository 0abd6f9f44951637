// Lookup of a firmware configuration table by GUID.
#pragma once

#include "proto/efi_guid.h"

// The VendorTable of the first entry of fw_systab's configuration table
// whose VendorGuid equals guid, or NULL. Reads the table afresh each call,
// so tables installed or removed since an earlier call are seen.
[[nodiscard]] void *fw_find_table(EFI_GUID guid);
