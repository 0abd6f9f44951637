/*
 * Reports the screen record that the configuration tables point to, tests its frame buffer by
 * painting it, and can hold the machine so that the picture stays. The record is read only after
 * its 64 bytes are found to lie in RAM; the frame buffer is written last, after the range checks.
 * The hold is a separate step that shares no state with the report: it checks and walks the device
 * tree itself, looking for a word in the boot arguments.
 */
#include "gfx_report.h"

#include "fdt_walk.h"
#include "report.h"
#include "text_buf.h"
#include "tree_check.h"

namespace {

// E03FC20A-85DC-406E-B90E-4AB502371D95 in the firmware's byte order.
constexpr uint8_t SCREEN_INFO_GUID[16] = {0x0A, 0xC2, 0x3F, 0xE0, 0xDC, 0x85, 0x6E, 0x40,
					  0xB9, 0x0E, 0x4A, 0xB5, 0x02, 0x37, 0x1D, 0x95};
constexpr uint32_t RECORD_BYTES = 64;
constexpr uint32_t NO_MEM_TYPE = 0xFFFFFFFF;

// Byte ranges of the record, [first, end), that the named fields cover.
struct span {
	uint32_t first, end;
};
// What lies between these ranges must be zero in the record: 0x00-0x0E, 0x10-0x11, 0x20-0x23,
// 0x2E-0x31, 0x34-0x35 and 0x3E-0x3F.
constexpr span NAMED[] = {{0x0F, 0x10}, {0x12, 0x20}, {0x24, 0x2E}, {0x32, 0x34}, {0x36, 0x3E}};

uint32_t le16(bytes p)
{
	return p[0] | (static_cast<uint32_t>(p[1]) << 8);
}

// The two bytes at p are a field's width and its shift, so 8 and 16 give "8@16".
void report_field(const char *key, bytes p)
{
	text_buf t;
	t.put_dec(p[0]);
	t.put('@');
	t.put_dec(p[1]);
	report_text(key, t.text);
}

bool named(uint32_t off)
{
	for (const span &s : NAMED) {
		if (off >= s.first && off < s.end) {
			return true;
		}
	}
	return false;
}

// Fills width x height pixels, line_bytes apart, with the paint colour in
// the record's layout. Only 32-bit pixels in 8-bit fields.
bool paint(bytes r, uint64_t fb)
{
	const uint32_t width = le16(r + 0x12);
	const uint32_t height = le16(r + 0x14);
	const uint32_t line = le16(r + 0x24);
	// Nothing is written unless the layout fits. Rows and pixels are stored as whole words, hence
	// the 4-byte alignment of both the base and the line length.
	if (le16(r + 0x16) != 32 || r[0x26] != 8 || r[0x28] != 8 || r[0x2A] != 8 ||
	    line < width * 4 || (line & 3) != 0 || (fb & 3) != 0) {
		return false;
	}
	// Each channel is cut out of the RGB constant and moved to the record's own shift. Shifts 16,
	// 8, 0 give 0x2080E0; shifts 0, 8, 16 give 0xE08020.
	const uint32_t pixel = ((SCREEN_PAINT_RGB >> 16) & 0xFF) << r[0x27] |
			       ((SCREEN_PAINT_RGB >> 8) & 0xFF) << r[0x29] |
			       (SCREEN_PAINT_RGB & 0xFF) << r[0x2B];
	for (uint32_t y = 0; y < height; y++) {
		volatile uint32_t *row =
			reinterpret_cast<volatile uint32_t *>(static_cast<uint32_t>(fb) + y * line);
		for (uint32_t x = 0; x < width; x++) {
			row[x] = pixel;
		}
	}
	return true;
}

// The bytes of s occur in the len bytes at p.
bool contains(bytes p, uint32_t len, const char *s)
{
	uint32_t n = 0;
	while (s[n] != '\0') {
		n++;
	}
	// Adding n to i, rather than subtracting it from len, keeps a string longer than the data from
	// wrapping the bound; the loop then does not run.
	for (uint32_t i = 0; i + n <= len; i++) {
		uint32_t j = 0;
		while (j < n && p[i + j] == static_cast<uint8_t>(s[j])) {
			j++;
		}
		if (j == n) {
			return true;
		}
	}
	return false;
}

}  // namespace

