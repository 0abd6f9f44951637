// Moving an image to new pages: at the preferred address if the firmware
// gives it, else at the first fit.

#include "memmap.h"

#include "log.h"
#include "omrek_string.h"
#include "page_count.h"
#include "proto/efi_boot_services.h"
#include "stub_settings.h"

EFI_STATUS move_image(uint32_t *image_addr_inout, uint32_t image_size, uint32_t alloc_size,
		      uint32_t preferred_addr, uint32_t align, uint32_t min)
{
	if (image_addr_inout == nullptr || image_size == 0 || alloc_size == 0 ||
	    image_size > alloc_size)
		return EFI_INVALID_PARAMETER;

	uint32_t new_addr = preferred_addr;
	EFI_PHYSICAL_ADDRESS addr = preferred_addr;
	EFI_STATUS status = fw_systab->BootServices->AllocatePages(AllocateAddress, EfiLoaderData,
								   pages_for(alloc_size), &addr);
	if (status != EFI_SUCCESS) {
		status = fw_alloc_first_fit(alloc_size, align, &new_addr, min);
		if (status != EFI_SUCCESS) {
			log_printf(LVL_MARK LVL_ERROR
				   "ERROR: Failed to allocate usable memory for kernel.\n");
			return status;
		}
	}

	// The old pages stay allocated: the caller may still hold them.
	// clang-format off
	LIB_NAME(memcpy)(reinterpret_cast<void *>(static_cast<uintptr_t>(new_addr)),
			 reinterpret_cast<const void *>(static_cast<uintptr_t>(*image_addr_inout)),
			 image_size);
	// clang-format on
	*image_addr_inout = new_addr;
	return EFI_SUCCESS;
}
