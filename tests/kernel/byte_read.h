// Little- and big-endian reads of memory at any alignment, one byte at a
// time: the kernel runs with the MMU off, where unaligned words fault.
#ifndef OMREK_TESTKERNEL_BYTE_READ_H
#define OMREK_TESTKERNEL_BYTE_READ_H

#include <stdint.h>

typedef const volatile uint8_t *bytes;

inline uint32_t read_be32(bytes p)
{
	return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
	       (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline uint64_t read_be64(bytes p)
{
	return (static_cast<uint64_t>(read_be32(p)) << 32) | read_be32(p + 4);
}

inline uint32_t read_le32(bytes p)
{
	return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
	       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t read_le64(bytes p)
{
	return static_cast<uint64_t>(read_le32(p)) |
	       (static_cast<uint64_t>(read_le32(p + 4)) << 32);
}

// A device-tree number of 1 or 2 cells; anything wider does not fit and
// gives false.
inline bool read_cells(bytes p, uint32_t cells, uint64_t *v)
{
	if (cells == 1) {
		*v = read_be32(p);
		return true;
	}
	if (cells == 2) {
		*v = read_be64(p);
		return true;
	}
	return false;
}

#endif
