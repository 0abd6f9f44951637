// Fuzz target of the first-fit page allocation over arbitrary memory maps,
// which the fake firmware serves as given, at the descriptor size given.
//
// Input: u32 size, u32 alignment, u32 minimum, u8 descriptor size, then
// descriptors of 17 bytes: u8 type (low 4 bits), u64 PhysicalStart, u64
// NumberOfPages (all little-endian). Checked: on success the address is
// aligned, at or above the minimum, and the whole allocation lies inside
// one conventional descriptor of the map and below 4 GiB; on failure no
// address is stored; the map buffer is released; the fake saw nothing that
// real firmware would not forgive.
//
// The CTest run is short; for a longer one:
//   build/native/tests/uefi/first_fit_fuzz -runs=10000000 -max_len=4096

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fake_firmware.h"
#include "memmap.h"
#include "page_count.h"

namespace {

constexpr size_t kHead = 13;
constexpr size_t kRecord = 17;

uint64_t le(const uint8_t *p, int bytes)
{
	uint64_t v = 0;
	for (int i = bytes - 1; i >= 0; i--)
		v = v << 8 | p[i];
	return v;
}

// Whether [start, start + bytes) lies inside the descriptor; start and
// bytes are below 2^32, the descriptor's numbers may pass 2^64.
bool inside(const EFI_MEMORY_DESCRIPTOR &d, uint64_t start, uint64_t bytes)
{
	if (start < d.PhysicalStart)
		return false;
	if (d.NumberOfPages > UINT64_MAX / 4096)
		return true;
	return start - d.PhysicalStart + bytes <= d.NumberOfPages * 4096;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < kHead)
		return 0;
	static fakefw::fake_firmware fw(fakefw::fw_options{/*page_bytes=*/64 * 4096,
							   /*pool_bytes=*/4u << 20});
	const uint32_t want = static_cast<uint32_t>(le(data, 4));
	const uint32_t align = static_cast<uint32_t>(le(data + 4, 4));
	const uint32_t min = static_cast<uint32_t>(le(data + 8, 4));
	const uint32_t stride = data[12];
	std::vector<EFI_MEMORY_DESCRIPTOR> map;
	for (size_t at = kHead; at + kRecord <= size; at += kRecord)
		map.push_back({static_cast<uint32_t>(data[at] & 0xF), le(data + at + 1, 8), 0,
			       le(data + at + 9, 8), 0});

	fw.clear_calls();
	fw.set_memory_map(map);
	fw.set_descriptor_size(stride);
	const uint32_t kUnset = 0xDEADBEEF;
	uint32_t addr = kUnset;
	const EFI_STATUS status = fw_alloc_first_fit(want, align, &addr, min);

	if (!fw.violations().empty() || fw.live_pool() != 0)
		abort();
	if (status != EFI_SUCCESS) {
		if (addr != kUnset)
			abort();  // stored on failure
		return 0;
	}
	const uint64_t bytes = static_cast<uint64_t>(pages_for(want)) * 4096;
	const uint64_t step = align < 4096 ? 4096 : align;
	if ((step & (step - 1)) == 0 && addr % step != 0)
		abort();
	if (addr < min || addr + bytes > (1ull << 32))
		abort();
	// Descriptors shorter than the fields read cannot be walked.
	bool found = false;
	for (const auto &d : map)
		found = found || (d.Type == EfiConventionalMemory && inside(d, addr, bytes));
	if (!found || stride < 32)
		abort();
	return 0;
}
