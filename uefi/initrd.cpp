// The initial RAM disk through LoadFile2: find the provider on the initrd
// media path, ask for the size, load the disk into pages below the maximum.
// No provider, or no room below the maximum, is not an error: the boot
// then goes on without a disk.

#include "initrd.h"
#include "log.h"
#include "memmap.h"
#include "page_count.h"
#include "proto/efi_boot_services.h"
#include "proto/efi_load_file2.h"
#include "stub_settings.h"

EFI_STATUS load_initrd_lf2(EFI_LOADED_IMAGE_PROTOCOL *image, uint32_t *addr, uint32_t *size,
			   uint32_t soft_limit, uint32_t max)
{
	(void)image, (void)soft_limit;  // taken for the caller's sake, not consulted
	if (addr == nullptr || size == nullptr)
		return EFI_INVALID_PARAMETER;

	// The firmware only reads the GUID and the path; it advances the path
	// pointer past the part it matched, and the rest names the file.
	EFI_BOOT_SERVICES *bs = fw_systab->BootServices;
	auto *guid = const_cast<EFI_GUID *>(&EFI_LOAD_FILE2_PROTOCOL_GUID);
	auto *path = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(&INITRD_MEDIA_PATH.vendor.Header);
	EFI_HANDLE handle;
	void *iface;
	EFI_LOAD_FILE2_PROTOCOL *lf2;
	UINTN bytes = 0;
	uint32_t base = 0;
	uint32_t taken;

	// A firmware failure goes to one place, where EFI_NOT_FOUND means that
	// there is no disk to load.
	EFI_STATUS status = bs->LocateDevicePath(guid, &path, &handle);
	if (status != EFI_SUCCESS)
		goto firmware_failed;
	status = bs->HandleProtocol(handle, guid, &iface);
	if (status != EFI_SUCCESS)
		goto firmware_failed;
	lf2 = static_cast<EFI_LOAD_FILE2_PROTOCOL *>(iface);
	if (lf2->LoadFile(lf2, path, /*BootPolicy=*/0, &bytes, nullptr) != EFI_BUFFER_TOO_SMALL)
		return EFI_LOAD_ERROR;
	status = fw_alloc_below(bytes, &base, max);
	if (status != EFI_SUCCESS)
		goto firmware_failed;

	// The provider may change the size on the load: the pages go back with
	// the size they were taken for, and a disk that claims more than they
	// hold is refused rather than published past their end.
	taken = bytes;
	status = lf2->LoadFile(lf2, path, /*BootPolicy=*/0, &bytes,
			       reinterpret_cast<void *>(static_cast<uintptr_t>(base)));
	if (status != EFI_SUCCESS || bytes > ((taken + EFI_PAGE_MASK) & ~EFI_PAGE_MASK)) {
		fw_free_pages(taken, base);
		return EFI_LOAD_ERROR;
	}
	// A disk smaller than announced gives its spare pages back now, so that
	// whoever releases the disk by its size releases all that is left.
	fw_free_pages((pages_for(taken) - pages_for(bytes)) << EFI_PAGE_SHIFT,
		      base + (pages_for(bytes) << EFI_PAGE_SHIFT));
	log_printf(LVL_MARK LVL_INFO
		   "Loaded initrd from OMREK_EFI_INITRD_MEDIA_GUID device path\n");
	goto store;

firmware_failed:
	if (status != EFI_NOT_FOUND)
		return status;
	bytes = 0;  // base is still 0: nothing was allocated
store:
	*addr = base;
	*size = bytes;
	return EFI_SUCCESS;
}
