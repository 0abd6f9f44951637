/*
 * Refuses a payload whose size word exceeds KERNEL_ROOM, logging the size; one exactly equal
 * passes.
 */
#include "kernel_size.h"

#include "layout.h"
#include "log.h"
#include "size_word.h"

EFI_STATUS check_kernel_size(void)
{
	const uint32_t size = payload_size_word();
	if (size <= KERNEL_ROOM)
		return EFI_SUCCESS;
	log_printf(LVL_MARK LVL_ERROR "ERROR: Kernel too large: 0x%lx bytes\n", size);
	return EFI_LOAD_ERROR;
}
