/*
 * Judges where the initial RAM disk was placed and sums its bytes. The range comes from the chosen
 * values and is checked for order and size first; then it is held against the placement limit, the
 * final memory map and the RAM banks. The bytes themselves are read only once the range is known
 * to lie in RAM.
 */
#include "initrd_report.h"

#include "byte_read.h"
#include "checksum.h"
#include "report.h"

namespace {

constexpr uint32_t PAGE_MASK = 0xFFF;
constexpr uint32_t LIMIT_ALIGN_MASK = 0x3FFFFF;  // 4 MiB
constexpr uint64_t LIMIT_SPAN = 0x20000000;      // 512 MiB
constexpr uint64_t TOP_4G = 1ULL << 32;

constexpr uint32_t EFI_LOADER_DATA = 2;
constexpr uint32_t DESC_TYPE = 0;
constexpr uint32_t DESC_START = 8;
constexpr uint32_t DESC_PAGES = 24;
constexpr uint32_t DESC_MIN = 40;
constexpr uint32_t DESC_MAX = 4096;
constexpr uint32_t MAP_MAX = 0x100000;

bool usable(const chosen_info &c, uint32_t first, uint32_t last)
{
	// Both ends are included, so the result depends on the order of the CHOSEN_ indices.
	for (uint32_t i = first; i <= last; i++) {
		if (!c.v[i].usable || c.v[i].placeholder) {
			return false;
		}
	}
	return true;
}

// "yes" when descriptors of type EfiLoaderData cover [start, end) without a
// gap, "no" when one byte lies elsewhere or nowhere, "unknown" without a
// readable map.
const char *in_loader_data(const chosen_info &c, const ram_banks &ram, uint64_t start, uint64_t end)
{
	if (!usable(c, CHOSEN_MMAP_START, CHOSEN_MMAP_DESC_SIZE)) {
		return "unknown";
	}
	const uint64_t map = c.v[CHOSEN_MMAP_START].value;
	const uint64_t size = c.v[CHOSEN_MMAP_SIZE].value;
	const uint64_t stride = c.v[CHOSEN_MMAP_DESC_SIZE].value;
	// The smallest stride, 40, keeps the type, start and page-count reads inside each descriptor,
	// and the RAM check covers the whole map before its first byte is read.
	if (map >> 32 != 0 || size > MAP_MAX || stride < DESC_MIN || stride > DESC_MAX ||
	    !in_ram(ram, map, size)) {
		return "unknown";
	}
	uint64_t pos = start;
	bool moved = true;
	// Each pass covers pos with one more descriptor; a pass that finds none
	// ends the walk.
	while (pos < end && moved) {
		moved = false;
		// off never passes size, so the subtraction cannot wrap; a partial descriptor at the end
		// is left out.
		for (uint64_t off = 0; size - off >= stride; off += stride) {
			bytes d = reinterpret_cast<bytes>(static_cast<uint32_t>(map + off));
			uint64_t lo = read_le64(d + DESC_START);
			uint64_t pages = read_le64(d + DESC_PAGES);
			// The page count is bounded before it is turned into bytes, so the shift loses no
			// bits. A descriptor with zero pages never matches, so every match moves pos forward
			// and the walk ends.
			if (pages >> 40 != 0 || pos < lo || pos - lo >= (pages << 12)) {
				continue;
			}
			if (read_le32(d + DESC_TYPE) != EFI_LOADER_DATA) {
				return "no";
			}
			// Continues at the descriptor's end: from pos 0x48000000, one at 0x47FFF000 with 16
			// pages leads to 0x4800F000. The scan then restarts, so the map need not be sorted.
			pos = lo + (pages << 12);
			moved = true;
			break;
		}
	}
	return pos >= end ? "yes" : "no";
}

uint64_t ram_top(const ram_banks &ram)
{
	uint64_t top = 0;
	for (uint32_t i = 0; i < ram.count; i++) {
		top = ram.end[i] > top ? ram.end[i] : top;
	}
	return top;
}

}  // namespace

void report_initrd(uint32_t entry, const chosen_info &c, const ram_banks &ram)
{
	if (!c.v[CHOSEN_INITRD_START].usable || !c.v[CHOSEN_INITRD_END].usable) {
		return;
	}
	const uint64_t start = c.v[CHOSEN_INITRD_START].value;
	const uint64_t end = c.v[CHOSEN_INITRD_END].value;
	// An end of exactly 4 GiB is accepted, as it lies one past the last byte.
	if (end < start || end > TOP_4G) {
		report_text("initrd_size", "bad");
		return;
	}
	const uint32_t size = static_cast<uint32_t>(end - start);
	report_dec("initrd_size", size);
	report_yes_no("initrd_page_aligned", (start & PAGE_MASK) == 0);

	// Entry 0x40208000 rounds down to 0x40000000 and gives the limit 0x60000000. The sum is 64
	// bits wide, so a high entry reaches the cap instead of wrapping.
	uint64_t limit = (entry & ~LIMIT_ALIGN_MASK) + LIMIT_SPAN;
	limit = limit > TOP_4G ? TOP_4G : limit;
	report_yes_no("initrd_below_limit", end <= limit);
	report_yes_no("initrd_limit_binds", limit < ram_top(ram));
	report_text("initrd_in_loader_data", in_loader_data(c, ram, start, end));

	if (!in_ram(ram, start, size)) {
		report_text("initrd_crc32", "not_in_ram");
		return;
	}
	report_hex("initrd_crc32",
		   crc32_of(reinterpret_cast<const uint8_t *>(static_cast<uint32_t>(start)), size));
}
