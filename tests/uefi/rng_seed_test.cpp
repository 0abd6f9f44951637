// The random seed table against fake random-number protocols and earlier
// seed tables: what is installed, what is allocated, wiped and freed, and
// what is said. Also the plain random read and the randomised runtime base.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_firmware.h"
#include "fake_rng.h"
#include "rng_seed.h"
#include "runtime_base.h"
#include "stub_settings.h"

namespace {

using fakefw::fake_firmware;
using fakefw::fake_rng;
using fakefw::rng_alg;

// Byte i of an earlier table's seed is expected as 0x90 + i, cut to eight bits, so a 512-byte seed
// runs through the values twice. The fresh bytes run from 0x40 to 0x5F, so the byte at index 32
// tells whether the earlier seed really starts there.
constexpr uint8_t EARLIER_FILL = 0x90;
// Must be negative, because 0 is itself a size word under test (IgnoresSizeZero).
constexpr int NO_TABLE = -1;

// The tests compare the console text whole, so line endings count, and when two warnings appear,
// the one about retaining comes second.
const std::string ALLOC_WARNING = "EFI stub: WARNING: Failed to allocate memory for RNG seed.\r\n";
const std::string RNG_WARNING =
	"EFI stub: WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL\r\n";
const std::string RETAIN_WARNING = "EFI stub: WARNING: Retaining bootloader-supplied seed only";

// A character outside ASCII becomes '?' instead of being cut to its low byte, which might happen
// to match the expected text.
std::string ascii(const std::u16string &s)
{
	std::string out;
	for (char16_t c : s)
		out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
	return out;
}

// One row sets up the firmware and names every effect expected of a single install_rng_seed call.
// The expected fields depend on each other, so a new row must keep them consistent.
struct seed_case {
	const char *name;
	bool protocol;
	int earlier_size;          // the earlier table's size word, or NO_TABLE
	EFI_STATUS raw, fallback;  // GetRNG's answers for RAW and for the default
	const char *fail_service;  // a boot service refused once, or nullptr
	// Expected:
	EFI_STATUS status;
	// In order. The default algorithm is asked only after RAW answers EFI_UNSUPPORTED; with
	// EFI_DEVICE_ERROR the list stays {RAW}, even though the default would have succeeded.
	std::vector<rng_alg> rng_calls;
	// The size word, 32 fresh bytes and whatever is carried: 4 + 32 + 16 = 52 for Carries16, and
	// 36 when the earlier table is absent, empty or over 512 bytes. A refused request still counts
	// as asked.
	uint32_t alloc_bytes;   // the one AllocatePool's size; 0: not asked
	// On success this is alloc_bytes less the 4-byte size word, such as 52 - 4 = 48.
	uint32_t table_size;    // size word of the new table; 0: table unchanged
	// True just in the rows that succeed and carry 1 to 512 bytes. A table that is ignored, or
	// kept because of a failure, must survive untouched.
	bool earlier_released;  // the earlier seed bytes zeroed and the block freed
	std::string console;
};

const rng_alg RAW = rng_alg::raw;
const rng_alg DEF = rng_alg::firmware_default;

// clang-format off
const seed_case kCases[] = {
	{"NoProtocol", false, NO_TABLE, EFI_SUCCESS, EFI_SUCCESS, nullptr,
	 EFI_NOT_FOUND, {}, 0, 0, false, ""},
	{"NoProtocolKeepsTheEarlierTable", false, 16, EFI_SUCCESS, EFI_SUCCESS, nullptr,
	 EFI_NOT_FOUND, {}, 0, 0, false, ""},
	{"FreshSeedOnly", true, NO_TABLE, EFI_SUCCESS, EFI_SUCCESS, nullptr,
	 EFI_SUCCESS, {RAW}, 36, 32, false, ""},
	{"RawUnsupportedFallsBackToTheDefault", true, NO_TABLE, EFI_UNSUPPORTED, EFI_SUCCESS, nullptr,
	 EFI_SUCCESS, {RAW, DEF}, 36, 32, false, ""},
	{"RawFailsWithoutEarlierTable", true, NO_TABLE, EFI_DEVICE_ERROR, EFI_SUCCESS, nullptr,
	 EFI_DEVICE_ERROR, {RAW}, 36, 0, false, RNG_WARNING},
	{"RawFailsWithEarlierTable", true, 16, EFI_DEVICE_ERROR, EFI_SUCCESS, nullptr,
	 EFI_DEVICE_ERROR, {RAW}, 52, 0, false, RNG_WARNING + RETAIN_WARNING},
	{"DefaultFailsToo", true, 16, EFI_UNSUPPORTED, EFI_NOT_READY, nullptr,
	 EFI_NOT_READY, {RAW, DEF}, 52, 0, false, RNG_WARNING + RETAIN_WARNING},
	{"Carries16", true, 16, EFI_SUCCESS, EFI_SUCCESS, nullptr,
	 EFI_SUCCESS, {RAW}, 52, 48, true, ""},
	{"Carries512", true, 512, EFI_SUCCESS, EFI_SUCCESS, nullptr,
	 EFI_SUCCESS, {RAW}, 548, 544, true, ""},
	{"Carries1", true, 1, EFI_UNSUPPORTED, EFI_SUCCESS, nullptr,
	 EFI_SUCCESS, {RAW, DEF}, 37, 33, true, ""},
	{"Ignores513", true, 513, EFI_SUCCESS, EFI_SUCCESS, nullptr,
	 EFI_SUCCESS, {RAW}, 36, 32, false, ""},
	{"IgnoresSizeZero", true, 0, EFI_SUCCESS, EFI_SUCCESS, nullptr,
	 EFI_SUCCESS, {RAW}, 36, 32, false, ""},
	// An earlier table too large to carry still counts as retained.
	{"RawFailsWith513", true, 513, EFI_DEVICE_ERROR, EFI_SUCCESS, nullptr,
	 EFI_DEVICE_ERROR, {RAW}, 36, 0, false, RNG_WARNING + RETAIN_WARNING},
	{"AllocationFailsWithoutEarlierTable", true, NO_TABLE, EFI_SUCCESS, EFI_SUCCESS,
	 "AllocatePool", EFI_OUT_OF_RESOURCES, {}, 36, 0, false, ALLOC_WARNING},
	{"AllocationFailsWithEarlierTable", true, 16, EFI_SUCCESS, EFI_SUCCESS, "AllocatePool",
	 EFI_OUT_OF_RESOURCES, {}, 52, 0, false, ALLOC_WARNING + RETAIN_WARNING},
	{"InstallFails", true, 16, EFI_SUCCESS, EFI_SUCCESS, "InstallConfigurationTable",
	 EFI_OUT_OF_RESOURCES, {RAW}, 52, 0, false, RNG_WARNING + RETAIN_WARNING},
};
// clang-format on

class RngSeed : public ::testing::TestWithParam<seed_case> {};

TEST_P(RngSeed, InstallsCarriesWipesAndWarns)
{
	const seed_case &c = GetParam();
	fake_firmware fw;
	fake_rng rng;
	rng.raw_status = c.raw;
	rng.default_status = c.fallback;
	if (c.protocol)
		rng.install(fw);
	rng_seed_table *earlier = nullptr;
	std::vector<uint8_t> earlier_bytes;
	if (c.earlier_size != NO_TABLE) {
		// A table whose size word exceeds 512 still holds that many bytes.
		earlier = fakefw::install_earlier_seed(fw, c.earlier_size, c.earlier_size,
						       EARLIER_FILL);
		const auto *b = reinterpret_cast<const uint8_t *>(earlier);
		// The copy covers the size word as well as the seed, so a later change to either one shows
		// up.
		earlier_bytes.assign(b, b + 4 + c.earlier_size);
	}
	// Setup ends here. Clearing the calls, counting the pool with the earlier table already in it,
	// and only then arming the failure make the checks below concern install_rng_seed alone.
	fw.clear_calls();
	const size_t pool_before = fw.live_pool();
	if (c.fail_service != nullptr)
		fw.fail(c.fail_service, EFI_OUT_OF_RESOURCES);

	EXPECT_EQ(install_rng_seed(), c.status);
	EXPECT_TRUE(fw.violations().empty()) << fw.violations().front();
	EXPECT_EQ(ascii(fw.output_text()), c.console);

	std::vector<rng_alg> algs;
	for (const auto &call : rng.calls()) {
		algs.push_back(call.alg);
		EXPECT_EQ(call.length, 32u);
	}
	EXPECT_EQ(algs, c.rng_calls);

	// One pool block at most, of ACPI reclaim memory, of 4 + size bytes.
	std::vector<uint64_t> allocs;
	for (const auto &call : fw.calls()) {
		if (call.name == "AllocatePool") {
			EXPECT_EQ(call.args[0], EfiACPIReclaimMemory);
			allocs.push_back(call.args[1]);
		}
	}
	EXPECT_EQ(allocs, c.alloc_bytes == 0 ? std::vector<uint64_t>{}
					     : std::vector<uint64_t>{c.alloc_bytes});

	const auto *installed =
		static_cast<const rng_seed_table *>(fw.config_table(RNG_SEED_TABLE_GUID));
	// Zero unless the earlier seed was merged, so the byte loops below do nothing for an ignored
	// table such as the 513-byte one.
	const uint32_t carried = c.earlier_released ? c.earlier_size : 0;
	if (c.table_size != 0) {
		ASSERT_NE(installed, nullptr);
		// The merged seed must be in a new block; growing the earlier table in place would fail
		// here.
		ASSERT_NE(installed, earlier);
		EXPECT_TRUE(fw.pool_is_live(installed));
		EXPECT_EQ(installed->size, c.table_size);
		// The fresh bytes come first, then the earlier table's own.
		for (uint32_t i = 0; i < 32; i++)
			EXPECT_EQ(installed->bits[i], static_cast<uint8_t>(0x40 + i)) << i;
		for (uint32_t i = 0; i < carried; i++)
			ASSERT_EQ(installed->bits[32 + i], static_cast<uint8_t>(EARLIER_FILL + i))
				<< i;
	} else {
		// Without a new table the configuration entry must be as before: the earlier pointer, or
		// null when there was none.
		EXPECT_EQ(installed, earlier);
	}

	// What went back to the pool went back zeroed: the new block whole on
	// failure, the earlier one's seed bytes (not its size word) on success.
	std::vector<const void *> freed;
	for (const auto &block : fw.freed_pool()) {
		// Freed blocks are told apart by address. The null test keeps a row without an earlier
		// table from matching one.
		if (reinterpret_cast<uintptr_t>(block.addr) ==
			    reinterpret_cast<uintptr_t>(earlier) &&
		    earlier != nullptr) {
			uint32_t size_word;
			std::memcpy(&size_word, block.bytes.data(), 4);
			EXPECT_EQ(size_word, static_cast<uint32_t>(c.earlier_size));
			for (uint32_t i = 0; i < carried; i++)
				ASSERT_EQ(block.bytes[4 + i], 0) << "earlier seed byte " << i;
		} else {
			// The recorded block may be larger than the request; only the requested bytes have to
			// be zero. The size is asserted first so that the loop stays inside the copy.
			ASSERT_GE(block.bytes.size(), c.alloc_bytes);
			for (uint32_t i = 0; i < c.alloc_bytes; i++)
				ASSERT_EQ(block.bytes[i], 0) << "new block byte " << i;
		}
		freed.push_back(block.addr);
	}
	const bool alloc_refused =
		c.fail_service != nullptr && std::string(c.fail_service) == "AllocatePool";
	// A block that was obtained but never installed has to be freed, as in InstallFails. After a
	// refused allocation there is nothing to free, although alloc_bytes is not 0.
	const bool new_block_freed = c.alloc_bytes != 0 && c.table_size == 0 && !alloc_refused;
	EXPECT_EQ(freed.size(), (c.earlier_released ? 1u : 0u) + (new_block_freed ? 1u : 0u));
	if (c.earlier_released) {
		EXPECT_FALSE(fw.pool_is_live(earlier));
	} else if (earlier != nullptr) {
		EXPECT_TRUE(fw.pool_is_live(earlier));
		const auto *b = reinterpret_cast<const uint8_t *>(earlier);
		EXPECT_EQ(std::vector<uint8_t>(b, b + earlier_bytes.size()), earlier_bytes);
	}
	// Nothing else stays allocated.
	EXPECT_EQ(fw.live_pool(),
		  pool_before + (c.table_size != 0 ? 1 : 0) - (c.earlier_released ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, RngSeed, ::testing::ValuesIn(kCases),
			 [](const auto &info) { return std::string(info.param.name); });

// The same failure prints two warnings in RawFailsWithEarlierTable. Here the quiet level removes
// the text but not the returned status.
TEST(RngSeedLog, QuietHidesTheWarnings)
{
	fake_firmware fw;
	fake_rng rng;
	rng.raw_status = EFI_DEVICE_ERROR;
	rng.install(fw);
	(void)fakefw::install_earlier_seed(fw, 16, 16, EARLIER_FILL);
	stub_options.opt_log_level = VERBOSITY_QUIET;
	EXPECT_EQ(install_rng_seed(), EFI_DEVICE_ERROR);
	EXPECT_TRUE(fw.output().empty());
}

TEST(FwRandomBytes, ReadsTheDefaultAlgorithm)
{
	fake_firmware fw;
	fake_rng rng;
	rng.raw_status = EFI_DEVICE_ERROR;  // must not be asked
	rng.install(fw);
	// Two bytes more than are requested: they must still be 1 afterwards, which shows that the
	// read stops at the requested length.
	uint8_t buf[6] = {1, 1, 1, 1, 1, 1};
	EXPECT_EQ(fw_random_bytes(4, buf), EFI_SUCCESS);
	ASSERT_EQ(rng.calls().size(), 1u);
	EXPECT_EQ(rng.calls()[0].alg, rng_alg::firmware_default);
	EXPECT_EQ(rng.calls()[0].length, 4u);
	EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6),
		  (std::vector<uint8_t>{0x40, 0x41, 0x42, 0x43, 1, 1}));

	rng.default_status = EFI_DEVICE_ERROR;
	EXPECT_EQ(fw_random_bytes(4, buf), EFI_DEVICE_ERROR);
}

TEST(FwRandomBytes, WithoutProtocolReturnsTheLookupStatus)
{
	fake_firmware fw;
	uint8_t buf[4] = {7, 7, 7, 7};
	EXPECT_EQ(fw_random_bytes(4, buf), EFI_NOT_FOUND);
	EXPECT_EQ(std::vector<uint8_t>(buf, buf + 4), (std::vector<uint8_t>{7, 7, 7, 7}));

	// A second, different status shows that the lookup's own answer is passed on, not a fixed
	// EFI_NOT_FOUND.
	fw.fail("LocateProtocol", EFI_DEVICE_ERROR);
	EXPECT_EQ(fw_random_bytes(4, buf), EFI_DEVICE_ERROR);
}

// 0x20000000 + ((r * 1016) >> 11), worked out by hand.
TEST(RuntimeBase, Formula)
{
	EXPECT_EQ(runtime_base_from(0), 0x20000000u);
	// 0x800 * 1016 >> 11 is 1016, or 0x3F8.
	EXPECT_EQ(runtime_base_from(0x800), 0x200003F8u);
	// The product needs 64 bits: 0x80000000 * 1016 has 32 zero low bits, so a 32-bit multiply
	// would give just 0x20000000.
	EXPECT_EQ(runtime_base_from(0x80000000u), 0x5F800000u);
	EXPECT_EQ(runtime_base_from(0x12345678u), 0x2907F6E5u);
	EXPECT_EQ(runtime_base_from(0xFFFFFFFFu), 0x9EFFFFFFu);
}

struct base_case {
	const char *name;
	bool protocol;
	EFI_STATUS status;
	uint8_t identity_map;
	// FROM_FAKE works out to 0x415DDE5E; the rows that must not randomise expect
	// RT_VIRT_BASE_INITIAL.
	uint64_t want;
	// Separates the reasons for keeping the base: 0 when the generator is not asked, 1 when it was
	// asked and failed.
	size_t rng_calls;
};

// The fake's first four bytes, 0x40 0x41 0x42 0x43, read little-endian.
constexpr uint64_t FROM_FAKE = 0x20000000u + ((0x43424140ull * 1016) >> 11);

// In the identity map row the protocol is present and would succeed, so its zero calls come from
// the flag alone.
const base_case kBase[] = {
	{"Randomised", true, EFI_SUCCESS, 0, FROM_FAKE, 1},
	{"IdentityMapKeepsTheBase", true, EFI_SUCCESS, 1, RT_VIRT_BASE_INITIAL, 0},
	{"NoProtocolKeepsTheBase", false, EFI_SUCCESS, 0, RT_VIRT_BASE_INITIAL, 0},
	{"FailedReadKeepsTheBase", true, EFI_DEVICE_ERROR, 0, RT_VIRT_BASE_INITIAL, 1},
};

class RuntimeBaseRandomise : public ::testing::TestWithParam<base_case> {};

TEST_P(RuntimeBaseRandomise, SetsTheBaseOnlyFromFreshBytes)
{
	const base_case &c = GetParam();
	fake_firmware fw;
	fake_rng rng;
	rng.default_status = c.status;
	if (c.protocol)
		rng.install(fw);
	// A global that outlives the test, so each row sets it, zero included.
	rt_identity_map = c.identity_map;
	randomise_runtime_base();
	EXPECT_EQ(rt_virt_base, c.want);
	ASSERT_EQ(rng.calls().size(), c.rng_calls);
	if (c.rng_calls != 0) {
		EXPECT_EQ(rng.calls()[0].alg, rng_alg::firmware_default);
		EXPECT_EQ(rng.calls()[0].length, 4u);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, RuntimeBaseRandomise, ::testing::ValuesIn(kBase),
			 [](const auto &info) { return std::string(info.param.name); });

}  // namespace
