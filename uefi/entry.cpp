// The UEFI road, step by step. Each step is a call into its own file; a
// fatal failure releases what the road holds and returns its status to the
// firmware. Configuration tables installed on the way stay installed.

#include "entry.h"

#include "cmdline.h"
#include "cpu_state.h"
#include "event_log.h"
#include "fdt_guard.h"
#include "gfx.h"
#include "handover.h"
#include "initrd.h"
#include "kernel_size.h"
#include "leave_firmware.h"
#include "log.h"
#include "memmap.h"
#include "memreserve.h"
#include "option_files.h"
#include "proto/efi_boot_services.h"
#include "proto/efi_graphics_output.h"
#include "proto/efi_loaded_image.h"
#include "rng_seed.h"
#include "runtime_base.h"
#include "runtime_inputs.h"
#include "stub_settings.h"

namespace {

// What the failure paths release; everything starts at 0.
struct road {
	EFI_LOADED_IMAGE_PROTOCOL *image = nullptr;
	char *cmdline = nullptr;
	uint32_t cmdline_size = 0;
	gfx_info *screen = nullptr;
	uint32_t unpack_dest = 0;
	uint32_t image_size = 0;
	uint32_t reserve_addr = 0;
	uint32_t reserve_size = 0;
	uint32_t src_fdt = 0;
	uint32_t src_fdt_size = 0;
	bool src_from_files = false;
	uint32_t new_fdt = 0;
	uint32_t initrd_addr = 0;
	uint32_t initrd_size = 0;
};

bool signature_ok(const EFI_SYSTEM_TABLE *systab)
{
	const UINT64 sig = systab->Hdr.Signature;
	return static_cast<uint32_t>(sig) == static_cast<uint32_t>(EFI_SYSTEM_TABLE_SIGNATURE) &&
	       static_cast<uint32_t>(sig >> 32) ==
		       static_cast<uint32_t>(EFI_SYSTEM_TABLE_SIGNATURE >> 32);
}

void free_cmdline(road &r)
{
	(void)fw_systab->BootServices->FreePool(r.cmdline);
}

// The release shared by the failures after the placement.
void common_release(road &r)
{
	fw_free_pages(r.image_size, r.unpack_dest);
	fw_free_pages(r.reserve_size, r.reserve_addr);
	gfx_info_drop(r.screen);
	free_cmdline(r);
}

// Graphics are optional: any failure leaves no screen information.
gfx_info *setup_graphics()
{
	EFI_GUID gop = EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID;
	UINTN size = 0;
	if (fw_systab->BootServices->LocateHandle(ByProtocol, &gop, nullptr, &size, nullptr) !=
	    EFI_BUFFER_TOO_SMALL)
		return nullptr;
	gfx_info *info = gfx_info_create();
	if (info != nullptr && gfx_configure(info, &gop, size) != EFI_SUCCESS) {
		gfx_info_drop(info);
		info = nullptr;
	}
	return info;
}

// The device tree to start from: "dtb=" files while Secure Boot is off,
// else the firmware's, else none (an empty tree is built later).
EFI_STATUS choose_source_fdt(road &r)
{
	const EFI_STATUS status = load_dtb_files(r.image, r.cmdline, &r.src_fdt, &r.src_fdt_size);
	if (status != EFI_SUCCESS)
		return status;
	r.src_from_files = r.src_fdt != 0;
	if (r.src_from_files) {
		log_printf(LVL_MARK LVL_INFO "Using DTB from command line\n");
		return EFI_SUCCESS;
	}
	void *fw_fdt = find_firmware_dtb(&r.src_fdt_size);
	if (fw_fdt != nullptr) {
		r.src_fdt = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fw_fdt));
		log_printf(LVL_MARK LVL_INFO "Using DTB from configuration table\n");
	} else {
		log_printf(LVL_MARK LVL_INFO "Generating empty DTB\n");
	}
	return EFI_SUCCESS;
}

