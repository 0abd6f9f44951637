// Host stand-ins for what the image provides around the decoder: the
// CRC-32 table, bump_alloc/bump_free over malloc with a record of every
// request, and a one-call decode like the image's glue.
#pragma once

#include <vector>

#include <stddef.h>
#include <stdint.h>

#include "xz.h"

// The host's CRC-32 table, which xz_crc32_table_at() names.
extern "C" uint32_t xz_crc32_table[256];

namespace xz_host {

struct alloc_record {
	int32_t sizes[8];   // requested sizes, in order (first 8)
	int32_t requests;   // bump_alloc calls
	int32_t frees;      // bump_free calls
	int32_t refuse_at;  // index of the request to refuse, -1 for none
};

// Clears the record; request number refuse_at (0-based) will be refused.
void alloc_reset(int32_t refuse_at = -1);
const alloc_record &alloc_log();

struct decode_result {
	xz_ret ret;
	size_t in_pos;
	size_t out_pos;
};

// Builds the table, creates the decoder, runs it once over
// in[0, in_size) into out[0, out_size) and frees it.
decode_result decode(const uint8_t *in, size_t in_size, uint8_t *out, size_t out_size);

// Name of a result code, as used in messages ("XZ_DATA_ERROR").
const char *ret_name(int ret);

// Appends the whole file to *data; false when it cannot be opened or read.
bool read_file(const char *path, std::vector<uint8_t> *data);

}  // namespace xz_host
