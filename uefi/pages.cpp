// Page allocation below a maximum address and page release.

#include "memmap.h"

#include "page_count.h"
#include "proto/efi_boot_services.h"
#include "stub_settings.h"

EFI_STATUS fw_alloc_below(uint32_t size, uint32_t *addr_out, uint32_t max)
{
	// The last byte of the last whole page below max + 1. For max
	// 0xFFFFFFFF the sum wraps to 0 and the limit comes out as 0xFFFFFFFF,
	// as intended; below 0xFFF there is no whole page, and the same wrap
	// would lift the limit to the top of memory instead.
	if (max < EFI_PAGE_MASK)
		return EFI_NOT_FOUND;
	EFI_PHYSICAL_ADDRESS addr = ((max + 1u) & ~EFI_PAGE_MASK) - 1u;
	const EFI_STATUS status = fw_systab->BootServices->AllocatePages(
		AllocateMaxAddress, EfiLoaderData, pages_for(size), &addr);
	if (status != EFI_SUCCESS)
		return status;
	*addr_out = static_cast<uint32_t>(addr);
	return EFI_SUCCESS;
}

void fw_free_pages(uint32_t size, uint32_t addr)
{
	if (size == 0)
		return;
	// The pages stay allocated if the firmware refuses; callers cannot act on it.
	(void)fw_systab->BootServices->FreePages(addr, pages_for(size));
}
