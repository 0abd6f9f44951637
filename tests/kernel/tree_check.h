// Header checks of a flattened device tree at an arbitrary address.
#ifndef OMREK_TESTKERNEL_TREE_CHECK_H
#define OMREK_TESTKERNEL_TREE_CHECK_H

#include <stdint.h>

struct tree_header {
	uint32_t magic;
	uint32_t totalsize;
	uint32_t off_dt_struct;
	uint32_t off_dt_strings;
	uint32_t off_mem_rsvmap;
	uint32_t version;
	uint32_t last_comp_version;
	uint32_t size_dt_strings;
	uint32_t size_dt_struct;
};

// Reads the header at addr (byte-wise, big-endian, any alignment) into *h
// and returns nullptr when it describes a usable tree, else a short reason
// word. Reads the first structure token too; reads nothing when addr is 0.
[[nodiscard]] const char *tree_check(uint32_t addr, tree_header *h);

#endif
