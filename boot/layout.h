// Constants of the image's memory layout and of the start-up sequence,
// shared by the assembly start-up code and the C++ decompression driver.
#pragma once

#include "handover.h"

// The file: a header page (filled in by tools/mkimage.py), then .text from
// loader_entry on, .data from a section boundary, the file's end rounded
// to the file alignment.
#define IMAGE_HEADER_SIZE 0x1000
#define IMAGE_SECTION_ALIGN 0x1000
#define IMAGE_FILE_ALIGN 0x200

// Sizes of the areas behind the file.
#define BOOT_BSS_SIZE 1048
#define BOOT_STACK_SIZE 0x1000
#define BUMP_HEAP_SIZE 0x10000

// Bit 0 of the destination value: caches and MMU still to be turned on.
#define CACHES_DEFERRED 1

// The early enable turns the caches on at once when the destination lies
// at or above the end of boot_bss plus this distance.
#define EARLY_ENABLE_SLACK 0x103FF8
// A relocated copy starts at least this far above the decoded kernel.
#define RELOC_GAP 0x900

// Hypervisor-call service: r0 = function, r1 = argument, result in r0.
#define HYP_FN_SET_VBAR 0
#define HYP_FN_JUMP 1
#define HYP_FN_BAD 0x0BADCA11
// Semihosting request of a debug monitor to continue in supervisor mode.
#define SEMIHOST_ENTER_SVC 0x17
#define SEMIHOST_SVC_IMM 0x123456

// Indexes of the words of `got`, in table order.
#define GOT_INPUT_END 0
#define GOT_HEAP_NEXT 1
#define GOT_PAYLOAD 2
#define GOT_HEAP_LIVE_BLOCKS 3
#define GOT_XZ_CRC32_TABLE 4
#define GOT_HEAP_LIMIT 5
#define GOT_BOOT_HALT 6
#define GOT_UNPACK_DEST 7
#define GOT_MACHINE_NR 8
#define GOT_HEAP_BASE 9
#define GOT_WORDS 10

#ifdef __ASSEMBLER__
// Register use of the start-up sequence (assembly routines only).
//   r4  destination, bit 0 = CACHES_DEFERRED
//   r5  relocation offset (self_relocate); end of the kernel's room
//       (fixup_and_unpack)
//   r6  end of data / tree size (uefi_handoff)
//   r7  machine number
//   r8  tree address
//   r9  CPSR at entry until boot_mode_record is written
// hyp_setup may change r12 and lr. The cache operations may change
// r0-r3, r9-r12 and lr; they keep r4-r8 and sp.
#endif
