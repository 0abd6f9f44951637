// Cache harness: calls enable_caches, clean_caches and disable_caches on
// the bare processor, as the start-up sequence does, and checks the
// registers, the directory and that code still runs after each step.
//
// Command line (semihosting): the table entry the processor must select,
// then optionally "nommu" for an ARMv7 processor without VMSA and "mraz"
// for a model whose control-register bit 0 reads as zero whatever is
// written (QEMU's ARM946 keeps its protection unit off).
#include <stdint.h>

#include "cache_defs.h"
#include "cp15.h"
#include "semihost.h"

extern "C" {
struct call_record {
	uint32_t dest;
	uint32_t kept[5];  // r4-r8
	uint32_t sp_before, sp_after;
	uint32_t stack_dirty;
};
void run_cache_op(void (*op)(), uint32_t a0, uint32_t a1, call_record *rec);
uint32_t call_code(uintptr_t address);
const cache_op_entry *cache_op_entry_for(uint32_t midr);
void enable_caches();
void clean_caches();
void disable_caches();
void build_section_map();
[[noreturn]] void harness_trap(uint32_t kind, uint32_t address);
void harness_main();
void *memset(void *dst, int c, unsigned n);
}

namespace {

enum class family { none, v4, v6, fa526, v7, mpu740, mpu94x };

// The default takes entries 3, 6, 8 to 12 and 14 to 16, which share the v4 enable routine.
family family_of(int entry)
{
	switch (entry) {
	case 4:
		return family::mpu740;
	case 5:
		return family::mpu94x;
	case 13:
		return family::fa526;
	case 17:
		return family::v6;
	case 18:
		return family::v7;
	case 1:
	case 2:
	case 7:
	case 19:
		return family::none;
	default:
		return family::v4;
	}
}

// Four copies of the 0xD1 byte that run_cycle fills the directory with; the two must change
// together.
constexpr uint32_t DIR_PATTERN = 0xD1D1D1D1;
constexpr uintptr_t CODE_BUFFER = 0x03000000;  // inside both windows below
// Destinations: a window that holds the harness code, and one above it
// (the harness then runs in the forced MiBs only).
constexpr uint32_t destinations[] = {0x00040000, 0x02008000};

int failures;
// Names the phase under way; fail and harness_trap print it, so run_cycle sets it before each
// phase.
const char *step = "start";

void fail(const char *what, uint32_t got, uint32_t want)
{
	++failures;
	sh_write("FAIL ");
	sh_write(step);
	sh_write(": ");
	sh_write(what);
	sh_write(" = ");
	sh_write_hex(got);
	sh_write(", expected ");
	sh_write_hex(want);
	sh_write("\n");
}

void expect(const char *what, uint32_t got, uint32_t want)
{
	if (got != want)
		fail(what, got, want);
}

void call(void (*op)(), uint32_t dest, uint32_t a0 = 0, uint32_t a1 = 0)
{
	call_record rec{};
	rec.dest = dest;
	run_cache_op(op, a0, a1, &rec);
	// r4 must still hold dest and r5-r8 their marks, which run_cache_op has to load with these
	// same values.
	const uint32_t marks[5] = {dest, 0x55550005, 0x66660006, 0x77770007, 0x88880008};
	static const char *const names[5] = {"r4", "r5", "r6", "r7", "r8"};
	for (int i = 0; i < 5; ++i)
		expect(names[i], rec.kept[i], marks[i]);
	expect("sp", rec.sp_after, rec.sp_before);
	expect("stack words written", rec.stack_dirty, 0);
}

uint32_t *directory_of(uint32_t dest)
{
	// Rounds down to the 16 KiB alignment a first-level table needs: 0x00040000 gives 0x0003C000,
	// 0x02008000 gives 0x02004000.
	return reinterpret_cast<uint32_t *>((dest - 0x4000) & ~uint32_t{0x3FFF});
}

void check_directory(uint32_t dest, uint32_t flags)
{
	const uint32_t *dir = directory_of(dest);
	// The window starts on a 256 KiB boundary: 0x02004000 becomes 0x02000000, and for the lower
	// destination 0x0003C000 becomes 0.
	uint32_t start = (dest - 0x4000) & ~uint32_t{0x3FFFF};
	uint32_t m = reinterpret_cast<uintptr_t>(&build_section_map) >> SECTION_SHIFT;
	int wrong = 0;
	for (uint32_t i = 0; i < SECTION_ENTRIES; ++i) {
		uint32_t base = i << SECTION_SHIFT;
		// Testing base first keeps the subtraction from wrapping, and no window end is computed
		// that could overflow.
		bool inside = base >= start && base - start < CACHE_WINDOW_SIZE;
		uint32_t want = inside ? (base | 0xC02 | flags) : (base | 0xC12);
		// The MiB holding build_section_map and the one after it get the cache flags even outside
		// the window, so code there stays mapped once translation is on.
		if (i == m || i == m + 1)
			want = base | 0xC00 | flags | 0x4;
		// Reports at most three entries, by index, so a badly wrong table does not flood the
		// output.
		if (dir[i] != want && ++wrong <= 3)
			fail("directory entry", i, want);
	}
}

void check_directory_untouched(uint32_t dest)
{
	const uint32_t *dir = directory_of(dest);
	for (uint32_t i = 0; i < SECTION_ENTRIES; ++i)
		if (dir[i] != DIR_PATTERN) {
			fail("directory written at entry", i, DIR_PATTERN);
			return;
		}
}

// Writes "mov r0, #value; mov pc, lr" to the code buffer, cleans it and
// runs it.
void check_code_runs(uint32_t dest, uint32_t value)
{
	volatile uint32_t *code = reinterpret_cast<volatile uint32_t *>(CODE_BUFFER);
	// value must fit the eight-bit immediate: 0x5A makes the word 0xE3A0005A.
	code[0] = 0xE3A00000 | value;
	code[1] = 0xE1A0F00E;
	// Until this clean, the new instructions may sit only in the data cache and old ones in the
	// instruction cache.
	call(clean_caches, dest, CODE_BUFFER, CODE_BUFFER + 8);
	expect("code written at run time returned", call_code(CODE_BUFFER), value);
}

struct cpu {
	int entry;
	family fam;
	bool vmsa;  // v7 family: translation present
	bool lpae;
	bool m_raz;  // the model keeps SCTLR.M at 0 (protection unit)
};

template <int crn, int crm, int opc2>
void expect_reg(const char *what, uint32_t want)
{
	expect(what, cp15_read<crn, crm, opc2>(), want);
}

// Takes one destination from caches off to on and back, leaving them off for the next. Expected
// SCTLR values start from an earlier reading, so bits a routine should leave alone are checked
// too.
void run_cycle(const cpu &c, uint32_t dest)
{
	bool mmu = c.fam == family::v4 || c.fam == family::v6 || c.fam == family::fa526 ||
		   (c.fam == family::v7 && c.vmsa);
	// The known fill exposes entries left unwritten, and writes by routines that should build no
	// directory.
	memset(directory_of(dest), 0xD1, 0x4000);

	// State the routines must correct: CP15 barriers off, TTBCR not in
	// the form the directory needs.
	uint32_t ttbcr = 0;
	if (c.fam == family::v7) {
		write_sctlr(read_sctlr() & ~uint32_t{SCTLR_CP15BEN});
		if (c.vmsa) {
			write_ttbcr(c.lpae ? 0x80000002 : 0x32);
			// Read back because the processor may not hold every bit written; the later check
			// starts from what stuck.
			ttbcr = read_ttbcr();
		}
	}

	step = "deferred clean";
	uint32_t sctlr = read_sctlr();
	call(clean_caches, dest | CACHES_DEFERRED, CODE_BUFFER, CODE_BUFFER + 0x100);
	// A deferred clean may change nothing in SCTLR but the CP15 barrier bit, which was cleared
	// above and must be set again on v7.
	expect("SCTLR", read_sctlr(), c.fam == family::v7 ? (sctlr | SCTLR_CP15BEN) : sctlr);

	step = "enable";
	sctlr = read_sctlr();
	call(enable_caches, dest);
	uint32_t want = sctlr;
	const uint32_t on = SCTLR_M | SCTLR_C | SCTLR_W;
	switch (c.fam) {
	case family::none:
		break;
	case family::v6:
		want = (want & ~uint32_t{SCTLR_A}) | SCTLR_U;
		[[fallthrough]];
	case family::v4:
		want |= SCTLR_I | SCTLR_RR | 0x30 | on;
		break;
	case family::fa526:
		want |= SCTLR_I | on;
		break;
	case family::v7:
		// Without VMSA the v7 routine turns on the caches but not M, and builds no directory.
		want = (want & ~uint32_t{SCTLR_TRE | SCTLR_A}) | SCTLR_I | SCTLR_RR | SCTLR_C |
		       SCTLR_W | 0x10 | SCTLR_CP15BEN | SCTLR_U | (c.vmsa ? SCTLR_M : 0);
		break;
	case family::mpu740:
		want |= on;
		break;
	case family::mpu94x:
		want |= SCTLR_I | on | 0x20;
		break;
	}
	if (c.m_raz)
		want &= ~uint32_t{SCTLR_M};
	uint32_t enabled = read_sctlr();
	expect("SCTLR", enabled, want);
	if (mmu) {
		expect("TTBR0", read_ttbr0(), reinterpret_cast<uintptr_t>(directory_of(dest)));
		bool v7 = c.fam == family::v7;
		expect("DACR", read_dacr(), v7 ? DACR_D0_CLIENT : DACR_ALL_MANAGER);
		if (v7)
			expect("TTBCR", read_ttbcr(),
			       ttbcr & ~uint32_t{TTBCR_EAE | TTBCR_PD0 | TTBCR_N_MASK});
		check_directory(dest, v7 ? SECTION_FLAGS_V7 : SECTION_FLAGS_V4);
	} else {
		check_directory_untouched(dest);
	}
	if (c.fam == family::mpu740) {
		// Region 7 is bit 7 in the one-bit-per-region registers, 0x80, and bits 14-15 in the
		// two-bit ones, 0xC000.
		expect_reg<6, 7, 0>("region 7", 0x3F);
		expect_reg<2, 0, 0>("cacheable bits", 0x80);
		expect_reg<3, 0, 0>("write-buffer bits", 0x80);
		expect_reg<5, 0, 0>("access permissions", 0xC000);
	}
	if (c.fam == family::mpu94x) {
		expect_reg<6, 7, 0>("data region 7", 0x3F);
		expect_reg<6, 7, 1>("instruction region 7", 0x3F);
		expect_reg<2, 0, 0>("data cacheable bits", 0x80);
		expect_reg<2, 0, 1>("instruction cacheable bits", 0x80);
		expect_reg<3, 0, 0>("write-buffer bits", 0x80);
		expect_reg<5, 0, 0>("data access permissions", 0xC000);
		expect_reg<5, 0, 1>("instruction access permissions", 0xC000);
	}

	step = "clean with caches on";
	check_code_runs(dest, 0x5A);
	// Ranges that end at 4 GiB and that cross 2 GiB must end.
	call(clean_caches, dest, 0xFFFFF000, 0);
	call(clean_caches, dest, 0x7FF00010, 0x80100000);

	step = "disable";
	call(disable_caches, dest);
	switch (c.fam) {
	case family::none:
		want = enabled;
		break;
	case family::v7:
		// v7 keeps the W bit that enabling set; the default case loses it along with M and C.
		want = enabled & ~uint32_t{SCTLR_M | SCTLR_C};
		break;
	default:
		want = enabled & ~on;
		break;
	}
	expect("SCTLR", read_sctlr(), want);

	step = "after disable";
	check_code_runs(dest | CACHES_DEFERRED, 0xA5);
}

bool word_is(const char *p, const char *word)
{
	// Text that ends early mismatches at its terminator; the last test rejects longer words such
	// as mrazx.
	while (*word)
		if (*p++ != *word++)
			return false;
	return *p == ' ' || *p == 0;
}

// "<entry> [nommu] [mraz]"; the first number is the entry.
int parse_cmdline(const char *text, cpu *c)
{
	int entry = -1;
	for (const char *p = text; *p;) {
		while (*p == ' ')
			++p;
		// Only the first number counts: "18 nommu" builds 1, then 18. Later numbers and unknown
		// words are skipped.
		if (*p >= '0' && *p <= '9' && entry < 0) {
			entry = 0;
			while (*p >= '0' && *p <= '9')
				entry = entry * 10 + (*p++ - '0');
			continue;
		}
		if (word_is(p, "nommu"))
			c->vmsa = false;
		if (word_is(p, "mraz"))
			c->m_raz = true;
		while (*p && *p != ' ')
			++p;
	}
	return entry;
}

}  // namespace

