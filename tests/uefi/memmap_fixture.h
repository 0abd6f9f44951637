// Shared pieces of the memory-map and placement tests: descriptors by byte
// size, the recorded arguments of one service, and a fixture that checks
// the fake saw nothing a firmware would not forgive.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_firmware.h"

namespace memmap_testing {

constexpr uint64_t MiB = 1u << 20;
constexpr uint64_t GiB4 = 1ull << 32;

inline EFI_MEMORY_DESCRIPTOR desc(uint32_t type, uint64_t start, uint64_t bytes)
{
	return {type, start, 0, bytes >> 12, EFI_MEMORY_WB};
}

inline EFI_MEMORY_DESCRIPTOR conv(uint64_t start, uint64_t bytes)
{
	return desc(EfiConventionalMemory, start, bytes);
}

// The integer arguments of every call of the service, in order.
inline std::vector<std::vector<uint64_t>> args_of(const fakefw::fake_firmware &fw,
						  const std::string &name)
{
	std::vector<std::vector<uint64_t>> out;
	for (const auto &c : fw.calls()) {
		if (c.name == name)
			out.push_back(c.args);
	}
	return out;
}

// One argument of every call of the service.
inline std::vector<uint64_t> arg_of(const fakefw::fake_firmware &fw, const std::string &name,
				    size_t index)
{
	std::vector<uint64_t> out;
	for (const auto &a : args_of(fw, name))
		out.push_back(a.at(index));
	return out;
}

class MemmapTest : public ::testing::Test {
protected:
	fakefw::fake_firmware fw;

	void TearDown() override { EXPECT_THAT(fw.violations(), ::testing::IsEmpty()); }
};

}  // namespace memmap_testing
