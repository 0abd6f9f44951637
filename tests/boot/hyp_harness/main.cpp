// Checks of the HYP-mode stub, run in SVC mode after _start has recorded
// what hyp_setup did in HYP mode. Each finding is a "check" line of the
// test kernel's report format; the verdict decides the exit status.
#include "arm_regs.h"
#include "layout.h"
#include "probes.h"
#include "report.h"
#include "semihost.h"

// Filled in HYP mode before harness_main runs; the checks here only read it.
uint32_t hyp_record[REC_WORDS] = {};

namespace {

constexpr uint32_t MODE_BITS = 0x1F;
constexpr uint32_t GIC_SYSREGS = 0xF0000000;
constexpr uint32_t SCTLR_CLEARED = (1u << 7) | (1u << 8) | (1u << 19) | (1u << 20);
constexpr uint32_t HDCR_HPMN = 0x1F;
constexpr uint32_t ICC_HSRE_SRE_ENABLE = (1u << 0) | (1u << 3);

// Takes the byte offsets of probes.h: REC_HVBAR, 48, is word 12.
uint32_t rec(uint32_t offset)
{
	return hyp_record[offset / 4];
}

uint32_t addr(const void *p)
{
	return reinterpret_cast<uintptr_t>(p);
}

// The entry values of r0-r11 survive a call of hyp_setup.
bool registers_kept(const uint32_t *after, uint32_t base)
{
	// Each register was loaded with its own value, so a swap shows as well as a loss: with base
	// 0x10000000, r3 must hold 0x13000000. The first mismatch is reported and ends the search.
	for (uint32_t n = 0; n < 12; n++) {
		if (after[n] != base + (n << 24)) {
			report_hex("changed_register", n);
			return false;
		}
	}
	return true;
}

void check_setup_in_hyp(bool *ok)
{
	report_check("hyp_setup_keeps_r0_r11", registers_kept(hyp_record, 0x10000000), ok);
	report_hex("hvbar", rec(REC_HVBAR));
	report_check("hvbar_is_stub_table", rec(REC_HVBAR) == addr(hyp_vector_table), ok);
	report_check("hcr_zero", rec(REC_HCR) == 0, ok);
	report_check("hcptr_zero", rec(REC_HCPTR) == 0, ok);
	report_check("hstr_zero", rec(REC_HSTR) == 0, ok);
	report_check("hsctlr_zero", rec(REC_HSCTLR) == 0, ok);
	report_check("hdcr_keeps_hpmn_only", rec(REC_HDCR) == (rec(REC_HDCR_BEFORE) & HDCR_HPMN),
		     ok);
	uint32_t before = rec(REC_SCTLR_BEFORE);
	// Built from the value recorded before hyp_setup, so a change to a bit outside the two masks
	// fails the check too.
	uint32_t want = (before | SCTLR_CP15BEN) & ~SCTLR_CLEARED;
	report_hex("sctlr", rec(REC_SCTLR));
	report_check("sctlr_bits", rec(REC_SCTLR) == want, ok);
	report_check("vpidr_is_midr", rec(REC_VPIDR) == rec(REC_MIDR), ok);
	report_check("vmpidr_is_mpidr", rec(REC_VMPIDR) == rec(REC_MPIDR), ok);
	report_hex("id_pfr1", rec(REC_ID_PFR1));
	// A zero field means that the processor has no GIC system registers, so their recorded words
	// are not judged.
	if ((rec(REC_ID_PFR1) & GIC_SYSREGS) != 0) {
		report_hex("icc_hsre", rec(REC_ICC_HSRE));
		report_check("icc_hsre_sre_enable",
			     (rec(REC_ICC_HSRE) & ICC_HSRE_SRE_ENABLE) == ICC_HSRE_SRE_ENABLE, ok);
		report_check("ich_hcr_zero", rec(REC_ICH_HCR) == 0, ok);
	}
}

// Called outside HYP mode, hyp_setup must return with r0-r11 and SCTLR unchanged. The mode check
// comes first because the other two mean little if the probe ran elsewhere.
void check_setup_in_svc(bool *ok)
{
	uint32_t out[PROBE_WORDS] = {};
	svc_setup_probe(out);
	report_check("svc_probe_in_svc", (out[PROBE_CPSR / 4] & MODE_BITS) == MODE_SVC, ok);
	report_check("svc_hyp_setup_keeps_r0_r11", registers_kept(out, 0x20000000), ok);
	report_check("svc_hyp_setup_keeps_sctlr",
		     out[PROBE_SCTLR_AFTER / 4] == out[PROBE_SCTLR_BEFORE / 4], ok);
}

// HYP_FN_JUMP to hyp_peek: r0 = HVBAR, r1 = CPSR there.
uint32_t peek_hvbar(uint32_t *hyp_cpsr)
{
	return hvc_call(HYP_FN_JUMP, addr(reinterpret_cast<const void *>(&hyp_peek)), hyp_cpsr);
}

void check_service(bool *ok)
{
	// HYP_FN_BAD is itself an unknown function number. Each call must return it in r0 and hand the
	// argument back in r1.
	static constexpr uint32_t unknown[] = {2, 3, 0x100, HYP_FN_BAD, 0xFFFFFFFF};
	bool bad_ok = true;
	for (uint32_t fn : unknown) {
		uint32_t r1 = 0;
		uint32_t r0 = hvc_call(fn, 0x5A5A5A5A, &r1);
		if (r0 != HYP_FN_BAD || r1 != 0x5A5A5A5A) {
			report_hex("unknown_fn", fn);
			report_hex("unknown_fn_r0", r0);
			bad_ok = false;
		}
	}
	report_check("unknown_fn_returns_bad", bad_ok, ok);

	uint32_t cpsr = 0;
	// Peeking after the loop shows that none of the unknown calls moved the vectors.
	uint32_t hvbar = peek_hvbar(&cpsr);
	report_check("jump_runs_in_hyp", (cpsr & MODE_BITS) == MODE_HYP, ok);
	report_check("unknown_fn_keeps_hvbar", hvbar == addr(hyp_vector_table), ok);

	report_check("set_vbar_returns_0", hyp_call_set_vbar(addr(alt_vectors)) == 0, ok);
	// The next trap must use alt_vectors, whose handler puts the stub's
	// table back from r1.
	uint32_t r1 = 0;
	report_check("set_vbar_moves_vectors", hvc_call(7, addr(hyp_vector_table), &r1) == ALT_MARK,
		     ok);
	// This jump is served by the stub, so it can only follow the trap above that put the stub's
	// table back.
	hvbar = peek_hvbar(&cpsr);
	report_check("stub_vectors_back", hvbar == addr(hyp_vector_table), ok);
	// The same service through a bare HVC instead of the image's caller; it writes the address
	// already in place, so the vectors stay put.
	report_check("direct_set_vbar_returns_0",
		     hvc_call(HYP_FN_SET_VBAR, addr(hyp_vector_table), &r1) == 0, ok);
}

}  // namespace

void harness_main()
{
	// Starts as a pass and is shared by all three groups, which run even after a failure. The exit
	// comes last so that the report is complete.
	bool ok = true;
	report_marker("begin");
	check_setup_in_hyp(&ok);
	check_setup_in_svc(&ok);
	check_service(&ok);
	report_text("result", ok ? "pass" : "fail");
	report_marker("end");
	semihost_exit(ok);
}
