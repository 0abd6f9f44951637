// Fuzz target of the formatter: any format over well-formed arguments must
// store at most the buffer's size, end what it stores with a NUL inside
// the buffer, and report the same length whatever the buffer size.
//
// Input: byte 0 picks the buffer size (0 to 255); the format follows up to
// the first 0 byte; the rest, as UTF-16 and as bytes, is the text every
// string argument points to. Widths from '*' and written widths above three
// digits are tamed, since outputs near the int range have no defined
// result, and at most 12 conversions may read arguments.
//
// The CTest run is short; for a longer one:
//   build/native/tests/uefi/fmt_fuzz -max_total_time=600 -max_len=512

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fmt.h"

namespace {

std::string tame_format(const uint8_t *p, size_t n)
{
	std::string fmt;
	int percents = 0;
	int digits = 0;
	for (size_t i = 0; i < n && p[i] != 0; i++) {
		char c = static_cast<char>(p[i]);
		if (c == '*')
			c = '7';
		digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
		if (digits > 3)
			continue;
		if (c == '%' && ++percents > 12)
			break;
		fmt += c;
	}
	return fmt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	const uint32_t buf_size = data[0];
	const std::string fmt = tame_format(data + 1, size - 1);
	const size_t rest_at = std::min(size, 1 + fmt.size() + 1);

	// One text that reads as NUL-terminated bytes and as UTF-16.
	std::vector<char16_t> text((size - rest_at) / 2 + 1, 0);
	std::memcpy(text.data(), data + rest_at, (size - rest_at) / 2 * 2);
	const void *arg = text.data();

	auto run = [&](char *buf, uint32_t n) {
		return omrek_snprintf(buf, n, fmt.c_str(), arg, arg, arg, arg, arg, arg, arg, arg,
				      arg, arg, arg, arg);
	};

	// Exactly buf_size bytes, so that any write past them is caught.
	char *buf = static_cast<char *>(std::malloc(buf_size == 0 ? 1 : buf_size));
	const int r = run(buf_size == 0 ? nullptr : buf, buf_size);
	if (r < 0)
		std::abort();
	if (buf_size != 0) {
		const uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(r), buf_size - 1);
		if (buf[end] != '\0')
			std::abort();
	}
	std::free(buf);

	std::vector<char> big(static_cast<size_t>(r) + 1);
	if (run(big.data(), static_cast<uint32_t>(big.size())) != r)
		std::abort();
	return 0;
}
