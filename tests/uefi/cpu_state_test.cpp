// The processor-state record against the fake firmware and chosen register
// values: the entry line, the record and its table, the refusal of
// processors without long descriptors, and the words at hand-over.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cpu_state.h"
#include "entry.h"
#include "entry_support.h"
#include "fake_firmware.h"
#include "stub_settings.h"

namespace {

using namespace fakefw;

constexpr uint32_t JUNK_WORD = 0xA5A5A5A5;   // what the fake's pool holds
constexpr uint32_t HSCTLR_OFF = 0x30C50830;  // M clear
constexpr uint32_t SCTLR_OFF = 0x00C50078;   // M clear
constexpr uint32_t EFI_LOADER_DATA = 2;

std::string ascii(const std::u16string &s)
{
	std::string out;
	for (char16_t c : s)
		out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
	return out;
}

const cpu_state_record *installed_record(const fake_firmware &fw)
{
	return static_cast<const cpu_state_record *>(fw.config_table(CPU_STATE_RECORD_GUID));
}

// One call of check_cpu_entry: the registers it finds, a failure the fake
// produces (call `skip` of the service, counting from 0), and the outcome.
struct entry_case {
	const char *what;
	uint32_t cpsr, sctlr, hsctlr, mmfr0;
	const char *fail_service;
	uint32_t fail_skip;
	EFI_STATUS fail_status;
	EFI_STATUS want;
	const char *line;   // the entry line, after "EFI stub: "
	const char *error;  // the error line after it, or nullptr
	bool kept;          // the table stays installed with its record live
	bool hyp;           // the control word is HSCTLR
};

// clang-format off
const entry_case kEntry[] = {
	{"svc_mmu_on", CPSR_SVC, SCTLR_AAVMF, HSCTLR_UBOOT, ID_MMFR0_A15, nullptr, 0, 0,
	 EFI_SUCCESS, "Entering in SVC mode with MMU enabled", nullptr, true, false},
	{"hyp_mmu_off", CPSR_HYP, SCTLR_AAVMF, HSCTLR_OFF, ID_MMFR0_A15, nullptr, 0, 0, EFI_SUCCESS,
	 "Entering in HYP mode with MMU disabled", nullptr, true, true},
	{"hyp_mmu_on", CPSR_HYP, SCTLR_OFF, HSCTLR_UBOOT, ID_MMFR0_A15, nullptr, 0, 0, EFI_SUCCESS,
	 "Entering in HYP mode with MMU enabled", nullptr, true, true},
	// Any mode but HYP counts as SVC and reads SCTLR.
	{"system_mode", CPSR_SYS, SCTLR_OFF, HSCTLR_UBOOT, ID_MMFR0_A15, nullptr, 0, 0,
	 EFI_SUCCESS, "Entering in SVC mode with MMU disabled", nullptr, true, false},
	{"allocation_fails", CPSR_SVC, SCTLR_AAVMF, 0, ID_MMFR0_A15, "AllocatePool", 0,
	 EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES, "Entering in SVC mode with MMU enabled",
	 "ERROR: allocate_pool() failed", false, false},
	{"installation_fails", CPSR_HYP, 0, HSCTLR_UBOOT, ID_MMFR0_A15,
	 "InstallConfigurationTable", 0, EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES,
	 "Entering in HYP mode with MMU enabled", "ERROR: install_configuration_table() failed",
	 false, true},
	{"refused", CPSR_SVC, SCTLR_AAVMF, 0, 0x10201104, nullptr, 0, 0, EFI_UNSUPPORTED,
	 "Entering in SVC mode with MMU enabled",
	 "ERROR: This LPAE kernel is not supported by your CPU", false, false},
	// A table the firmware keeps must not point at freed memory.
	{"refused_removal_fails", CPSR_SVC, SCTLR_AAVMF, 0, 0x10201103,
	 "InstallConfigurationTable", 1, EFI_NOT_FOUND, EFI_UNSUPPORTED,
	 "Entering in SVC mode with MMU enabled",
	 "ERROR: This LPAE kernel is not supported by your CPU", true, false},
};
// clang-format on

class CpuEntry : public ::testing::TestWithParam<entry_case> {
protected:
	fake_firmware fw;
};

TEST_P(CpuEntry, ReportsRecordsAndCleansUp)
{
	const entry_case &c = GetParam();
	fake_cpu_regs.cpsr.value = c.cpsr;
	fake_cpu_regs.sctlr.value = c.sctlr;
	fake_cpu_regs.hsctlr.value = c.hsctlr;
	fake_cpu_regs.id_mmfr0.value = c.mmfr0;
	if (c.fail_service != nullptr)
		fw.fail(c.fail_service, c.fail_status, c.fail_skip);

	EXPECT_EQ(check_cpu_entry(), c.want);
	EXPECT_TRUE(fw.violations().empty()) << fw.violations().front();

	std::string want = std::string("EFI stub: ") + c.line + "\r\n";
	if (c.error != nullptr)
		want += std::string("EFI stub: ") + c.error + "\r\n";
	EXPECT_EQ(ascii(fw.output_text()), want);

	// CPSR once, then only the control register of its mode: HSCTLR
	// outside HYP mode would be an undefined instruction.
	EXPECT_EQ(fake_cpu_regs.cpsr.reads, 1u);
	EXPECT_EQ(fake_cpu_regs.hsctlr.reads, c.hyp ? 1u : 0u);
	EXPECT_EQ(fake_cpu_regs.sctlr.reads, c.hyp ? 0u : 1u);

	const cpu_state_record *rec = installed_record(fw);
	EXPECT_EQ(rec != nullptr, c.kept);
	EXPECT_EQ(fw.live_pool(), c.kept ? 1u : 0u);
	EXPECT_EQ(cpu_state_ptr, c.want == EFI_SUCCESS ? rec : nullptr);
	ASSERT_EQ(fw.count("AllocatePool"), 1u);
	for (const auto &call : fw.calls())
		if (call.name == "AllocatePool")
			EXPECT_EQ(call.args, (std::vector<uint64_t>{EFI_LOADER_DATA, 16}));
	if (rec != nullptr) {
		EXPECT_TRUE(fw.pool_is_live(rec));
		EXPECT_EQ(rec->entry_status, c.cpsr);
		EXPECT_EQ(rec->entry_control, c.hyp ? c.hsctlr : c.sctlr);
		// Not cleared: the hand-over words come later.
		EXPECT_EQ(rec->handoff_status, JUNK_WORD);
	}
}

INSTANTIATE_TEST_SUITE_P(States, CpuEntry, ::testing::ValuesIn(kEntry),
			 [](const auto &info) { return std::string(info.param.what); });

// Only VMSA 5, 6 and 7 (long descriptors) pass; the other fields of
// ID_MMFR0 do not count.
TEST(CpuEntryVmsa, OnlyFiveToSevenPass)
{
	for (uint32_t vmsa = 0; vmsa < 16; vmsa++) {
		SCOPED_TRACE(vmsa);
		fake_firmware fw;
		fake_cpu_regs.id_mmfr0.value = 0xFFFFFFF0u | vmsa;
		const bool pass = vmsa >= 5 && vmsa <= 7;
		EXPECT_EQ(check_cpu_entry(), pass ? EFI_SUCCESS : EFI_UNSUPPORTED);
		EXPECT_EQ(installed_record(fw) != nullptr, pass);
		EXPECT_EQ(fw.live_pool(), pass ? 1u : 0u);
		EXPECT_TRUE(fw.violations().empty());
	}
}

// The hand-over words follow the mode at hand-over, whatever it was at
// entry, and no firmware service is called (boot services are gone).
struct handoff_case {
	const char *what;
	uint32_t entry_cpsr, handoff_cpsr;
	bool handoff_hyp;
};

const handoff_case kHandoff[] = {
	{"hyp_then_svc", CPSR_HYP, CPSR_SVC, false},
	{"svc_then_hyp", CPSR_SVC, CPSR_HYP, true},
	{"hyp_then_hyp", CPSR_HYP, CPSR_HYP, true},
};

class CpuHandoff : public ::testing::TestWithParam<handoff_case> {
protected:
	fake_firmware fw;
};

TEST_P(CpuHandoff, WordsFollowTheModeAtHandover)
{
	const handoff_case &c = GetParam();
	fake_cpu_regs.cpsr.value = c.entry_cpsr;
	fake_cpu_regs.sctlr.value = SCTLR_AAVMF;
	fake_cpu_regs.hsctlr.value = HSCTLR_UBOOT;
	ASSERT_EQ(check_cpu_entry(), EFI_SUCCESS);
	const cpu_state_record entry = *installed_record(fw);

	// The firmware's state changed meanwhile: new values, fresh counts.
	fw.clear_calls();
	fake_cpu_regs = {{c.handoff_cpsr, 0}, {SCTLR_OFF, 0}, {HSCTLR_OFF, 0}, {0, 0}};
	record_cpu_handoff();

	EXPECT_TRUE(fw.calls().empty());
	const cpu_state_record *rec = installed_record(fw);
	EXPECT_EQ(rec->entry_status, entry.entry_status);
	EXPECT_EQ(rec->entry_control, entry.entry_control);
	EXPECT_EQ(rec->handoff_status, c.handoff_cpsr);
	EXPECT_EQ(rec->handoff_control, c.handoff_hyp ? HSCTLR_OFF : SCTLR_OFF);
	EXPECT_EQ(fake_cpu_regs.cpsr.reads, 1u);
	EXPECT_EQ(fake_cpu_regs.hsctlr.reads, c.handoff_hyp ? 1u : 0u);
	EXPECT_EQ(fake_cpu_regs.sctlr.reads, c.handoff_hyp ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Modes, CpuHandoff, ::testing::ValuesIn(kHandoff),
			 [](const auto &info) { return std::string(info.param.what); });

// Through the whole UEFI road.
class CpuRoad : public ::testing::Test {
protected:
	fake_firmware fw;

	// Runs the entry; true when it handed over instead of returning.
	bool run(EFI_STATUS *status) { return entry_support::run_entry(fw, status); }

	size_t first(const std::string &name) const
	{
		const auto names = fw.call_names();
		return std::find(names.begin(), names.end(), name) - names.begin();
	}
};

// The refusal is returned unchanged, before anything else is read.
TEST_F(CpuRoad, RefusalEndsTheRoad)
{
	fake_cpu_regs.id_mmfr0.value = 0x10201103;
	EFI_STATUS status = 0;
	ASSERT_FALSE(run(&status));
	EXPECT_EQ(status, EFI_UNSUPPORTED);
	EXPECT_TRUE(fw.violations().empty());
	EXPECT_EQ(fw.count("HandleProtocol"), 0u);
	EXPECT_EQ(installed_record(fw), nullptr);
	EXPECT_EQ(fw.live_pool(), 0u);
	EXPECT_EQ(ascii(fw.output_text()),
		  "EFI stub: Entering in SVC mode with MMU enabled\r\n"
		  "EFI stub: ERROR: This LPAE kernel is not supported by your CPU\r\n");
}

// The entry line is written before the loaded image (and so the command
// line) is read: "quiet" cannot hide it. The record is complete at the
// hand-over, words 2 and 3 written after the exit from boot services.
TEST_F(CpuRoad, EntryLineFirstAndRecordCompleteAtHandover)
{
	fw.set_load_options(u"quiet");
	fake_cpu_regs.sctlr.value = SCTLR_AAVMF;
	EFI_STATUS status = 0;
	ASSERT_TRUE(run(&status));
	EXPECT_TRUE(fw.violations().empty()) << fw.violations().front();
	EXPECT_EQ(ascii(fw.output_text())
			  .rfind("EFI stub: Entering in SVC mode with MMU enabled\r\n", 0),
		  0u);
	EXPECT_LT(first("OutputString"), first("HandleProtocol"));

	const cpu_state_record *rec = installed_record(fw);
	ASSERT_NE(rec, nullptr);
	EXPECT_EQ(rec, cpu_state_ptr);
	EXPECT_TRUE(fw.pool_is_live(rec));
	EXPECT_EQ(rec->entry_status, CPSR_SVC);
	EXPECT_EQ(rec->entry_control, SCTLR_AAVMF);
	EXPECT_EQ(rec->handoff_status, CPSR_SVC);
	EXPECT_EQ(rec->handoff_control, SCTLR_AAVMF);
	EXPECT_EQ(fake_cpu_regs.cpsr.reads, 2u);
}

}  // namespace
