// The memory-map read: a pool buffer with room for MEMMAP_SLACK more
// descriptors, grown and read again while the map does not fit.

#include "memmap.h"

#include "proto/efi_boot_services.h"
#include "stub_settings.h"

namespace {

// Assumed before the firmware first reports its own descriptor size.
constexpr uint32_t INITIAL_DESC_SIZE = sizeof(EFI_MEMORY_DESCRIPTOR);
constexpr uint32_t INITIAL_MAP_DESCS = 32;

// True when the map in a buffer of buff_size bytes leaves fewer than
// MEMMAP_SLACK descriptors of spare room (or claims more than the buffer).
// Compared in 64 bits instead of dividing, so a descriptor size of 0 is
// harmless and nothing wraps.
bool too_little_room(uint32_t map_size, uint32_t desc_size, uint32_t buff_size)
{
	return static_cast<uint64_t>(map_size) + static_cast<uint64_t>(MEMMAP_SLACK) * desc_size >
	       buff_size;
}

}  // namespace

EFI_STATUS fw_read_memmap(const memmap_refs *refs)
{
	EFI_BOOT_SERVICES *bs = fw_systab->BootServices;
	uint32_t &map_size = *refs->map_size;
	uint32_t &desc_size = *refs->desc_size;
	uint32_t &buff_size = *refs->buff_size;

	desc_size = INITIAL_DESC_SIZE;
	map_size = INITIAL_MAP_DESCS * desc_size;
	buff_size = map_size;
	*refs->map = nullptr;

	for (uint32_t reads = 0; reads < MEMMAP_MAX_READS; reads++) {
		void *buffer = nullptr;
		EFI_STATUS status = bs->AllocatePool(EfiLoaderData, map_size, &buffer);
		if (status != EFI_SUCCESS)
			return status;

		uint32_t key = 0;
		uint32_t version = 0;
		desc_size = 0;
		status = bs->GetMemoryMap(&map_size, static_cast<EFI_MEMORY_DESCRIPTOR *>(buffer),
					  &key, &desc_size, &version);
		const bool grow =
			status == EFI_BUFFER_TOO_SMALL ||
			(status == EFI_SUCCESS && too_little_room(map_size, desc_size, buff_size));
		if (!grow) {
			if (status != EFI_SUCCESS) {
				(void)bs->FreePool(buffer);  // nothing to report beyond status
				return status;
			}
			if (refs->desc_ver != nullptr)
				*refs->desc_ver = version;
			if (refs->map_key != nullptr)
				*refs->map_key = key;
			*refs->map = static_cast<EFI_MEMORY_DESCRIPTOR *>(buffer);
			return EFI_SUCCESS;
		}

		(void)bs->FreePool(buffer);
		// After EFI_BUFFER_TOO_SMALL map_size is what the firmware asks for;
		// a request so large that the slack would wrap cannot be met.
		const uint64_t next = static_cast<uint64_t>(map_size) +
				      static_cast<uint64_t>(MEMMAP_SLACK) * desc_size;
		if (next > UINT32_MAX)
			return EFI_BUFFER_TOO_SMALL;
		map_size = static_cast<uint32_t>(next);
		buff_size = map_size;
	}
	return EFI_BUFFER_TOO_SMALL;
}
