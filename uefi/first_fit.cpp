// First-fit page allocation at or above a minimum address, in map order.

#include "memmap.h"

#include "omrek_string.h"
#include "page_count.h"
#include "proto/efi_boot_services.h"
#include "stub_settings.h"

namespace {

constexpr uint64_t ADDR_LIMIT = 1ull << 32;  // results must fit in 32 bits
// A descriptor must hold the fields read (Type, PhysicalStart, NumberOfPages).
constexpr uint32_t MIN_DESC_SIZE = offsetof(EFI_MEMORY_DESCRIPTOR, NumberOfPages) + 8;

// End of the descriptor's range, saturated where the firmware's numbers
// would pass 2^64.
uint64_t desc_end(const EFI_MEMORY_DESCRIPTOR &d)
{
	if (d.NumberOfPages > (UINT64_MAX - d.PhysicalStart) >> EFI_PAGE_SHIFT)
		return UINT64_MAX;
	return d.PhysicalStart + (d.NumberOfPages << EFI_PAGE_SHIFT);
}

// The one address at which the descriptor is tried: its start, at least
// min, rounded up to align; false when the allocation would not fit inside
// the descriptor or would run past 4 GiB.
bool candidate(const EFI_MEMORY_DESCRIPTOR &d, uint32_t pages, uint64_t align, uint32_t min,
	       uint64_t *start_out)
{
	if (d.Type != EfiConventionalMemory || d.NumberOfPages < pages)
		return false;
	const uint64_t lo = d.PhysicalStart > min ? d.PhysicalStart : min;
	if (lo >= ADDR_LIMIT)
		return false;
	const uint64_t start = (lo + align - 1) & ~(align - 1);  // lo < 2^32: no wrap
	const uint64_t end = start + (static_cast<uint64_t>(pages) << EFI_PAGE_SHIFT);
	// start < lo only for an alignment that is not a power of two.
	if (start < lo || end > ADDR_LIMIT || end > desc_end(d))
		return false;
	*start_out = start;
	return true;
}

}  // namespace

EFI_STATUS fw_alloc_first_fit(uint32_t size, uint32_t align, uint32_t *addr_out, uint32_t min)
{
	EFI_MEMORY_DESCRIPTOR *map = nullptr;
	uint32_t map_size = 0, desc_size = 0, buff_size = 0;
	const memmap_refs refs = {&map, &map_size, &desc_size, nullptr, nullptr, &buff_size};
	EFI_STATUS status = fw_read_memmap(&refs);
	if (status != EFI_SUCCESS)
		return status;

	EFI_BOOT_SERVICES *bs = fw_systab->BootServices;
	const uint32_t pages = pages_for(size);
	const uint64_t step = align < EFI_PAGE_SIZE ? uint64_t{EFI_PAGE_SIZE} : align;
	status = EFI_NOT_FOUND;
	// Stepping by the firmware's descriptor size; a size too small to hold
	// the fields (0 included) leaves nothing to walk.
	if (desc_size >= MIN_DESC_SIZE) {
		const auto *bytes = reinterpret_cast<const uint8_t *>(map);
		for (uint32_t off = 0; map_size - off >= desc_size; off += desc_size) {
			// Copied out: a stride that is not a multiple of 8 leaves the
			// 64-bit fields unaligned.
			EFI_MEMORY_DESCRIPTOR d;
			LIB_NAME(memcpy)(&d, bytes + off, MIN_DESC_SIZE);
			uint64_t start = 0;
			if (!candidate(d, pages, step, min, &start))
				continue;
			EFI_PHYSICAL_ADDRESS addr = start;
			if (bs->AllocatePages(AllocateAddress, EfiLoaderData, pages, &addr) ==
			    EFI_SUCCESS) {
				*addr_out = static_cast<uint32_t>(start);
				status = EFI_SUCCESS;
				break;
			}
			// Refused: the next descriptor may still take it.
		}
	}
	(void)bs->FreePool(map);
	return status;
}