// The initial RAM disk must lie within 512 MiB of the kernel's 4 MiB-aligned
// destination. The sum saturates near the top of the 32-bit space.
uint32_t initrd_limit(uint32_t unpack_dest)
{
	const uint32_t base = unpack_dest & ~0x3FFFFFu;
	const uint32_t limit = base + 0x20000000u;
	return limit < base ? 0xFFFFFFFFu : limit;
}

uint32_t fdt_size_of(uint32_t fdt)
{
	const auto *p = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(fdt)) + 4;
	return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
	       static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

extern "C" EFI_STATUS uefi_image_entry(EFI_HANDLE image, EFI_SYSTEM_TABLE *systab)
{
	// libfdt reads its stack guard through a GOT slot: bind it first.
	fdt_guard_bind();
	fw_systab = systab;
	if (!signature_ok(systab))
		return EFI_INVALID_PARAMETER;

	EFI_STATUS status = check_cpu_entry();
	if (status != EFI_SUCCESS)
		return status;

	road r;
	EFI_GUID loaded_image_guid = EFI_LOADED_IMAGE_PROTOCOL_GUID;
	void *li = nullptr;
	status = systab->BootServices->HandleProtocol(image, &loaded_image_guid, &li);
	if (status != EFI_SUCCESS) {
		log_printf(LVL_MARK LVL_ERROR "ERROR: Failed to get loaded image protocol\n");
		return status;
	}
	r.image = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(li);

	r.cmdline = cmdline_from_load_options(r.image, &r.cmdline_size);
	if (r.cmdline == nullptr) {
		log_printf(LVL_MARK LVL_ERROR
			   "ERROR: getting command line via LOADED_IMAGE_PROTOCOL\n");
		return EFI_OUT_OF_RESOURCES;
	}

	status = scan_options(r.cmdline);
	if (status != EFI_SUCCESS) {
		log_printf(LVL_MARK LVL_ERROR "ERROR: Failed to parse options\n");
		free_cmdline(r);
		return status;
	}

	log_printf(LVL_MARK LVL_INFO "Booting Omrek Kernel...\n");
	r.screen = setup_graphics();

	status = check_kernel_size();
	if (status == EFI_SUCCESS)
		status = place_kernel(&r.unpack_dest, &r.image_size, &r.reserve_addr,
				      &r.reserve_size, r.image);
	if (status != EFI_SUCCESS) {
		log_printf(LVL_MARK LVL_ERROR "ERROR: Failed to relocate kernel\n");
		gfx_info_drop(r.screen);
		free_cmdline(r);
		return status;
	}

	install_event_log();

	status = choose_source_fdt(r);
	if (status != EFI_SUCCESS) {
		common_release(r);
		return status;
	}

	if (stub_options.opt_noinitrd == 0) {
		status = load_initrd_lf2(r.image, &r.initrd_addr, &r.initrd_size,
					 /*soft_limit=*/0xFFFFFFFF, initrd_limit(r.unpack_dest));
		if (status != EFI_SUCCESS)
			log_printf(LVL_MARK LVL_ERROR "ERROR: Failed to load initrd!\n");
	}

	(void)install_rng_seed();  // optional: its own messages report failures
	read_runtime_properties();
	if (stub_options.opt_nokaslr == 0)
		randomise_runtime_base();
	install_memreserve_list();

	status = leave_firmware(image, &r.new_fdt, r.initrd_addr, r.initrd_size, r.cmdline,
				reinterpret_cast<const void *>(static_cast<uintptr_t>(r.src_fdt)),
				r.src_fdt_size);
	if (status != EFI_SUCCESS) {
		// After an attempted ExitBootServices the firmware may be half shut
		// down: nothing more may be printed or released.
		if (fw_exit_attempted)
			return status;
		log_printf(LVL_MARK LVL_ERROR
			   "ERROR: Failed to update FDT and exit boot services\n");
		fw_free_pages(r.initrd_size, r.initrd_addr);
		if (r.src_from_files)
			fw_free_pages(r.src_fdt_size, r.src_fdt);
		common_release(r);
		return status;
	}

	record_cpu_handoff();
	uefi_handoff(r.unpack_dest, r.new_fdt, fdt_size_of(r.new_fdt));
}
