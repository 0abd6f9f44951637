// The stub's access to firmware memory: memory-map reads that leave spare
// room, page allocation and release, first-fit allocation, and the choice
// of the kernel's destination.
//
// Every allocation is of type EfiLoaderData in 4 KiB pages; sizes and
// addresses are 32-bit. Pages go back with the byte size they were taken
// with: fw_free_pages(size, addr), size first.
#pragma once

#include "handover.h"  // DEST_OFFSET, shared with the decompressor
#include "proto/efi_loaded_image.h"
#include "proto/efi_memory.h"

// Spare descriptors that a finished map read leaves in its buffer, and the
// step by which a read grows its buffer.
constexpr uint32_t MEMMAP_SLACK = 8;

// A read that still does not fit after this many GetMemoryMap calls gives
// up with EFI_BUFFER_TOO_SMALL, so a firmware that keeps asking for more
// cannot hold the stub in a loop.
constexpr uint32_t MEMMAP_MAX_READS = 16;

// Where a memory-map read puts its results; the caller owns all six.
struct memmap_refs {
	EFI_MEMORY_DESCRIPTOR **map;  // receives the pool buffer holding the map
	uint32_t *map_size;           // in/out size for GetMemoryMap; then the map's size
	uint32_t *desc_size;          // the firmware's descriptor size: the stride
	uint32_t *desc_ver;           // may be NULL
	uint32_t *map_key;            // may be NULL
	uint32_t *buff_size;          // size of the pool buffer allocated
};

// Reads the memory map into a new pool buffer with at least MEMMAP_SLACK
// spare descriptors. On success the buffer belongs to the caller (FreePool);
// on failure nothing stays allocated and *refs->map is NULL. Only a map
// that did not fit is read again; any other firmware error is returned.
// The descriptor size may be 0 after a successful read: such a map cannot
// be walked.
[[nodiscard]] EFI_STATUS fw_read_memmap(const memmap_refs *refs);

// Allocates ceil(size / 4096) pages ending at or below max; stores the
// address on success only. EFI_NOT_FOUND when no whole page lies below
// max + 1 (max < 0xFFF).
[[nodiscard]] EFI_STATUS fw_alloc_below(uint32_t size, uint32_t *addr_out, uint32_t max);

// Frees ceil(size / 4096) pages at addr; nothing for size 0. The firmware's
// status is not passed on.
void fw_free_pages(uint32_t size, uint32_t addr);

// Allocates size bytes of conventional memory at the first descriptor whose
// start (at least min, aligned to align, which counts as at least 4096)
// leaves room; EFI_NOT_FOUND when none takes it. Only descriptors whose
// allocation would end at or below 4 GiB are tried, so the address stored
// is never cut short.
[[nodiscard]] EFI_STATUS fw_alloc_first_fit(uint32_t size, uint32_t align, uint32_t *addr_out,
					    uint32_t min);

// Takes the region for the kernel and its page directory: image address =
// kernel_base + DEST_OFFSET, image size = 0, reserve address and size = the
// kept 32 MiB region. Writes no result on failure.
[[nodiscard]] EFI_STATUS place_kernel(uint32_t *image_addr_out, uint32_t *image_size_out,
				      uint32_t *reserve_addr_out, uint32_t *reserve_size_out,
				      EFI_LOADED_IMAGE_PROTOCOL *loaded_image);

// Moves an image to new pages at preferred_addr, or at the first fit above
// min; the old pages are not freed. Nothing in the boot flow calls it.
[[nodiscard]] EFI_STATUS move_image(uint32_t *image_addr_inout, uint32_t image_size,
				    uint32_t alloc_size, uint32_t preferred_addr, uint32_t align,
				    uint32_t min);
