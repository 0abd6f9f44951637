// Whether Secure Boot is in force. Only "off" lets the entry load device
// trees named on the command line; an undetermined state counts as on.
//
// Each variable is read as one byte; a longer value does not fit and its
// read fails (EFI_BUFFER_TOO_SMALL). Nothing is written or allocated.

#include "secure_boot.h"

#include "log.h"
#include "proto/efi_runtime_services.h"
#include "stub_settings.h"

namespace {

// GetVariable takes non-const pointers but only reads the name and GUID.
EFI_STATUS read_byte(const CHAR16 *name, const EFI_GUID &guid, UINT32 *attributes, UINT8 *value)
{
	UINTN size = 1;
	return fw_systab->RuntimeServices->GetVariable(const_cast<CHAR16 *>(name),
						       const_cast<EFI_GUID *>(&guid), attributes,
						       &size, value);
}

}  // namespace

secboot_state read_secure_boot_state()
{
	UINT8 secure_boot;
	const EFI_STATUS status =
		read_byte(u"SecureBoot", EFI_GLOBAL_VARIABLE, nullptr, &secure_boot);
	if (status == EFI_NOT_FOUND)
		return SECBOOT_DISABLED;
	if (status != EFI_SUCCESS) {
		log_printf(LVL_MARK LVL_ERROR
			   "ERROR: Could not determine UEFI Secure Boot status.\n");
		return SECBOOT_UNKNOWN;
	}

	// A missing or unreadable "SetupMode" leaves the preset 0.
	UINT8 setup_mode = 0;
	(void)read_byte(u"SetupMode", EFI_GLOBAL_VARIABLE, nullptr, &setup_mode);
	if (secure_boot == 0 || setup_mode == 1)
		return SECBOOT_DISABLED;

	// A shim that was told to skip verification says so in a volatile
	// variable; a non-volatile one of that name may have been planted by
	// anyone who could write the variable store, so it does not count.
	UINT32 attributes;
	UINT8 mok_state;
	if (read_byte(u"MokSBStateRT", MOK_VENDOR_GUID, &attributes, &mok_state) == EFI_SUCCESS &&
	    (attributes & EFI_VARIABLE_NON_VOLATILE) == 0 && mok_state == 1)
		return SECBOOT_DISABLED;

	log_printf(LVL_MARK LVL_INFO "UEFI Secure Boot is enabled.\n");
	return SECBOOT_ENABLED;
}
