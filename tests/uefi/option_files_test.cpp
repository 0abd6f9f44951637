// Files named in the load options, against an in-memory volume of the fake
// firmware: how the raw options are scanned and which names are opened,
// how the block of pages is filled and grown, and for every failure what
// is closed and released and what comes back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_firmware.h"
#include "fake_volume.h"
#include "memmap.h"
#include "memmap_fixture.h"
#include "option_files.h"
#include "proto/efi_file.h"

namespace {

using fakefw::fake_firmware;
using fakefw::fake_volume;
using memmap_testing::arg_of;
using memmap_testing::args_of;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t SENTINEL = 0xDEADBEEF;
constexpr uint32_t NO_LIMIT = 0xFFFFFFFF;
const CHAR16 DTB[] = u"dtb=";

const char INFO_FAILED[] = "EFI stub: ERROR: Failed to get file info\r\n";
const char NO_MEMORY[] = "EFI stub: ERROR: Failed to allocate memory for files\r\n";
const char READ_FAILED[] = "EFI stub: ERROR: Failed to read file\r\n";

std::vector<uint8_t> pattern(uint32_t n, uint8_t seed)
{
	std::vector<uint8_t> v(n);
	for (uint32_t i = 0; i < n; i++)
		v[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
	return v;
}

std::string ascii(const std::u16string &s)
{
	std::string out;
	for (char16_t c : s)
		out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
	return out;
}

std::vector<uint8_t> bytes_at(uint32_t addr, uint32_t n)
{
	const auto *p = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(addr));
	return std::vector<uint8_t>(p, p + n);
}

class OptionFiles : public ::testing::Test {
protected:
	fake_firmware fw;
	fake_volume vol;
	uint32_t addr = SENTINEL;
	uint32_t size = SENTINEL;

	void SetUp() override { vol.install(fw); }

	void TearDown() override
	{
		EXPECT_THAT(fw.violations(), IsEmpty());
		EXPECT_THAT(vol.faults(), IsEmpty());
		// Whatever happened, nothing of the volume stays open.
		EXPECT_EQ(vol.open_handles(), 0u);
	}

	EFI_STATUS load(const std::u16string &options, uint32_t soft = NO_LIMIT,
			uint32_t hard = NO_LIMIT)
	{
		fw.set_load_options(options);
		return load_option_files(&fw.loaded_image(), DTB, 8, soft, hard, &addr, &size);
	}

	std::vector<std::u16string> opened() const
	{
		std::vector<std::u16string> names;
		for (const auto &o : vol.opens())
			names.push_back(o.name);
		return names;
	}

