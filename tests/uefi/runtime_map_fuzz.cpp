// Fuzz target of the runtime virtual map over arbitrary memory maps and
// descriptor sizes.
//
// Input: u8 descriptor size, u16 capacity of the output in bytes, u8 flags
// (bit 0 opt_novamap, bit 1 rt_identity_map), u64 rt_virt_base, then the
// map (cut to a multiple of 8 bytes, as a pool buffer is aligned). The map
// and the output each end at an inaccessible page. Checked: the copies fit
// the output and are the map's runtime descriptors, in order, as updated
// (VirtualStart = PhysicalStart unless packed); other descriptors and any
// partial descriptor at the end stay as they were.
//
// The CTest run is short; for a longer one:
//   build/native/tests/uefi/runtime_map_fuzz -runs=10000000 -max_len=4096

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "guarded_buffer.h"
#include "leave_firmware.h"
#include "stub_settings.h"

namespace {

constexpr size_t kHead = 12;
constexpr size_t kMaxMap = 16384;
constexpr size_t kMaxOut = 0x10000;
constexpr size_t kPhysical = 8, kVirtual = 16, kAttribute = 32;  // field offsets

uint64_t le64(const uint8_t *p)
{
	uint64_t v = 0;
	for (int i = 7; i >= 0; i--)
		v = v << 8 | p[i];
	return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < kHead)
		return 0;
	static guarded_buffer map_area(kMaxMap);
	static guarded_buffer out_area(kMaxOut);
	const uint32_t stride = data[0];
	const uint32_t out_cap = static_cast<uint32_t>(data[1] | data[2] << 8);
	stub_options.opt_novamap = data[3] & 1;
	rt_identity_map = (data[3] >> 1) & 1;
	rt_virt_base = le64(data + 4);
	size_t map_size = (size - kHead) & ~static_cast<size_t>(7);
	if (map_size > kMaxMap)
		map_size = kMaxMap;
	const std::vector<uint8_t> before(data + kHead, data + kHead + map_size);
	uint8_t *map = map_area.place(before.data(), map_size);
	const std::vector<uint8_t> no_out(out_cap, 0x5A);
	uint8_t *out = out_area.place(no_out.data(), out_cap);

	uint32_t count = 0xFFFFFFFF;
	const bool ok = build_runtime_map(
		reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(map), static_cast<uint32_t>(map_size),
		stride, reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(out), out_cap, &count);
	if (count > out_cap || (count != 0 && static_cast<uint64_t>(count) * stride > out_cap))
		abort();
	if (stub_options.opt_novamap != 0 && count != 0)
		abort();

	// Walk the map as it was and as it is now, descriptor by descriptor.
	// The walk may stop early (a full output): the runtime descriptors
	// before that point are updated and copied, those behind it untouched.
	const bool novamap = stub_options.opt_novamap != 0;
	uint32_t runtime = 0;
	size_t off = 0;
	const bool walkable = stride >= 40 && stride % 8 == 0;
	for (; walkable && off + stride <= map_size; off += stride) {
		const uint8_t *was = before.data() + off;
		const uint8_t *now = map + off;
		if (memcmp(was, now, kVirtual) != 0 ||
		    memcmp(was + kVirtual + 8, now + kVirtual + 8, stride - kVirtual - 8) != 0)
			abort();  // only VirtualStart may change
		if ((le64(was + kAttribute) >> 63) == 0) {
			if (memcmp(was + kVirtual, now + kVirtual, 8) != 0)
				abort();  // not a runtime region: untouched
			continue;
		}
		if (!ok && !novamap && runtime >= count) {
			runtime++;  // at or behind where the copy stopped
			continue;
		}
		if ((novamap || rt_identity_map != 0) &&
		    le64(now + kVirtual) != le64(now + kPhysical))
			abort();
		if (!novamap &&
		    memcmp(out + static_cast<size_t>(runtime) * stride, now, stride) != 0)
			abort();  // the copy is the updated descriptor, in map order
		runtime++;
	}
	if ((ok && !novamap && runtime != count) || (!ok && count > runtime))
		abort();
	if (!std::equal(before.begin() + static_cast<ptrdiff_t>(off), before.end(), map + off))
		abort();  // a partial descriptor at the end, or a map too fine to walk
	return 0;
}
