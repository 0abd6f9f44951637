// The "list" request: every mode of the chosen output on the console, then
// a pause for the reader.

#include "console.h"
#include "gfx_modes.h"
#include "key_wait.h"
#include "log.h"
#include "proto/efi_boot_services.h"
#include "stub_settings.h"

namespace {

// The name of each pixel format, 4 bytes apart, up to PixelFormatMax for
// every unknown one; a bit-mask mode shows its depth instead.
constexpr char FORMAT_NAMES[] = "rgb\0bgr\0\0\0\0\0blt\0xxx";
constexpr uint32_t FORMAT_NAME_STRIDE = 4;

}  // namespace

void gfx_list_head(uint32_t max)
{
	log_printf("Available graphics modes are 0-%u\n", max - 1);
	con_write_utf8("  * = current mode\n  - = unusable mode\n");
}

void gfx_list_line(uint32_t mode, uint32_t cur, const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &info)
{
	const uint32_t f = info.PixelFormat < PixelFormatMax ? info.PixelFormat : PixelFormatMax;
	// A depth of 0 prints nothing (precision 0).
	log_printf("Mode %3u %c%c: Resolution %ux%u-%s%.0hhu\n", mode, mode == cur ? '*' : ' ',
		   gfx_usable(info.PixelFormat) ? ' ' : '-', info.HorizontalResolution,
		   info.VerticalResolution, FORMAT_NAMES + FORMAT_NAME_STRIDE * f,
		   f == PixelBitMask ? gfx_mode_depth(info) : 0);
}

void gfx_list_wait()
{
	con_write_utf8("\nPress any key to continue (or wait 10 seconds)\n");
	EFI_INPUT_KEY key;  // which key it was does not matter
	const EFI_STATUS status = fw_key_wait(KEY_WAIT_US, &key);
	if (status != EFI_SUCCESS && status != EFI_TIMEOUT) {
		gfx_error("Unable to read key, continuing in 10 seconds");
		(void)fw_systab->BootServices->Stall(KEY_WAIT_US);  // the pause is all it is for
	}
}
