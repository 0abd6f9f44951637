// Layout of the test kernel's file and of the work area it uses at run
// time. Shared by the assembly entry, the C++ checks and seal.py.
//
// File header (offsets from the first byte, all words little-endian):
//   0x00  branch over the header (the first instruction)
//   0x04  TK_MAGIC
//   0x08  size of the whole file in bytes (written by seal.py)
//   0x0C  CRC-32 of the whole file with this word's four bytes left out
//         (written by seal.py)
//
// The work area (recorded registers, then the stack) lies behind the
// file, at the file's first byte + the size rounded up to 8 bytes, so a
// padded file needs no relink and the checked bytes are never written.
#ifndef OMREK_TESTKERNEL_LAYOUT_H
#define OMREK_TESTKERNEL_LAYOUT_H

#define TK_MAGIC 0x4b544d4f /* "OMTK" */
#define TK_OFF_MAGIC 0x04
#define TK_OFF_SIZE 0x08
#define TK_OFF_CHECKSUM 0x0C
#define TK_HEADER_END 0x10

// Largest file size the kernel accepts before trusting its size word.
#define TK_MAX_SIZE 0x04000000

// Work area: the recorded state, then a full-descending stack.
#define TK_STATE_BYTES 64
#define TK_WORK_BYTES 0x4000

// Offsets of the recorded words in the state block.
#define TK_ST_R0 0x00
#define TK_ST_R1 0x04
#define TK_ST_R2 0x08
#define TK_ST_CPSR 0x0C
#define TK_ST_ENTRY 0x10
#define TK_ST_SCTLR 0x14
#define TK_ST_HSCTLR 0x18
#define TK_ST_HVBAR 0x1C
#define TK_ST_HCR 0x20
#define TK_ST_WORK 0x24
#define TK_ST_SPSR_HYP 0x28
#define TK_ST_SPSR_SVC 0x2C
#define TK_ST_CNTVCT 0x30

// Number of calls the branch table makes and the sum they produce.
#define TK_BL_ROUNDS 1024
#define TK_BL_CALLS (TK_BL_ROUNDS * 4)
#define TK_BL_SUM (TK_BL_ROUNDS * 10)

#define TK_MODE_MASK 0x1F
#define TK_MODE_USR 0x10
#define TK_MODE_SVC 0x13
#define TK_MODE_HYP 0x1A

#ifndef __ASSEMBLER__
#include <stdint.h>

struct entry_state {
	uint32_t r0;
	uint32_t r1;
	uint32_t r2;
	uint32_t cpsr;
	uint32_t entry;  // address of the kernel's first byte
	uint32_t sctlr;
	uint32_t hsctlr;  // the three HYP registers: 0 unless entered in HYP
	uint32_t hvbar;
	uint32_t hcr;
	uint32_t work;  // start of the work area
	// HYP mode only, else 0: SPSR_hyp (the status of the mode from which
	// HYP mode was entered last) and SPSR_svc, as found at entry.
	uint32_t spsr_hyp;
	uint32_t spsr_svc;
	// Low word of the generic timer's virtual count at the first
	// instruction; 0 without a generic timer.
	uint32_t cntvct;
};

static_assert(sizeof(entry_state) <= TK_STATE_BYTES, "state block");
static_assert(__builtin_offsetof(entry_state, hcr) == TK_ST_HCR, "state layout");
static_assert(__builtin_offsetof(entry_state, work) == TK_ST_WORK, "state layout");
static_assert(__builtin_offsetof(entry_state, spsr_svc) == TK_ST_SPSR_SVC, "state layout");
static_assert(__builtin_offsetof(entry_state, cntvct) == TK_ST_CNTVCT, "state layout");
#endif

#endif