	std::string console() const { return ascii(fw.output_text()); }
};

TEST_F(OptionFiles, NullOutputsAreRefusedBeforeAnything)
{
	vol.add_file(u"a", {1});
	fw.set_load_options(u"dtb=a");
	EXPECT_EQ(load_option_files(&fw.loaded_image(), DTB, 8, NO_LIMIT, NO_LIMIT, nullptr, &size),
		  EFI_INVALID_PARAMETER);
	EXPECT_EQ(load_option_files(&fw.loaded_image(), DTB, 8, NO_LIMIT, NO_LIMIT, &addr, nullptr),
		  EFI_INVALID_PARAMETER);
	EXPECT_TRUE(fw.calls().empty());
	EXPECT_EQ(size, SENTINEL);
	EXPECT_EQ(addr, SENTINEL);
}

// Options in which the option names no file: success with nothing, and the
// volume is never looked up.
struct nothing_case {
	const char *what;
	std::u16string options;
};

void PrintTo(const nothing_case &c, std::ostream *os)
{
	*os << c.what;
}

class OptionFilesNothing : public OptionFiles,
			   public ::testing::WithParamInterface<nothing_case> {};

TEST_P(OptionFilesNothing, SucceedWithoutTouchingTheVolume)
{
	EXPECT_EQ(load(GetParam().options), EFI_SUCCESS);
	EXPECT_EQ(addr, 0u);
	EXPECT_EQ(size, 0u);
	EXPECT_EQ(fw.count("HandleProtocol"), 0u);
	EXPECT_EQ(vol.volumes_opened(), 0u);
	EXPECT_TRUE(fw.output().empty());
}

INSTANTIATE_TEST_SUITE_P(
	Scan, OptionFilesNothing,
	::testing::Values(nothing_case{"no_options", u""},
			  nothing_case{"other_words", u"fs0:\\omrek.efi console=ttyAMA0 dt=x"},
			  // At least one unit must follow the option.
			  nothing_case{"option_as_the_last_units", u"fs0:\\omrek.efi dtb="},
			  nothing_case{"option_cut_short", u"dtb"},
			  nothing_case{"upper_case", u"DTB=a"}),
	[](const auto &info) { return std::string(info.param.what); });

// Where the option occurs and how the name after it ends: the names the
// volume is asked to open, in order.
struct scan_case {
	const char *what;
	std::u16string options;
	std::vector<std::u16string> opened;
};

void PrintTo(const scan_case &c, std::ostream *os)
{
	*os << c.what;
}

class OptionFilesScan : public OptionFiles, public ::testing::WithParamInterface<scan_case> {};

TEST_P(OptionFilesScan, OpensTheNamedFiles)
{
	const scan_case &c = GetParam();
	// Every name opened exists, with one byte of its own.
	for (size_t i = 0; i < c.opened.size(); i++)
		if (c.opened[i].find(u'\0') == std::u16string::npos)
			vol.add_file(c.opened[i], {static_cast<uint8_t>(0x30 + i)});
	ASSERT_EQ(load(c.options), EFI_SUCCESS) << console();
	EXPECT_EQ(opened(), c.opened);
	EXPECT_EQ(size, c.opened.size());
	for (const auto &o : vol.opens()) {
		EXPECT_EQ(o.mode, EFI_FILE_MODE_READ);
		EXPECT_EQ(o.attributes, 0u);
	}
	// One volume, opened at the first name, closed at the end.
	EXPECT_EQ(vol.volumes_opened(), 1u);
	EXPECT_EQ(fw.count("HandleProtocol"), 1u);
}

std::u16string units(size_t n, char16_t c)
{
	return std::u16string(n, c);
}

INSTANTIATE_TEST_SUITE_P(
	Scan, OptionFilesScan,
	::testing::Values(
		scan_case{"shell_command_line",
			  u"fs0:\\omrek.efi dtb=\\dt\\test.dtb",
			  {u"dt\\test.dtb"}},
		// Leading separators dropped; an inner '/' stored as '\'.
		scan_case{"slashes", u"dtb=//\\/dt/sub/x.dtb quiet", {u"dt\\sub\\x.dtb"}},
		scan_case{"two_options_in_order", u"dtb=a.dtb x dtb=b.dtb", {u"a.dtb", u"b.dtb"}},
		// No account of word boundaries.
		scan_case{"end_of_a_longer_word", u"mydtb=a", {u"a"}},
		scan_case{"option_inside_a_name", u"dtb=adtb=b", {u"adtb=b"}},
		// Quotes mean nothing: the name ends at the blank, quote kept.
		scan_case{"quoted_name", u"dtb=\"a b\"", {u"\"a"}},
		// Every unit within the size is looked at, after a NUL too.
		scan_case{"after_a_nul", std::u16string(u"x\0dtb=a", 7), {u"a"}},
		scan_case{"ended_by_nul", std::u16string(u"dtb=a\0b", 7), {u"a"}},
		scan_case{"ended_by_line_feed", u"dtb=a\nb", {u"a"}},
		scan_case{"tab_is_part_of_the_name", u"dtb=a\tb", {u"a\tb"}},
		scan_case{"runs_to_the_end", u"x dtb=abc", {u"abc"}},
		// Cut after 255 units; the scan goes on from the 256th.
		scan_case{"cut_at_255",
			  u"dtb=" + units(255, u'a') + u"dtb=b",
			  {units(255, u'a'), u"b"}},
		scan_case{"cut_at_255_no_more", u"dtb=" + units(300, u'a'), {units(255, u'a')}},
		// The 255th unit examined may be the terminator.
		scan_case{"254_units_and_a_blank",
			  u"dtb=" + units(254, u'a') + u" dtb=b",
			  {units(254, u'a'), u"b"}},
		scan_case{"name_of_one_unit", u"dtb=a dtb=", {u"a"}}),
	[](const auto &info) { return std::string(info.param.what); });

TEST_F(OptionFiles, EmptyNameOpensTheRootDirectory)
{
	// An empty name is opened unchanged: the root itself, a directory.
	vol.add_file(u"a", {1});
	EXPECT_EQ(load(u"dtb= "), EFI_END_OF_FILE);
	EXPECT_THAT(opened(), ElementsAre(u""));
}

TEST_F(OptionFiles, OddLastByteIsIgnored)
{
	vol.add_file(u"a", {7});
	vol.add_file(u"ab", {8});
	fw.set_load_options(u"dtb=ab");
	fw.loaded_image().LoadOptionsSize = 11;  // "dtb=a" and half of 'b'
	ASSERT_EQ(load_option_files(&fw.loaded_image(), DTB, 8, NO_LIMIT, NO_LIMIT, &addr, &size),
		  EFI_SUCCESS);
	EXPECT_THAT(opened(), ElementsAre(u"a"));
	EXPECT_EQ(bytes_at(addr, size), std::vector<uint8_t>{7});
}

TEST_F(OptionFiles, TwoFilesBackToBackInOnePage)
{
	const auto a = pattern(100, 1), b = pattern(200, 2);
	vol.add_file(u"a", a);
	vol.add_file(u"b", b);
	ASSERT_EQ(load(u"dtb=a dtb=b"), EFI_SUCCESS);
	EXPECT_EQ(size, 300u);
	auto both = a;
	both.insert(both.end(), b.begin(), b.end());
	EXPECT_EQ(bytes_at(addr, size), both);
	// One page below the limit, kept for the caller; nothing freed.
	EXPECT_THAT(args_of(fw, "AllocatePages"),
		    ElementsAre(ElementsAre(AllocateMaxAddress, EfiLoaderData, 1u, 0xFFFFFFFFu)));
	EXPECT_EQ(fw.count("FreePages"), 0u);
	EXPECT_EQ(fw.allocated_pages(), 1u);
	EXPECT_EQ(addr & 0xFFF, 0u);
	// Each file is opened, sized, read and closed before the next.
	std::vector<std::string> order;
	for (const auto &name : fw.call_names())
		if (name == "Open" || name == "GetInfo" || name == "Read" || name == "Close" ||
		    name == "AllocatePages")
			order.push_back(name);
	EXPECT_THAT(order, ElementsAre("Open", "GetInfo", "AllocatePages", "Read", "Close", "Open",
				       "GetInfo", "Read", "Close", "Close"));
	EXPECT_THAT(arg_of(fw, "GetInfo", 1), ElementsAre(592u, 592u));
	EXPECT_TRUE(fw.output().empty());
	fw_free_pages(size, addr);
	EXPECT_EQ(fw.allocated_pages(), 0u);
}

TEST_F(OptionFiles, GrowingBlockIsCopiedAndTheOldPagesReleased)
{
	const auto a = pattern(3000, 3), b = pattern(3000, 4), c = pattern(9000, 5);
	vol.add_file(u"a", a);
	vol.add_file(u"b", b);
	vol.add_file(u"c", c);
	ASSERT_EQ(load(u"dtb=a dtb=b dtb=c"), EFI_SUCCESS);
	auto all = a;
	all.insert(all.end(), b.begin(), b.end());
	all.insert(all.end(), c.begin(), c.end());
	EXPECT_EQ(size, 15000u);
	EXPECT_EQ(bytes_at(addr, size), all);
	// 1, 2 and 4 pages; each older block released once the bytes moved.
	EXPECT_THAT(arg_of(fw, "AllocatePages", 2), ElementsAre(1u, 2u, 4u));
	const auto frees = args_of(fw, "FreePages");
	ASSERT_EQ(frees.size(), 2u);
	EXPECT_EQ(frees[0][1], 1u);
	EXPECT_EQ(frees[1][1], 2u);
	EXPECT_NE(frees[1][0], addr);
	EXPECT_EQ(fw.allocated_pages(), 4u);
}

TEST_F(OptionFiles, EmptyFilesAddNothing)
{
	vol.add_file(u"empty", {});
	ASSERT_EQ(load(u"dtb=empty"), EFI_SUCCESS);
	EXPECT_EQ(addr, 0u);
	EXPECT_EQ(size, 0u);
	// Opened, sized and closed; never read, nothing allocated.
	EXPECT_EQ(fw.count("GetInfo"), 1u);
	EXPECT_EQ(fw.count("Read"), 0u);
	EXPECT_EQ(fw.count("AllocatePages"), 0u);

	vol.add_file(u"data", pattern(10, 6));
	ASSERT_EQ(load(u"dtb=empty dtb=data dtb=empty"), EFI_SUCCESS);
	EXPECT_EQ(size, 10u);
	EXPECT_EQ(bytes_at(addr, size), pattern(10, 6));
	fw_free_pages(size, addr);
}

TEST_F(OptionFiles, ShortReadsAskForWhatRemains)
{
	vol.add_file(u"a", pattern(1000, 7)).read_limit = 300;
	ASSERT_EQ(load(u"dtb=a"), EFI_SUCCESS);
	std::vector<uint32_t> asked;
	for (const auto &r : vol.reads())
		asked.push_back(r.asked);
	EXPECT_THAT(asked, ElementsAre(1000u, 700u, 400u, 100u));
	EXPECT_EQ(bytes_at(addr, size), pattern(1000, 7));
	fw_free_pages(size, addr);
}

TEST_F(OptionFiles, SoftLimitFirstThenTheHardOne)
{
	vol.add_file(u"a", pattern(10, 8));
	// Only "out of resources" below the soft limit tries the hard one.
	fw.fail("AllocatePages", EFI_OUT_OF_RESOURCES);
	ASSERT_EQ(load(u"dtb=a", /*soft=*/0x7FFFFFFF, /*hard=*/NO_LIMIT), EFI_SUCCESS);
	EXPECT_THAT(arg_of(fw, "AllocatePages", 3), ElementsAre(0x7FFFFFFFu, 0xFFFFFFFFu));
	fw_free_pages(size, addr);

	fw.clear_calls();
	fw.clear_output();
	fw.fail("AllocatePages", EFI_NOT_FOUND);
	EXPECT_EQ(load(u"dtb=a", 0x7FFFFFFF, NO_LIMIT), EFI_NOT_FOUND);
	EXPECT_THAT(arg_of(fw, "AllocatePages", 3), ElementsAre(0x7FFFFFFFu));
	EXPECT_EQ(console(), NO_MEMORY);

	// A soft limit at or above the hard one is not tried on its own.
	fw.clear_calls();
	ASSERT_EQ(load(u"dtb=a", NO_LIMIT, NO_LIMIT), EFI_SUCCESS);
	EXPECT_THAT(arg_of(fw, "AllocatePages", 3), ElementsAre(0xFFFFFFFFu));
	fw_free_pages(size, addr);
}

// Every way a load fails after the volume is found: the status, the one
// message, and that the volume, the file and every page are given back
// with nothing returned. The options name "a" (100 bytes) and then the
// file under test, "b".
struct failure_case {
	const char *what;
	const char *service;  // injected failure of this call, counting from 0
	uint32_t skip;
	EFI_STATUS injected;
	EFI_STATUS want;
	const char *message;
	std::u16string options;
};

// clang-format off
const failure_case kFailures[] = {
	{"no_file_system", "HandleProtocol", 0, EFI_UNSUPPORTED, EFI_UNSUPPORTED,
	 "EFI stub: ERROR: Failed to handle fs_proto\r\n", u"dtb=a dtb=b"},
	{"volume_not_opened", "OpenVolume", 0, EFI_MEDIA_CHANGED, EFI_MEDIA_CHANGED,
	 "EFI stub: ERROR: Failed to open volume\r\n", u"dtb=a dtb=b"},
	{"first_file_missing", nullptr, 0, 0, EFI_NOT_FOUND,
	 "EFI stub: ERROR: Failed to open file: missing\\x.dtb\r\n", u"dtb=/missing/x.dtb dtb=a"},
	{"second_file_missing", nullptr, 0, 0, EFI_NOT_FOUND,
	 "EFI stub: ERROR: Failed to open file: nope\r\n", u"dtb=a dtb=nope"},
	{"open_refused", "Open", 1, EFI_ACCESS_DENIED, EFI_ACCESS_DENIED,
	 "EFI stub: ERROR: Failed to open file: b\r\n", u"dtb=a dtb=b"},
	{"info_refused", "GetInfo", 1, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR, INFO_FAILED,
	 u"dtb=a dtb=b"},
	// "b" needs a second page: the new block is refused, the old one freed.
	{"allocation_refused", "AllocatePages", 1, EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES,
	 NO_MEMORY, u"dtb=a dtb=b"},
	{"read_refused", "Read", 1, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR, READ_FAILED, u"dtb=a dtb=b"},
	{"read_refused_later", "Read", 2, EFI_DEVICE_ERROR, EFI_DEVICE_ERROR, READ_FAILED,
	 u"dtb=a dtb=short"},
	// Sizes: refused before anything is allocated or read.
	{"size_of_4_gib", nullptr, 0, 0, EFI_OUT_OF_RESOURCES, NO_MEMORY, u"dtb=a dtb=huge"},
	{"size_above_the_last_page", nullptr, 0, 0, EFI_OUT_OF_RESOURCES, NO_MEMORY,
	 u"dtb=a dtb=toolarge"},
	{"total_past_the_last_page", nullptr, 0, 0, EFI_OUT_OF_RESOURCES, NO_MEMORY,
	 u"dtb=a dtb=sum"},
	// Nothing delivered while bytes remain: no loop, a read failure.
	{"file_shrank", nullptr, 0, 0, EFI_END_OF_FILE, READ_FAILED, u"dtb=a dtb=shrank"},
	// A directory is not read: its entries are no file's bytes, and the
	// second of these would land at an unaligned offset.
	{"directory", nullptr, 0, 0, EFI_END_OF_FILE, READ_FAILED, u"dtb=a dtb=dir"},
	{"directory_first", nullptr, 0, 0, EFI_END_OF_FILE, READ_FAILED, u"dtb=dir2 dtb=a"},
	// More than asked for has already overrun the block.
	{"read_reports_more", nullptr, 0, 0, EFI_LOAD_ERROR, READ_FAILED, u"dtb=a dtb=liar"},
};
// clang-format on

void PrintTo(const failure_case &c, std::ostream *os)
{
	*os << c.what;
}

class OptionFilesFailure : public OptionFiles,
			   public ::testing::WithParamInterface<failure_case> {};

TEST_P(OptionFilesFailure, ReleasesEverythingAndReturnsNothing)
{
	const failure_case &c = GetParam();
	vol.add_file(u"a", pattern(100, 9));
	vol.add_file(u"b", pattern(5000, 10));
	vol.add_file(u"short", pattern(500, 11)).read_limit = 200;
	vol.add_file(u"huge", {}).reported_size = 1ull << 32;
	vol.add_file(u"toolarge", {}).reported_size = 0xFFFFF001;
	vol.add_file(u"sum", {}).reported_size = 0xFFFFF000 - 99;
	vol.add_file(u"shrank", pattern(50, 12)).reported_size = 80;
	vol.add_file(u"dir\\entry", {1});
	vol.add_file(u"dir2\\ab", {1});
	vol.add_file(u"dir2\\cd", {1});
	vol.add_file(u"liar", pattern(64, 13)).read_extra = 1;
	if (c.service != nullptr)
		fw.fail(c.service, c.injected, c.skip);

	EXPECT_EQ(load(c.options), c.want);
	EXPECT_EQ(addr, SENTINEL);
	EXPECT_EQ(size, SENTINEL);
	EXPECT_EQ(console(), c.message);
	// Every page and handle given back (TearDown checks the handles).
	EXPECT_EQ(fw.allocated_pages(), 0u);
	EXPECT_LE(vol.volumes_opened(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Unwind, OptionFilesFailure, ::testing::ValuesIn(kFailures),
			 [](const auto &info) { return std::string(info.param.what); });

TEST_F(OptionFiles, SizeChecksComeBeforeAnyAllocationOrRead)
{
	vol.add_file(u"huge", {}).reported_size = ~0ull;  // would wrap a 64-bit sum too
	EXPECT_EQ(load(u"dtb=huge"), EFI_OUT_OF_RESOURCES);
	EXPECT_EQ(fw.count("AllocatePages"), 0u);
	EXPECT_EQ(fw.count("Read"), 0u);

	// The largest total passes the check; the firmware then has no room,
	// and its status comes back.
	fw.clear_calls();
	vol.add_file(u"max", {}).reported_size = 0xFFFFF000;
	EXPECT_EQ(load(u"dtb=max"), EFI_NOT_FOUND);
	EXPECT_THAT(arg_of(fw, "AllocatePages", 2), ElementsAre(0xFFFFFu));
	EXPECT_EQ(fw.count("Read"), 0u);
}

TEST_F(OptionFiles, ReadFailureReleasesTheGrownBlock)
{
	// The block grows for "b" and the read of "b" fails: the new pages
	// (two) go back, the old page went back when the bytes moved.
	vol.add_file(u"a", pattern(100, 14));
	vol.add_file(u"b", pattern(5000, 15));
	fw.fail("Read", EFI_DEVICE_ERROR, 1);
	EXPECT_EQ(load(u"dtb=a dtb=b"), EFI_DEVICE_ERROR);
	const auto frees = args_of(fw, "FreePages");
	ASSERT_EQ(frees.size(), 2u);
	EXPECT_EQ(frees[0][1], 1u);
	EXPECT_EQ(frees[1][1], 2u);
	EXPECT_EQ(fw.allocated_pages(), 0u);
}

}  // namespace
