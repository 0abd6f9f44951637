// Configuration-table lookup and the stub's initial settings.

#include <gtest/gtest.h>

#include "config_table.h"
#include "fake_firmware.h"
#include "stub_settings.h"

namespace {

// kB differs from kA only in its last byte and kC only in the first field, so a comparison that
// skipped either end of the GUID would mix them up.
constexpr EFI_GUID kA = {0xA1A2A3A4, 0xB1B2, 0xC1C2, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kB = {0xA1A2A3A4, 0xB1B2, 0xC1C2, {1, 2, 3, 4, 5, 6, 7, 9}};
constexpr EFI_GUID kC = {0xA1A2A3A5, 0xB1B2, 0xC1C2, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(ConfigTable, FirstMatchingEntryWins)
{
	fakefw::fake_firmware fw;
	int x = 0, y = 0, z = 0;
	// kA is listed twice with different pointers, and behind kB, so getting &x shows that the
	// search passes a mismatch and stops at the first match.
	fw.set_config_tables({{kB, &y}, {kA, &x}, {kA, &z}});
	EXPECT_EQ(fw_find_table(kA), &x);
	EXPECT_EQ(fw_find_table(kB), &y);
	EXPECT_EQ(fw_find_table(kC), nullptr);  // differs in the first field only
}

TEST(ConfigTable, NoEntriesMeansTheArrayIsNotRead)
{
	fakefw::fake_firmware fw;
	fw.systab()->NumberOfTableEntries = 0;
	// The count of zero has to be checked first, because reading through this bogus address would
	// most likely crash the test.
	fw.systab()->ConfigurationTable = reinterpret_cast<EFI_CONFIGURATION_TABLE *>(0x4);
	EXPECT_EQ(fw_find_table(kA), nullptr);
}

TEST(ConfigTable, SeesTablesInstalledAndRemovedBetweenLookups)
{
	fakefw::fake_firmware fw;
	int x = 0;
	EFI_GUID g = kA;
	EXPECT_EQ(fw_find_table(kA), nullptr);
	ASSERT_EQ(fw.boot_services()->InstallConfigurationTable(&g, &x), EFI_SUCCESS);
	EXPECT_EQ(fw_find_table(kA), &x);
	// Installing a null table pointer for a GUID already present removes its entry.
	ASSERT_EQ(fw.boot_services()->InstallConfigurationTable(&g, nullptr), EFI_SUCCESS);
	EXPECT_EQ(fw_find_table(kA), nullptr);
}

// Each test runs in a process of its own, so these are the image's values.
TEST(StubSettings, InitialValues)
{
	EXPECT_EQ(fw_systab, nullptr);
	EXPECT_EQ(stub_options.opt_log_level, 7);
	EXPECT_EQ(stub_options.opt_nokaslr, 1);
	EXPECT_EQ(stub_options.opt_noinitrd, 0);
	EXPECT_EQ(stub_options.opt_novamap, 0);
	EXPECT_EQ(stub_options.opt_pci_dma_off, 0);
	EXPECT_EQ(stub_options.opt_efi_cleared, 0);
	EXPECT_EQ(rt_virt_base, 0x20000000u);
	EXPECT_EQ(rt_identity_map, 0);
}

}  // namespace
