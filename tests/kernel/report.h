// Report lines of the test kernel: "OMREK-TK <key>=<value>\n", one per
// call, written through semihosting. Keys are lower_snake_case words; a
// check is reported as "OMREK-TK check <name>=ok" or "=fail". Scripts parse
// these lines, so a key's meaning never changes once it is in use.
#ifndef OMREK_TESTKERNEL_REPORT_H
#define OMREK_TESTKERNEL_REPORT_H

#include <stdint.h>

void report_hex(const char *key, uint32_t value);  // value as 0x%08x
void report_dec(const char *key, uint32_t value);  // value in decimal
void report_text(const char *key, const char *value);
void report_yes_no(const char *key, bool value);  // "yes" or "no"
// The processor mode in a PSR's low bits: "usr", "svc", "hyp" or "other".
void report_mode(const char *key, uint32_t psr);

// Reports "check <name>=ok|fail" and folds the outcome into *all_ok.
void report_check(const char *name, bool ok, bool *all_ok);

// A line with no '=' (begin/end markers).
void report_marker(const char *word);

#endif
