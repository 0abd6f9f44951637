// The processor's state for the kernel: mode and control register at entry
// and at hand-over, in one configuration table, and the refusal of
// processors that cannot run a kernel built for long descriptors.
#include "cpu_state.h"

#include "cpu_regs.h"
#include "log.h"
#include "proto/efi_boot_services.h"
#include "stub_settings.h"

STUB_DATA cpu_state_record *cpu_state_ptr = nullptr;

namespace {

// ID_MMFR0.VMSA values of VMSAv7 with the long-descriptor format.
constexpr uint32_t VMSA_LPAE_FIRST = 5;
constexpr uint32_t VMSA_LPAE_LAST = 7;

bool in_hyp(uint32_t cpsr)
{
	return (cpsr & MODE_MASK) == MODE_HYP;
}

// CPSR, then the control register of its mode: HSCTLR is undefined outside
// HYP mode, so every other mode reads SCTLR.
void read_state(uint32_t words[2])
{
	const uint32_t cpsr = read_cpsr();
	words[0] = cpsr;
	words[1] = in_hyp(cpsr) ? read_hsctlr() : read_sctlr();
}

}  // namespace

EFI_STATUS check_cpu_entry()
{
	uint32_t state[2];
	read_state(state);
	// Written before anything can fail, at the log level the image starts
	// with: the options are read later. The two names of each choice lie
	// in one text, so one address serves both.
	log_printf(LVL_MARK LVL_INFO "Entering in %s mode with MMU %sabled\n",
		   &"SVC\0HYP"[in_hyp(state[0]) ? 4 : 0],
		   &"dis\0en"[(state[1] & SCTLR_M) != 0 ? 4 : 0]);

	EFI_BOOT_SERVICES *bs = fw_systab->BootServices;
	void *buf;  // written by the firmware, read only on success
	EFI_STATUS status = bs->AllocatePool(EfiLoaderData, sizeof(cpu_state_record), &buf);
	if (status != EFI_SUCCESS) {
		log_printf(LVL_MARK LVL_ERROR "ERROR: allocate_pool() failed\n");
		return status;
	}
	auto *record = static_cast<cpu_state_record *>(buf);
	record->entry_status = state[0];
	record->entry_control = state[1];

	// The firmware only reads the GUID.
	auto *guid = const_cast<EFI_GUID *>(&CPU_STATE_RECORD_GUID);
	status = bs->InstallConfigurationTable(guid, record);
	if (status != EFI_SUCCESS) {
		log_printf(LVL_MARK LVL_ERROR "ERROR: install_configuration_table() failed\n");
	} else {
		const uint32_t vmsa = read_id_mmfr0() & ID_MMFR0_VMSA_MASK;
		// Unsigned: values below VMSA_LPAE_FIRST wrap and fail too.
		if (vmsa - VMSA_LPAE_FIRST <= VMSA_LPAE_LAST - VMSA_LPAE_FIRST) {
			cpu_state_ptr = record;
			return EFI_SUCCESS;
		}
		log_printf(LVL_MARK LVL_ERROR
			   "ERROR: This LPAE kernel is not supported by your CPU\n");
		status = EFI_UNSUPPORTED;
		// While the firmware still lists the table, its record must stay
		// allocated: whatever runs next may read it.
		if (bs->InstallConfigurationTable(guid, nullptr) != EFI_SUCCESS)
			return status;
	}
	(void)bs->FreePool(record);  // the boot stops here either way
	return status;
}

void record_cpu_handoff()
{
	read_state(&cpu_state_ptr->handoff_status);
}
