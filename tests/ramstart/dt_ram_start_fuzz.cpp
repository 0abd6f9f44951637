// Fuzz target: the RAM-start search over arbitrary bytes passed as the
// boot loader's tree.
//
// Input: a 4-byte little-endian candidate, then the tree. The tree is
// copied to the very end of a buffer whose next page is inaccessible, so a
// read past its end faults; its length is cut to a multiple of 8 (libfdt
// wants trees 8-byte aligned), and its header's total size is set to that
// length (a tree that claims more than it has cannot be judged). Checked:
// the result is the candidate or a 2 MiB-aligned bank start, and the
// candidate whenever fdt_check_header rejects the header.
//
// Longer run, from the top of the tree after `make build-native`:
//   mkdir -p build/dt-corpus
//   build/native/tests/ramstart/dt_ram_start_fuzz build/dt-corpus \
//     build/native/tests/ramstart/fuzz-seeds -runs=10000000
#include <libfdt.h>

#include <cstdint>
#include <cstdlib>

#include "dt_ram_start.h"
#include "guarded_buffer.h"

namespace {

constexpr size_t kMaxTree = 64 * 1024;
constexpr size_t kHeader = 40;  // a version-17 header

void put_be32(uint8_t *p, uint32_t v)
{
	p[0] = static_cast<uint8_t>(v >> 24);
	p[1] = static_cast<uint8_t>(v >> 16);
	p[2] = static_cast<uint8_t>(v >> 8);
	p[3] = static_cast<uint8_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 4 + kHeader)
		return 0;
	const uint32_t candidate = static_cast<uint32_t>(data[0]) | data[1] << 8 | data[2] << 16 |
				   static_cast<uint32_t>(data[3]) << 24;
	size_t len = (size - 4) & ~static_cast<size_t>(7);
	if (len > kMaxTree)
		len = kMaxTree;
	static guarded_buffer area(kMaxTree);
	uint8_t *tree = area.place(data + 4, len);
	put_be32(tree + 4, static_cast<uint32_t>(len));

	const uint32_t got = dt_ram_start(candidate, tree);
	if (got != candidate && (got & 0x1FFFFF) != 0)
		abort();  // neither the candidate nor a 2 MiB-aligned start
	if (got != candidate && fdt_check_header(tree) != 0)
		abort();  // a rejected header must leave the candidate
	return 0;
}
