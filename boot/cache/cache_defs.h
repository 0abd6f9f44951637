// Constants of the cache and MMU control shared by the assembly routines,
// the test harness and the host tests.
//
// The three entry points enable_caches, clean_caches and disable_caches
// pick the routine for the running processor from cache_op_table by its
// main ID register. Register contract (the start-up sequence's, see
// ../layout.h):
//   in    r4  destination; bit 0 = CACHES_DEFERRED (clear for enable)
//         r0  start, r1 end (exclusive): clean_caches only
//   keep  r4-r8, sp (destination, relocation offset, end of data,
//         machine number, tree address, stack pointer)
//   may change r0-r3, r9-r12, lr, the condition flags
//   stack none; memory written: boot_page_dir only (enable on MMU
//         processors)
#pragma once

#include "../arm_regs.h"
#include "../layout.h"

// Operation selectors: byte offsets of the slots in a cache_op_entry.
#define CACHE_OP_ENABLE 8
#define CACHE_OP_DISABLE 12
#define CACHE_OP_CLEAN 16
#define CACHE_OP_ENTRY_SIZE 20
#define CACHE_OP_ENTRIES 19

// TTBCR bits cleared for short descriptors through TTBR0 alone.
#define TTBCR_N_MASK 0x7
#define TTBCR_PD0 0x10
#define TTBCR_EAE 0x80000000

// Domain access: all managers; or domain 0 client, the rest managers.
#define DACR_ALL_MANAGER 0xFFFFFFFF
#define DACR_D0_CLIENT 0xFFFFFFFD

// First-level section entries of boot_page_dir.
#define SECTION_SHIFT 20
#define SECTION_ENTRIES 4096
#define SECTION_TYPE 0x2
#define SECTION_AP_FULL 0xC00
#define SECTION_BUFFERABLE 0x4
#define SECTION_OUTSIDE 0xC12  // uncached; bit 4 is execute-never on ARMv6+
#define SECTION_FLAGS_V4 0x1E  // C, B and the bit 4 that ARMv4/v5 want set
#define SECTION_FLAGS_V7 0x0E  // C, B, executable
#define CACHE_WINDOW_ALIGN 0x40000
#define CACHE_WINDOW_SIZE 0x10000000
#define PAGE_DIR_ALIGN 0x4000

#ifndef __ASSEMBLER__
#include <stdint.h>

// One record of cache_op_table: the processor matches when
// (id_value ^ MIDR) & id_mask is 0; each slot is one ARM instruction,
// a branch to the routine or a plain return.
struct cache_op_entry {
	uint32_t id_value;
	uint32_t id_mask;
	uint32_t enable_slot;
	uint32_t disable_slot;
	uint32_t clean_slot;
};
static_assert(sizeof(cache_op_entry) == CACHE_OP_ENTRY_SIZE, "entry size");
static_assert(__builtin_offsetof(cache_op_entry, enable_slot) == CACHE_OP_ENABLE, "slot");
static_assert(__builtin_offsetof(cache_op_entry, disable_slot) == CACHE_OP_DISABLE, "slot");
static_assert(__builtin_offsetof(cache_op_entry, clean_slot) == CACHE_OP_CLEAN, "slot");

extern "C" {
extern const cache_op_entry cache_op_table[CACHE_OP_ENTRIES];

// Fills the 4096 section entries at `table` as boot_page_dir for
// `destination` (bit 0 ignored): identity map, the 256 MiB window from the
// directory's 256 KiB boundary up cacheable with `flags`, the rest uncached
// and execute-never, and the MiB of this routine's own code and the next
// one cacheable and executable wherever the window lies. Returns `table`.
// AAPCS-callable; uses r0-r3 and r12 only, no stack.
uint32_t *section_map_fill(uint32_t *table, uint32_t destination, uint32_t flags);
}
#endif
