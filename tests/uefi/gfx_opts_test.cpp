// The graphics options of "video=efifb:" arguments: one row per argument
// list, checking every field of the request, so that an item that writes a
// field of another kind shows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx.h"
#include "gfx_request.h"

namespace {

// Runs lists of option texts through gfx_parse_opts and compares the global gfx_request with the
// complete state each row expects. Within a case the global is not reset between arguments, so a
// later text works on whatever earlier ones left. A row therefore gives a final state, not a
// change: fields an item leaves alone appear with their carried-over values. The fixture clears
// the global around each case, and a separate plain test pins begins_with.
struct opts_case {
	const char *name;
	std::vector<const char *> args;  // the texts after "efifb:", in order
	// The full request after the last argument, in the order kind, mode_or_width, height,
	// pixel_format, depth.
	gfx_request_set want;
};

// In rows of this kind the zeros mean "untouched since the reset". A format of 0 there is not a
// choice, although "-rgb" also stores 0.
constexpr uint32_t NONE = GFX_REQ_NONE;
constexpr uint32_t MODE = GFX_REQ_MODE;
constexpr uint32_t RES = GFX_REQ_RES;
constexpr uint32_t AUTO = GFX_REQ_AUTO;
constexpr uint32_t LIST = GFX_REQ_LIST;
// Stored by a resolution that names no format. A mode or a word does not write the field, so after
// the reset it stays 0.
constexpr int32_t ANY = GFX_FMT_ANY;

// Numbers are cut to the width of their field: 4294967297 is 2^32 + 1 and gives 1, and depth 280
// gives 280 - 256 = 24. Resolutions are decimal only, so "0x10x5" reads as 0 by 10 with "x5" left
// over, and the whole item is dropped.
const opts_case kCases[] = {
	{"Empty", {""}, {NONE, 0, 0, 0, 0}},
	{"OnlyCommas", {",,,"}, {NONE, 0, 0, 0, 0}},
	// Mode numbers, with base detection.
	{"ModeWithoutDigitsIsZero", {"mode="}, {MODE, 0, 0, 0, 0}},
	{"ModeDecimal", {"mode=3"}, {MODE, 3, 0, 0, 0}},
	{"ModeHex", {"mode=0x10"}, {MODE, 16, 0, 0, 0}},
	{"ModeHexCapitalX", {"mode=0X1f"}, {MODE, 31, 0, 0, 0}},
	{"ModeOctal", {"mode=010"}, {MODE, 8, 0, 0, 0}},
	{"ModeLow32Bits", {"mode=4294967297"}, {MODE, 1, 0, 0, 0}},
	{"ModeBadOctalDigit", {"mode=08"}, {NONE, 0, 0, 0, 0}},
	{"ModeTrailingLetter", {"mode=3x"}, {NONE, 0, 0, 0, 0}},
	{"ModeLetters", {"mode=abc"}, {NONE, 0, 0, 0, 0}},
	{"ModeBlank", {"mode= 1"}, {NONE, 0, 0, 0, 0}},
	{"ModeHexPrefixWithoutDigit", {"mode=0x"}, {NONE, 0, 0, 0, 0}},
	{"ModeSign", {"mode=+1"}, {NONE, 0, 0, 0, 0}},
	{"ModeIsCaseSensitive", {"Mode=1"}, {NONE, 0, 0, 0, 0}},
	// Resolutions.
	{"Resolution", {"1024x768"}, {RES, 1024, 768, ANY, 0}},
	{"ResolutionRgb", {"1024x768-rgb"}, {RES, 1024, 768, 0, 0}},
	{"ResolutionBgr", {"1024x768-bgr"}, {RES, 1024, 768, 1, 0}},
	{"ResolutionDepth", {"1024x768-32"}, {RES, 1024, 768, ANY, 32}},
	{"ResolutionDepthModulo256", {"1024x768-256"}, {RES, 1024, 768, ANY, 0}},
	{"ResolutionDepthZero", {"1024x768-0"}, {RES, 1024, 768, ANY, 0}},
	{"ResolutionDepth280", {"640x480-280"}, {RES, 640, 480, ANY, 24}},
	{"ResolutionLow32Bits", {"4294967297x2"}, {RES, 1, 2, ANY, 0}},
	{"ResolutionDecimalOnly", {"0x10x5"}, {NONE, 0, 0, 0, 0}},
	{"CapitalX", {"1024X768"}, {NONE, 0, 0, 0, 0}},
	{"NoHeight", {"1024x"}, {NONE, 0, 0, 0, 0}},
	{"TrailingDash", {"1024x768-"}, {NONE, 0, 0, 0, 0}},
	{"CapitalRgb", {"1024x768-RGB"}, {NONE, 0, 0, 0, 0}},
	{"RgbAndMore", {"1024x768-rgbx"}, {NONE, 0, 0, 0, 0}},
	{"DepthAndMore", {"1024x768-32b"}, {NONE, 0, 0, 0, 0}},
	{"TrailingX", {"1024x768x"}, {NONE, 0, 0, 0, 0}},
	// Words.
	{"Auto", {"auto"}, {AUTO, 0, 0, 0, 0}},
	{"List", {"list"}, {LIST, 0, 0, 0, 0}},
	{"AutoAndMore", {"autox"}, {NONE, 0, 0, 0, 0}},
	{"ListAndMore", {"listen"}, {NONE, 0, 0, 0, 0}},
	{"LeadingBlank", {" auto"}, {NONE, 0, 0, 0, 0}},
	// The last accepted item decides; ignored items do not stop the list.
	{"AutoThenMode", {"auto,mode=2"}, {MODE, 2, 0, 0, 0}},
	{"ModeThenAuto", {"mode=2,auto"}, {AUTO, 2, 0, 0, 0}},
	{"UnknownThenList", {"foo,list"}, {LIST, 0, 0, 0, 0}},
	{"TwoResolutions", {"1024x768-rgb,1280x1024-24"}, {RES, 1280, 1024, ANY, 24}},
	{"IgnoredThenAccepted",
	 {"1024X768,1024x768-,1024x768-RGB,1024x768-rgbx,1024x768x,autox,listen,mode=5"},
	 {MODE, 5, 0, 0, 0}},
	{"AcceptedThenIgnored", {"list,mode=08,autox"}, {LIST, 0, 0, 0, 0}},
	{"EmptyItems", {",auto,,"}, {AUTO, 0, 0, 0, 0}},
	// A mode keeps what a resolution left in the fields it does not own.
	{"ModeAfterResolution", {"1024x768-rgb,mode=1"}, {MODE, 1, 768, 0, 0}},
	{"ResolutionAfterMode", {"mode=7,800x600-16"}, {RES, 800, 600, ANY, 16}},
	// Several arguments feed the same request, in order.
	{"ArgumentsInOrder", {"mode=1", "1024x768"}, {RES, 1024, 768, ANY, 0}},
	{"LaterArgumentDecides", {"1024x768", "auto"}, {AUTO, 1024, 768, ANY, 0}},
	{"EmptyLaterArgument", {"list", ""}, {LIST, 0, 0, 0, 0}},
	{"IgnoredLaterArgument", {"auto", "bogus"}, {AUTO, 0, 0, 0, 0}},
};

// One instance runs per row of kCases.
class GfxOpts : public ::testing::TestWithParam<opts_case> {
protected:
	// The parser adds to gfx_request and does not start afresh, so a leftover from another case
	// would show up in the untouched fields.
	void SetUp() override { gfx_request = {}; }
	void TearDown() override { gfx_request = {}; }
};

TEST_P(GfxOpts, GivesTheRequest)
{
	const opts_case &c = GetParam();
	// No reset in between: "1024x768" then "auto" must end as AUTO with 1024, 768 and ANY still in
	// place.
	for (const char *arg : c.args)
		gfx_parse_opts(arg);
	// EXPECT rather than ASSERT, so a failing row reports every wrong field at once.
	EXPECT_EQ(gfx_request.kind, c.want.kind);
	EXPECT_EQ(gfx_request.mode_or_width, c.want.mode_or_width);
	EXPECT_EQ(gfx_request.height, c.want.height);
	EXPECT_EQ(gfx_request.pixel_format, c.want.pixel_format);
	EXPECT_EQ(gfx_request.depth, c.want.depth);
}

// The row name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Items, GfxOpts, ::testing::ValuesIn(kCases),
			 [](const auto &info) { return std::string(info.param.name); });

// The comparison is case-sensitive, an empty prefix matches any text, and a text shorter than the
// prefix does not match even if it agrees up to its end.
TEST(GfxBeginsWith, NeedsTheWholePrefix)
{
	EXPECT_TRUE(begins_with("mode=1", "mode="));
	EXPECT_TRUE(begins_with("list", "list"));
	EXPECT_TRUE(begins_with("anything", ""));
	EXPECT_FALSE(begins_with("lis", "list"));
	EXPECT_FALSE(begins_with("LIST", "list"));
	EXPECT_FALSE(begins_with("", "a"));
}

}  // namespace
