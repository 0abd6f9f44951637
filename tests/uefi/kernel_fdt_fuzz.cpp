// Fuzz target of the kernel-tree build from an arbitrary source tree,
// against the fake firmware (for the messages and the system table).
//
// Input: u8 flags (bit 0: a command line, bit 1: an initrd), u32 initrd
// address, u32 initrd size, u8 command-line length and that many bytes
// (a NUL is added), then the source tree, cut to a multiple of 8 bytes (a
// tree is 8-byte aligned) and stated to be exactly that long. The source
// ends at an inaccessible page, so does the 2 MiB block. Checked: the
// source is not written; on success the block holds a well-formed tree
// within the block, without memory reservations, whose "/chosen" has the
// command line, the initrd range and the placeholders at their lengths.
//
// The CTest run is short; for a longer one:
//   mkdir -p build/kernel-fdt-corpus
//   build/native/tests/uefi/kernel_fdt_fuzz build/kernel-fdt-corpus \
//     build/native/tests/uefi/kernel_fdt_fuzz-seeds -runs=2000000 -max_len=4096

#include <libfdt.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_firmware.h"
#include "guarded_buffer.h"
#include "leave_firmware.h"

namespace {

constexpr size_t kHead = 10;
constexpr size_t kMaxSource = 64 * 1024;

uint32_t le32(const uint8_t *p)
{
	return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 |
	       static_cast<uint32_t>(p[3]) << 24;
}

// The property's length, or -1 when "/chosen" lacks it.
int chosen_len(const void *fdt, const char *name)
{
	const int chosen = fdt_path_offset(fdt, "/chosen");
	int len = -1;
	if (chosen < 0 || fdt_getprop(fdt, chosen, name, &len) == nullptr)
		return -1;
	return len;
}

uint64_t chosen_u64(const void *fdt, const char *name)
{
	const auto *p = static_cast<const uint8_t *>(
		fdt_getprop(fdt, fdt_path_offset(fdt, "/chosen"), name, nullptr));
	uint64_t v = 0;
	for (int i = 0; i < 8; i++)
		v = v << 8 | p[i];
	return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < kHead || size < kHead + data[9])
		return 0;
	static fakefw::fake_firmware fw(fakefw::fw_options{/*page_bytes=*/64 * 4096,
							   /*pool_bytes=*/1u << 20});
	static guarded_buffer source_area(kMaxSource);
	static guarded_buffer block_area(NEW_FDT_SIZE);
	fw.clear_output();
	fw.clear_calls();

	const bool with_cmdline = (data[0] & 1) != 0;
	const uint64_t initrd_addr = (data[0] & 2) != 0 ? le32(data + 1) : 0;
	const uint64_t initrd_size = (data[0] & 2) != 0 ? le32(data + 5) : 0;
	const std::string cmdline(reinterpret_cast<const char *>(data + kHead), data[9]);
	const uint8_t *src_bytes = data + kHead + data[9];
	size_t src_len = (size - kHead - data[9]) & ~static_cast<size_t>(7);
	if (src_len > kMaxSource)
		src_len = kMaxSource;
	const std::vector<uint8_t> src_copy(src_bytes, src_bytes + src_len);
	const uint8_t *src = source_area.place(src_copy.data(), src_len);
	void *block = block_area.last(NEW_FDT_SIZE);

	const EFI_STATUS status = build_kernel_fdt(
		block, initrd_addr, initrd_size, with_cmdline ? cmdline.c_str() : nullptr,
		src_len != 0 ? src : nullptr, static_cast<uint32_t>(src_len));
	if (!std::equal(src_copy.begin(), src_copy.end(), src))
		abort();  // the source is read, never written
	if (status != EFI_SUCCESS)
		return 0;

	if (fdt_check_header(block) != 0 || fdt_totalsize(block) > NEW_FDT_SIZE)
		abort();
	if (fdt_num_mem_rsv(block) != 0)
		abort();
	const size_t text = strlen(cmdline.c_str());
	if (with_cmdline && text != 0 &&
	    chosen_len(block, "bootargs") != static_cast<int>(text + 1))
		abort();
	if (initrd_size != 0 &&
	    (chosen_len(block, "omrek,initrd-start") != 8 ||
	     chosen_u64(block, "omrek,initrd-start") != initrd_addr ||
	     chosen_u64(block, "omrek,initrd-end") != initrd_addr + initrd_size))
		abort();
	if (chosen_len(block, "omrek,uefi-system-table") != 8 ||
	    chosen_len(block, "omrek,uefi-mmap-start") != 8 ||
	    chosen_len(block, "omrek,uefi-mmap-size") != 4 ||
	    chosen_len(block, "omrek,uefi-mmap-desc-size") != 4 ||
	    chosen_len(block, "omrek,uefi-mmap-desc-ver") != 4)
		abort();
	return 0;
}
