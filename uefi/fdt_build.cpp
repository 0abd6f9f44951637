// The kernel's device tree: a copy of the source tree (or an empty one) in
// the new block, without memory reservations, with the kernel's "/chosen"
// properties. The memory-map properties get their final lengths now, as
// placeholders, so that the exit hook can overwrite them in place.

#include <libfdt.h>

#include "fdt_tags.h"
#include "leave_firmware.h"
#include "log.h"
#include "omrek_string.h"
#include "stub_settings.h"

namespace {

constexpr uint32_t be32(uint32_t v)
{
	return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
}

// An empty root with "#address-cells" = "#size-cells" = 2, laid out
// exactly as libfdt lays out the tree it creates and then gives those two
// properties (each new property goes in front of the node's others).
// Opening this copy into the block gives the same bytes without linking
// libfdt's sequential writer, which is large and would serve nothing else.
struct empty_tree_image {
	uint32_t words[28];
	char strings[28];
};

// clang-format off
alignas(8) constexpr empty_tree_image empty_tree = {
	{
		// header: magic, total size, struct, strings and reservations
		// offsets, version 17 (compatible with 16), boot CPU 0, strings
		// and struct sizes; then padding to the 16-byte entries
		be32(FDT_MAGIC), be32(112 + 27), be32(64), be32(112), be32(48), be32(17),
		be32(16), 0, be32(27), be32(48), 0, 0,
		0, 0, 0, 0,                                         // no reservations
		be32(FDT_BEGIN_NODE), 0,                            // root, empty name
		be32(FDT_PROP), be32(4), be32(15), be32(2),         // "#size-cells"
		be32(FDT_PROP), be32(4), be32(0), be32(2),          // "#address-cells"
		be32(FDT_END_NODE), be32(FDT_END),
	},
	"#address-cells\0#size-cells",
};
// clang-format on

}  // namespace

bool open_empty_tree(void *fdt)
{
	return fdt_open_into(&empty_tree, fdt, static_cast<int>(NEW_FDT_SIZE)) == 0;
}

namespace {

bool open_tree(void *fdt, const void *src, uint32_t src_size)
{
	if (src == nullptr)
		return open_empty_tree(fdt);
	// A source of stated size must hold a whole header before
	// fdt_check_header reads one, and then the whole tree it describes.
	const bool has_header = src_size == 0 || src_size >= sizeof(fdt_header);
	if (has_header && fdt_check_header(src) != 0) {
		log_printf(LVL_MARK LVL_ERROR "ERROR: Device Tree header not valid!\n");
		return false;
	}
	if (!has_header || (src_size != 0 && src_size < fdt_totalsize(src))) {
		log_printf(LVL_MARK LVL_ERROR "ERROR: Truncated device tree! foo!\n");
		return false;
	}
	// fdt_open_into sizes the reservation block from fdt_num_mem_rsv
	// without looking at its sign: a block that does not end inside the
	// tree would make that a negative size for memmove. It and every later
	// walk end only on a chain of tags that moves forward.
	return fdt_num_mem_rsv(src) >= 0 && fdt_tags_advance(src) &&
	       fdt_open_into(src, fdt, static_cast<int>(NEW_FDT_SIZE)) == 0;
}

// The kernel reserves what it needs itself; entries of the source would
// only keep memory from it. Deleted from the last, so indexes stay valid.
void delete_mem_reservations(void *fdt)
{
	for (int n = fdt_num_mem_rsv(fdt) - 1; n >= 0; n--)
		(void)fdt_del_mem_rsv(fdt, n);  // a failure leaves an entry, not a broken tree
}

bool set_u64(void *fdt, int node, const char *name, uint64_t value)
{
	const fdt64_t be = cpu_to_fdt64(value);
	return fdt_setprop(fdt, node, name, &be, sizeof(be)) == 0;
}

bool set_u32(void *fdt, int node, const char *name, uint32_t value)
{
	const fdt32_t be = cpu_to_fdt32(value);
	return fdt_setprop(fdt, node, name, &be, sizeof(be)) == 0;
}

bool write_chosen(void *fdt, uint64_t initrd_addr, uint64_t initrd_size, const char *cmdline)
{
	int chosen = fdt_subnode_offset(fdt, 0, "chosen");
	if (chosen == -FDT_ERR_NOTFOUND)
		chosen = fdt_add_subnode(fdt, 0, "chosen");
	if (chosen < 0)
		return false;

	// An empty or absent command line keeps the source's own "bootargs".
	if (cmdline != nullptr) {
		const size_t len = LIB_NAME(strlen)(cmdline);
		if (len != 0 &&
		    fdt_setprop(fdt, chosen, "bootargs", cmdline, static_cast<int>(len + 1)) != 0)
			return false;
	}
	if (initrd_size != 0) {
		if (!set_u64(fdt, chosen, "omrek,initrd-start", initrd_addr) ||
		    !set_u64(fdt, chosen, "omrek,initrd-end", initrd_addr + initrd_size))
			return false;
	}

	// The writes above may have moved the node; find it again.
	chosen = fdt_subnode_offset(fdt, 0, "chosen");
	return set_u64(fdt, chosen, "omrek,uefi-system-table",
		       reinterpret_cast<uintptr_t>(fw_systab)) &&
	       set_u64(fdt, chosen, "omrek,uefi-mmap-start", ~static_cast<uint64_t>(0)) &&
	       set_u32(fdt, chosen, "omrek,uefi-mmap-size", ~0u) &&
	       set_u32(fdt, chosen, "omrek,uefi-mmap-desc-size", ~0u) &&
	       set_u32(fdt, chosen, "omrek,uefi-mmap-desc-ver", ~0u);
}

}  // namespace

EFI_STATUS build_kernel_fdt(void *fdt, uint64_t initrd_addr, uint64_t initrd_size,
			    const char *cmdline, const void *src, uint32_t src_size)
{
	if (!open_tree(fdt, src, src_size)) {
		log_printf(LVL_MARK LVL_ERROR "ERROR: Unable to construct new device tree.\n");
		return EFI_LOAD_ERROR;
	}
	delete_mem_reservations(fdt);
	if (!write_chosen(fdt, initrd_addr, initrd_size, cmdline)) {
		log_printf(LVL_MARK LVL_ERROR "ERROR: Unable to construct new device tree.\n");
		return EFI_LOAD_ERROR;
	}
	(void)fdt_pack(fdt);  // cannot fail on a tree that every write above accepted
	return EFI_SUCCESS;
}
