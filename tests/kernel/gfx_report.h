// The screen information that the UEFI road installs for the kernel: 64
// packed little-endian bytes under e03fc20a-85dc-406e-b90e-4ab502371d95
// describing the frame buffer of the graphics mode it left.
//
// Report lines (only when the system table's configuration tables were
// readable):
//   screen_info_table   yes | no
//   With the table:
//     screen_info_addr      the record's physical address
//     screen_info_mem_type  the Type of the memory-map descriptor holding it, or "none"
//     screen_info_readable  yes | no (the 64 bytes in RAM)
//     With the bytes readable:
//       screen_video_type, screen_caps        hex
//       screen_width, screen_height, screen_depth, screen_line_bytes,
//       screen_fb_size, screen_pages          decimal
//       screen_fb_base                        "0x" and 16 hex digits (both halves)
//       screen_red, screen_green, screen_blue, screen_rsvd   "<bits>@<shift>"
//       screen_unnamed_zero   yes | no: every byte that no field names is 0
//       screen_fb_in_ram      yes | no: the fb_size bytes from the base lie in RAM
//       screen_painted        yes | no: the visible area was filled with
//                             SCREEN_PAINT_RGB, composed through the record's
//                             colour fields (only for 32 bits per pixel in
//                             8-bit fields, with the frame buffer in RAM and
//                             clear of [keep_lo, keep_hi), the kernel's region)
#ifndef OMREK_TESTKERNEL_GFX_REPORT_H
#define OMREK_TESTKERNEL_GFX_REPORT_H

#include <stdint.h>

#include "byte_read.h"
#include "ram_banks.h"

// Red 0x20, green 0x80, blue 0xE0: every channel differs, so a swapped or
// shifted field shows in a screen dump.
constexpr uint32_t SCREEN_PAINT_RGB = 0x2080E0;

// The 16 GUID bytes at g name the screen information.
[[nodiscard]] bool is_screen_info_guid(bytes g);

// found: whether the configuration tables hold the record, at the physical
// address addr, in memory of type mem_type (0xFFFFFFFF: not in the map).
void report_screen_info(bool found, uint64_t addr, uint32_t mem_type, const ram_banks &ram,
			uint64_t keep_lo, uint64_t keep_hi);

// With the word "omrek_tk.hold" in the bootargs of the tree at addr: the
// line "OMREK-TK hold", then a stop that never ends, so that a runner can
// read the screen before it ends the emulation. Otherwise nothing.
void screen_hold_if_asked(uint32_t tree);

#endif
