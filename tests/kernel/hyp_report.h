// The HYP-mode controls the kernel finds when it is entered in HYP mode:
// what the boot image's HYP set-up left for the lower modes. Call only in
// HYP mode (the registers undefine elsewhere).
#ifndef OMREK_TESTKERNEL_HYP_REPORT_H
#define OMREK_TESTKERNEL_HYP_REPORT_H

#include "layout.h"

// Reports hstr, hcptr, hdcr_traps (HDCR without its HPMN field),
// sctlr_hyp_bits (the SCTLR bits that HYP mode sets for the lower modes:
// CP15BEN, ITD, SED, WXN, UWXN), midr, vpidr, mpidr, vmpidr, id_pfr1 and,
// when ID_PFR1 shows the GIC system-register interface, icc_hsre and, when
// that has its SRE bit set, ich_hcr; then spsr_hyp, spsr_svc and their mode
// names (spsr_hyp_mode, spsr_svc_mode); then vpidr_is_midr and
// vmpidr_is_mpidr (yes/no).
void report_hyp_controls(const entry_state *st);

#endif
