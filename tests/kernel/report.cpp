#include "report.h"

#include "semihost.h"

namespace {

constexpr uint32_t LINE_MAX = 200;
constexpr const char PREFIX[] = "OMREK-TK ";

// A line under construction; text that does not fit is cut, not overrun,
// and room for the newline and the NUL is always kept.
struct line {
  char text[LINE_MAX];
  uint32_t used;
};

void put_char(line* l, char c) {
  if (l->used + 2 < LINE_MAX) {
    l->text[l->used] = c;
    l->used++;
  }
}

void put_text(line* l, const char* s) {
  while (*s != '\0') {
    put_char(l, *s);
    s++;
  }
}

void put_hex(line* l, uint32_t v) {
  put_text(l, "0x");
  for (int shift = 28; shift >= 0; shift -= 4) {
    uint32_t digit = (v >> shift) & 0xF;
    put_char(l, static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10));
  }
}

// Decimal by subtracting powers of ten: no division routine needed.
void put_dec(line* l, uint32_t v) {
  static constexpr uint32_t powers[] = {1000000000, 100000000, 10000000, 1000000,
                                        100000,     10000,     1000,     100,
                                        10,         1};
  bool started = false;
  for (uint32_t p : powers) {
    char digit = '0';
    while (v >= p) {
      v -= p;
      digit++;
    }
    if (digit != '0' || started || p == 1) {
      put_char(l, digit);
      started = true;
    }
  }
}

void start(line* l, const char* key) {
  l->used = 0;
  put_text(l, PREFIX);
  put_text(l, key);
}

void finish(line* l) {
  l->text[l->used] = '\n';
  l->text[l->used + 1] = '\0';
  semihost_write0(l->text);
}

}  // namespace

void report_hex(const char* key, uint32_t value) {
  line l;
  start(&l, key);
  put_char(&l, '=');
  put_hex(&l, value);
  finish(&l);
}

void report_dec(const char* key, uint32_t value) {
  line l;
  start(&l, key);
  put_char(&l, '=');
  put_dec(&l, value);
  finish(&l);
}

void report_text(const char* key, const char* value) {
  line l;
  start(&l, key);
  put_char(&l, '=');
  put_text(&l, value);
  finish(&l);
}

void report_yes_no(const char* key, bool value) {
  report_text(key, value ? "yes" : "no");
}

void report_check(const char* name, bool ok, bool* all_ok) {
  line l;
  start(&l, "check ");
  put_text(&l, name);
  put_text(&l, ok ? "=ok" : "=fail");
  finish(&l);
  if (!ok) {
    *all_ok = false;
  }
}

void report_marker(const char* word) {
  line l;
  start(&l, word);
  finish(&l);
}