bool is_screen_info_guid(bytes g)
{
	for (uint32_t i = 0; i < sizeof(SCREEN_INFO_GUID); i++) {
		if (g[i] != SCREEN_INFO_GUID[i]) {
			return false;
		}
	}
	return true;
}

void report_screen_info(bool found, uint64_t addr, uint32_t mem_type, const ram_banks &ram,
			uint64_t keep_lo, uint64_t keep_hi)
{
	report_yes_no("screen_info_table", found);
	if (!found) {
		return;
	}
	report_hex("screen_info_addr", static_cast<uint32_t>(addr));
	if (mem_type == NO_MEM_TYPE) {
		report_text("screen_info_mem_type", "none");
	} else {
		report_dec("screen_info_mem_type", mem_type);
	}
	// The upper half must be zero because the address is cast to a 32-bit pointer below.
	const bool readable = addr >> 32 == 0 && in_ram(ram, addr, RECORD_BYTES);
	report_yes_no("screen_info_readable", readable);
	if (!readable) {
		return;
	}
	const bytes r = at(static_cast<uint32_t>(addr));
	report_hex("screen_video_type", r[0x0F]);
	report_dec("screen_width", le16(r + 0x12));
	report_dec("screen_height", le16(r + 0x14));
	report_dec("screen_depth", le16(r + 0x16));
	report_dec("screen_line_bytes", le16(r + 0x24));
	const uint32_t fb_size = read_le32(r + 0x1C);
	report_dec("screen_fb_size", fb_size);
	// The base is split: low word at 0x18, high word at 0x3A. The cast comes before the shift,
	// since a 32-bit value cannot be shifted by 32.
	const uint64_t fb = read_le32(r + 0x18) | static_cast<uint64_t>(read_le32(r + 0x3A)) << 32;
	text_buf t;
	t.put("0x");
	t.put_hex(fb, 16);
	report_text("screen_fb_base", t.text);
	report_field("screen_red", r + 0x26);
	report_field("screen_green", r + 0x28);
	report_field("screen_blue", r + 0x2A);
	report_field("screen_rsvd", r + 0x2C);
	report_dec("screen_pages", le16(r + 0x32));
	report_hex("screen_caps", read_le32(r + 0x36));
	bool zero = true;
	for (uint32_t off = 0; off < RECORD_BYTES; off++) {
		zero = zero && (named(off) || r[off] == 0);
	}
	report_yes_no("screen_unnamed_zero", zero);
	const bool fb_in_ram = in_ram(ram, fb, fb_size);
	report_yes_no("screen_fb_in_ram", fb_in_ram);
	// Both ranges exclude their end, so a buffer that ends exactly at keep_lo still counts as
	// clear.
	const bool clear = fb + fb_size <= keep_lo || fb >= keep_hi;
	// The order matters: paint comes last in the chain, so no pixel is written when an earlier
	// condition fails.
	report_yes_no("screen_painted", fb_in_ram && fb_size != 0 && clear && paint(r, fb));
}

void screen_hold_if_asked(uint32_t tree)
{
	tree_header h;
	if (tree_check(tree, &h) != nullptr) {
		return;
	}
	fdt_walk w;
	fdt_prop p;
	fdt_walk_start(&w, tree, h);
	while (fdt_walk_next(&w, &p)) {
		// Depth 2 is a direct child of the root, so a "chosen" node deeper in the tree is ignored.
		if (p.depth == 2 && fdt_node_is(w, p, "chosen", false) &&
		    fdt_prop_is(w, p, "bootargs") &&
		    contains(w.tree + p.value, p.len, "omrek_tk.hold")) {
			report_marker("hold");
			// WFI, spelled out for the ARMv5 assembler; only the ARMv7 boards
			// that show a screen ask for the stop. With interrupts masked it may
			// return at once: then it spins.
			for (;;) {
				asm volatile(".inst 0xe320f003" ::: "memory");
			}
		}
	}
}
