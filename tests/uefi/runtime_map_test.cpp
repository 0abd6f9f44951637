// The runtime services' virtual map over hand-made memory maps, at the
// structure's own stride and at a wider one.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_firmware.h"
#include "leave_firmware.h"
#include "stub_settings.h"

namespace {

constexpr uint64_t RT = EFI_MEMORY_RUNTIME;
constexpr uint64_t B = 0x20000000;  // the initial rt_virt_base, 2 MiB aligned
constexpr uint64_t UNSET = UINT64_C(0xDEADBEEFCAFE);

// A map laid out at a given stride; the bytes past the structure carry a
// pattern that a whole-stride copy must keep.
struct map_buf {
	uint32_t stride;
	std::vector<uint8_t> bytes;

	map_buf(uint32_t s, const std::vector<EFI_MEMORY_DESCRIPTOR> &descs) : stride(s)
	{
		bytes.assign(descs.size() * s, 0);
		for (size_t i = 0; i < descs.size(); i++) {
			std::memcpy(&bytes[i * s], &descs[i], sizeof(EFI_MEMORY_DESCRIPTOR));
			for (uint32_t k = sizeof(EFI_MEMORY_DESCRIPTOR); k < s; k++)
				bytes[i * s + k] = static_cast<uint8_t>(0xC0 + i);
		}
	}
	EFI_MEMORY_DESCRIPTOR *data()
	{
		return reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(bytes.data());
	}
	uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
	EFI_MEMORY_DESCRIPTOR at(size_t i) const
	{
		EFI_MEMORY_DESCRIPTOR d;
		std::memcpy(&d, &bytes[i * stride], sizeof(d));
		return d;
	}
};

EFI_MEMORY_DESCRIPTOR desc(uint32_t type, uint64_t phys, uint64_t pages, uint64_t attr)
{
	return {type, phys, UNSET, pages, attr | EFI_MEMORY_WB};
}

// Map order matters: each region is placed after the one before it.
// clang-format off
const std::vector<EFI_MEMORY_DESCRIPTOR> kMap = {
	desc(EfiRuntimeServicesCode, 0x40000000, 768, RT),   // 3 MiB on a 2 MiB boundary
	desc(EfiConventionalMemory, 0x40300000, 256, 0),      // not runtime
	desc(EfiRuntimeServicesData, 0x50001000, 2, RT),      // 0x1000 past 64 KiB
	desc(EfiRuntimeServicesData, 0x60000000, 16, RT),     // 64 KiB on 64 KiB
	desc(EfiRuntimeServicesCode, 0x70201000, 512, RT),    // 2 MiB, 4 KiB past 2 MiB
	desc(EfiMemoryMappedIO, 0x09000000, 1, RT),           // runtime MMIO, 64 KiB aligned
	desc(EfiRuntimeServicesCode, 0x80000000, 1024, RT),   // 4 MiB on a 2 MiB boundary
};
// clang-format on
// VirtualStart of each descriptor of kMap after packing from B.
// clang-format off
const std::vector<uint64_t> kPacked = {
	B,             // base -> B + 0x300000
	UNSET,
	B + 0x301000,  // base -> B + 0x303000
	B + 0x310000,  // base -> B + 0x320000
	B + 0x321000,  // 64 KiB alignment only; base -> B + 0x521000
	B + 0x530000,  // base -> B + 0x531000
	B + 0x600000,  // rounded up to 2 MiB
};
// clang-format on

class RuntimeMap : public ::testing::TestWithParam<uint32_t> {
protected:
	fakefw::fake_firmware fw;  // restores the settings afterwards
};

TEST_P(RuntimeMap, PacksRegionsInMapOrderAndCopiesWholeStrides)
{
	const uint32_t stride = GetParam();
	map_buf map(stride, kMap);
	std::vector<uint8_t> out(map.size() + stride, 0);
	uint32_t count = 99;
	ASSERT_TRUE(build_runtime_map(map.data(), map.size(), stride,
				      reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(out.data()),
				      static_cast<uint32_t>(out.size()), &count));
	EXPECT_EQ(count, 6u);
	size_t slot = 0;
	for (size_t i = 0; i < kMap.size(); i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(map.at(i).VirtualStart, kPacked[i]);
		EXPECT_EQ(map.at(i).PhysicalStart, kMap[i].PhysicalStart);
		if ((kMap[i].Attribute & RT) == 0)
			continue;
		// The slot holds the whole stride of the descriptor, padding included.
		EXPECT_EQ(std::memcmp(&out[slot * stride], &map.bytes[i * stride], stride), 0);
		slot++;
	}
	EXPECT_EQ(rt_virt_base, B);  // read, never written
}

INSTANTIATE_TEST_SUITE_P(Strides, RuntimeMap, ::testing::Values(40u, 48u));

TEST_F(RuntimeMap, IdentityAndNoVirtualMap)
{
	for (const bool novamap : {false, true}) {
		SCOPED_TRACE(novamap);
		stub_options.opt_novamap = novamap;
		rt_identity_map = 1;
		map_buf map(48, kMap);
		std::vector<uint8_t> out(map.size(), 0xEE);
		const std::vector<uint8_t> before = out;
		uint32_t count = 99;
		ASSERT_TRUE(build_runtime_map(map.data(), map.size(), 48,
					      reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(out.data()),
					      static_cast<uint32_t>(out.size()), &count));
		for (size_t i = 0; i < kMap.size(); i++) {
			const bool rt = (kMap[i].Attribute & RT) != 0;
			EXPECT_EQ(map.at(i).VirtualStart, rt ? kMap[i].PhysicalStart : UNSET) << i;
		}
		if (novamap) {
			EXPECT_EQ(count, 0u);
			EXPECT_EQ(out, before);  // nothing copied
		} else {
			EXPECT_EQ(count, 6u);
		}
	}
}

// A run after a retried exit describes itself alone: from slot 0, from a
// count of 0, from rt_virt_base.
TEST_F(RuntimeMap, EveryRunStartsAfresh)
{
	map_buf map(40, kMap);
	std::vector<uint8_t> out(map.size(), 0);
	uint32_t count = 0;
	auto *o = reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(out.data());
	ASSERT_TRUE(build_runtime_map(map.data(), map.size(), 40, o, map.size(), &count));
	const std::vector<uint8_t> first = out;
	ASSERT_TRUE(build_runtime_map(map.data(), map.size(), 40, o, map.size(), &count));
	EXPECT_EQ(count, 6u);
	EXPECT_EQ(out, first);
	EXPECT_EQ(map.at(0).VirtualStart, B);
}

// The output buffer was sized by an earlier map: a copy that would run past
// it stops there and fails, and nothing beyond the capacity is written.
TEST_F(RuntimeMap, CopyNeverRunsPastTheCapacity)
{
	for (const uint32_t cap : {0u, 40u, 2 * 40u + 39}) {
		SCOPED_TRACE(cap);
		map_buf map(40, kMap);
		std::vector<uint8_t> out(400, 0xEE);
		uint32_t count = 99;
		EXPECT_FALSE(build_runtime_map(
			map.data(), map.size(), 40,
			reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(out.data()), cap, &count));
		EXPECT_EQ(count, cap / 40);
		for (size_t k = cap / 40 * 40; k < out.size(); k++)
			ASSERT_EQ(out[k], 0xEE) << k;
	}
	// Exactly enough room is enough.
	map_buf map(40, kMap);
	std::vector<uint8_t> out(6 * 40);
	uint32_t count = 0;
	EXPECT_TRUE(build_runtime_map(map.data(), map.size(), 40,
				      reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(out.data()), 6 * 40,
				      &count));
	EXPECT_EQ(count, 6u);
}

// Only whole descriptors of at least the structure's size, at a stride
// that keeps them 8-byte aligned, are walked.
TEST_F(RuntimeMap, StrideAndSizeAreChecked)
{
	map_buf map(40, kMap);
	std::vector<uint8_t> out(map.size());
	auto *o = reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(out.data());
	uint32_t count = 99;
	EXPECT_FALSE(build_runtime_map(map.data(), map.size(), 0, o, map.size(), &count));
	EXPECT_FALSE(build_runtime_map(map.data(), map.size(), 32, o, map.size(), &count));
	EXPECT_EQ(map.at(0).VirtualStart, UNSET);
	// A stride that is not a multiple of 8 would leave the 64-bit fields of
	// every other descriptor unaligned.
	map_buf odd(44, kMap);
	EXPECT_FALSE(build_runtime_map(odd.data(), odd.size(), 44, o, odd.size(), &count));
	EXPECT_EQ(count, 0u);
	EXPECT_EQ(odd.at(0).VirtualStart, UNSET);
	// A map of zero bytes is empty whatever the stride.
	EXPECT_TRUE(build_runtime_map(map.data(), 0, 0, o, map.size(), &count));
	EXPECT_EQ(count, 0u);
	// A size that ends inside the third descriptor: two descriptors.
	EXPECT_TRUE(build_runtime_map(map.data(), 2 * 40 + 39, 40, o, map.size(), &count));
	EXPECT_EQ(count, 1u);
	EXPECT_EQ(map.at(2).VirtualStart, UNSET);
}

}  // namespace
