// The option scan against the fake firmware (the settings it writes, its
// private copy, the graphics options it hands on), the argument splitting
// and list lookup, the number readers and the character-class table.
//
// gfx_parse_opts is wrapped at link time (see CMakeLists.txt), so the scan's
// calls of it are recorded here.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline.h"
#include "ctype_table.h"
#include "fake_firmware.h"
#include "opt_numbers.h"
#include "opt_words.h"
#include "stub_settings.h"

namespace {

// Filled by the link-time wrapper below and read by the Scan tests. It outlives a single test: the
// scan in LeavesTheCommandLineAsItIs also hands on a text, so a test that compares the list has to
// clear it first, as Scan::SetUp does.
std::vector<std::string> g_gfx_calls;

}  // namespace

// The linker's wrap option looks for the mangled symbol with __wrap_ in front, and extern "C"
// keeps this name from being mangled a second time. The 14 is the length of gfx_parse_opts and PKc
// its const char * parameter, so renaming the function or changing its parameter needs a new name
// here and in the link option.
extern "C" void __wrap__Z14gfx_parse_optsPKc(const char *opts)
{
	// Stores a copy of the text, not the pointer: the scan releases its private buffer before the
	// test compares.
	g_gfx_calls.emplace_back(opts);
}

namespace {

using fakefw::fake_firmware;

// Settings that differ from every value the scan writes, so that each
// write shows.
constexpr stub_option_set kBefore = {VERBOSITY_DEFAULT, 0, 0, 0, 0, 1};

// The field want is the complete option set after the scan, not just the changes: a setting that
// the line leaves alone must be given with its value from kBefore.
struct scan_case {
	const char *what;
	std::string cmdline;
	stub_option_set want;
	std::vector<std::string> gfx;  // the texts handed to gfx_parse_opts
};

// In the rows below, level 7 stands for an untouched level, 4 for the result of quiet and 10 for
// that of efi=debug; when both occur, the later one wins.
stub_option_set with(int32_t level, uint8_t nokaslr, uint8_t noinitrd, uint8_t novamap,
		     uint8_t pci_off, uint8_t cleared)
{
	// Filled by position, so the parameters must keep the member order of stub_option_set; two
	// swapped uint8_t members would still compile and give wrong expectations.
	return {level, nokaslr, noinitrd, novamap, pci_off, cleared};
}

const stub_option_set kSame = kBefore;
// Differs from kBefore in opt_efi_cleared alone, which goes from 1 to 0. It is also the result
// when the items have no effect or cancel out; a bare "efi" without "=" does not clear the flag.
const stub_option_set kEfiEmpty = with(7, 0, 0, 0, 0, 0);  // an "efi" option with no item

// Puts a word right at the limit of the copy: 1017 bytes, a blank and "quiet" make 1023, so the
// word fits. One more byte in front, blank or not, makes 1024 and the copy ends in "quie", which
// sets nothing. Must stay above kScans, whose initialisers use it.
const std::string kPad1017(1017, 'x');

// clang-format off
const scan_case kScans[] = {
	{"empty", "", kSame, {}},
	{"blanks only", " \t\n ", kSame, {}},
	{"nokaslr", "nokaslr", with(7, 1, 0, 0, 0, 1), {}},
	{"quiet", "quiet", with(4, 0, 0, 0, 0, 1), {}},
	{"noinitrd", "noinitrd", with(7, 0, 1, 0, 0, 1), {}},
	{"value ignored", "quiet=no noinitrd=0 nokaslr=\"x y\"", with(4, 1, 1, 0, 0, 1), {}},
	{"capitals and suffixes", "QUIET quiet1 quiet- Nokaslr noinitrd2 xquiet", kSame, {}},
	{"quoted word", "\"quiet\"", with(4, 0, 0, 0, 0, 1), {}},
	{"several words", "  console=ttyAMA0   noinitrd\tnokaslr  ", with(7, 1, 1, 0, 0, 1), {}},
	{"quiet then debug", "quiet efi=debug", with(10, 0, 0, 0, 0, 0), {}},
	{"debug then quiet", "efi=debug quiet", with(4, 0, 0, 0, 0, 0), {}},
	{"efi without value", "efi efi= ", kEfiEmpty, {}},
	{"efi bare only", "efi", kSame, {}},
	{"novamap", "efi=novamap", with(7, 0, 0, 1, 0, 0), {}},
	{"novamap then list without it", "efi=novamap efi=debug", with(10, 0, 0, 0, 0, 0), {}},
	{"nochunk has no effect", "efi=nochunk", kEfiEmpty, {}},
	{"pci off", "efi=disable_early_pci_dma", with(7, 0, 0, 0, 1, 0), {}},
	{"pci both, off first", "efi=disable_early_pci_dma,no_disable_early_pci_dma", kEfiEmpty, {}},
	{"pci both, on first", "efi=no_disable_early_pci_dma,disable_early_pci_dma", kEfiEmpty, {}},
	{"pci off stays across lists", "efi=disable_early_pci_dma efi=debug",
	 with(10, 0, 0, 0, 1, 0), {}},
	{"pci on across lists", "efi=disable_early_pci_dma efi=no_disable_early_pci_dma", kEfiEmpty,
	 {}},
	{"all items", "efi=debug,novamap,nochunk,disable_early_pci_dma", with(10, 0, 0, 1, 1, 0), {}},
	{"quoted list", "efi=\"novamap,debug\"", with(10, 0, 0, 1, 0, 0), {}},
	{"items with blanks or case", "efi=\"novamap ,DEBUG, disable_early_pci_dma\"", kEfiEmpty, {}},
	{"list with empty items", "efi=,,novamap,,", with(7, 0, 0, 1, 0, 0), {}},
	{"dashes end the scan", "noinitrd -- quiet", with(7, 0, 1, 0, 0, 1), {}},
	{"quoted dashes end the scan", "\"--\" quiet", kSame, {}},
	{"dashes with a value do not", "--=x quiet", with(4, 0, 0, 0, 0, 1), {}},
	{"longer dashes do not", "--- quiet", with(4, 0, 0, 0, 0, 1), {}},
	{"video efifb", "video=efifb:1024x768 video=efifb: video=efifb:mode=2,auto", kSame,
	 {"1024x768", "", "mode=2,auto"}},
	{"video other prefixes", "video=efifb video=vesafb:x video video=EFIFB:x video=\"efifb:a b\"",
	 kSame, {"a b"}},
	{"word ending at byte 1023", kPad1017 + " quiet", with(4, 0, 0, 0, 0, 1), {}},
	{"word past byte 1023", kPad1017 + "  quiet", kSame, {}},
	{"word cut at byte 1023", kPad1017 + "x quiet", kSame, {}},
};
// clang-format on

class Scan : public ::testing::TestWithParam<scan_case> {
protected:
	// scan_options is given no firmware, yet its calls are counted here, so a fake has to be alive
	// while it runs. Each test gets a new one, with counts starting from zero.
	fake_firmware fw;
	void SetUp() override
	{
		// stub_options is a global that the scan changes but does not reset; without this a row
		// would start from the result of the row before it.
		stub_options = kBefore;
		g_gfx_calls.clear();
	}
};

// Compares member by member, so that a failure names the setting. A member added to
// stub_option_set goes unchecked until it is added here.
void expect_options(const stub_option_set &got, const stub_option_set &want)
{
	EXPECT_EQ(got.opt_log_level, want.opt_log_level);
	EXPECT_EQ(got.opt_nokaslr, want.opt_nokaslr);
	EXPECT_EQ(got.opt_noinitrd, want.opt_noinitrd);
	EXPECT_EQ(got.opt_novamap, want.opt_novamap);
	EXPECT_EQ(got.opt_pci_dma_off, want.opt_pci_dma_off);
	EXPECT_EQ(got.opt_efi_cleared, want.opt_efi_cleared);
}

TEST_P(Scan, SetsTheOptionsAndKeepsTheLine)
{
	const scan_case &c = GetParam();
	EXPECT_EQ(scan_options(c.cmdline.c_str()), EFI_SUCCESS);
	expect_options(stub_options, c.want);
	EXPECT_EQ(g_gfx_calls, c.gfx);
	// One private copy of at most 1023 bytes and a NUL, released again.
	ASSERT_EQ(fw.count("AllocatePool"), 1u);
	// Without its NUL, a line of 5 bytes needs 6 and one of 1024 bytes is cut to 1023 and needs
	// 1024. The empty line is copied too, with size 1.
	const uint64_t copy_size = std::min<size_t>(c.cmdline.size(), 1023) + 1;
	// The allocation must be the first firmware call of the scan. The ASSERT above protects
	// front() from an empty list.
	EXPECT_EQ(fw.calls().front().args, (std::vector<uint64_t>{EfiLoaderData, copy_size}));
	EXPECT_EQ(fw.count("FreePool"), 1u);
	EXPECT_EQ(fw.live_pool(), 0u);
	EXPECT_TRUE(fw.violations().empty());
}

INSTANTIATE_TEST_SUITE_P(Words, Scan, ::testing::ValuesIn(kScans), [](const auto &info) {
	// GoogleTest accepts only letters, digits and underscores in these names and wants them
	// unique, so two descriptions must not differ in punctuation alone.
	std::string n = info.param.what;
	for (char &ch : n)
		ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
	return n;
});

// The caller's text is never written: a read-only line scans as well.
TEST(ScanOptions, LeavesTheCommandLineAsItIs)
{
	fake_firmware fw;
	// Has quotes around a value, quotes around a word, an "=" and the "--" that ends the scan:
	// places where splitting in the caller's buffer would leave NUL bytes behind.
	const std::string line = "efi=\"debug\" \"quiet\" video=efifb:x -- y";
	std::string copy = line;
	EXPECT_EQ(scan_options(copy.c_str()), EFI_SUCCESS);
	EXPECT_EQ(copy, line);
}

TEST(ScanOptions, NullLineDoesNothing)
{
	fake_firmware fw;
	// A null line is a success without even the private copy, unlike an empty line, which is still
	// copied.
	EXPECT_EQ(scan_options(nullptr), EFI_SUCCESS);
	EXPECT_TRUE(fw.calls().empty());
}

TEST(ScanOptions, RefusedCopyChangesNothing)
{
	fake_firmware fw;
	stub_options = kBefore;
	fw.fail("AllocatePool", EFI_OUT_OF_RESOURCES);
	// Each of the three words would change a setting, so an unchanged set shows that the copy is
	// made before anything is written.
	EXPECT_EQ(scan_options("quiet nokaslr efi=novamap"), EFI_OUT_OF_RESOURCES);
	expect_options(stub_options, kBefore);
	EXPECT_EQ(fw.count("FreePool"), 0u);
}

TEST(ScanOptions, RefusedReleaseStillSucceeds)
{
	fake_firmware fw;
	// The settings are already written when the copy is released, so the status of FreePool is not
	// passed on to the caller.
	fw.fail("FreePool", EFI_INVALID_PARAMETER);
	EXPECT_EQ(scan_options("quiet"), EFI_SUCCESS);
	EXPECT_EQ(stub_options.opt_log_level, VERBOSITY_QUIET);
}

// The sense is inverted: 0 in opt_efi_cleared, which an "efi=" option leaves behind, gives true,
// and the starting value 1 gives false.
TEST(OptFlagUnset, FollowsTheClearedFlag)
{
	fake_firmware fw;
	stub_options.opt_efi_cleared = 0;
	EXPECT_TRUE(opt_flag_unset());
	stub_options.opt_efi_cleared = 1;
	EXPECT_FALSE(opt_flag_unset());
}

TEST(LoadOptionsHook, ChangesNothing)
{
	const CHAR16 text[] = u"dtb=a";
	const CHAR16 *options = text;
	// Counted in bytes with the closing NUL: 6 units, 12 bytes. The hook gets the addresses of
	// both variables and could replace either one.
	uint32_t size = sizeof(text);
	load_options_hook(&options, &size);
	EXPECT_EQ(options, text);
	EXPECT_EQ(size, sizeof(text));
}

struct split_case {
	std::string text;
	std::string param;
	const char *value;  // NULL: no "="
	std::string rest;   // the text at the returned position
};

// The first "=" splits, even inside quotes, unless it is the first character: "=a=b" gives "=a"
// and "b". A quote is dropped at the start of the parameter or value, and one at the end of the
// argument that it opened; others stay, so "abc"=def gives abc" and def. Blanks within quotes do
// not end the argument.
TEST(TakeArgument, SplitsOneArgument)
{
	// clang-format off
	const split_case rows[] = {
		{"abc", "abc", nullptr, ""},
		{"a=b c", "a", "b", "c"},
		{"a=b \t  c", "a", "b", "c"},
		{"a=b\t", "a", "b", ""},
		{"a=", "a", "", ""},
		{"a==b", "a", "=b", ""},
		{"=a=b", "=a", "b", ""},
		{"=", "=", nullptr, ""},
		{"a=\"b c\" d", "a", "b c", "d"},
		{"a=\"b c", "a", "b c", ""},
		{"a=\"\"", "a", "", ""},
		{"a=\"", "a", "", ""},
		{"a=x\"y\"", "a", "x\"y\"", ""},
		{"\"a b\" c", "a b", nullptr, "c"},
		{"\"a b=c d\" e", "a b", "c d", "e"},
		{"\"abc\"=def", "abc\"", "def", ""},
		{"\"a=\"b\"\"", "a", "b\"", ""},
		{"\"", "", nullptr, ""},
		{"\"\"", "", nullptr, ""},
		{"a\"b c\"d e", "a\"b c\"d", nullptr, "e"},
		{"a\xa0" "b", "a", nullptr, "b"},
		{"a\"\xa0\"b", "a\"\xa0\"b", nullptr, ""},
		{"a\vb\rc\fd", "a", nullptr, "b\rc\fd"},
	};
	// clang-format on
	for (const auto &row : rows) {
		SCOPED_TRACE(row.text);
		// take_argument ends the parameter and value with NULs in the text itself, so each row
		// needs a writable buffer with a terminator of its own.
		std::vector<char> buf(row.text.begin(), row.text.end());
		buf.push_back('\0');
		char *param = nullptr;
		// A non-null start value, so that a row without "=" passes only if take_argument itself
		// stores the null.
		char *value = reinterpret_cast<char *>(1);
		char *next = take_argument(buf.data(), &param, &value);
		EXPECT_EQ(std::string(param), row.param);
		if (row.value == nullptr)
			EXPECT_EQ(value, nullptr);
		else if (value != nullptr)
			EXPECT_EQ(std::string(value), row.value);
		else
			ADD_FAILURE() << "no value";
		EXPECT_EQ(std::string(next), row.rest);
		// At the end of the text the returned pointer may rest on the closing NUL but not go
		// beyond it, or a caller looping over arguments would read outside the buffer.
		EXPECT_LE(next, buf.data() + row.text.size());
	}
}

TEST(SkipBlanks, StopsAtTheFirstOtherByte)
{
	char text[] = " \t\n\v\f\r\xa0x ";
	// Seven blanks come before the x, the no-break space 0xA0 among them.
	EXPECT_EQ(skip_blanks(text), text + 7);
	char empty[] = "";
	EXPECT_EQ(skip_blanks(empty), empty);
	// 0x85 belongs to no class in the table. Where char is signed it is a negative value, so the
	// lookup has to index by the unsigned byte.
	char no_blank[] = "\x85y";
	EXPECT_EQ(skip_blanks(no_blank), no_blank);
}

// Whole items matter because no_disable_early_pci_dma contains disable_early_pci_dma: a plain
// substring search would find both words in a list that names just the first. Blanks are not
// trimmed and case counts.
TEST(ListHasWord, MatchesWholeItems)
{
	const struct {
		const char *list;
		const char *word;
		bool found;
	} rows[] = {
		{"novamap", "novamap", true},
		{"debug,novamap", "novamap", true},
		{"novamap,", "novamap", true},
		{",,novamap", "novamap", true},
		{"a,,novamap,,b", "novamap", true},
		{"", "novamap", false},
		{",", "novamap", false},
		{" novamap", "novamap", false},
		{"novamap ", "novamap", false},
		{"novamaps", "novamap", false},
		{"novama", "novamap", false},
		{"NOVAMAP", "novamap", false},
		{"no_disable_early_pci_dma", "disable_early_pci_dma", false},
		{"disable_early_pci_dma", "no_disable_early_pci_dma", false},
		{"xnovamap,novamapx", "novamap", false},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string(row.list) + " / " + row.word);
		EXPECT_EQ(list_has_word(row.list, row.word), row.found);
	}
}

