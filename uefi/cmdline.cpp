// Until load options are converted, the command line is empty and sets no
// option.
#include "cmdline.h"

#include "efi_boot_services.h"
#include "stub_settings.h"

char *cmdline_from_load_options(EFI_LOADED_IMAGE_PROTOCOL *image, uint32_t *size)
{
	(void)image;
	void *buf = nullptr;
	if (fw_systab->BootServices->AllocatePool(EfiLoaderData, 1, &buf) != EFI_SUCCESS)
		return nullptr;
	char *line = static_cast<char *>(buf);
	line[0] = '\0';
	*size = 1;
	return line;
}

EFI_STATUS scan_options(const char *cmdline)
{
	(void)cmdline;
	return EFI_SUCCESS;
}
