#include "bump_heap.h"

#include "got.h"

extern "C" void *bump_alloc(int32_t size)
{
	if (size < 0)
		return nullptr;
	uint32_t &next = got_object<uint32_t>(GOT_HEAP_NEXT);
	uint32_t p = next != 0 ? next : got_object<uint32_t>(GOT_HEAP_BASE);
	p = (p + 3) & ~UINT32_C(3);
	const uint32_t end = p + static_cast<uint32_t>(size);
	next = end;
	// A block that would wrap around the address space has no room either.
	if (end < p || end >= got_object<uint32_t>(GOT_HEAP_LIMIT))
		return nullptr;
	got_object<int32_t>(GOT_HEAP_LIVE_BLOCKS) += 1;
	return reinterpret_cast<void *>(static_cast<uintptr_t>(p));
}

extern "C" void bump_free(void *block)
{
	(void)block;
	int32_t &live = got_object<int32_t>(GOT_HEAP_LIVE_BLOCKS);
	live -= 1;
	if (live == 0)
		got_object<uint32_t>(GOT_HEAP_NEXT) = got_object<uint32_t>(GOT_HEAP_BASE);
}

// The decoder runs after the address table's fix-up and reaches its CRC-32
// table in boot_bss through the table, like every variable here.
extern "C" uint32_t *xz_crc32_table_at(void)
{
	return reinterpret_cast<uint32_t *>(got_address(GOT_XZ_CRC32_TABLE));
}
