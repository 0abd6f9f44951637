// Flat first-level translation table for the boot decompressor.
//
// build_section_map
//   in    r4 destination (bit 0 clear), r2 window flags (0x1E or 0x0E)
//   out   r0 directory address = (destination - 16 KiB), 16 KiB-aligned
//   uses  r0-r3, r12; no stack; writes the 16 KiB directory only
// section_map_fill(table, destination, flags): the same fill into any
//   16 KiB table, AAPCS-callable (r0 table, r1 destination, r2 flags,
//   returns r0 = table); build_section_map runs into it.
//
// This code lies in the same section as the enable routines and in front
// of them: the MiB that holds it and the next one are forced cacheable and
// executable, so every routine that runs on after the MMU goes on must lie
// within that reach.
#include "cache_defs.h"

	.syntax unified
	.arch armv4
	.arm
	.section .text.cache_enable, "ax", %progbits

	.global build_section_map
	.hidden build_section_map
	.type build_section_map, %function
build_section_map:
	sub	r0, r4, #PAGE_DIR_SIZE
	bic	r0, r0, #(PAGE_DIR_ALIGN - 1) & 0xFF00
	bic	r0, r0, #(PAGE_DIR_ALIGN - 1) & 0x00FF
	mov	r1, r4
	// fall through
	.size build_section_map, . - build_section_map

	.global section_map_fill
	.hidden section_map_fill
	.type section_map_fill, %function
section_map_fill:
	// r1 = window start: the directory's address with the low 18 bits
	// clear; r12 = window end, in 32 bits. A window that wraps past 4 GiB
	// (end <= start) contains no section under the unsigned tests below.
	sub	r1, r1, #PAGE_DIR_SIZE
	bic	r1, r1, #(CACHE_WINDOW_ALIGN - 1) & 0xFF000
	bic	r1, r1, #(CACHE_WINDOW_ALIGN - 1) & 0x00F00
	bic	r1, r1, #(CACHE_WINDOW_ALIGN - 1) & 0x000FF
	add	r12, r1, #CACHE_WINDOW_SIZE

	// r3 walks the section bases; its top 12 bits index the table, so the
	// entry built in place in r3 is also the store's index (entry >> 18).
	mov	r3, #0
1:	cmp	r3, r1
	cmphs	r12, r3
	orrhi	r3, r3, r2
	orrhi	r3, r3, #SECTION_AP_FULL
	orrhi	r3, r3, #SECTION_TYPE
	orrls	r3, r3, #SECTION_OUTSIDE & 0xF00
	orrls	r3, r3, #SECTION_OUTSIDE & 0x0FF
	str	r3, [r0, r3, lsr #(SECTION_SHIFT - 2)]
	mov	r3, r3, lsr #SECTION_SHIFT
	add	r3, r3, #1
	movs	r3, r3, lsl #SECTION_SHIFT
	bne	1b

	// The MiB of this code and the next: cacheable, executable. The next
	// base is formed in 32 bits, so it can never index past the table.
	orr	r2, r2, #SECTION_AP_FULL
	orr	r2, r2, #SECTION_BUFFERABLE
	adr	r3, section_map_fill
	mov	r3, r3, lsr #SECTION_SHIFT
	mov	r3, r3, lsl #SECTION_SHIFT
	orr	r12, r3, r2
	str	r12, [r0, r3, lsr #(SECTION_SHIFT - 2)]
	add	r3, r3, #1 << SECTION_SHIFT
	orr	r12, r3, r2
	str	r12, [r0, r3, lsr #(SECTION_SHIFT - 2)]
	mov	pc, lr
	.size section_map_fill, . - section_map_fill
