/*
 * Reports the first matching property in "/chosen" and stops there; "absent" is written only when
 * the walk ends without a match.
 */
#include "esp_tree_report.h"

#include "fdt_walk.h"
#include "report.h"
#include "text_buf.h"

void report_test_marker(uint32_t addr, const tree_header &h)
{
	fdt_walk w;
	fdt_prop p;
	fdt_walk_start(&w, addr, h);
	while (fdt_walk_next(&w, &p)) {
		if (p.depth != 2 || !fdt_node_is(w, p, "chosen", false) ||
		    !fdt_prop_is(w, p, "omrek,test-marker")) {
			continue;
		}
		text_buf t;
		// The length bounds the loop too, so text without a NUL ends with the property.
		for (uint32_t i = 0; i < p.len && w.tree[p.value + i] != '\0'; i++) {
			uint8_t c = w.tree[p.value + i];
			if (c > ' ' && c < 0x7F && c != '\\') {
				t.put(static_cast<char>(c));
			} else {
				t.put("\\x");
				t.put_hex(c, 2);
			}
		}
		report_text("chosen_test_marker", t.text);
		return;
	}
	report_text("chosen_test_marker", "absent");
}
