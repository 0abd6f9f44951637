/*
 * Reads a device tree header field by field and rejects it at the first broken rule. The order
 * matters: the magic is tested before the other fields are read, and the offsets before the
 * structure block is touched.
 */
#include "tree_check.h"

#include "byte_read.h"

namespace {

constexpr uint32_t FDT_MAGIC = 0xD00DFEED;
constexpr uint32_t FDT_BEGIN_NODE = 0x1;
constexpr uint32_t HEADER_BYTES = 40;
constexpr uint32_t MIN_VERSION = 16;
constexpr uint32_t MAX_COMP_VERSION = 17;
constexpr uint32_t MAX_TREE_BYTES = 0x00200000;  // 2 MiB, far above any real tree

// start + size lies within [0, limit] without wrapping.
bool within(uint32_t start, uint32_t size, uint32_t limit)
{
	// Subtracting avoids a wrapping sum: start 0x100 and size 0xFFFFFFF0 would add up to 0xF0, but
	// size exceeds limit - start and is refused.
	return start <= limit && size <= limit - start;
}

}  // namespace

// On failure *h keeps the fields read so far, with the rest zero.
const char *tree_check(uint32_t addr, tree_header *h)
{
	*h = tree_header{};
	if (addr == 0) {
		return "null";
	}
	const volatile uint8_t *p = reinterpret_cast<const volatile uint8_t *>(addr);
	h->magic = read_be32(p);
	if (h->magic != FDT_MAGIC) {
		return "magic";
	}
	h->totalsize = read_be32(p + 4);
	h->off_dt_struct = read_be32(p + 8);
	h->off_dt_strings = read_be32(p + 12);
	h->off_mem_rsvmap = read_be32(p + 16);
	h->version = read_be32(p + 20);
	h->last_comp_version = read_be32(p + 24);
	h->size_dt_strings = read_be32(p + 32);
	// Version 16 headers end before the structure size.
	h->size_dt_struct = h->version >= 17 ? read_be32(p + 36) : 4;
	if (h->version < MIN_VERSION || h->last_comp_version > MAX_COMP_VERSION) {
		return "version";
	}
	if (h->totalsize < HEADER_BYTES || h->totalsize > MAX_TREE_BYTES ||
	    addr + h->totalsize < addr) {
		return "totalsize";
	}
	// The 16 bytes are one reservation entry, enough for the terminator of an empty list.
	// Structure tokens are aligned 32-bit words, hence the test of the low two bits.
	if (!within(h->off_dt_struct, h->size_dt_struct, h->totalsize) ||
	    !within(h->off_dt_strings, h->size_dt_strings, h->totalsize) ||
	    !within(h->off_mem_rsvmap, 16, h->totalsize) || h->off_dt_struct < HEADER_BYTES ||
	    h->size_dt_struct < 4 || (h->off_dt_struct & 3) != 0) {
		return "offsets";
	}
	if (read_be32(p + h->off_dt_struct) != FDT_BEGIN_NODE) {
		return "structure";
	}
	return nullptr;
}
