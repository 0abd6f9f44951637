// Memory words that a scenario wants checked after the boot: the tree's
// "/chosen" property "omrek-test,check-words" holds pairs of cells
// <address expected-value>; each pair is read and reported as
// "check_word_<n>=ok|bad_0x...", and "check_words=ok|fail|absent" sums
// them up.
#ifndef OMREK_TESTKERNEL_CHECK_WORDS_H
#define OMREK_TESTKERNEL_CHECK_WORDS_H

#include <stdint.h>

#include "tree_check.h"

void report_check_words(uint32_t addr, const tree_header &h);

#endif
