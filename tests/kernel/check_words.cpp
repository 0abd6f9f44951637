/*
 * Walks the tree, compares memory with each pair in the property and reports each result. The
 * summary comes after the walk, so one bad pair makes it fail.
 */
#include "check_words.h"

#include "fdt_walk.h"
#include "report.h"
#include "text_buf.h"

void report_check_words(uint32_t addr, const tree_header &h)
{
	fdt_walk w;
	fdt_prop p;
	fdt_walk_start(&w, addr, h);
	bool found = false;
	bool all_ok = true;
	while (fdt_walk_next(&w, &p)) {
		if (p.depth != 2 || !fdt_node_is(w, p, "chosen", false) ||
		    !fdt_prop_is(w, p, "omrek-test,check-words")) {
			continue;
		}
		found = true;
		// Bytes after the last full pair are ignored: a length of 20 gives two pairs.
		for (uint32_t off = 0, n = 0; off + 8 <= p.len; off += 8, n++) {
			const uint32_t where = read_be32(w.tree + p.value + off);
			// A misaligned address gives ~want below, which can't equal want, so the pair reports
			// bad without a load.
			const uint32_t want = read_be32(w.tree + p.value + off + 4);
			// Word-aligned addresses only: the MMU is off, unaligned loads fault.
			const uint32_t got =
				(where & 3) == 0
					? *reinterpret_cast<const volatile uint32_t *>(where)
					: ~want;
			text_buf key;
			key.put("check_word_");
			key.put_dec(n);
			text_buf value;
			if (got == want) {
				value.put("ok");
			} else {
				value.put("bad_0x");
				value.put_hex(got, 8);
				all_ok = false;
			}
			report_text(key.text, value.text);
		}
	}
	report_text("check_words", !found ? "absent" : all_ok ? "ok" : "fail");
}
