// Which tree the kernel got on the UEFI road when one was named in the
// load options: the trees that the QEMU scenarios put on the ESP carry a
// marker in "/chosen", which the stub keeps when it copies the tree.
//
// Report line:
//   chosen_test_marker   the text of "/chosen/omrek,test-marker" before its
//                        NUL, bytes outside '!'..'~' as \xNN; "absent"
#ifndef OMREK_TESTKERNEL_ESP_TREE_REPORT_H
#define OMREK_TESTKERNEL_ESP_TREE_REPORT_H

#include <stdint.h>

#include "tree_check.h"

void report_test_marker(uint32_t addr, const tree_header &h);

#endif
