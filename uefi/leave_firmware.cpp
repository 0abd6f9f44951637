// Leaving the firmware: the first map read (whose buffer is reused for the
// runtime descriptors), the kernel's tree, the exit from boot services and
// the runtime services' virtual map.

#include "leave_firmware.h"
#include "log.h"
#include "proto/efi_boot_services.h"
#include "proto/efi_runtime_services.h"
#include "stub_settings.h"

namespace {

// Gives the firmware the virtual addresses of its runtime regions. When it
// refuses, the published map must not claim addresses the firmware does
// not use: the runtime descriptors' VirtualStart become 0.
void set_virtual_map(EFI_MEMORY_DESCRIPTOR *map, uint32_t map_size, uint32_t desc_size,
		     uint32_t desc_ver, EFI_MEMORY_DESCRIPTOR *rt_desc_buf, uint32_t rt_desc_count)
{
	EFI_RUNTIME_SERVICES *const rt = fw_systab->RuntimeServices;
	const EFI_STATUS status = rt->SetVirtualAddressMap(rt_desc_count * desc_size, desc_size,
							   desc_ver, rt_desc_buf);
	if (status == EFI_SUCCESS || desc_size < sizeof(EFI_MEMORY_DESCRIPTOR))
		return;

	auto *const bytes = reinterpret_cast<uint8_t *>(map);
	for (uint32_t off = 0; desc_size <= map_size - off; off += desc_size) {
		auto *d = reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(bytes + off);
		if ((d->Attribute & EFI_MEMORY_RUNTIME) != 0)
			d->VirtualStart = 0;
	}
}

}  // namespace

EFI_STATUS leave_firmware(EFI_HANDLE image, uint32_t *new_fdt_out, uint64_t initrd_addr,
			  uint64_t initrd_size, const char *cmdline, const void *src,
			  uint32_t src_size)
{
	// One record serves every read: the first fills first_map, later ones
	// final_map, and each overwrites the geometry of the one before.
	EFI_MEMORY_DESCRIPTOR *first_map = nullptr;
	EFI_MEMORY_DESCRIPTOR *final_map = nullptr;
	uint32_t map_size = 0, desc_size = 0, desc_ver = 0, map_key = 0, buff_size = 0;
	memmap_refs refs = {&first_map, &map_size, &desc_size, &desc_ver, &map_key, &buff_size};
	uint32_t rt_desc_count = 0;

	EFI_STATUS status = fw_read_memmap(&refs);
	if (status != EFI_SUCCESS) {
		log_printf(LVL_MARK LVL_ERROR "ERROR: Unable to retrieve UEFI memory map.\n");
		return status;
	}
	// The first buffer's contents are not used; it lends its room to the
	// runtime descriptors. Its size is kept now: the final read overwrites
	// buff_size.
	const uint32_t rt_desc_cap = buff_size;
	log_printf(LVL_MARK LVL_INFO "Exiting boot services...\n");
	refs.map = &final_map;

	EFI_BOOT_SERVICES *const bs = fw_systab->BootServices;
	if (fw_alloc_below(NEW_FDT_SIZE, new_fdt_out, /*max=*/0xFFFFFFFF) != EFI_SUCCESS) {
		log_printf(LVL_MARK LVL_ERROR
			   "ERROR: Unable to allocate memory for new device tree.\n");
		(void)bs->FreePool(first_map);  // nothing to do if it fails
		return EFI_LOAD_ERROR;
	}
	const uint32_t fdt_addr = *new_fdt_out;
	void *const fdt = reinterpret_cast<void *>(static_cast<uintptr_t>(fdt_addr));

	status = build_kernel_fdt(fdt, initrd_addr, initrd_size, cmdline, src, src_size);
	if (status == EFI_SUCCESS) {
		exit_hook_ctx ctx = {first_map, &rt_desc_count, fdt, rt_desc_cap};
		status = fw_exit_boot(image, &refs, &ctx, patch_chosen_memmap);
		if (status == EFI_SUCCESS) {
			if (stub_options.opt_novamap == 0)
				set_virtual_map(final_map, map_size, desc_size, desc_ver, first_map,
						rt_desc_count);
			return EFI_SUCCESS;
		}
		// After a failed ExitBootServices only GetMemoryMap and
		// ExitBootServices may be called: no message, no release.
		if (fw_exit_attempted != 0)
			return EFI_LOAD_ERROR;
		log_printf(LVL_MARK LVL_ERROR "ERROR: Exit boot services failed.\n");
	}
	fw_free_pages(NEW_FDT_SIZE, fdt_addr);
	(void)bs->FreePool(first_map);
	return EFI_LOAD_ERROR;
}
