// The last fallible step of the UEFI road: the kernel's device tree, the
// exit from boot services and the runtime services' virtual map.
//
// leave_firmware builds the new tree in a fresh 2 MiB block, writes the
// kernel's "/chosen" properties with placeholders for the memory map, and
// leaves boot services through fw_exit_boot. Between the final memory-map
// read and ExitBootServices the exit hook (patch_chosen_memmap) only
// computes and writes memory: it builds the runtime map and overwrites the
// placeholders in place, so the map key stays valid.
#pragma once

#include "memmap.h"
#include "proto/efi_base.h"
#include "proto/efi_guid.h"
#include "proto/efi_memory.h"

// The kernel's tree block: 512 pages of EfiLoaderData below 4 GiB, never
// grown or reallocated.
constexpr uint32_t NEW_FDT_SIZE = 0x200000;

// The configuration table through which firmware passes its device tree.
constexpr EFI_GUID DTB_CONFIG_TABLE_GUID = {
	0xB1B621D5, 0xF19C, 0x41A5, {0x83, 0x0B, 0xD9, 0x15, 0x2C, 0x69, 0xAA, 0xE0}};

// What the exit hook works on. rt_desc_buf is the first map read's pool
// buffer, reused for the runtime descriptors; rt_desc_cap is that buffer's
// size in bytes, the bound of every copy into it.
struct exit_hook_ctx {
	EFI_MEMORY_DESCRIPTOR *rt_desc_buf;
	uint32_t *rt_desc_count;
	void *new_fdt;
	uint32_t rt_desc_cap;
};

// Runs between the final memory-map read and ExitBootServices, once per
// attempt. It must call no firmware service and write no message.
typedef EFI_STATUS (*exit_hook_fn)(const memmap_refs *refs, exit_hook_ctx *ctx);

// Non-zero once fw_exit_boot has called ExitBootServices, whatever the
// result. After a failed call the firmware may have shut boot services down
// in part, so from then on only GetMemoryMap and ExitBootServices may be
// called: failure paths must neither log nor release anything.
extern uint8_t fw_exit_attempted;

// The firmware's tree from its configuration table, or NULL. On success
// *size is the tree's total size; otherwise it is not written. A table whose
// header is rejected is logged and ignored.
[[nodiscard]] void *find_firmware_dtb(uint32_t *size);

// Builds the kernel's tree and leaves boot services. *new_fdt_out is the
// new block's address from the moment it is allocated (and is not cleared
// on failure: the block is given back by then). cmdline may be NULL; src
// may be NULL (an empty tree is built); src_size 0 skips the length check.
// EFI_SUCCESS only after boot services were left; when it fails with
// fw_exit_attempted set, nothing has been logged or released.
[[nodiscard]] EFI_STATUS leave_firmware(EFI_HANDLE image, uint32_t *new_fdt_out,
					uint64_t initrd_addr, uint64_t initrd_size,
					const char *cmdline, const void *src, uint32_t src_size);

// Turns the 2 MiB block into an empty tree whose root has two address
// and two size cells; false when libfdt refuses.
[[nodiscard]] bool open_empty_tree(void *fdt);
// Builds the kernel's tree in the block at fdt: the tree copied from src
// (or built empty), its memory reservations deleted, "/chosen" written
// with placeholders, and the tree packed. Logs its failures.
[[nodiscard]] EFI_STATUS build_kernel_fdt(void *fdt, uint64_t initrd_addr, uint64_t initrd_size,
					  const char *cmdline, const void *src, uint32_t src_size);

// Reads the final map through refs (all six pointers set), runs the hook
// and calls ExitBootServices, with one retry on a stale map key that reads
// the map again into the same buffer. Returns the status of the last step
// tried. The final map buffer is released only when the first hook run
// fails; after any ExitBootServices call nothing is released.
[[nodiscard]] EFI_STATUS fw_exit_boot(EFI_HANDLE image, const memmap_refs *refs, exit_hook_ctx *ctx,
				      exit_hook_fn hook);

// The exit hook (refs as fw_exit_boot passes it, all six pointers set):
// builds the runtime map into ctx's buffer and writes the final map's
// address, size, descriptor size and version over the "/chosen"
// placeholders of ctx->new_fdt, in place. EFI_LOAD_ERROR when
// "/chosen" or a placeholder of the right length is missing, or when the
// runtime descriptors do not fit ctx's buffer.
[[nodiscard]] EFI_STATUS patch_chosen_memmap(const memmap_refs *refs, exit_hook_ctx *ctx);

// Gives every runtime descriptor of the map (walked with stride desc_size)
// its virtual address and copies it, one whole stride, into the next slot
// of out, counting it in *count; both start afresh from slot 0 and from
// rt_virt_base. opt_novamap: VirtualStart = PhysicalStart and nothing is
// copied. rt_identity_map: VirtualStart = PhysicalStart, copied. Returns
// false, with the copy stopped there, when a descriptor would not fit into
// out_cap bytes, or when desc_size cannot hold a descriptor or is not a
// multiple of 8.
[[nodiscard]] bool build_runtime_map(EFI_MEMORY_DESCRIPTOR *map, uint32_t map_size,
				     uint32_t desc_size, EFI_MEMORY_DESCRIPTOR *out,
				     uint32_t out_cap, uint32_t *count);