void *memset(void *dst, int c, unsigned n)
{
	// volatile keeps the compiler from turning the loop into a call to memset itself.
	volatile unsigned char *d = static_cast<unsigned char *>(dst);
	while (n--)
		*d++ = static_cast<unsigned char>(c);
	return dst;
}

// Ends the run at the first trap. kind indexes the table below, so it must not exceed 6.
void harness_trap(uint32_t kind, uint32_t address)
{
	static const char *const kinds[] = {
		"",         "undefined instruction", "SVC", "prefetch abort", "data abort", "IRQ",
		"exception"};
	sh_write("FAIL ");
	sh_write(step);
	sh_write(": ");
	sh_write(kinds[kind]);
	sh_write(" at ");
	sh_write_hex(address);
	sh_write("\n");
	sh_exit(false);
}

void harness_main()
{
	char cmdline[128] = {};
	cpu c{0, family::none, true, false, false};
	int entry = sh_cmdline(cmdline, sizeof cmdline - 1) ? parse_cmdline(cmdline, &c) : -1;
	if (entry < 1 || entry > CACHE_OP_ENTRIES) {
		sh_write("FAIL: no table entry on the command line\n");
		sh_exit(false);
	}
	uint32_t midr = read_midr();
	sh_write("MIDR ");
	sh_write_hex(midr);
	sh_write("\n");
	int found = static_cast<int>(cache_op_entry_for(midr) - cache_op_table) + 1;
	expect("table entry", static_cast<uint32_t>(found), static_cast<uint32_t>(entry));

	// Expectations follow the entry given on the command line even when the table selected
	// another; that mismatch is already counted.
	c.entry = entry;
	c.fam = family_of(entry);
	if (c.fam == family::v7) {
		// Which clean path runs: entire-cache operations or lines.
		sh_write("ID_MMFR1 ");
		sh_write_hex(cp15_read<0, 1, 5>());
		sh_write(" CTR ");
		sh_write_hex(cp15_read<0, 0, 1>());
		sh_write("\n");
	}
	// The low four bits of ID_MMFR0 are 5 or more where the long-descriptor format exists, which
	// lets run_cycle set EAE beforehand.
	if (c.fam == family::v7 && c.vmsa)
		c.lpae = (read_id_mmfr0() & 0xF) >= 5;
	for (uint32_t dest : destinations)
		run_cycle(c, dest);

	if (failures) {
		sh_exit(false);
	}
	sh_write("PASS cache operations, entry ");
	sh_write_hex(static_cast<uint32_t>(entry));
	sh_write("\n");
	sh_exit(true);
}
