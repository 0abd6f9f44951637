// The contents of the tree that the kernel received in r2: "/chosen", the
// memory reservations, the RAM banks (ram_banks=N) and what the UEFI road
// left (see chosen_report.h and uefi_report.h). Reports nothing when r2
// holds no valid tree.
#ifndef OMREK_TESTKERNEL_HANDOVER_REPORT_H
#define OMREK_TESTKERNEL_HANDOVER_REPORT_H

#include "layout.h"

void report_handover(const entry_state *st);

#endif
