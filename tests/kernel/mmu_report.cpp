/*
 * Reads two MMU registers live, then looks up entries in the page directory, whose place is
 * computed from the entry address and not taken from TTBR0.
 */
#include "mmu_report.h"

#include "report.h"

namespace {

uint32_t read_ttbr0()
{
	uint32_t v;
	asm volatile("mrc p15, 0, %0, c2, c0, 0" : "=r"(v));
	return v;
}

uint32_t read_dacr()
{
	uint32_t v;
	asm volatile("mrc p15, 0, %0, c3, c0, 0" : "=r"(v));
	return v;
}

constexpr uint32_t PAGE_DIR_SIZE = 0x4000;
constexpr uint32_t PAGE_DIR_ENTRIES = 4096;

}  // namespace

void report_mmu(uint32_t entry)
{
	report_hex("ttbr0", read_ttbr0());
	report_hex("dacr", read_dacr());
	// Below 16 KiB the subtraction would wrap, so no directory is read.
	if (entry < PAGE_DIR_SIZE) {
		return;
	}
	const volatile uint32_t *dir = reinterpret_cast<const volatile uint32_t *>(
		(entry - PAGE_DIR_SIZE) & ~(PAGE_DIR_SIZE - 1));
	// One entry maps 1 MiB: entry 0x40208000 has its directory at 0x40204000 and index 0x402.
	const uint32_t self = entry >> 20;
	report_hex("pgd_self", dir[self]);
	// The modulo wraps indices past the 4 GiB top.
	report_hex("pgd_self_ff", dir[(self + 0xFF) % PAGE_DIR_ENTRIES]);
	report_hex("pgd_self_100", dir[(self + 0x100) % PAGE_DIR_ENTRIES]);
	if (self > 0) {
		report_hex("pgd_below", dir[self - 1]);
	}
}
