// The kernel's placement: 34 MiB of free memory, of which the 32 MiB from
// 0x3000 above a 2 MiB boundary are kept for the page directory and the
// decompressed kernel; the rest goes back to the firmware.

#include "memmap.h"

#include "log.h"
#include "proto/efi_boot_services.h"
#include "stub_settings.h"

namespace {

constexpr uint32_t KERNEL_ALLOC_SIZE = 0x2200000;
constexpr uint32_t KERNEL_ALLOC_ALIGN = EFI_PAGE_SIZE;
constexpr uint32_t KERNEL_BASE_ALIGN = 0x200000;
constexpr uint32_t ROUND_DOWN_MAX = 0x3000;  // remainders up to this round down
constexpr uint32_t RESERVE_OFFSET = 0x3000;
constexpr uint32_t RESERVE_SIZE = 0x2000000;

static_assert(RESERVE_OFFSET <= DEST_OFFSET - PAGE_DIR_SIZE,
	      "the page directory below the destination lies in the kept region");
static_assert(RESERVE_SIZE - (DEST_OFFSET - RESERVE_OFFSET) == KERNEL_ROOM,
	      "the kept region holds KERNEL_ROOM behind the destination");

}  // namespace

EFI_STATUS place_kernel(uint32_t *image_addr_out, uint32_t *image_size_out,
			uint32_t *reserve_addr_out, uint32_t *reserve_size_out,
			EFI_LOADED_IMAGE_PROTOCOL *loaded_image)
{
	// The running image's pages, which cover the decompressor's stack and
	// heap behind the file, are allocated already, so the first fit (free
	// conventional memory only) cannot take them; nothing here reads it.
	(void)loaded_image;

	uint32_t base = 0;
	const EFI_STATUS status =
		fw_alloc_first_fit(KERNEL_ALLOC_SIZE, KERNEL_ALLOC_ALIGN, &base, /*min=*/0);
	if (status != EFI_SUCCESS) {
		log_printf(LVL_MARK LVL_ERROR
			   "ERROR: Unable to allocate memory for uncompressed kernel.\n");
		return status;
	}

	// The first fit keeps base + KERNEL_ALLOC_SIZE at or below 4 GiB, and
	// everything below lies inside the allocation, so none of these sums wraps.
	uint32_t kernel_base = base & ~(KERNEL_BASE_ALIGN - 1);
	if (base - kernel_base > ROUND_DOWN_MAX) {
		kernel_base += KERNEL_BASE_ALIGN;
		log_printf(LVL_MARK LVL_INFO
			   "Free memory starts at 0x%lx, setting kernel_base to 0x%lx\n",
			   base, kernel_base);
	}
	const uint32_t reserve_addr = kernel_base + RESERVE_OFFSET;
	const uint32_t reserve_end = reserve_addr + RESERVE_SIZE;
	const uint32_t alloc_end = base + (KERNEL_ALLOC_SIZE - 1);  // last byte: fits at 4 GiB

	EFI_BOOT_SERVICES *bs = fw_systab->BootServices;
	// A refused release only leaves pages allocated; nothing depends on it.
	if (reserve_addr > base)
		(void)bs->FreePages(base, (reserve_addr - base) >> EFI_PAGE_SHIFT);
	(void)bs->FreePages(reserve_end, (alloc_end - reserve_end + 1) >> EFI_PAGE_SHIFT);

	*reserve_addr_out = reserve_addr;
	*reserve_size_out = RESERVE_SIZE;
	*image_addr_out = kernel_base + DEST_OFFSET;
	*image_size_out = 0;
	log_printf(LVL_MARK LVL_DEBUG "DEBUG: image addr == 0x%lx, reserve_addr == 0x%lx\n",
		   kernel_base + DEST_OFFSET, reserve_addr);
	return EFI_SUCCESS;
}