// Base 0 chooses by prefix: 0x followed by a hex digit is base 16, another leading 0 is octal, the
// rest decimal. So "0xg" reads just the 0, and "08" stops at the 8. Signs and blanks are not
// accepted, and too large a number wraps: 2^64 + 1 gives 1 with all 20 digits used.
TEST(StrToU64, ReadsDigitsOfTheBase)
{
	const struct {
		const char *text;
		uint32_t base;
		uint64_t value;
		size_t used;
	} rows[] = {
		{"123", 10, 123, 3},
		{"123abc", 10, 123, 3},
		{"0x1f", 10, 0, 1},
		{"ff", 16, 255, 2},
		{"FFg", 16, 255, 2},
		{"777", 8, 511, 3},
		{"789", 8, 7, 1},
		{"0x10", 0, 16, 4},
		{"0X1aB", 0, 0x1AB, 5},
		{"0xg", 0, 0, 1},
		{"0x", 0, 0, 1},
		{"010", 0, 8, 3},
		{"08", 0, 0, 1},
		{"0", 0, 0, 1},
		{"42", 0, 42, 2},
		{"", 0, 0, 0},
		{"-1", 0, 0, 0},
		{"+1", 0, 0, 0},
		{" 1", 0, 0, 0},
		{"4294967297", 0, 4294967297ull, 10},
		{"18446744073709551617", 10, 1, 20},
		{"z", 36, 0, 0},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string(row.text) + " base " + std::to_string(row.base));
		const char *end = nullptr;
		EXPECT_EQ(str_to_u64(row.text, &end, row.base), row.value);
		EXPECT_EQ(end, row.text + row.used);
		// The end pointer is optional; the value must be the same without it.
		EXPECT_EQ(str_to_u64(row.text, nullptr, row.base), row.value);
	}
}

