/*
 * Builds each report line in a stack buffer and hands it to semihosting in one write. Number,
 * yes/no and mode reports turn their value into a word or digits and go through report_text;
 * checks and markers assemble their line directly. start must come first, since it resets the
 * length, and finish last, since it adds the newline and the NUL.
 */
#include "report.h"

#include "layout.h"
#include "semihost.h"
#include "text_buf.h"

namespace {

constexpr uint32_t LINE_MAX = 200;
constexpr const char PREFIX[] = "OMREK-TK ";

// A line under construction; text that does not fit is cut, not overrun,
// and room for the newline and the NUL is always kept.
struct line {
	char text[LINE_MAX];
	uint32_t used;
};

void put_char(line *l, char c)
{
	// Two slots stay free for finish: used stops at 198, so the newline lands at index 198 at the
	// latest and the NUL at 199.
	if (l->used + 2 < LINE_MAX) {
		l->text[l->used] = c;
		l->used++;
	}
}

void put_text(line *l, const char *s)
{
	while (*s != '\0') {
		put_char(l, *s);
		s++;
	}
}

void start(line *l, const char *key)
{
	l->used = 0;
	put_text(l, PREFIX);
	put_text(l, key);
}

void finish(line *l)
{
	l->text[l->used] = '\n';
	l->text[l->used + 1] = '\0';
	semihost_write0(l->text);
}

}  // namespace

void report_hex(const char *key, uint32_t value)
{
	text_buf t;
	t.put("0x");
	t.put_hex(value, 8);
	report_text(key, t.text);
}

void report_dec(const char *key, uint32_t value)
{
	text_buf t;
	t.put_dec(value);
	report_text(key, t.text);
}

void report_text(const char *key, const char *value)
{
	line l;
	start(&l, key);
	put_char(&l, '=');
	put_text(&l, value);
	finish(&l);
}

void report_yes_no(const char *key, bool value)
{
	report_text(key, value ? "yes" : "no");
}

void report_check(const char *name, bool ok, bool *all_ok)
{
	line l;
	start(&l, "check ");
	put_text(&l, name);
	put_text(&l, ok ? "=ok" : "=fail");
	finish(&l);
	// Cleared on failure but not set on success, so the caller starts it at true and one failure
	// sticks.
	if (!ok) {
		*all_ok = false;
	}
}

void report_marker(const char *word)
{
	line l;
	start(&l, word);
	finish(&l);
}

void report_mode(const char *key, uint32_t psr)
{
	const char *word = "other";
	switch (psr & TK_MODE_MASK) {
	case TK_MODE_USR:
		word = "usr";
		break;
	case TK_MODE_SVC:
		word = "svc";
		break;
	case TK_MODE_HYP:
		word = "hyp";
		break;
	}
	report_text(key, word);
}
