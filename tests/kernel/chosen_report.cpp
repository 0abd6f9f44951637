/*
 * Walks the tree once, noting where each wanted "/chosen" property lies, then reports them in
 * index order, whatever their order in the tree. The notes are offsets into the tree, so the
 * values are read only afterwards, when the caller's chosen_info is filled too. The reservation
 * count comes last and doesn't depend on the walk.
 */
#include "chosen_report.h"

#include "bootargs_report.h"
#include "fdt_walk.h"
#include "report.h"
#include "text_buf.h"

namespace {

// Names by index; if-chains rather than a table of pointers, which would
// need relocating.
const char *prop_name(uint32_t i)
{
	if (i == CHOSEN_INITRD_START)
		return "omrek,initrd-start";
	if (i == CHOSEN_INITRD_END)
		return "omrek,initrd-end";
	if (i == CHOSEN_SYSTEM_TABLE)
		return "omrek,uefi-system-table";
	if (i == CHOSEN_MMAP_START)
		return "omrek,uefi-mmap-start";
	if (i == CHOSEN_MMAP_SIZE)
		return "omrek,uefi-mmap-size";
	if (i == CHOSEN_MMAP_DESC_SIZE)
		return "omrek,uefi-mmap-desc-size";
	return "omrek,uefi-mmap-desc-ver";
}

const char *report_key(uint32_t i)
{
	if (i == CHOSEN_INITRD_START)
		return "chosen_initrd_start";
	if (i == CHOSEN_INITRD_END)
		return "chosen_initrd_end";
	if (i == CHOSEN_SYSTEM_TABLE)
		return "chosen_uefi_system_table";
	if (i == CHOSEN_MMAP_START)
		return "chosen_uefi_mmap_start";
	if (i == CHOSEN_MMAP_SIZE)
		return "chosen_uefi_mmap_size";
	if (i == CHOSEN_MMAP_DESC_SIZE)
		return "chosen_uefi_mmap_desc_size";
	return "chosen_uefi_mmap_desc_ver";
}

uint32_t expected_len(uint32_t i)
{
	// Relies on the enum order: the four addresses up to CHOSEN_MMAP_START come first, the 4-byte
	// properties after them.
	return i <= CHOSEN_MMAP_START ? 8 : 4;
}

struct found {
	bool present;
	uint32_t value;  // offset in the tree
	uint32_t len;
};

void report_bootargs(bytes tree, const found &f)
{
	if (!f.present) {
		report_text("bootargs", "absent");
		return;
	}
	// The length test comes first: with an empty property the index would point in front of the
	// value.
	bool nul = f.len > 0 && tree[f.value + f.len - 1] == '\0';
	uint32_t n = nul ? f.len - 1 : f.len;
	text_buf t;
	for (uint32_t i = 0; i < n; i++) {
		uint8_t c = tree[f.value + i];
		// The backslash is escaped too, so a \x in the report is always an escape; a space becomes
		// \x20.
		if (c > ' ' && c < 0x7F && c != '\\') {
			t.put(static_cast<char>(c));
		} else {
			t.put("\\x");
			t.put_hex(c, 2);
		}
	}
	report_text("bootargs", t.text);
	report_dec("bootargs_len", f.len);
	report_yes_no("bootargs_nul", nul);
	report_bootargs_crc(tree + f.value, n);
}

void report_value(bytes tree, uint32_t i, const found &f, chosen_value *out)
{
	*out = chosen_value{};
	text_buf t;
	const uint32_t want = expected_len(i);
	if (!f.present) {
		t.put("absent");
	} else if (f.len != want) {
		t.put("badlen_");
		t.put_dec(f.len);
	} else {
		out->usable = true;
		out->placeholder = true;
		for (uint32_t b = 0; b < want; b++) {
			uint8_t c = tree[f.value + b];
			// Shifting in from the first byte reads big-endian at any alignment: 00 00 10 00 gives
			// 0x1000.
			out->value = (out->value << 8) | c;
			out->placeholder = out->placeholder && c == 0xFF;
		}
		t.put("0x");
		t.put_hex(out->value, want * 2);
	}
	report_text(report_key(i), t.text);
}

}  // namespace

void report_chosen(uint32_t addr, const tree_header &h, chosen_info *info)
{
	found bootargs{};
	found props[CHOSEN_COUNT] = {};
	fdt_walk w;
	fdt_prop p;
	fdt_walk_start(&w, addr, h);
	while (fdt_walk_next(&w, &p)) {
		if (p.depth != 2 || !fdt_node_is(w, p, "chosen", false)) {
			continue;
		}
		const found f{true, p.value, p.len};
		if (fdt_prop_is(w, p, "bootargs")) {
			// A repeated property overwrites the earlier one, so the last counts.
			bootargs = f;
			continue;
		}
		for (uint32_t i = 0; i < CHOSEN_COUNT; i++) {
			if (fdt_prop_is(w, p, prop_name(i))) {
				props[i] = f;
			}
		}
	}
	// After a failed walk the properties found before the fault are still reported.
	report_text("dt_walk", w.failed ? "failed" : "ok");

	report_bootargs(w.tree, bootargs);
	bool any_mmap = false;
	bool placeholder = false;
	for (uint32_t i = 0; i < CHOSEN_COUNT; i++) {
		report_value(w.tree, i, props[i], &info->v[i]);
		if (i >= CHOSEN_MMAP_START) {
			// Presence counts at any length, while the placeholder flag needs the expected length.
			any_mmap = any_mmap || props[i].present;
			placeholder = placeholder || info->v[i].placeholder;
		}
	}
	report_text("chosen_mmap_placeholders", !any_mmap     ? "absent"
						: placeholder ? "some"
							      : "none");

	uint32_t rsv = fdt_count_mem_rsv(addr, h);
	if (rsv == 0xFFFFFFFF) {
		report_text("dt_mem_rsv", "unterminated");
	} else {
		report_dec("dt_mem_rsv", rsv);
	}
}