// 4294967295 is 2^32 - 1 and becomes -1; 4294967301 is 2^32 + 5 and becomes 5. A lone "-" counts
// as used although no digit follows.
TEST(StrToI32, NegatesAndKeepsTheLow32Bits)
{
	// clang-format off
	const struct {
		const char *text;
		int32_t value;
		size_t used;
	} rows[] = {
		{"5", 5, 1},          {"-5", -5, 2},           {"-0x10", -16, 5},
		{"4294967295", -1, 10}, {"2147483648", INT32_MIN, 10}, {"-", 0, 1},
		{"4294967301", 5, 10},  {"x", 0, 0},
	};
	// clang-format on
	for (const auto &row : rows) {
		SCOPED_TRACE(row.text);
		const char *end = nullptr;
		EXPECT_EQ(str_to_i32(row.text, &end, 0), row.value);
		EXPECT_EQ(end, row.text + row.used);
	}
}

// A comma is stepped over, so the cursor is ready for the next number, but a range's hyphen is
// not: "1-5" leaves the cursor on the "-". Text without a number still stores 0, whereas empty
// text stores nothing.
TEST(OptReadInt, ReportsWhatFollowsTheNumber)
{
	// clang-format off
	const struct {
		const char *text;
		int result;
		int32_t value;  // INT32_MAX: nothing written
		size_t cursor;
	} rows[] = {
		{"12", OPT_INT_LAST, 12, 2},
		{"12x", OPT_INT_LAST, 12, 2},
		{"12,3", OPT_INT_COMMA, 12, 3},
		{"1-5", OPT_INT_RANGE, 1, 1},
		{"-7", OPT_INT_LAST, -7, 2},
		{"-0x10,", OPT_INT_COMMA, -16, 6},
		{"-", OPT_INT_NONE, 0, 1},
		{"x", OPT_INT_NONE, 0, 0},
		{",", OPT_INT_NONE, 0, 0},
		{"", OPT_INT_NONE, INT32_MAX, 0},
	};
	// clang-format on
	for (const auto &row : rows) {
		SCOPED_TRACE(row.text);
		const char *cursor = row.text;
		int32_t value = INT32_MAX;
		EXPECT_EQ(opt_read_int(&cursor, &value), row.result);
		EXPECT_EQ(value, row.value);
		EXPECT_EQ(cursor, row.text + row.cursor);
		// The first call moved the cursor, so it goes back to the start before the call without a
		// place for the value.
		cursor = row.text;
		EXPECT_EQ(opt_read_int(&cursor, nullptr), row.result);
	}
	const char *none = nullptr;
	int32_t value = INT32_MAX;
	EXPECT_EQ(opt_read_int(&none, &value), OPT_INT_NONE);
	EXPECT_EQ(none, nullptr);
	EXPECT_EQ(value, INT32_MAX);
}

