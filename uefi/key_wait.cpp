#include "key_wait.h"

#include "proto/efi_boot_services.h"
#include "stub_settings.h"

EFI_STATUS fw_key_wait(uint32_t timeout_us, EFI_INPUT_KEY *key)
{
	EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = fw_systab->ConIn;
	if (in == nullptr)
		return EFI_UNSUPPORTED;
	EFI_BOOT_SERVICES *bs = fw_systab->BootServices;
	// The key first: when both are signalled, the key wins.
	EFI_EVENT events[2] = {in->WaitForKey, nullptr};
	EFI_STATUS status = bs->CreateEvent(EVT_TIMER, /*NotifyTpl=*/0, /*NotifyFunction=*/nullptr,
					    /*NotifyContext=*/nullptr, &events[1]);
	if (status != EFI_SUCCESS)
		return status;
	// Trigger times count 100 ns units.
	status = bs->SetTimer(events[1], TimerRelative, static_cast<uint64_t>(timeout_us) * 10);
	if (status == EFI_SUCCESS) {
		UINTN index;
		status = bs->WaitForEvent(sizeof(events) / sizeof(events[0]), events, &index);
		if (status == EFI_SUCCESS)
			status = index == 0 ? in->ReadKeyStroke(in, key) : EFI_TIMEOUT;
	}
	(void)bs->CloseEvent(events[1]);  // nothing to do if refused
	return status;
}
