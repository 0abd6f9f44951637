// The exit from boot services and its hook, which publishes the final
// memory map in "/chosen".
//
// Between the final GetMemoryMap and ExitBootServices nothing may be
// allocated, freed or printed: any of these changes the map and makes the
// key stale. The hook therefore only computes and writes memory.

#include <libfdt.h>

#include "leave_firmware.h"
#include "pci.h"
#include "proto/efi_boot_services.h"
#include "stub_settings.h"

STUB_DATA uint8_t fw_exit_attempted = 0;

EFI_STATUS fw_exit_boot(EFI_HANDLE image, const memmap_refs *refs, exit_hook_ctx *ctx,
			exit_hook_fn hook)
{
	EFI_BOOT_SERVICES *const bs = fw_systab->BootServices;

	fw_exit_attempted = 0;
	if (stub_options.opt_pci_dma_off != 0)
		pci_dma_shutoff();

	EFI_STATUS status = fw_read_memmap(refs);
	if (status != EFI_SUCCESS)
		return status;
	status = hook(refs, ctx);
	if (status != EFI_SUCCESS) {
		(void)bs->FreePool(*refs->map);  // nothing to do if it fails
		return status;
	}

	fw_exit_attempted = 1;
	status = bs->ExitBootServices(image, *refs->map_key);
	if (status != EFI_INVALID_PARAMETER)
		return status;

	// The key went stale (the firmware changed the map meanwhile). Boot
	// services may be partly gone: read the map again into the same buffer,
	// whose slack leaves room, and try once more. Nothing is released on
	// these paths, since FreePool may no longer be called.
	*refs->map_size = *refs->buff_size;
	status = bs->GetMemoryMap(refs->map_size, *refs->map, refs->map_key, refs->desc_size,
				  refs->desc_ver);
	if (status != EFI_SUCCESS)
		return status;
	status = hook(refs, ctx);
	if (status != EFI_SUCCESS)
		return status;
	return bs->ExitBootServices(image, *refs->map_key);
}

namespace {

bool set_inplace(void *fdt, int node, const char *name, const void *value, int len)
{
	return fdt_setprop_inplace(fdt, node, name, value, len) == 0;
}

}  // namespace

EFI_STATUS patch_chosen_memmap(const memmap_refs *refs, exit_hook_ctx *ctx)
{
	EFI_MEMORY_DESCRIPTOR *const map = *refs->map;
	if (!build_runtime_map(map, *refs->map_size, *refs->desc_size, ctx->rt_desc_buf,
			       ctx->rt_desc_cap, ctx->rt_desc_count))
		return EFI_LOAD_ERROR;

	void *const fdt = ctx->new_fdt;
	const int node = fdt_path_offset(fdt, "/chosen");
	if (node < 0)
		return EFI_LOAD_ERROR;

	// Same lengths as the placeholders: the values are replaced in place
	// and nothing in the packed tree moves.
	const fdt64_t start = cpu_to_fdt64(reinterpret_cast<uintptr_t>(map));
	const fdt32_t size = cpu_to_fdt32(*refs->map_size);
	const fdt32_t desc_size = cpu_to_fdt32(*refs->desc_size);
	const fdt32_t desc_ver = cpu_to_fdt32(*refs->desc_ver);
	if (!set_inplace(fdt, node, "omrek,uefi-mmap-start", &start, sizeof(start)) ||
	    !set_inplace(fdt, node, "omrek,uefi-mmap-size", &size, sizeof(size)) ||
	    !set_inplace(fdt, node, "omrek,uefi-mmap-desc-size", &desc_size, sizeof(desc_size)) ||
	    !set_inplace(fdt, node, "omrek,uefi-mmap-desc-ver", &desc_ver, sizeof(desc_ver)))
		return EFI_LOAD_ERROR;
	return EFI_SUCCESS;
}
