// Fuzz target of the command line: any bytes as UTF-16 load options go
// through the measuring walk, the conversion and the argument scan, whose
// values also feed the list lookup and the number readers.
//
// Checks: no read or write outside the options, the line or the copy
// (ASan, UBSan); the size is the text's length + 1 and at most 1024; the
// text is the measured length, or 3 bytes less when it ends in a lone high
// surrogate that the formatter leaves out; the scan never changes the line.
//
// The CTest run is short; for a longer one:
//   build/native/tests/uefi/cmdline_fuzz -max_total_time=600 -max_len=4096

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmdline_utf16.h"
#include "omrek_string.h"
#include "opt_numbers.h"
#include "opt_words.h"

namespace {

constexpr uint32_t LIST_CAPACITY = 4;

void check(bool ok)
{
	if (!ok)
		std::abort();
}

// Every value goes through the readers a parser of option values uses.
void read_value(const char *param, const char *value, void *ctx)
{
	auto *args = static_cast<uint32_t *>(ctx);
	(*args)++;
	check(param != nullptr);
	if (value == nullptr)
		return;
	(void)list_has_word(value, "debug");
	(void)list_has_word(value, param);
	int32_t list[LIST_CAPACITY];
	const char *stop = opt_read_int_list(value, LIST_CAPACITY, list);
	check(stop >= value && stop <= value + std::strlen(value));
	int32_t count_only = 0;
	(void)opt_read_int_list(value, 0, &count_only);
	const char *end = nullptr;
	(void)opt_read_size(value, &end);
	check(end >= value && end <= value + std::strlen(value) + 1);
	(void)str_to_i32(value, nullptr, 0);
	(void)str_to_u64(value, &end, 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// Exactly the units given, so that a read past them is caught; the odd
	// last byte is left out, as LoadOptionsSize / 2 leaves it.
	const uint32_t count = static_cast<uint32_t>(size / 2);
	char16_t *units = new char16_t[count];
	std::memcpy(units, data, count * sizeof(char16_t));

	bool cut = false;
	const uint32_t len = cmdline_utf8_length(units, count, &cut);
	check(len < CMDLINE_LIMIT);

	char *line = static_cast<char *>(std::malloc(len + 1));
	const uint32_t line_size = cmdline_fill(line, len, units);
	check(line_size == omrek_strlen(line) + 1);
	check(line_size <= CMDLINE_LIMIT);
	check(line_size - 1 == len || line_size - 1 + 3 == len);

	const std::string before(line);
	const size_t n = omrek_strnlen(line, CMDLINE_LIMIT - 1);
	char *copy = static_cast<char *>(std::malloc(n + 1));
	std::memcpy(copy, line, n);
	copy[n] = '\0';
	uint32_t args = 0;
	scan_arguments(copy, read_value, &args);
	check(args <= n);
	check(before == line);

	std::free(copy);
	std::free(line);
	delete[] units;
	return 0;
}