TEST(OptReadIntList, StoresWithinTheArrayAndCountsRanges)
{
	// Marks elements that were not written; no row expects it as a number read.
	constexpr int32_t kUntouched = 0x5A5A5A5A;
	// clang-format off
	const struct {
		// Element 0 receives the count and the numbers start at element 1, so capacity 3 holds two
		// numbers. The count can exceed what was stored: for "1-5" at capacity 3 the range
		// contributes 1 to 4, of which 1 and 2 fit, and the list stops before the closing 5,
		// giving a count of 4.
		const char *text;
		uint32_t capacity;
		std::vector<int32_t> want;  // elements 0 to capacity - 1
		size_t stop;
	} rows[] = {
		{"1-5", 3, {4, 1, 2}, 2},
		{"1-5", 10, {5, 1, 2, 3, 4, 5, kUntouched, kUntouched, kUntouched, kUntouched}, 3},
		{"1,2,3", 10, {3, 1, 2, 3, kUntouched, kUntouched, kUntouched, kUntouched,
			       kUntouched, kUntouched}, 5},
		{"1,2,3", 2, {1, 1}, 2},
		{"1-3,7", 10, {4, 1, 2, 3, 7, kUntouched, kUntouched, kUntouched, kUntouched,
			       kUntouched}, 5},
		// A descending range ends the list; its start is not counted.
		{"2,5-1,9", 10, {1, 2, 5, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched,
				 kUntouched, kUntouched}, 4},
		{"-3--1", 10, {3, -3, -2, -1, kUntouched, kUntouched, kUntouched, kUntouched,
			       kUntouched, kUntouched}, 5},
		{"x", 3, {0, 0, kUntouched}, 0},
		{"", 3, {0, kUntouched, kUntouched}, 0},
		{"4,", 3, {1, 4, kUntouched}, 2},
		{"1,2", 1, {0}, 0},
		// Counting only: element 0 alone is written.
		{"1,2,3", 0, {3}, 5},
		{"1-5", 0, {5}, 3},
	};
	// clang-format on
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string(row.text) + " capacity " + std::to_string(row.capacity));
		// Four spare elements behind the capacity catch writes past it. They also give element 0 a
		// place at capacity 0, where the count is still written.
		std::vector<int32_t> array(row.capacity + 4, kUntouched);
		const char *stop = opt_read_int_list(row.text, row.capacity, array.data());
		std::vector<int32_t> head(array.begin(), array.begin() + row.want.size());
		EXPECT_EQ(head, row.want);
		// Starts at 1 even for capacity 0, since element 0 then holds the count.
		for (size_t i = std::max<size_t>(row.capacity, 1); i < array.size(); i++)
			EXPECT_EQ(array[i], kUntouched) << "element " << i;
		EXPECT_EQ(stop, row.text + row.stop);
	}
}

