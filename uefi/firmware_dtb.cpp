// The device tree that the firmware passes in its configuration table. The
// tree stays the firmware's: it is only read here.

#include <libfdt.h>

#include "config_table.h"
#include "leave_firmware.h"
#include "log.h"

void *find_firmware_dtb(uint32_t *size)
{
	void *const fdt = fw_find_table(DTB_CONFIG_TABLE_GUID);
	if (fdt == nullptr)
		return nullptr;
	if (fdt_check_header(fdt) != 0) {
		log_printf(LVL_MARK LVL_ERROR
			   "ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\n");
		return nullptr;
	}
	*size = fdt_totalsize(fdt);
	return fdt;
}
