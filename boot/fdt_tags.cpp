#include "fdt_tags.h"

#include <libfdt.h>

bool fdt_tags_advance(const void *fdt)
{
	int offset = 0;
	int next;
	// FDT_END: the end, or a tag libfdt stops at.
	while (fdt_next_tag(fdt, offset, &next) != FDT_END) {
		if (next <= offset)
			return false;
		offset = next;
	}
	return true;
}
