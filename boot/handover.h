// The contract between the UEFI stub and the decompressor: where the
// kernel goes, what room it has, and the one call by which the stub hands
// over. The decompressor's layout (layout.h) builds on these values; the
// stub includes this header alone.
#pragma once

// Distance of the kernel's destination above its 2 MiB-aligned base (the
// start of RAM on the boot-loader road).
#define DEST_OFFSET 0x8000
// boot_page_dir lies in the 16 KiB directly below the destination.
#define PAGE_DIR_SIZE 0x4000
// Room for the decoded kernel behind the destination: what the UEFI
// placement keeps (32 MiB from 0x3000 above the 2 MiB base, less the 0x8000
// below the destination). No payload may be larger, on either road; a size
// word above it is damage.
#define KERNEL_ROOM 0x1FFB000
// Machine number handed to the kernel on the UEFI road.
#define MACHINE_NR_UEFI 0xFFFFFFFF

#ifndef __ASSEMBLER__
#include <stdint.h>

// Called by the stub after the exit from boot services, never returning:
// r0 = the kernel's destination, r1 = the device tree, r2 = the tree's
// total size. The decompressor cleans the caches over the tree, settles
// the processor mode and decodes the kernel to `dest`.
extern "C" [[noreturn]] void uefi_handoff(uint32_t dest, uint32_t fdt, uint32_t fdt_size);
#endif
