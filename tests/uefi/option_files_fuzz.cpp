// Fuzz target of the files named in the load options: any load options
// over any small volume, with any one firmware call failing, run through
// load_option_files against the fake firmware and its in-memory volume.
//
// Checks: no read or write outside the options, the record or the block
// (ASan, UBSan); every name opened is at most 255 units and holds no '/';
// on success the block holds exactly the bytes of the files opened, in
// order (unless a Read claimed bytes it did not write, which no loader can
// tell), and is the only memory left allocated; on failure nothing is
// returned and nothing stays allocated; in every case nothing of the volume
// stays open and neither the fake nor the volume saw a fault.
//
// The stub assumes 32-bit pointers: this target and what it links are
// built with -m32, and -malign-double keeps 64-bit fields 8-byte aligned
// in records, as on ARM (the firmware headers assert the offsets).
//
// Input: byte 0, the number of entries (0..7); bytes 1 and 2, the firmware
// call to fail and how many of its calls to let pass first; then per
// entry a kind byte (bit 0 directory, bit 1 a reported size of 8 bytes
// follows, bit 2 a Read limit byte follows, bit 3 Reads claim one byte
// more), a name length and the name (bytes as units, '|' as '\'), two
// bytes of data length and a fill byte; the rest is the load options,
// two bytes a unit (an odd last byte counts in the size).
//
// The CTest run is short; for a longer one:
//   build/native/tests/uefi/option_files_fuzz -max_total_time=600 -max_len=2048

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_firmware.h"
#include "fake_volume.h"
#include "memmap.h"
#include "option_files.h"
#include "page_count.h"

namespace {

using fakefw::fake_firmware;
using fakefw::fake_volume;

constexpr uint32_t SENTINEL = 0xDEADBEEF;
constexpr uint32_t MAX_ENTRIES = 8;
constexpr uint32_t MAX_NAME = 16;
constexpr uint32_t MAX_DATA = 8192;
const CHAR16 DTB[] = u"dtb=";

// Close and FreePages are left out: a file's Close always closes, and
// pages the firmware refuses to take back stay allocated by design.
const char *const FAILABLE[] = {nullptr,   "HandleProtocol", "OpenVolume",   "Open",
				"GetInfo", "Read",           "AllocatePages"};
const EFI_STATUS FAIL_STATUS[] = {EFI_DEVICE_ERROR, EFI_OUT_OF_RESOURCES, EFI_NOT_FOUND,
				  EFI_ACCESS_DENIED};

void check_at(bool ok, int line)
{
	if (!ok) {
		std::fprintf(stderr, "option_files_fuzz: check at line %d failed\n", line);
		std::abort();
	}
}

#define check(ok) check_at((ok), __LINE__)

struct reader {
	const uint8_t *p;
	size_t n;

	uint8_t byte()
	{
		if (n == 0)
			return 0;
		n--;
		return *p++;
	}
	uint64_t u64()
	{
		uint64_t v = 0;
		for (int i = 0; i < 8; i++)
			v |= static_cast<uint64_t>(byte()) << (8 * i);
		return v;
	}
};

void add_entry(fake_volume &vol, reader &in)
{
	const uint8_t kind = in.byte();
	const uint32_t name_len = 1 + in.byte() % MAX_NAME;
	std::u16string name;
	for (uint32_t i = 0; i < name_len; i++) {
		const uint8_t c = in.byte();
		name.push_back(c == '|' ? u'\\' : static_cast<char16_t>(c));
	}
	// Only paths a test could build: no NUL, not the root, nothing under a
	// file, no file in place of a directory or the other way round.
	if (name.find(u'\0') != std::u16string::npos)
		return;
	std::u16string prefix;
	bool any = false;
	for (size_t i = 0; i <= name.size(); i++) {
		if (i < name.size() && name[i] != u'\\') {
			prefix.push_back(name[i]);
			continue;
		}
		if (prefix.empty())
			continue;
		const fake_volume::node *at = vol.find(name.substr(0, i));
		const bool last = name.find_first_not_of(u'\\', i) == std::u16string::npos;
		if (at != nullptr && (last ? at->directory != ((kind & 1) != 0) : !at->directory))
			return;
		any = true;
		prefix.clear();
	}
	if (!any)
		return;
	uint32_t data_len = in.byte();
	data_len = (data_len | static_cast<uint32_t>(in.byte()) << 8) % MAX_DATA;
	const uint8_t fill = in.byte();
	std::vector<uint8_t> data(data_len);
	for (uint32_t i = 0; i < data_len; i++)
		data[i] = static_cast<uint8_t>(fill + i);

	fake_volume::node *n;
	if ((kind & 1) != 0) {
		n = &vol.add_dir(name);
	} else {
		n = &vol.add_file(name, std::move(data));
	}
	if ((kind & 2) != 0)
		n->reported_size = in.u64();
	if ((kind & 4) != 0)
		n->read_limit = in.byte();
	if ((kind & 8) != 0)
		n->read_extra = 1;
}

}  // namespace

