// The runtime services' virtual map: runtime regions packed upwards from
// rt_virt_base in map order, each keeping its offset within 64 KiB, and a
// region of 2 MiB or more that starts on a 2 MiB boundary keeping 2 MiB
// alignment (so the kernel can map it with sections).

#include "leave_firmware.h"
#include "omrek_string.h"
#include "stub_settings.h"

namespace {

constexpr uint64_t SZ_64K = 0x10000;
constexpr uint64_t SZ_2M = 0x200000;

// Places one region at or above *base and moves *base past it.
uint64_t place_region(const EFI_MEMORY_DESCRIPTOR *d, uint64_t *base)
{
	const uint64_t offset = d->PhysicalStart & (SZ_64K - 1);
	const uint64_t size = d->NumberOfPages * EFI_PAGE_SIZE + offset;
	const uint64_t align =
		(size >= SZ_2M && (d->PhysicalStart & (SZ_2M - 1)) == 0) ? SZ_2M : SZ_64K;
	const uint64_t start = (*base + align - 1) & ~(align - 1);
	*base = start + size;
	return start + offset;
}

}  // namespace

bool build_runtime_map(EFI_MEMORY_DESCRIPTOR *map, uint32_t map_size, uint32_t desc_size,
		       EFI_MEMORY_DESCRIPTOR *out, uint32_t out_cap, uint32_t *count)
{
	*count = 0;
	if (map_size == 0)
		return true;
	// A stride shorter than the descriptor would read fields of the next
	// one (or past the map) and never advance at all when it is 0; one
	// that is not a multiple of 8 leaves the 64-bit fields unaligned, here
	// and for the kernel, which walks the same map.
	if (desc_size < sizeof(EFI_MEMORY_DESCRIPTOR) || desc_size % 8 != 0)
		return false;

	auto *const in_bytes = reinterpret_cast<uint8_t *>(map);
	auto *const out_bytes = reinterpret_cast<uint8_t *>(out);
	uint32_t out_used = 0;
	uint64_t base = rt_virt_base;

	// Whole descriptors only: a partial one at the end is not the map's.
	for (uint32_t off = 0; desc_size <= map_size - off; off += desc_size) {
		auto *d = reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(in_bytes + off);
		if ((d->Attribute & EFI_MEMORY_RUNTIME) == 0)
			continue;
		d->VirtualStart = d->PhysicalStart;
		if (stub_options.opt_novamap != 0)
			continue;
		if (rt_identity_map == 0)
			d->VirtualStart = place_region(d, &base);
		// The buffer was sized by an earlier, possibly smaller map: stop
		// rather than write past it. The caller must not hand the firmware
		// an incomplete map.
		if (desc_size > out_cap - out_used)
			return false;
		LIB_NAME(memcpy)(out_bytes + out_used, d, desc_size);
		out_used += desc_size;
		*count += 1;
	}
	return true;
}
