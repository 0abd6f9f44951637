/*
 * Reports where the UEFI boot left the tree, the initrd, the memory map and the configuration
 * tables, and whether they clear two areas: a fixed 32 MiB kernel window and the regions typed
 * EfiLoaderCode. report_uefi derives the window from the entry address, then report_map checks the
 * memory map and returns it as an efi_map. report_tables needs that result to turn stored pointers
 * into physical ones, so the map comes first. Lookups by address go through find_desc, which finds
 * nothing in a map whose ok is false.
 */
#include "uefi_report.h"

#include "cpu_state_report.h"
#include "event_log_report.h"
#include "fdt_walk.h"
#include "gfx_report.h"
#include "report.h"
#include "rng_report.h"
#include "text_buf.h"

namespace {

constexpr uint32_t KERNEL_ENTRY_OFFSET = 0x8000;
constexpr uint32_t KERNEL_KEEP_OFFSET = 0x3000;
constexpr uint64_t KERNEL_KEEP_SIZE = 0x2000000;  // 32 MiB

constexpr uint64_t SYSTAB_SIGNATURE = 0x5453595320494249ULL;  // "IBI SYST"
constexpr uint32_t SYSTAB_TABLE_COUNT = 0x40;
constexpr uint32_t SYSTAB_TABLES = 0x44;
constexpr uint32_t SYSTAB_BYTES = 0x48;
constexpr uint32_t CONFIG_ENTRY_BYTES = 20;  // GUID, then a 32-bit pointer
constexpr uint32_t MAX_TABLES = 64;

constexpr uint32_t DESC_TYPE = 0;
constexpr uint32_t DESC_START = 8;
constexpr uint32_t DESC_VIRT = 16;
constexpr uint32_t DESC_PAGES = 24;
constexpr uint32_t DESC_ATTR = 32;
constexpr uint32_t DESC_MIN = 40;
constexpr uint64_t EFI_MEMORY_RUNTIME = 1ULL << 63;
constexpr uint32_t DESC_MAX = 4096;
constexpr uint32_t MAP_MAX = 0x100000;

// Half-open: lo is inside, hi is the first address past the end.
struct region {
	uint64_t lo;
	uint64_t hi;
};

// Touching is not overlapping: a range that ends exactly at k.lo, or starts at k.hi, counts as
// outside.
bool outside(const region &k, uint64_t start, uint64_t size)
{
	return start + size <= k.lo || start >= k.hi;
}

// The first three GUID fields are stored little-endian and the last eight bytes in text order, so
// the bytes BC E5 E1 1C print as "1ce1e5bc".
void put_guid(text_buf *t, bytes g)
{
	t->put_hex(read_le32(g), 8);
	t->put('-');
	t->put_hex(g[4] | (g[5] << 8), 4);
	t->put('-');
	t->put_hex(g[6] | (g[7] << 8), 4);
	t->put('-');
	for (uint32_t i = 8; i < 16; i++) {
		if (i == 10) {
			t->put('-');
		}
		t->put_hex(g[i], 2);
	}
}

void report_indexed(uint32_t i, const char *suffix, const char *value)
{
	text_buf key;
	key.put("config_table_");
	key.put_dec(i);
	key.put(suffix);
	report_text(key.text, value);
}

// The final memory map, once checked readable.
struct efi_map {
	bool ok;
	uint32_t addr;
	uint32_t size;
	uint32_t stride;
};

// The first descriptor of the map for which hit(descriptor, size in bytes)
// holds, or nullptr (also when the map cannot be read). Descriptors of 2^40
// pages or more are passed over: their size does not fit 64 bits.
template <typename Hit>
bytes find_desc(const efi_map &m, Hit hit)
{
	if (!m.ok) {
		return nullptr;
	}
	// The step is the firmware's descriptor size, which may exceed the fields read here.
	// report_map has ensured it is at least 40, so the loop advances and each field lies inside
	// its descriptor.
	for (uint32_t off = 0; m.size - off >= m.stride; off += m.stride) {
		bytes d = at(m.addr + off);
		const uint64_t pages = read_le64(d + DESC_PAGES);
		if (pages >> 40 == 0 && hit(d, pages << 12)) {
			return d;
		}
	}
	return nullptr;
}

// The firmware's own pointers (its tables array, its tables) are virtual
// once it has been given the runtime map: an address inside a runtime
// descriptor's virtual range becomes the physical one, any other stays.
uint64_t to_physical(const efi_map &m, uint64_t va)
{
	bytes d = find_desc(m, [va](bytes e, uint64_t size) {
		const uint64_t virt = read_le64(e + DESC_VIRT);
		// Comparing va - virt with the size, after va >= virt, avoids a sum that could wrap at the
		// top of the address space.
		return (read_le64(e + DESC_ATTR) & EFI_MEMORY_RUNTIME) != 0 && va >= virt &&
		       va - virt < size;
	});
	if (d == nullptr) {
		return va;
	}
	// The offset into the range is kept: with virtual start 0xF0000000 and physical start
	// 0x7F000000, 0xF0001234 becomes 0x7F001234.
	return read_le64(d + DESC_START) + (va - read_le64(d + DESC_VIRT));
}

// The running image was loaded as EfiLoaderCode, and its size covers the
// decompressor's stack and heap: what the kernel keeps must lie outside
// every such region. True as well when the map cannot be read.
constexpr uint32_t EFI_LOADER_CODE = 1;

bool outside_image(const efi_map &m, uint64_t start, uint64_t size)
{
	return find_desc(m, [start, size](bytes e, uint64_t len) {
		       const uint64_t code = read_le64(e + DESC_START);
		       return read_le32(e + DESC_TYPE) == EFI_LOADER_CODE &&
			      !outside(region{code, code + len}, start, size);
	       }) == nullptr;
}

// Declared ahead because report_tables calls it before its definition.
uint32_t mem_type_at(const efi_map &m, uint64_t addr);

void report_tables(const region &k, uint64_t systab, const efi_map &m, const ram_banks &ram)
{
	// The upper half is tested first because the address is cut to 32 bits below. SYSTAB_BYTES
	// ends right after the tables pointer, the last field read.
	if (systab >> 32 != 0 || !in_ram(ram, systab, SYSTAB_BYTES)) {
		report_yes_no("systab_signature_ok", false);
		return;
	}
	bytes st = at(static_cast<uint32_t>(systab));
	bool ok = read_le64(st) == SYSTAB_SIGNATURE;
	report_yes_no("systab_signature_ok", ok);
	if (!ok) {
		return;
	}
	uint32_t n = read_le32(st + SYSTAB_TABLE_COUNT);
	uint32_t stored = read_le32(st + SYSTAB_TABLES);
	uint64_t tables = to_physical(m, stored);
	report_dec("config_tables", n);
	report_hex("config_tables_addr", stored);
	// The limit on n comes before the product, which therefore stays at 1280 bytes or less.
	if (tables >> 32 != 0 || n > MAX_TABLES || !in_ram(ram, tables, n * CONFIG_ENTRY_BYTES)) {
		report_yes_no("tables_outside_kernel", false);
		return;
	}
	report_hex("config_tables_phys", static_cast<uint32_t>(tables));
	bool all_outside = true;
	bool all_outside_image = true;
	bool rng_seed = false;
	uint64_t rng_seed_addr = 0;
	bool screen = false;
	uint64_t screen_addr = 0;
	for (uint32_t i = 0; i < n; i++) {
		bytes e = at(static_cast<uint32_t>(tables) + i * CONFIG_ENTRY_BYTES);
		uint32_t addr = read_le32(e + 16);
		// The first entry with a matching GUID wins; later duplicates are still listed but do not
		// replace the address.
		if (!rng_seed && is_rng_seed_guid(e)) {
			rng_seed = true;
			rng_seed_addr = to_physical(m, addr);
		}
		if (!screen && is_screen_info_guid(e)) {
			screen = true;
			screen_addr = to_physical(m, addr);
		}
		text_buf guid;
		put_guid(&guid, e);
		report_indexed(i, "", guid.text);
		text_buf a;
		a.put("0x");
		a.put_hex(addr, 8);
		report_indexed(i, "_addr", a.text);
		report_event_log(e, to_physical(m, addr), ram);
		// An entry gives no table size, so only the first byte can be tested. The loop goes on
		// after a failure so that every table is still listed.
		all_outside = all_outside && outside(k, to_physical(m, addr), 1);
		all_outside_image = all_outside_image && outside_image(m, to_physical(m, addr), 1);
		report_cpu_state(e, to_physical(m, addr), ram);
	}
	report_yes_no("tables_outside_kernel", all_outside);
	report_yes_no("tables_outside_image", all_outside_image);
	// Without a seed table the type is looked up for address 0, but report_rng_seed returns before
	// using it.
	report_rng_seed(rng_seed, rng_seed_addr, mem_type_at(m, rng_seed_addr), ram);
	report_screen_info(screen, screen_addr, mem_type_at(m, screen_addr), ram, k.lo, k.hi);
}

// The Type of the descriptor holding addr, or RNG_NO_MEM_TYPE.
uint32_t mem_type_at(const efi_map &m, uint64_t addr)
{
	bytes d = find_desc(m, [addr](bytes e, uint64_t size) {
		const uint64_t start = read_le64(e + DESC_START);
		return addr >= start && addr - start < size;
	});
	return d == nullptr ? RNG_NO_MEM_TYPE : read_le32(d + DESC_TYPE);
}

void report_type_at(const char *key, const efi_map &m, uint32_t addr)
{
	const uint32_t type = mem_type_at(m, addr);
	if (type == RNG_NO_MEM_TYPE) {
		report_text(key, "none");
	} else {
		report_dec(key, type);
	}
}

efi_map report_map(const region &k, uint32_t entry, uint32_t tree, const chosen_info &c,
		   const ram_banks &ram)
{
	efi_map m{};
	// The loop relies on the four map values having consecutive indexes. If one is unusable or
	// still a placeholder, no map line is printed at all, unlike a map that fails the checks below
	// and gives "mmap_readable=no".
	for (uint32_t i = CHOSEN_MMAP_START; i <= CHOSEN_MMAP_DESC_VER; i++) {
		if (!c.v[i].usable || c.v[i].placeholder) {
			return m;
		}
	}
	uint64_t map = c.v[CHOSEN_MMAP_START].value;
	uint32_t size = static_cast<uint32_t>(c.v[CHOSEN_MMAP_SIZE].value);
	uint32_t stride = static_cast<uint32_t>(c.v[CHOSEN_MMAP_DESC_SIZE].value);
	// DESC_MIN is the end of the attribute field, 32 + 8 bytes, the furthest that a descriptor is
	// read.
	bool readable = map >> 32 == 0 && size <= MAP_MAX && stride >= DESC_MIN &&
			stride <= DESC_MAX && in_ram(ram, map, size);
	report_yes_no("mmap_readable", readable);
	if (!readable) {
		return m;
	}
	m = efi_map{true, static_cast<uint32_t>(map), size, stride};
	uint32_t n = 0;
	// Counted by stepping, as the kernel has no division routine. A size of 200 with stride 48
	// gives 4 descriptors; the last 8 bytes are ignored.
	for (uint32_t off = 0; size - off >= stride; off += stride) {
		n++;
	}
	report_dec("mmap_descriptors", n);
	report_type_at("entry_mem_type", m, entry);
	report_type_at("tree_mem_type", m, tree);
	report_yes_no("mmap_outside_kernel", outside(k, map, size));
	report_yes_no("mmap_outside_image", outside_image(m, map, size));
	report_yes_no("kernel_outside_image", outside_image(m, k.lo, k.hi - k.lo));
	// Without any EfiLoaderCode descriptor, outside_image holds for every range. This count shows
	// whether the "outside_image" answers had a region to compare with.
	uint32_t code = 0;
	for (uint32_t off = 0; size - off >= stride; off += stride) {
		code += read_le32(at(m.addr + off) + DESC_TYPE) == EFI_LOADER_CODE ? 1 : 0;
	}
	report_yes_no("image_in_map", code != 0);
	return m;
}

}  // namespace

