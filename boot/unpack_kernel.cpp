/*
 * Publishes the run's parameters through got, then decodes the payload in one call that either
 * succeeds or halts.
 */
#include "unpack_kernel.h"

#include "got.h"
#include "halt.h"
#include "xz_unpack.h"

extern "C" uint32_t unpack_kernel(uint32_t dest, uint32_t heap_start, uint32_t heap_end,
				  uint32_t machine_nr)
{
	got_object<uint32_t>(GOT_UNPACK_DEST) = dest;
	// bump_alloc reads these bounds, so they must be stored before the decoder allocates.
	got_object<uint32_t>(GOT_HEAP_BASE) = heap_start;
	got_object<uint32_t>(GOT_HEAP_LIMIT) = heap_end;
	got_object<uint32_t>(GOT_MACHINE_NR) = machine_nr;

	emit_message("Uncompressing Omrek...");
	const uintptr_t start = got_address(GOT_PAYLOAD);
	// The range includes the trailing size word, which xz_unpack takes as its output limit.
	const uintptr_t end = got_address(GOT_INPUT_END);
	const auto halt = reinterpret_cast<xz_error_fn>(got_address(GOT_BOOT_HALT));
	const int32_t r = xz_unpack(
		reinterpret_cast<const uint8_t *>(start), static_cast<uint32_t>(end - start),
		reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(dest)), halt);
	// Reached with -1 only if the halt callback returned.
	if (r != 0)
		boot_halt("decompressor returned an error");
	emit_message(" done, booting the kernel.\n");
	return 0;
}
