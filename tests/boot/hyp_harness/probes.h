// Shared by the harness's assembly and its checks: the record of the HYP
// set-up, the SVC-mode probes and their result layouts.
#ifndef OMREK_HYP_HARNESS_PROBES_H
#define OMREK_HYP_HARNESS_PROBES_H

// hyp_record: r0-r11 after hyp_setup in HYP mode (words 0-11), then the
// controls it left, and what the harness read or wrote before it.
#define REC_HVBAR 48
#define REC_HCR 52
#define REC_HCPTR 56
#define REC_HSTR 60
#define REC_HSCTLR 64
#define REC_HDCR 68
#define REC_SCTLR 72
#define REC_VPIDR 76
#define REC_VMPIDR 80
#define REC_MIDR 84
#define REC_MPIDR 88
#define REC_ID_PFR1 92
#define REC_ICC_HSRE 96
#define REC_ICH_HCR 100
#define REC_HDCR_BEFORE 104
#define REC_SCTLR_BEFORE 108
#define REC_WORDS 28

// svc_setup_probe's output: r0-r11 after hyp_setup in SVC mode (words
// 0-11), SCTLR before and after, the CPSR it ran in.
#define PROBE_SCTLR_BEFORE 48
#define PROBE_SCTLR_AFTER 52
#define PROBE_CPSR 56
#define PROBE_WORDS 15

// What alt_vectors' handler returns.
#define ALT_MARK 0x0A170A17

#ifndef __ASSEMBLER__
#include <stdint.h>

extern "C" {
extern uint32_t hyp_record[REC_WORDS];
extern const uint32_t hyp_vector_table[8];
extern const uint32_t alt_vectors[8];
// HVC 0 from SVC mode with r0 = fn, r1 = arg; returns r0 and stores r1.
uint32_t hvc_call(uint32_t fn, uint32_t arg, uint32_t *r1_after);
// Runs hyp_setup in SVC mode with r0-r11 set to 0x20000000 + n << 24.
void svc_setup_probe(uint32_t out[PROBE_WORDS]);
// The image's caller of the service: HVBAR = address; returns r0.
uint32_t hyp_call_set_vbar(uint32_t address);
void hyp_peek();
[[noreturn]] void harness_main();
}
#endif

#endif
