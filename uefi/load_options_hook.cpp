// The file loader's hook on the load options: nothing replaces them here.
#include "option_files.h"

void load_options_hook(const CHAR16 **options, uint32_t *size)
{
	(void)options;
	(void)size;
}
