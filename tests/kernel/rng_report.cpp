/*
 * Recognises the seed table by its GUID and reports its address, memory type, size and bytes.
 * report_rng_seed stops at the first stage that fails, so the seed bytes are touched only after
 * the whole table has been found to lie in RAM.
 */
#include "rng_report.h"

#include "fdt_walk.h"
#include "report.h"
#include "text_buf.h"

namespace {

// 1CE1E5BC-7CEB-42F2-81E5-8AADF180F57B in the firmware's byte order.
constexpr uint8_t RNG_SEED_GUID[16] = {0xBC, 0xE5, 0xE1, 0x1C, 0xEB, 0x7C, 0xF2, 0x42,
				       0x81, 0xE5, 0x8A, 0xAD, 0xF1, 0x80, 0xF5, 0x7B};
constexpr uint32_t FRESH_BYTES = 32;
constexpr uint32_t MAX_SEED_BYTES = 32 + 512;
constexpr uint32_t SHOWN_CARRIED = 32;

// text_buf holds 167 characters, so n above 83 would be cut; the callers here pass at most 32.
void report_bytes(const char *key, bytes p, uint32_t n)
{
	text_buf t;
	for (uint32_t i = 0; i < n; i++) {
		t.put_hex(p[i], 2);
	}
	report_text(key, t.text);
}

}  // namespace

bool is_rng_seed_guid(bytes g)
{
	for (uint32_t i = 0; i < sizeof(RNG_SEED_GUID); i++) {
		if (g[i] != RNG_SEED_GUID[i]) {
			return false;
		}
	}
	return true;
}

void report_rng_seed(bool found, uint64_t addr, uint32_t mem_type, const ram_banks &ram)
{
	report_yes_no("rng_seed_table", found);
	if (!found) {
		return;
	}
	report_hex("rng_seed_addr", static_cast<uint32_t>(addr));
	if (mem_type == RNG_NO_MEM_TYPE) {
		report_text("rng_seed_mem_type", "none");
	} else {
		report_dec("rng_seed_mem_type", mem_type);
	}
	// The size word must lie in RAM before it is read. Its limit is then tested before 4 + size is
	// formed, so a huge size cannot wrap into a small range.
	bool readable = addr >> 32 == 0 && in_ram(ram, addr, 4);
	const bytes t = readable ? at(static_cast<uint32_t>(addr)) : nullptr;
	const uint32_t size = readable ? read_le32(t) : 0;
	readable = readable && size <= MAX_SEED_BYTES && in_ram(ram, addr, 4 + size);
	report_yes_no("rng_seed_readable", readable);
	if (!readable) {
		return;
	}
	report_dec("rng_seed_size", size);
	const uint32_t fresh = size < FRESH_BYTES ? size : FRESH_BYTES;
	report_bytes("rng_seed_fresh", t + 4, fresh);
	// A size of 40 gives 32 fresh bytes and 8 carried ones.
	if (size > FRESH_BYTES) {
		const uint32_t more = size - FRESH_BYTES;
		report_bytes("rng_seed_carried", t + 4 + FRESH_BYTES,
			     more < SHOWN_CARRIED ? more : SHOWN_CARRIED);
	}
	// With size 0 the loop does not run and the check fails.
	bool nonzero = false;
	for (uint32_t i = 0; i < fresh; i++) {
		nonzero = nonzero || t[4 + i] != 0;
	}
	bool unused = true;  // the runner fails every check that is not ok
	report_check("rng_seed_nonzero", nonzero, &unused);
}