// One letter of either case scales by a power of 1024, from k (2^10) to E (2^60): "0x10k" is 16 *
// 1024 = 16384. Just that letter is used, so "16KiB" stops at "iB". A suffix without digits is
// used as well and gives 0, while an unknown letter such as Z is left.
TEST(OptReadSize, TakesABinarySuffix)
{
	// clang-format off
	const struct {
		const char *text;
		uint64_t value;
		size_t used;
	} rows[] = {
		{"16KiB", 16384, 3},
		{"16", 16, 2},
		{"1k", 1024, 2},
		{"3M", 3ull << 20, 2},
		{"2g", 2ull << 30, 2},
		{"1T", 1ull << 40, 2},
		{"1p", 1ull << 50, 2},
		{"1E", 1ull << 60, 2},
		{"0x10k", 16384, 5},
		{"16x", 16, 2},
		{"k", 0, 1},
		{"", 0, 0},
		{"8Z", 8, 1},
	};
	// clang-format on
	for (const auto &row : rows) {
		SCOPED_TRACE(row.text);
		const char *end = nullptr;
		EXPECT_EQ(opt_read_size(row.text, &end), row.value);
		EXPECT_EQ(end, row.text + row.used);
		EXPECT_EQ(opt_read_size(row.text, nullptr), row.value);
	}
}

