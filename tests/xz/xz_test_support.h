// Helpers of the decoder tests: streams made by the `xz` program, test
// data, in-place edits of a stream's fields, and (native builds)
// liblzma's verdict on a stream.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "xz.h"
#include "xz_host.h"

namespace xz_test {

using bytes = std::vector<uint8_t>;

// `xz -c ARGS` over data.
bytes xz_compress(const bytes &data, const std::string &args);

// Deterministic test data.
bytes text_data(size_t size, uint32_t seed);
bytes random_data(size_t size, uint32_t seed);
bytes arm_code(size_t size);  // 32-bit ARM machine code

struct outcome {
	xz_ret ret;
	size_t in_pos;
	bytes out;  // the bytes written, [0, out_pos)
};

// Our decoder over the whole of stream, with out_size bytes of room that
// start misalign bytes past a block's (aligned) start.
outcome decode(const bytes &stream, size_t out_size, size_t misalign = 0);

// Whether liblzma is available to compare with (native builds).
bool have_oracle();
// liblzma's single-call verdict, as an xz_ret.
outcome oracle_decode(const bytes &stream, size_t out_size);

// Stream surgery. Offsets follow from the stream itself.
uint32_t crc32(const uint8_t *p, size_t n);
void put_le32(bytes *s, size_t at, uint32_t v);
uint32_t get_le32(const bytes &s, size_t at);
size_t block_header_size(const bytes &s, size_t at);
void fix_stream_header_crc(bytes *s);
void fix_block_header_crc(bytes *s, size_t at);
size_t index_start(const bytes &s);  // of a stream ending at s.size()
void fix_index_crc(bytes *s);
void fix_footer_crc(bytes *s);

}  // namespace xz_test