void report_uefi(uint32_t entry, uint32_t tree, uint32_t tree_size, const chosen_info &c,
		 const ram_banks &ram)
{
	// An entry of 0x40208000 gives a window from 0x40203000 up to 0x42203000.
	const uint64_t keep =
		static_cast<uint64_t>(entry) - KERNEL_ENTRY_OFFSET + KERNEL_KEEP_OFFSET;
	const region k{keep, keep + KERNEL_KEEP_SIZE};
	report_yes_no("tree_outside_kernel", outside(k, tree, tree_size));

	const chosen_value &start = c.v[CHOSEN_INITRD_START];
	const chosen_value &end = c.v[CHOSEN_INITRD_END];
	// An end below the start is reported as "no", and the size is then not computed, since the
	// subtraction would wrap.
	if (start.usable && end.usable) {
		report_yes_no("initrd_outside_kernel",
			      end.value >= start.value &&
				      outside(k, start.value, end.value - start.value));
	}
	const efi_map m = report_map(k, entry, tree, c, ram);
	if (m.ok) {
		report_yes_no("tree_outside_image", outside_image(m, tree, tree_size));
		if (start.usable && end.usable && end.value >= start.value) {
			report_yes_no("initrd_outside_image",
				      outside_image(m, start.value, end.value - start.value));
		}
	}
	// This runs even without a usable map; stored pointers are then taken as physical, and
	// "tables_outside_image" comes out as "yes" when the entries can be read.
	if (c.v[CHOSEN_SYSTEM_TABLE].usable) {
		report_tables(k, c.v[CHOSEN_SYSTEM_TABLE].value, m, ram);
	}
}
