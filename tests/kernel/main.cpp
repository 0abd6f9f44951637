// The test kernel's report: every recorded value as a key=value line, then
// the checks of what holds at any kernel entry whatever the scenario, then
// the verdict, which also decides the emulator's exit status. What depends
// on the scenario (machine number, tree expected, mode, load address) is
// reported here and judged by the runner.
#include "checksum.h"
#include "gfx_report.h"
#include "handover_report.h"
#include "hyp_report.h"
#include "layout.h"
#include "mmu_report.h"
#include "report.h"
#include "semihost.h"
#include "tree_check.h"

extern "C" uint32_t bl_table_run();
extern "C" [[noreturn]] void kernel_main(const entry_state *st);

namespace {

constexpr uint32_t CPSR_T = 1u << 5;
constexpr uint32_t CPSR_F = 1u << 6;
constexpr uint32_t CPSR_I = 1u << 7;
constexpr uint32_t CPSR_J = 1u << 24;
constexpr uint32_t SCTLR_M = 1u << 0;
constexpr uint32_t SCTLR_C = 1u << 2;
constexpr uint32_t DEST_ALIGN_MASK = 0x001FFFFF;  // 2 MiB
constexpr uint32_t DEST_OFFSET = 0x8000;

const char *mode_name(uint32_t cpsr)
{
	switch (cpsr & TK_MODE_MASK) {
	case 0x10:
		return "usr";
	case 0x11:
		return "fiq";
	case 0x12:
		return "irq";
	case TK_MODE_SVC:
		return "svc";
	case 0x16:
		return "mon";
	case 0x17:
		return "abt";
	case TK_MODE_HYP:
		return "hyp";
	case 0x1B:
		return "und";
	case 0x1F:
		return "sys";
	default:
		return "other";
	}
}

void report_registers(const entry_state *st)
{
	report_hex("r0", st->r0);
	report_hex("r1", st->r1);
	report_hex("r2", st->r2);
	report_hex("cpsr", st->cpsr);
	report_text("mode", mode_name(st->cpsr));
	report_yes_no("irq_masked", (st->cpsr & CPSR_I) != 0);
	report_yes_no("fiq_masked", (st->cpsr & CPSR_F) != 0);
	report_hex("entry", st->entry);
	report_yes_no("dest_aligned", (st->entry & DEST_ALIGN_MASK) == DEST_OFFSET);
	report_hex("sctlr", st->sctlr);
	if ((st->cpsr & TK_MODE_MASK) == TK_MODE_HYP) {
		report_hex("hsctlr", st->hsctlr);
		report_hex("hvbar", st->hvbar);
		report_hex("hcr", st->hcr);
		report_hyp_controls(st);
	}
	report_hex("work", st->work);
	if (st->cntvct != 0) {
		report_hex("cntvct", st->cntvct);
	}
}

// Returns whether the tree at r2 is usable; reports what was read.
bool report_tree(uint32_t addr)
{
	tree_header h;
	const char *fault = tree_check(addr, &h);
	report_text("dt", fault == nullptr ? "valid" : "invalid");
	if (fault != nullptr) {
		report_text("dt_fault", fault);
	}
	report_hex("dt_magic", h.magic);
	if (fault == nullptr) {
		report_dec("dt_version", h.version);
		report_dec("dt_last_comp_version", h.last_comp_version);
		report_hex("dt_totalsize", h.totalsize);
	}
	return fault == nullptr;
}

}  // namespace

void kernel_main(const entry_state *st)
{
	report_marker("begin");
	report_registers(st);

	const uint8_t *image = reinterpret_cast<const uint8_t *>(st->entry);
	const uint32_t *header = reinterpret_cast<const uint32_t *>(st->entry);
	uint32_t size = header[TK_OFF_SIZE / 4];
	uint32_t stored = header[TK_OFF_CHECKSUM / 4];
	bool size_ok = header[TK_OFF_MAGIC / 4] == TK_MAGIC && size > TK_HEADER_END &&
		       size <= TK_MAX_SIZE && (size & 3) == 0;
	uint32_t computed = size_ok ? image_checksum(image, size) : 0;
	report_dec("image_size", size);
	report_hex("checksum_stored", stored);
	report_hex("checksum_computed", computed);

	// A damaged branch table could jump anywhere: run it only over intact bytes.
	bool intact = size_ok && computed == stored;
	uint32_t bl_sum = intact ? bl_table_run() : 0;
	report_dec("bl_calls", TK_BL_CALLS);

	(void)report_tree(st->r2);
	report_handover(st);
	report_mmu(st->entry);

	uint32_t mode = st->cpsr & TK_MODE_MASK;
	bool hyp = mode == TK_MODE_HYP;
	bool ok = true;
	report_check("r0_zero", st->r0 == 0, &ok);
	report_check("mode_svc_or_hyp", mode == TK_MODE_SVC || hyp, &ok);
	report_check("arm_state", (st->cpsr & (CPSR_T | CPSR_J)) == 0, &ok);
	report_check("mmu_off", (st->sctlr & SCTLR_M) == 0 && (!hyp || (st->hsctlr & SCTLR_M) == 0),
		     &ok);
	report_check("dcache_off",
		     (st->sctlr & SCTLR_C) == 0 && (!hyp || (st->hsctlr & SCTLR_C) == 0), &ok);
	report_check("image_size", size_ok, &ok);
	report_check("checksum", intact, &ok);
	report_check("bl_table", bl_sum == TK_BL_SUM, &ok);
	report_text("result", ok ? "pass" : "fail");
	report_marker("end");
	screen_hold_if_asked(st->r2);
	semihost_exit(ok);
}
