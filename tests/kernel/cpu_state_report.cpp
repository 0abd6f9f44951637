/*
 * Compares the entry's GUID with the wanted one and returns without a line when it differs.
 * Otherwise it checks that the record can be read, then reports the entry and hand-over pairs
 * through one helper.
 */
#include "cpu_state_report.h"

#include "layout.h"
#include "report.h"

namespace {

// The GUID in memory: the first three fields little-endian.
constexpr uint8_t CPU_STATE_GUID[16] = {0xAA, 0xE4, 0x79, 0xEF, 0x3D, 0x3C, 0x89, 0x49,
					0xB9, 0x02, 0x07, 0xA9, 0x43, 0xE5, 0x50, 0xD2};
constexpr uint32_t RECORD_BYTES = 16;
constexpr uint32_t CONTROL_M = 1u << 0;

void report_pair(const char *status_key, const char *control_key, const char *mode_key,
		 const char *mmu_key, uint32_t status, uint32_t control)
{
	report_hex(status_key, status);
	report_hex(control_key, control);
	report_mode(mode_key, status);
	report_text(mmu_key, (control & CONTROL_M) != 0 ? "on" : "off");
}

}  // namespace

void report_cpu_state(bytes entry, uint64_t table, const ram_banks &ram)
{
	for (uint32_t i = 0; i < sizeof(CPU_STATE_GUID); i++) {
		if (entry[i] != CPU_STATE_GUID[i]) {
			return;
		}
	}
	// The upper half must be zero because the pointer is cut to 32 bits below; only then is the
	// RAM range checked.
	const bool readable = table >> 32 == 0 && in_ram(ram, table, RECORD_BYTES);
	report_yes_no("cpu_state_readable", readable);
	if (!readable) {
		return;
	}
	bytes w = reinterpret_cast<bytes>(static_cast<uint32_t>(table));
	// Words 0 and 1 are the entry's status and control, words 2 and 3 the hand-over's.
	report_pair("cpu_state_entry_status", "cpu_state_entry_control", "cpu_state_entry_mode",
		    "cpu_state_entry_mmu", read_le32(w), read_le32(w + 4));
	report_pair("cpu_state_handoff_status", "cpu_state_handoff_control",
		    "cpu_state_handoff_mode", "cpu_state_handoff_mmu", read_le32(w + 8),
		    read_le32(w + 12));
	report_yes_no("cpu_state_control_kept", read_le32(w + 4) == read_le32(w + 12));
}
