// The entry's choice of "dtb=" files: loaded only while Secure Boot is off,
// and otherwise reported when the command line asks for them.

#include "log.h"
#include "option_files.h"
#include "secure_boot.h"

namespace {

// Whether "dtb=" occurs anywhere in the text, as strstr would find it;
// each comparison stops at the first byte that differs, so nothing past
// the NUL is read. Smaller than strstr and the strncmp it needs.
bool mentions_dtb(const char *s)
{
	for (; *s != '\0'; s++)
		if (s[0] == 'd' && s[1] == 't' && s[2] == 'b' && s[3] == '=')
			return true;
	return false;
}

}  // namespace

EFI_STATUS load_dtb_files(EFI_LOADED_IMAGE_PROTOCOL *image, const char *cmdline, uint32_t *addr,
			  uint32_t *size)
{
	if (read_secure_boot_state() == SECBOOT_DISABLED) {
		static const CHAR16 dtb_opt[] = u"dtb=";
		const EFI_STATUS status = load_option_files(image, dtb_opt, /*opt_bytes=*/8,
							    /*soft_limit=*/0xFFFFFFFF,
							    /*hard_limit=*/0xFFFFFFFF, addr, size);
		if (status != EFI_SUCCESS)
			log_printf(LVL_MARK LVL_ERROR "ERROR: Failed to load device tree!\n");
		return status;
	}
	if (mentions_dtb(cmdline))
		log_printf(LVL_MARK LVL_ERROR "ERROR: Ignoring DTB from command line.\n");
	return EFI_SUCCESS;
}
