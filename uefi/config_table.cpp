// Configuration-table lookup: the first matching entry in table order wins.

#include "config_table.h"

#include "omrek_string.h"
#include "stub_settings.h"

void *fw_find_table(EFI_GUID guid)
{
	const UINTN count = fw_systab->NumberOfTableEntries;
	for (UINTN i = 0; i < count; i++) {
		const EFI_CONFIGURATION_TABLE &entry = fw_systab->ConfigurationTable[i];
		if (LIB_NAME(memcmp)(&entry.VendorGuid, &guid, sizeof(EFI_GUID)) == 0)
			return entry.VendorTable;
	}
	return nullptr;
}