// Each input gets a fake firmware of its own, whose page space is 2 MiB
// aligned: in a 32-bit address space ASan's default quarantine of freed
// blocks would soon leave no room for the next.
extern "C" const char *__asan_default_options()
{
	return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	reader in{data, size};
	const uint32_t entries = in.byte() % MAX_ENTRIES;
	const uint8_t fail_which = in.byte();
	const uint8_t fail_skip = in.byte();

	fakefw::fw_options small;
	small.page_bytes = 256u << 10;
	small.pool_bytes = 16u << 10;
	fake_firmware fw(small);
	fake_volume vol;
	vol.install(fw);
	for (uint32_t i = 0; i < entries; i++)
		add_entry(vol, in);

	const char *service = FAILABLE[fail_which % (sizeof(FAILABLE) / sizeof(FAILABLE[0]))];
	if (service != nullptr)
		fw.fail(service, FAIL_STATUS[(fail_which >> 3) % 4], fail_skip % 8);

	// The options in a buffer of their own, so that ASan sees their end.
	std::vector<uint8_t> options(in.p, in.p + in.n);
	fw.loaded_image().LoadOptions = options.empty() ? nullptr : options.data();
	fw.loaded_image().LoadOptionsSize = static_cast<uint32_t>(options.size());
	const std::vector<uint8_t> before = options;

	uint32_t addr = SENTINEL, block_size = SENTINEL;
	const EFI_STATUS status = load_option_files(&fw.loaded_image(), DTB, 8, 0xFFFFFFFF,
						    0xFFFFFFFF, &addr, &block_size);

	check(options == before);
	for (const auto &o : vol.opens()) {
		check(o.name.size() <= OPTION_FILE_NAME_MAX);
		check(o.name.find(u'/') == std::u16string::npos);
		check(o.mode == EFI_FILE_MODE_READ && o.attributes == 0);
	}
	if (status == EFI_SUCCESS) {
		// A Read that claims more than it wrote but no more than it was
		// asked for cannot be told from an honest one: the bytes of such a
		// file are not known.
		bool known = true;
		std::vector<uint8_t> want;
		for (const auto &o : vol.opens()) {
			known = known && o.opened != nullptr && o.opened->read_extra == 0;
			check(o.status == EFI_SUCCESS && o.opened != nullptr &&
			      !o.opened->directory);
			const uint64_t bytes =
				o.opened->reported_size.value_or(o.opened->data.size());
			check(bytes <= o.opened->data.size());
			want.insert(want.end(), o.opened->data.begin(),
				    o.opened->data.begin() + static_cast<size_t>(bytes));
		}
		check(block_size == want.size());
		check((addr == 0) == want.empty());
		if (addr != 0) {
			check((addr & 0xFFF) == 0);
			const auto *p =
				reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(addr));
			check(!known || std::memcmp(p, want.data(), want.size()) == 0);
		}
		check(fw.allocated_pages() == pages_for(block_size));
		fw_free_pages(block_size, addr);
	} else {
		check(addr == SENTINEL && block_size == SENTINEL);
	}
	check(fw.allocated_pages() == 0);
	check(vol.open_handles() == 0);
	check(vol.faults().empty());
	check(fw.violations().empty());
	return 0;
}
