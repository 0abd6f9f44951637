// The TPM event log, copied out of boot-services memory into a table that
// the kernel finds after the exit from boot services.

#include "event_log.h"

#include "config_table.h"
#include "event_log_size.h"
#include "log.h"
#include "omrek_string.h"
#include "proto/efi_boot_services.h"
#include "proto/efi_tcg2.h"
#include "stub_settings.h"

void install_event_log()
{
	EFI_BOOT_SERVICES *bs = fw_systab->BootServices;
	void *iface = nullptr;
	// The firmware only reads the GUIDs passed to it.
	if (bs->LocateProtocol(const_cast<EFI_GUID *>(&EFI_TCG2_PROTOCOL_GUID), nullptr, &iface) !=
	    EFI_SUCCESS)
		return;
	auto *tcg2 = static_cast<EFI_TCG2_PROTOCOL *>(iface);

	// The crypto-agile format first, then TCG 1.2.
	EFI_TCG2_EVENT_LOG_FORMAT format = EFI_TCG2_EVENT_LOG_FORMAT_TCG_2;
	EFI_PHYSICAL_ADDRESS location = 0;
	EFI_PHYSICAL_ADDRESS last = 0;
	BOOLEAN truncated = 0;  // not looked at
	while (tcg2->GetEventLog(tcg2, format, &location, &last, &truncated) != EFI_SUCCESS ||
	       location == 0) {
		if (--format == 0)
			return;
	}

	// Addresses are the low 32 bits; a last entry below the location
	// wraps to an offset past the room.
	const uint32_t loc = static_cast<uint32_t>(location);
	event_log_request req;
	req.format = format;
	req.log = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(loc));
	req.room = EVENT_LOG_MAX;
	req.has_last = last != 0;
	req.last_off = static_cast<uint32_t>(last) - loc;
	req.final_table =
		static_cast<const uint8_t *>(fw_find_table(EFI_TCG2_FINAL_EVENTS_TABLE_GUID));
	req.final_room = EVENT_LOG_MAX;
	const event_log_sizes sizes = measure_event_log(req);

	void *block = nullptr;
	const uint32_t block_size = sizes.log_size + sizeof(event_log_table);
	if (bs->AllocatePool(EfiLoaderData, block_size, &block) != EFI_SUCCESS) {
		log_printf(LVL_MARK LVL_ERROR "ERROR: Unable to allocate memory for event log\n");
		return;
	}
	LIB_NAME(memset)(block, 0, block_size);
	auto *copy = static_cast<event_log_table *>(block);
	copy->log_size = sizes.log_size;
	copy->final_bytes = sizes.final_bytes;
	copy->format = static_cast<uint8_t>(format);
	// clang-format off
	LIB_NAME(memcpy)(static_cast<uint8_t *>(block) + offsetof(event_log_table, log), req.log,
			 sizes.log_size);
	// clang-format on

	if (bs->InstallConfigurationTable(const_cast<EFI_GUID *>(&EVENT_LOG_TABLE_GUID), block) !=
	    EFI_SUCCESS)
		(void)bs->FreePool(block);  // nothing else to undo; the boot goes on
}
