/*
 * Reads the HYP controls straight from CP15 and prints them next to the words recorded at entry.
 * The ID registers are kept in locals so that the closing lines can compare them with their
 * virtual copies.
 */
#include "hyp_report.h"

#include "report.h"

namespace {

constexpr uint32_t ID_PFR1_GIC_MASK = 0xF0000000;
constexpr uint32_t ICC_HSRE_SRE = 1u << 0;
constexpr uint32_t HDCR_HPMN_MASK = 0x1F;
constexpr uint32_t SCTLR_HYP_BITS = (1u << 5) | (1u << 7) | (1u << 8) | (1u << 19) | (1u << 20);

// The register numbers are part of the instruction's encoding, so they must be compile-time
// constants: template arguments passed with the "i" constraint.
template <uint32_t Opc1, uint32_t CRn, uint32_t CRm, uint32_t Opc2>
uint32_t cp15_read()
{
	uint32_t v;
	asm volatile("mrc p15, %c1, %0, c%c2, c%c3, %c4"
		     : "=r"(v)
		     : "i"(Opc1), "i"(CRn), "i"(CRm), "i"(Opc2));
	return v;
}

}  // namespace

void report_hyp_controls(const entry_state *st)
{
	uint32_t midr = cp15_read<0, 0, 0, 0>();
	uint32_t mpidr = cp15_read<0, 0, 0, 5>();
	uint32_t vpidr = cp15_read<4, 0, 0, 0>();
	uint32_t vmpidr = cp15_read<4, 0, 0, 5>();
	uint32_t id_pfr1 = cp15_read<0, 0, 1, 1>();
	report_hex("hstr", cp15_read<4, 1, 1, 3>());
	report_hex("hcptr", cp15_read<4, 1, 1, 2>());
	report_hex("hdcr_traps", cp15_read<4, 1, 1, 1>() & ~HDCR_HPMN_MASK);
	report_hex("sctlr_hyp_bits", st->sctlr & SCTLR_HYP_BITS);
	report_hex("midr", midr);
	report_hex("vpidr", vpidr);
	report_hex("mpidr", mpidr);
	report_hex("vmpidr", vmpidr);
	report_hex("id_pfr1", id_pfr1);
	// ICC_HSRE exists only with the GIC system-register interface, and ICH_HCR is accessible only
	// with SRE set; reading either without its guard would raise an undefined-instruction
	// exception.
	if ((id_pfr1 & ID_PFR1_GIC_MASK) != 0) {
		uint32_t icc_hsre = cp15_read<4, 12, 9, 5>();
		report_hex("icc_hsre", icc_hsre);
		if ((icc_hsre & ICC_HSRE_SRE) != 0) {
			report_hex("ich_hcr", cp15_read<4, 12, 11, 0>());
		}
	}
	report_hex("spsr_hyp", st->spsr_hyp);
	report_mode("spsr_hyp_mode", st->spsr_hyp);
	report_hex("spsr_svc", st->spsr_svc);
	report_mode("spsr_svc_mode", st->spsr_svc);
	report_yes_no("vpidr_is_midr", vpidr == midr);
	report_yes_no("vmpidr_is_mpidr", vmpidr == mpidr);
}
