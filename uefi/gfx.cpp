// Until graphics are set up, graphics options are ignored and no
// screen-information record is made.
#include "gfx.h"

void gfx_parse_opts(const char *opts)
{
	(void)opts;
}

gfx_info *gfx_info_create()
{
	return nullptr;
}

EFI_STATUS gfx_configure(gfx_info *info, const EFI_GUID *gop_guid, uint32_t handles_size)
{
	(void)info;
	(void)gop_guid;
	(void)handles_size;
	return EFI_UNSUPPORTED;
}

void gfx_info_drop(gfx_info *info)
{
	(void)info;
}
