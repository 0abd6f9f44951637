/*
 * Publishes a zeroed memreserve_list as a configuration table under its GUID, using boot services,
 * so it must run while those are still available.
 */
#include "memreserve.h"

#include "log.h"
#include "proto/efi_boot_services.h"
#include "stub_settings.h"

void install_memreserve_list()
{
	EFI_BOOT_SERVICES *bs = fw_systab->BootServices;
	void *buf = nullptr;
	if (bs->AllocatePool(EfiLoaderData, sizeof(memreserve_list), &buf) != EFI_SUCCESS) {
		log_printf(LVL_MARK LVL_ERROR "ERROR: Failed to allocate memreserve entry!\n");
		return;
	}
	auto *list = static_cast<memreserve_list *>(buf);
	// Pool memory arrives uncleared, so every field is set before installation.
	list->word0 = 0;
	list->word1 = 0;
	list->next = 0;
	EFI_GUID guid = MEMRESERVE_LIST_GUID;
	if (bs->InstallConfigurationTable(&guid, list) != EFI_SUCCESS)
		log_printf(LVL_MARK LVL_ERROR
			   "ERROR: Failed to install memreserve config table!\n");
}