// The table against the C library's ASCII classes, and the Latin-1 upper
// half by its ranges.
TEST(CtypeTable, HoldsTheLatin1Classes)
{
	for (int c = 0; c < 0x80; c++) {
		SCOPED_TRACE(c);
		uint8_t want = 0;
		want |= std::isupper(c) ? CT_UPPER : 0;
		want |= std::islower(c) ? CT_LOWER : 0;
		want |= std::isdigit(c) ? CT_DIGIT : 0;
		want |= std::iscntrl(c) ? CT_CNTRL : 0;
		want |= std::ispunct(c) ? CT_PUNCT : 0;
		want |= std::isspace(c) ? CT_SPACE : 0;
		// The hex bit is for the letters A to F and a to f; digits carry CT_DIGIT alone, so a hex
		// digit test has to check both bits.
		want |= std::isxdigit(c) && !std::isdigit(c) ? CT_HEX_LETTER : 0;
		want |= c == ' ' ? CT_HARD_BLANK : 0;
		EXPECT_EQ(ctype_table[c], want);
	}
	for (int c = 0x80; c < 0x100; c++) {
		SCOPED_TRACE(c);
		// Stays 0 for 0x80 to 0x9F, which have no class here, not even CT_CNTRL.
		uint8_t want = 0;
		if (c == 0xA0)
			want = CT_SPACE | CT_HARD_BLANK;
		else if ((c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7)
			want = CT_PUNCT;
		else if (c >= 0xC0 && c <= 0xDE)
			want = CT_UPPER;
		else if (c >= 0xDF)
			want = CT_LOWER;
		EXPECT_EQ(ctype_table[c], want);
	}
	// Literal values, because the loops use the CT_ constants and would still pass if constants
	// and table changed together. Tab is CT_CNTRL | CT_SPACE, and the space is CT_SPACE |
	// CT_HARD_BLANK. The two letters share the hex bit 0x40 and differ in the case bits 0x01 and
	// 0x02.
	EXPECT_EQ(ctype_table[0x09], 0x28);
	EXPECT_EQ(ctype_table[0x20], 0xA0);
	EXPECT_EQ(ctype_table[0x41], 0x41);
	EXPECT_EQ(ctype_table[0x61], 0x42);
}

}  // namespace
