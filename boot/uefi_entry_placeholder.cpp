// Entry point of the image as a UEFI application until the UEFI stub
// provides its own (this definition is weak and gives way to it): reports
// EFI_UNSUPPORTED to the firmware.
#include <stdint.h>

extern "C" __attribute__((weak)) uint32_t uefi_image_entry(void *image, void *systab)
{
	(void)image;
	(void)systab;
	return 0x80000003; // EFI_UNSUPPORTED
}
