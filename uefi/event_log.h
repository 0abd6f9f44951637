// The copy of the TPM event log that the stub leaves for the kernel, as a
// configuration table of its own: the firmware keeps its log in
// boot-services memory, which the kernel cannot rely on.
#pragma once

#include "proto/efi_guid.h"

constexpr EFI_GUID EVENT_LOG_TABLE_GUID = {
	0xB7799CB0, 0xECA2, 0x4943, {0x96, 0x67, 0x1F, 0xAE, 0x07, 0xB7, 0x47, 0xFA}};

// One EfiLoaderData pool block of log_size + 12 bytes, zeroed, then filled;
// the log's bytes start at `log` and the block's last three bytes stay 0.
struct event_log_table {
	uint32_t log_size;
	uint32_t final_bytes;  // bytes of events in the final-events table (format 2)
	uint8_t format;        // EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 or _TCG_2
	uint8_t log[3];
};

static_assert(offsetof(event_log_table, final_bytes) == 4 &&
		      offsetof(event_log_table, format) == 8 &&
		      offsetof(event_log_table, log) == 9 && sizeof(event_log_table) == 12,
	      "event_log_table header");

// Copies the TPM event log into the table and installs it; never stops
// the boot. An inconsistent firmware log is installed as an empty one
// (log_size 0, final_bytes 0).
void install_event_log();
