// Fuzz target of the graphics options: any bytes, split at NUL bytes into
// the values of several "video=efifb:" arguments, go through
// gfx_parse_opts one argument after the other.
//
// Checks: no read or write outside the texts (ASan, UBSan); after every
// argument the request equals that of a plain model of the item rules,
// written here apart from the parser (items split at commas; each one
// taken whole or not at all; the last one taken decides).
//
// The CTest run is short; for a longer one:
//   build/native/tests/uefi/gfx_opts_fuzz -max_total_time=600 -max_len=256

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx_request.h"

gfx_request_set gfx_request;

namespace {

void check(bool ok)
{
	if (!ok)
		std::abort();
}

int digit_of(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return 99;
}

// The number at s[*pos] in the base (0: detected), *pos moved past it.
uint64_t number(const std::string &s, size_t *pos, int base)
{
	size_t p = *pos;
	if (base == 0) {
		base = 10;
		if (p < s.size() && s[p] == '0') {
			base = 8;
			if (p + 2 < s.size() && (s[p + 1] == 'x' || s[p + 1] == 'X') &&
			    digit_of(s[p + 2]) < 16) {
				base = 16;
				p += 2;
			}
		}
	}
	uint64_t v = 0;
	while (p < s.size() && digit_of(s[p]) < base)
		v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit_of(s[p++]));
	*pos = p;
	return v;
}

bool decimal_at(const std::string &s, size_t p)
{
	return p < s.size() && s[p] >= '0' && s[p] <= '9';
}

// One item (no comma in it) applied to the model's request.
void model_item(const std::string &item, gfx_request_set *r)
{
	if (item.compare(0, 5, "mode=") == 0) {
		size_t p = 5;
		const uint64_t n = number(item, &p, 0);
		if (p == item.size()) {
			r->kind = GFX_REQ_MODE;
			r->mode_or_width = static_cast<uint32_t>(n);
		}
		return;
	}
	if (decimal_at(item, 0)) {
		size_t p = 0;
		const uint64_t w = number(item, &p, 10);
		if (p >= item.size() || item[p] != 'x' || !decimal_at(item, p + 1))
			return;
		p++;
		const uint64_t h = number(item, &p, 10);
		const std::string rest = item.substr(p);
		int32_t format = GFX_FMT_ANY;
		uint8_t depth = 0;
		if (rest == "-rgb") {
			format = 0;
		} else if (rest == "-bgr") {
			format = 1;
		} else if (!rest.empty()) {
			if (rest[0] != '-' || !decimal_at(rest, 1))
				return;
			size_t q = 1;
			depth = static_cast<uint8_t>(number(rest, &q, 10));
			if (q != rest.size())
				return;
		}
		*r = {GFX_REQ_RES, static_cast<uint32_t>(w), static_cast<uint32_t>(h), format,
		      depth};
		return;
	}
	if (item == "auto")
		r->kind = GFX_REQ_AUTO;
	if (item == "list")
		r->kind = GFX_REQ_LIST;
}

void model(const std::string &arg, gfx_request_set *r)
{
	size_t start = 0;
	for (;;) {
		const size_t comma = arg.find(',', start);
		model_item(arg.substr(start, comma == std::string::npos ? std::string::npos
									: comma - start),
			   r);
		if (comma == std::string::npos)
			return;
		start = comma + 1;
	}
}

bool same(const gfx_request_set &a, const gfx_request_set &b)
{
	return a.kind == b.kind && a.mode_or_width == b.mode_or_width && a.height == b.height &&
	       a.pixel_format == b.pixel_format && a.depth == b.depth;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	gfx_request = {};
	gfx_request_set want = {};
	size_t start = 0;
	while (start <= size) {
		const uint8_t *nul =
			static_cast<const uint8_t *>(std::memchr(data + start, 0, size - start));
		const size_t len =
			nul == nullptr ? size - start : static_cast<size_t>(nul - data) - start;
		// An exact-size copy, so that a read past the NUL shows.
		std::vector<char> text(data + start, data + start + len);
		text.push_back('\0');
		gfx_parse_opts(text.data());
		model(std::string(text.data(), len), &want);
		check(same(gfx_request, want));
		start += len + 1;
	}
	return 0;
}
