// Graphics set-up against fake graphics outputs: which output is chosen,
// which mode each request selects (and which modes are queried on the way),
// the screen-information record byte by byte, the mode list, and the
// failures of creating, filling and dropping the record.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_firmware.h"
#include "fake_gop.h"
#include "gfx.h"
#include "gfx_info.h"
#include "gfx_modes.h"
#include "gfx_request.h"
#include "gfx_test_util.h"
#include "key_wait.h"
#include "proto/efi_boot_services.h"
#include "stub_settings.h"

namespace {

using fakefw::fake_firmware;
using fakefw::fake_gop;
using fakefw::gop_mode;
using namespace gfxtest;

// Runs the creation, filling and dropping of the screen-information record on a fake firmware that
// logs calls, tracks pool memory and keeps its own clock. Most tests add outputs, set the global
// gfx_request and call configure(), which repeats the entry's order: size query, record, set-up.
// Tests that need a failure or a change between those steps spell them out instead. Results are
// read from the record, the console text and the logs of queries, mode changes and calls, and
// expect_clean() then checks the memory balance.
constexpr uint64_t TEN_SECONDS = 100000000;  // in the fake clock's 100 ns units

// Base of all the fixtures here; the parameterized ones only add a row type to it.
class Gfx : public ::testing::Test {
protected:
	// Declared before the outputs so that it is destroyed after them, as they are installed in it.
	fake_firmware fw;
	// Held by pointer because add() hands out references, which must stay valid when the vector
	// grows.
	std::vector<std::unique_ptr<fake_gop>> gops;
	// Null until configure() or the test itself creates it; record_now() reads through it without
	// a check.
	gfx_info *record = nullptr;

	// The request is a global shared by all tests of the program, so a leftover would select a
	// mode in the next one.
	void SetUp() override { gfx_request = {}; }
	void TearDown() override { gfx_request = {}; }

	// Outputs are numbered in the order of these calls, which the expected indexes in kOutputs
	// rely on. Distinct frame buffer addresses let a test tell from the record which output was
	// used.
	fake_gop &add(std::vector<gop_mode> modes, uint32_t current, bool console_out = false,
		      uint64_t fb = fake_gop::DEFAULT_FB)
	{
		gops.push_back(std::make_unique<fake_gop>(std::move(modes), current, fb));
		gops.back()->install(fw, console_out);
		return *gops.back();
	}

	// As the entry does it: the size query, the record, then the set-up.
	EFI_STATUS configure()
	{
		// With no buffer and size 0 the lookup must fail with "too small" and report the size
		// needed. At least one output has to be added first, otherwise there is nothing to report.
		UINTN size = 0;
		EFI_GUID gop_guid = EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID;
		EXPECT_EQ(fw.boot_services()->LocateHandle(ByProtocol, &gop_guid, nullptr, &size,
							   nullptr),
			  EFI_BUFFER_TOO_SMALL);
		record = gfx_info_create();
		// ASSERT_NE cannot be used here, as it needs a function that returns void.
		EXPECT_NE(record, nullptr);
		// Drops the calls made so far, so that the log a test reads holds those of gfx_configure
		// alone.
		fw.clear_calls();
		return gfx_configure(record, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, size);
	}

	// A byte copy, so that bytes outside the named fields are compared as well.
	std::array<uint8_t, 64> record_now() const
	{
		std::array<uint8_t, 64> b{};
		std::memcpy(b.data(), record, b.size());
		return b;
	}

	std::string console() const { return ascii(fw.output_text()); }

