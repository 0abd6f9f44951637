// Until these inputs are gathered, the firmware is taken to offer none of
// them: no event log and no files.
#include "boot_inputs.h"

void install_event_log() {}

EFI_STATUS load_option_files(EFI_LOADED_IMAGE_PROTOCOL *image, const CHAR16 *opt,
			     uint32_t opt_bytes, uint32_t soft_limit, uint32_t hard_limit,
			     uint32_t *addr, uint32_t *size)
{
	(void)image, (void)opt, (void)opt_bytes, (void)soft_limit, (void)hard_limit;
	(void)addr, (void)size;
	return EFI_SUCCESS;
}
