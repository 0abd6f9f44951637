// A randomised base for the runtime services' virtual map.
//
// The entry calls randomise_runtime_base only while opt_nokaslr is 0. This
// build never clears opt_nokaslr (its initial value is 1 and "nokaslr"
// stores 1), so rt_virt_base keeps 0x20000000; the path is built and
// host-tested for builds that do.
#pragma once

#include <stdint.h>

// 0x20000000 + r * 1016 / 2048, in 64 bits: r spreads the base over
// 1016 steps of 2 MiB above 0x20000000, up to 0x9EFFFFFF.
// The sum stays below 2^32.
constexpr uint32_t runtime_base_from(uint32_t r)
{
	return 0x20000000u + static_cast<uint32_t>((static_cast<uint64_t>(r) * 1016u) >> 11);
}

// With runtime regions not identity-mapped (rt_identity_map 0) and four
// random bytes from the firmware, sets rt_virt_base from them; without
// them the base stays as it is.
void randomise_runtime_base();