	// No violation, every mode answer given back, and of the pool only the
	// record left.
	void expect_clean(size_t live = 1)
	{
		// The streamed front() is evaluated only when the check fails, so an empty list is not
		// touched.
		EXPECT_TRUE(fw.violations().empty()) << fw.violations().front();
		for (const auto &g : gops) {
			for (const void *p : g->answers())
				EXPECT_FALSE(fw.pool_is_live(p))
					<< "a QueryMode answer was not freed";
		}
		// The record stays allocated after a successful set-up because the firmware's table points
		// at it, hence the default of 1. Tests that end without a record pass 0.
		EXPECT_EQ(fw.live_pool(), live);
	}
};

// --------------------------------------------------------- the record

struct record_case {
	const char *name;
	// The last number of a mode, where given, is the pixels per scan line. It decides the line
	// length instead of the width: 832 pixels of 4 bytes give 3328, and 832 of 2 bytes give 1664.
	gop_mode mode;
	// A base above 4 GiB is split: 0x120000000 becomes low part 0x20000000 and high part 1, and
	// caps changes from 1 to 3.
	uint64_t fb;
	// Worked out by hand from the mode. Width 70000 keeps its low 16 bits, 70000 - 65536 = 4464,
	// and the line is 4464 * 4 = 17856 bytes. With gaps in the masks, 16 + 4 = 20 bits per pixel
	// make a line of 16 * 20 / 8 = 40 bytes.
	record_fields want;
};

// clang-format off
const record_case kRecords[] = {
	{"Rgb", rgb(1024, 768), 0x40000000,
	 {1024, 768, 32, 0x40000000, 4096 * 768, 4096, {8, 0, 8, 8, 8, 16, 8, 24}, 1, 0}},
	{"BgrWithWiderLines", {800, 600, PixelBlueGreenRedReserved8BitPerColor, {}, 832},
	 0x5C000000,
	 {800, 600, 32, 0x5C000000, 3328 * 600, 3328, {8, 16, 8, 8, 8, 0, 8, 24}, 1, 0}},
	{"BitMask565", masks(1024, 768, MASKS_565, 832), 0x40000000,
	 {1024, 768, 16, 0x40000000, 1664 * 768, 1664, {5, 11, 6, 5, 5, 0, 0, 0}, 1, 0}},
	// The fields add up to 16 bits: so do depth and line length.
	{"BitMaskRedAndReservedOnly", masks(640, 480, MASKS_RED_RSVD), 0x40000000,
	 {640, 480, 16, 0x40000000, 1280 * 480, 1280, {8, 0, 0, 0, 0, 0, 8, 24}, 1, 0}},
	// Gaps inside a mask count towards its width.
	{"BitMaskWithGaps", masks(16, 16, {0x0000F00F, 0x00F00000, 0, 0}), 0x40000000,
	 {16, 16, 20, 0x40000000, 40 * 16, 40, {16, 0, 4, 20, 0, 0, 0, 0}, 1, 0}},
	// 16-bit fields keep their low bits; the size follows from them.
	{"Width70000", {70000, 2, PixelBlueGreenRedReserved8BitPerColor}, 0x40000000,
	 {4464, 2, 32, 0x40000000, 17856 * 2, 17856, {8, 16, 8, 8, 8, 0, 8, 24}, 1, 0}},
	{"FrameBufferAbove4GiB", bgr(640, 480), 0x120000000ull,
	 {640, 480, 32, 0x20000000, 2560 * 480, 2560, {8, 16, 8, 8, 8, 0, 8, 24}, 3, 1}},
};
// clang-format on

class GfxRecord : public Gfx, public ::testing::WithParamInterface<record_case> {};

// No request is set, so the current mode has to be described from what the output already reports,
// without querying or setting a mode.
TEST_P(GfxRecord, DescribesTheCurrentMode)
{
	const record_case &c = GetParam();
	add({c.mode}, 0, false, c.fb);
	ASSERT_EQ(configure(), EFI_SUCCESS);
	// All 64 bytes are compared, so a stray write to a byte that should be 0 fails too.
	EXPECT_EQ(record_now(), record_bytes(c.want));
	EXPECT_TRUE(gops[0]->queries().empty());
	EXPECT_TRUE(gops[0]->sets().empty());
	EXPECT_EQ(console(), "");
	expect_clean();
}

INSTANTIATE_TEST_SUITE_P(Formats, GfxRecord, ::testing::ValuesIn(kRecords),
			 [](const auto &info) { return std::string(info.param.name); });

TEST_F(Gfx, RecordIsZeroedRuntimeDataInstalledBeforeItIsFilled)
{
	// Only creation runs here; gfx_configure is not called, so the record must still be blank.
	gfx_info *r = gfx_info_create();
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(fw.config_table(GFX_INFO_TABLE_GUID), r);
	EXPECT_TRUE(fw.pool_is_live(r));
	const auto *b = reinterpret_cast<const uint8_t *>(r);
	for (int i = 0; i < 64; i++)
		EXPECT_EQ(b[i], 0) << "byte " << i;  // the fake's pool starts as junk
	// ASSERT, because the next line reads the first logged call and needs one to exist.
	ASSERT_EQ(fw.count("AllocatePool"), 1u);
	const auto &alloc = fw.calls()[0];
	// Runtime services data is memory the operating system must preserve after boot services end,
	// so the record outlives the stub.
	EXPECT_EQ(alloc.args, (std::vector<uint64_t>{EfiRuntimeServicesData, 64}));
	expect_clean();
}

// ------------------------------------------------------ output choice

struct output {
	// UEFI numbering: 0 is RGB, 1 is BGR, 2 is bit masks, 3 is Blt only. Just 0 to 2 count as
	// usable here.
	EFI_GRAPHICS_PIXEL_FORMAT format;  // of the current mode
	bool console_out;
};

// One set of outputs and the index of the one that must be described.
struct output_case {
	const char *name;
	std::vector<output> outputs;
	bool fail_first_lookup;  // HandleProtocol of the first output fails
	int chosen;              // index, or -1 for none
};

// The first usable output wins unless a usable console output exists; the first of those wins and
// ends the walk. With formats 1 and 2, the second being the console, index 1 is chosen. If the
// console's format is 3, the choice falls back to index 0.
const output_case kOutputs[] = {
	{"One", {{1, false}}, false, 0},
	{"FirstUsableBeatsConsoleWithUnusableMode", {{1, false}, {3, true}}, false, 0},
	{"ConsoleWinsWhenBothUsable", {{1, false}, {2, true}}, false, 1},
	{"ConsoleFirstStopsTheWalk", {{0, true}, {1, true}}, false, 0},
	{"FirstUsableWithoutConsole", {{3, false}, {0, false}, {1, false}}, false, 1},
	{"FailedLookupIsPassedOver", {{1, false}, {1, false}}, true, 1},
	{"NoneUsable", {{3, false}, {3, true}}, false, -1},
	// A format that reads as a negative number is no direct format.
	{"NegativeFormatIsUnusable", {{0xFFFFFFFF, true}, {1, false}}, false, 1},
	{"UnknownFormatIsUnusable", {{4, true}}, false, -1},
};

class GfxOutput : public Gfx, public ::testing::WithParamInterface<output_case> {};

// The address written to the record reveals which output was picked.
TEST_P(GfxOutput, IsChosenByUsabilityThenConsole)
{
	const output_case &c = GetParam();
	for (size_t i = 0; i < c.outputs.size(); i++) {
		gop_mode m = bgr(640, 480);
		m.format = c.outputs[i].format;
		// The address encodes the index: output 0 gets 0x10000000, output 1 gets 0x20000000.
		add({m}, 0, c.outputs[i].console_out, 0x10000000u * (i + 1));
	}
	// configure() cannot be used for this row, because the failure has to be armed between the
	// creation of the record and the set-up.
	if (c.fail_first_lookup) {
		// The entry's own calls are done; the next HandleProtocol is the
		// first output's.
		UINTN size = 0;
		EFI_GUID g = EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID;
		(void)fw.boot_services()->LocateHandle(ByProtocol, &g, nullptr, &size, nullptr);
		record = gfx_info_create();
		// Only the first output's lookup fails; the second is still found, so the set-up as a
		// whole succeeds.
		fw.fail("HandleProtocol", EFI_UNSUPPORTED);
		ASSERT_EQ(gfx_configure(record, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, size),
			  EFI_SUCCESS);
	} else {
		const EFI_STATUS status = configure();
		ASSERT_EQ(status, c.chosen < 0 ? EFI_NOT_FOUND : EFI_SUCCESS);
	}
	if (c.chosen < 0) {
		// Without a usable output the record must stay as creation left it, all zero.
		EXPECT_EQ(record_now(), (std::array<uint8_t, 64>{}));
	} else {
		EXPECT_EQ(record->fb_base_low, 0x10000000u * (c.chosen + 1));
		EXPECT_EQ(record->video_type, GFX_VIDEO_TYPE_EFI);
	}
	// Usability is judged by the current mode alone, so choosing an output needs no QueryMode or
	// SetMode.
	for (const auto &g : gops)
		EXPECT_TRUE(g->queries().empty() && g->sets().empty());
	expect_clean();
}

INSTANTIATE_TEST_SUITE_P(Handles, GfxOutput, ::testing::ValuesIn(kOutputs),
			 [](const auto &info) { return std::string(info.param.name); });

// Only the handles the buffer holds are looked at, whatever size the
// firmware reports back.
EFI_STATUS(EFIAPI *g_locate_handle)
(EFI_LOCATE_SEARCH_TYPE, EFI_GUID *, VOID *, UINTN *, EFI_HANDLE *);

// Passes the call on, then claims 64 more handles than were written. The boot services table holds
// plain function pointers, so the real one is kept in a global.
EFI_STATUS EFIAPI locate_handle_overstating(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID *guid, VOID *key,
					    UINTN *size, EFI_HANDLE *buffer)
{
	const EFI_STATUS status = g_locate_handle(type, guid, key, size, buffer);
	if (status == EFI_SUCCESS && buffer != nullptr)
		*size += 64 * sizeof(EFI_HANDLE);
	return status;
}

TEST_F(Gfx, ReportedHandleSizeNeverExceedsTheBuffer)
{
	// The only output is unusable, so nothing can be chosen and the walk runs to the end of the
	// handles.
	gop_mode unusable = blt(640, 480);
	add({unusable}, 0);
	UINTN size = 0;
	EFI_GUID g = EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID;
	ASSERT_EQ(fw.boot_services()->LocateHandle(ByProtocol, &g, nullptr, &size, nullptr),
		  EFI_BUFFER_TOO_SMALL);
	record = gfx_info_create();
	g_locate_handle = fw.boot_services()->LocateHandle;
	// Swapped in after the size query, so the buffer is sized for the one real handle and only the
	// filling call overstates.
	fw.boot_services()->LocateHandle = locate_handle_overstating;
	fw.clear_calls();
	EXPECT_EQ(gfx_configure(record, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, size), EFI_NOT_FOUND);
	// Puts the fake's own function back before the remaining checks.
	fw.boot_services()->LocateHandle = g_locate_handle;
	// One handle, looked at once (the GOP lookup; its mode is unusable).
	EXPECT_EQ(fw.count("HandleProtocol"), 1u);
	expect_clean();
}

// ------------------------------------------------------ mode selection

struct select_case {
	// One fake output, one request and everything the selection may leave behind.
	const char *name;
	std::vector<gop_mode> modes;
	uint32_t current;
	gfx_request_set request;
	// What SetMode returns if it is called; it has no effect in rows whose sets list is empty.
	EFI_STATUS set_status;
	uint32_t want_mode;  // current after the set-up
	// Mode numbers in query order. The current mode is absent because its data is already known,
	// and a resolution search stops at its first match: with mode 1 current and mode 2 matching,
	// the list is 0, 2.
	std::vector<uint32_t> queries;
	// Attempts are listed even if SetMode fails.
	std::vector<uint32_t> sets;
	std::string console;
};

// Compared with the whole console text, line ends included. These strings must stay above kSelect:
// objects with constructors in one source file are initialized in order of definition, and the
// table copies them.
const std::string INVALID = "EFI stub: ERROR: Requested mode is invalid\r\n";
const std::string NO_INFO = "EFI stub: ERROR: Couldn't get mode information\r\n";
const std::string BAD_FORMAT = "EFI stub: ERROR: Invalid PixelFormat\r\n";
const std::string NOT_FOUND = "EFI stub: ERROR: Couldn't find requested mode\r\n";
const std::string SET_FAILED = "EFI stub: ERROR: Failed to set requested mode\r\n";

// Mode 3 is Blt only and so never selectable; its size equals that of mode 2, so only its format
// tells them apart.
const std::vector<gop_mode> FOUR = {bgr(640, 480), bgr(800, 600), bgr(1024, 768), blt(1024, 768)};

gfx_request_set by_number(uint32_t n)
{
	return {GFX_REQ_MODE, n, 0, 0, 0};
}

// The defaults leave format and depth open; depth 0 matches any depth.
gfx_request_set by_resolution(uint32_t w, uint32_t h, int32_t format = GFX_FMT_ANY,
			      uint8_t depth = 0)
{
	return {GFX_REQ_RES, w, h, format, depth};
}

// In the row "Auto", 1024x768 and 768x1024 both cover 786432 pixels. Mode 2 beats mode 1 with 32
// bits against 16, and mode 3 only ties with mode 2, so the earlier one stays.
const gfx_request_set AUTO = {GFX_REQ_AUTO, 0, 0, 0, 0};

// clang-format off
const select_case kSelect[] = {
	{"NoneKeepsTheMode", FOUR, 1, {GFX_REQ_NONE, 2, 0, 0, 0}, EFI_SUCCESS, 1, {}, {}, ""},
	{"UnknownKindKeepsTheMode", FOUR, 1, {9, 2, 0, 0, 0}, EFI_SUCCESS, 1, {}, {}, ""},
	// By number.
	{"ModeCurrentNeedsNoCall", FOUR, 1, by_number(1), EFI_SUCCESS, 1, {}, {}, ""},
	{"ModeOther", FOUR, 1, by_number(2), EFI_SUCCESS, 2, {2}, {2}, ""},
	{"ModeNotBelowMax", FOUR, 1, by_number(4), EFI_SUCCESS, 1, {}, {}, INVALID},
	{"ModeHuge", FOUR, 1, by_number(0xFFFFFFFF), EFI_SUCCESS, 1, {}, {}, INVALID},
	{"ModeQueryFails", {bgr(640, 480), failing(bgr(800, 600))}, 0, by_number(1), EFI_SUCCESS,
	 0, {1}, {}, NO_INFO},
	// An answer shorter than the structure is no answer.
	{"ModeShortAnswer", {bgr(640, 480), {800, 600, 1, {}, 0, EFI_SUCCESS, 32}}, 0,
	 by_number(1), EFI_SUCCESS, 0, {1}, {}, NO_INFO},
	{"ModeUnusable", FOUR, 1, by_number(3), EFI_SUCCESS, 1, {3}, {}, BAD_FORMAT},
	// By resolution: the current mode first, without a query.
	{"ResCurrentBeforeLowerMatch", {bgr(800, 600), bgr(800, 600)}, 1,
	 by_resolution(800, 600), EFI_SUCCESS, 1, {}, {}, ""},
	{"ResFirstMatch", {bgr(640, 480), bgr(800, 600), bgr(1024, 768), bgr(1024, 768)}, 1,
	 by_resolution(1024, 768), EFI_SUCCESS, 2, {0, 2}, {2}, ""},
	{"ResSkipsFailedAndUnusable",
	 {failing(bgr(1024, 768)), bgr(800, 600), blt(1024, 768), bgr(1024, 768)}, 1,
	 by_resolution(1024, 768), EFI_SUCCESS, 3, {0, 2, 3}, {3}, ""},
	{"ResFormat", {bgr(1024, 768), bgr(800, 600), rgb(1024, 768)}, 1,
	 by_resolution(1024, 768, 0), EFI_SUCCESS, 2, {0, 2}, {2}, ""},
	{"ResFormatOfTheCurrentMode", {bgr(1024, 768), rgb(1024, 768)}, 1,
	 by_resolution(1024, 768, 1), EFI_SUCCESS, 0, {0}, {0}, ""},
	{"ResDepth", {bgr(1024, 768), bgr(800, 600), masks(1024, 768, MASKS_565)}, 1,
	 by_resolution(1024, 768, GFX_FMT_ANY, 16), EFI_SUCCESS, 2, {0, 2}, {2}, ""},
	// Matching goes by the span of the masks, not the sum of the fields.
	{"ResDepthIsTheMaskSpan", {bgr(800, 600), masks(1024, 768, MASKS_RED_RSVD)}, 0,
	 by_resolution(1024, 768, GFX_FMT_ANY, 32), EFI_SUCCESS, 1, {1}, {1}, ""},
	{"ResDepthIsNotTheFieldSum", {bgr(800, 600), masks(1024, 768, MASKS_RED_RSVD)}, 0,
	 by_resolution(1024, 768, GFX_FMT_ANY, 16), EFI_SUCCESS, 0, {1}, {}, NOT_FOUND},
	{"ResNoMatch", FOUR, 1, by_resolution(1280, 1024), EFI_SUCCESS, 1, {0, 2, 3}, {},
	 NOT_FOUND},
	// The largest area, then the deepest; ties keep the earlier.
	{"Auto",
	 {bgr(800, 600), masks(1024, 768, MASKS_565), bgr(1024, 768), bgr(768, 1024)}, 0, AUTO,
	 EFI_SUCCESS, 2, {1, 2, 3}, {2}, ""},
	{"AutoLargerAreaBeatsDepth",
	 {bgr(800, 600), masks(1024, 768, MASKS_565), bgr(1024, 768), bgr(768, 1024),
	  masks(1280, 1024, MASKS_565)},
	 0, AUTO, EFI_SUCCESS, 4, {1, 2, 3, 4}, {4}, ""},
	{"AutoTieKeepsTheCurrentMode", {bgr(800, 600), rgb(800, 600)}, 1, AUTO, EFI_SUCCESS, 1,
	 {0}, {}, ""},
	{"AutoDeeperThanTheCurrentMode", {masks(1024, 768, MASKS_565), bgr(1024, 768)}, 0, AUTO,
	 EFI_SUCCESS, 1, {1}, {1}, ""},
	{"AutoPassesOverFailedAndUnusable",
	 {bgr(640, 480), blt(1920, 1080), failing(bgr(1600, 1200))}, 0, AUTO, EFI_SUCCESS, 0,
	 {1, 2}, {}, ""},
	// A failed SetMode leaves the old mode, and that is described.
	{"SetModeFails", FOUR, 1, by_number(2), EFI_DEVICE_ERROR, 1, {2}, {2}, SET_FAILED},
};
// clang-format on

class GfxSelect : public Gfx, public ::testing::WithParamInterface<select_case> {};

// Covers refused requests as well as granted ones, with the same checks for both.
TEST_P(GfxSelect, PicksTheModeAndDescribesIt)
{
	const select_case &c = GetParam();
	fake_gop &gop = add(c.modes, c.current);
	gop.set_mode_status = c.set_status;
	gfx_request = c.request;
	// A request that cannot be met is not a failure: the message is printed, the old mode stays,
	// and the set-up still succeeds.
	ASSERT_EQ(configure(), EFI_SUCCESS);
	EXPECT_EQ(gop.current(), c.want_mode);
	EXPECT_EQ(gop.queries(), c.queries);
	EXPECT_EQ(gop.sets(), c.sets);
	EXPECT_EQ(console(), c.console);
	// Taken from the mode in force at the end, so a record filled before the switch would fail.
	EXPECT_EQ(record->width, c.modes[c.want_mode].width);
	EXPECT_EQ(record->height, c.modes[c.want_mode].height);
	expect_clean();
}

INSTANTIATE_TEST_SUITE_P(Requests, GfxSelect, ::testing::ValuesIn(kSelect),
			 [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------ the mode list

const std::string LIST_HEAD = "Available graphics modes are 0-7\r\n"
			      "  * = current mode\r\n  - = unusable mode\r\n";
// Mode 2 has no line because its query fails. Bit-mask modes show their depth, 16 for mode 3; mode
// 6 has empty masks, so nothing follows the dash, yet it is not marked unusable.
const std::string LIST_LINES = "Mode   0   : Resolution 640x480-bgr\r\n"
			       "Mode   1 * : Resolution 800x600-rgb\r\n"
			       "Mode   3   : Resolution 1024x768-16\r\n"
			       "Mode   4  -: Resolution 1024x768-blt\r\n"
			       "Mode   5  -: Resolution 1280x1024-xxx\r\n"
			       "Mode   6   : Resolution 320x200-\r\n"
			       "Mode   7  -: Resolution 100x100-xxx\r\n";
const std::string LIST_PROMPT = "\r\nPress any key to continue (or wait 10 seconds)\r\n";
// Printed after the prompt when waiting for a key is impossible; a plain delay of the same length
// then takes its place.
const std::string KEY_ERROR = "EFI stub: ERROR: Unable to read key, continuing in 10 seconds\r\n";

// The position in the list is the mode number, so reordering it means changing LIST_LINES and the
// expected queries.
std::vector<gop_mode> list_modes()
{
	gop_mode unknown = bgr(1280, 1024);
	unknown.format = 7;
	gop_mode negative = bgr(100, 100);
	// Negative when read as a signed number, so a check of the upper bound alone would let it
	// through.
	negative.format = 0xFFFFFFFF;
	return {bgr(640, 480),
		rgb(800, 600),
		failing(bgr(1024, 768)),
		masks(1024, 768, MASKS_565),
		blt(1024, 768),
		unknown,
		masks(320, 200, {0, 0, 0, 0}),
		negative};
}

// The ways the wait can end: two with a key, one by timeout, two where the key wait cannot be set
// up.
enum class key_setup { at_once, after_3s, none, no_con_in, timer_fails };

struct list_case {
	const char *name;
	key_setup keys;
	// Fake clock units of 100 ns, so three seconds are 30000000.
	uint64_t clock;     // when the list is done
	std::string after;  // what follows the prompt
	size_t stalls;
};

// The last two rows end at the same time as a timeout but reach it through one Stall call instead
// of the timer.
const list_case kList[] = {
	{"KeyAtOnce", key_setup::at_once, 0, "", 0},
	{"KeyAfterThreeSeconds", key_setup::after_3s, 30000000, "", 0},
	{"NoKeyWaitsTenSeconds", key_setup::none, TEN_SECONDS, "", 0},
	{"NoConsoleInput", key_setup::no_con_in, TEN_SECONDS, KEY_ERROR, 1},
	{"TimerFails", key_setup::timer_fails, TEN_SECONDS, KEY_ERROR, 1},
};

class GfxList : public Gfx, public ::testing::WithParamInterface<list_case> {};

TEST_P(GfxList, ShowsEveryModeThatAnswersThenWaits)
{
	const list_case &c = GetParam();
	fake_gop &gop = add(list_modes(), 1);
	// Keys and failures have to be arranged before configure(), which does not return until the
	// wait is over.
	if (c.keys == key_setup::at_once)
		fw.queue_key({0, u'\r'});
	if (c.keys == key_setup::after_3s)
		fw.queue_key({0, u' '}, 30000000);
	if (c.keys == key_setup::no_con_in)
		fw.systab()->ConIn = nullptr;
	if (c.keys == key_setup::timer_fails)
		fw.fail("SetTimer", EFI_INVALID_PARAMETER);
	// The 3 is a leftover mode number that a list request must ignore; mode 1 stays current.
	gfx_request = {GFX_REQ_LIST, 3, 0, 0, 0};
	ASSERT_EQ(configure(), EFI_SUCCESS);
	EXPECT_EQ(console(), LIST_HEAD + LIST_LINES + LIST_PROMPT + c.after);
	// Shows how long the wait lasted: a key ends it early, and both fallbacks take the full ten
	// seconds.
	EXPECT_EQ(fw.now(), c.clock);
	EXPECT_EQ(fw.count("Stall"), c.stalls);
	for (const auto &call : fw.calls()) {
		if (call.name == "Stall") {
			EXPECT_EQ(call.args, std::vector<uint64_t>{KEY_WAIT_US});
		}
	}
	// Every mode queried once, the current one too; the mode stays.
	EXPECT_EQ(gop.queries(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
	EXPECT_TRUE(gop.sets().empty());
	// 800 is the width of mode 1, so listing the modes has not changed what is described.
	EXPECT_EQ(record->width, 800);
	expect_clean();
}

INSTANTIATE_TEST_SUITE_P(Keys, GfxList, ::testing::ValuesIn(kList),
			 [](const auto &info) { return std::string(info.param.name); });

TEST_F(Gfx, ListLinesShowAtEveryLogLevel)
{
	add({bgr(640, 480)}, 0);
	// The list was asked for, so it must appear even at the quiet level.
	stub_options.opt_log_level = VERBOSITY_QUIET;
	// A key that is already waiting ends the pause at once.
	fw.queue_key({0, u'\r'});
	gfx_request = {GFX_REQ_LIST, 0, 0, 0, 0};
	ASSERT_EQ(configure(), EFI_SUCCESS);
	EXPECT_EQ(console(), "Available graphics modes are 0-0\r\n"
			     "  * = current mode\r\n  - = unusable mode\r\n"
			     "Mode   0 * : Resolution 640x480-bgr\r\n" +
				     LIST_PROMPT);
	expect_clean();
}

// ------------------------------------------ creating, failing, dropping

TEST_F(Gfx, CreateWithoutPoolGivesNoRecord)
{
	fw.fail("AllocatePool", EFI_OUT_OF_RESOURCES);
	EXPECT_EQ(gfx_info_create(), nullptr);
	// With no memory for the record, nothing may be registered with the firmware.
	EXPECT_EQ(fw.count("InstallConfigurationTable"), 0u);
	expect_clean(0);
}

TEST_F(Gfx, CreateWhoseTableIsRefusedFreesTheRecord)
{
	fw.fail("InstallConfigurationTable", EFI_OUT_OF_RESOURCES);
	EXPECT_EQ(gfx_info_create(), nullptr);
	EXPECT_EQ(fw.config_table(GFX_INFO_TABLE_GUID), nullptr);
	// The record was allocated before the table was refused, so creation itself has to give it
	// back.
	EXPECT_EQ(fw.count("FreePool"), 1u);
	expect_clean(0);
}

TEST_F(Gfx, HandleBufferRefusedReturnsItsStatus)
{
	add({bgr(640, 480)}, 0);
	record = gfx_info_create();
	// Armed after the record exists, so the failure hits the handle buffer and not the record.
	fw.fail("AllocatePool", EFI_OUT_OF_RESOURCES);
	// 4 bytes hold one handle here, the size the query reports for a single output.
	EXPECT_EQ(gfx_configure(record, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, 4),
		  EFI_OUT_OF_RESOURCES);
	EXPECT_EQ(fw.count("LocateHandle"), 0u);
	EXPECT_EQ(record_now(), (std::array<uint8_t, 64>{}));
	expect_clean();
}

TEST_F(Gfx, OutputAddedAfterTheSizeQueryFailsTheLookup)
{
	add({bgr(640, 480)}, 0);
	UINTN size = 0;
	EFI_GUID g = EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID;
	ASSERT_EQ(fw.boot_services()->LocateHandle(ByProtocol, &g, nullptr, &size, nullptr),
		  EFI_BUFFER_TOO_SMALL);
	record = gfx_info_create();
	// The second output makes the size from the query stale: the buffer has room for one handle,
	// but two exist.
	add({bgr(800, 600)}, 0);
	fw.clear_calls();
	EXPECT_EQ(gfx_configure(record, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, size),
		  EFI_BUFFER_TOO_SMALL);
	// The buffer is freed on the failure path too, and no handle is looked at.
	EXPECT_EQ(fw.call_names(),
		  (std::vector<std::string>{"AllocatePool", "LocateHandle", "FreePool"}));
	EXPECT_EQ(record_now(), (std::array<uint8_t, 64>{}));
	expect_clean();
}

TEST_F(Gfx, HandleBufferIsFreedOnSuccess)
{
	add({bgr(640, 480)}, 0);
	ASSERT_EQ(configure(), EFI_SUCCESS);
	// One output takes two HandleProtocol calls: the graphics lookup and, since its mode is
	// usable, the console check. The buffer is freed last, after the walk.
	const std::vector<std::string> want = {"AllocatePool", "LocateHandle", "HandleProtocol",
					       "HandleProtocol", "FreePool"};
	EXPECT_EQ(fw.call_names(), want);
	EXPECT_EQ(fw.calls()[0].args, (std::vector<uint64_t>{EfiLoaderData, 4}));
	expect_clean();
}

TEST_F(Gfx, DropRemovesTheTableAndFreesTheRecord)
{
	record = gfx_info_create();
	ASSERT_NE(record, nullptr);
	gfx_info_drop(record);
	EXPECT_EQ(fw.config_table(GFX_INFO_TABLE_GUID), nullptr);
	// Only the pointer's value is used here; the memory behind it is gone.
	EXPECT_FALSE(fw.pool_is_live(record));
	expect_clean(0);
}

TEST_F(Gfx, DropOfNothingCallsNothing)
{
	// The entry may have no record to drop, so null must be accepted without a firmware call.
	gfx_info_drop(nullptr);
	EXPECT_TRUE(fw.calls().empty());
}

// A table the firmware still lists must keep pointing at live memory.
TEST_F(Gfx, DropWhoseRemovalFailsKeepsTheRecord)
{
	record = gfx_info_create();
	ASSERT_NE(record, nullptr);
	// Armed after creation, which installs the table through the same service.
	fw.fail("InstallConfigurationTable", EFI_DEVICE_ERROR);
	gfx_info_drop(record);
	EXPECT_EQ(fw.config_table(GFX_INFO_TABLE_GUID), record);
	EXPECT_TRUE(fw.pool_is_live(record));
	EXPECT_EQ(fw.count("FreePool"), 0u);
	// The record still counts as live, so the default of one allocation applies.
	expect_clean();
}

// ------------------------------------------------------ pixel routines

struct mask_case {
	// One mask with the position of its lowest set bit and its width from there to the highest.
	uint32_t mask;
	uint8_t shift, width;
};

TEST(GfxPixels, MaskFieldIsTheSpanFromTheLowestBit)
{
	// Zero bits inside a mask count: 0x00F00F00 runs from bit 8 to bit 23, giving shift 8 and
	// width 16. An empty mask gives 0 for both.
	const mask_case cases[] = {
		{0, 0, 0},           {0xF800, 11, 5},     {0x07E0, 5, 6},      {0x001F, 0, 5},
		{0x80000000, 31, 1}, {0xFFFFFFFF, 0, 32}, {0x00F00F00, 8, 16}, {1, 0, 1}};
	for (const mask_case &c : cases) {
		// Junk start values show that both results are written even for a mask of 0.
		uint8_t shift = 0xEE, width = 0xEE;
		gfx_mask_field(c.mask, &shift, &width);
		EXPECT_EQ(shift, c.shift) << std::hex << c.mask;
		EXPECT_EQ(width, c.width) << std::hex << c.mask;
	}
}

TEST(GfxPixels, BitsPerPixelIsTheSpanOfAllMasks)
{
	EXPECT_EQ(gfx_bits_per_pixel(2, 0xF800, 0x7E0, 0x1F, 0), 16);
	// Bits 0 to 7 and 24 to 31 are set, so the span is 32, whereas the record's depth for such a
	// mode is the sum of the fields, 8 + 8 = 16.
	EXPECT_EQ(gfx_bits_per_pixel(2, 0xFF, 0, 0, 0xFF000000), 32);
	EXPECT_EQ(gfx_bits_per_pixel(2, 0xFF0, 0xFF0, 0, 0), 8);  // overlapping
	EXPECT_EQ(gfx_bits_per_pixel(2, 0, 0, 0, 0), 0);
	// The span starts at the lowest set bit, not at bit 0: 0x300 covers bits 8 and 9, so the
	// result is 2.
	EXPECT_EQ(gfx_bits_per_pixel(2, 0, 0, 0x300, 0), 2);
	// Masks matter only for format 2; every other value tried, even an unknown or negative one,
	// gives 32.
	for (int32_t format : {0, 1, 3, 4, -1})
		EXPECT_EQ(gfx_bits_per_pixel(format, 0xF800, 0x7E0, 0x1F, 0), 32) << format;
}

}  // namespace
