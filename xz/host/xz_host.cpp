/*
 * Supplies the allocation and CRC-table hooks that the decoder calls and wraps its init, run and
 * end into one call. The allocation hooks count into one shared record, which keeps growing across
 * decodes until alloc_reset clears it. The record and the table have no locking, so decodes must
 * not run in parallel.
 */
#include "xz_host.h"

#include <stdio.h>

#include <stdlib.h>

extern "C" {
uint32_t xz_crc32_table[256];

uint32_t *xz_crc32_table_at(void)
{
	return xz_crc32_table;
}
}

namespace xz_host {
namespace {
alloc_record g_log = {{0}, 0, 0, -1};
}

void alloc_reset(int32_t refuse_at)
{
	g_log = alloc_record{{0}, 0, 0, refuse_at};
}

const alloc_record &alloc_log()
{
	return g_log;
}

decode_result decode(const uint8_t *in, size_t in_size, uint8_t *out, size_t out_size)
{
	xz_crc32_init();
	xz_dec *s = xz_dec_init(XZ_SINGLE, 0);
	if (s == nullptr)
		return {XZ_MEM_ERROR, 0, 0};
	xz_buf b = {in, 0, in_size, out, 0, out_size};
	const xz_ret ret = xz_dec_run(s, &b);
	xz_dec_end(s);
	return {ret, b.in_pos, b.out_pos};
}

const char *ret_name(int ret)
{
	static const char *const names[] = {"XZ_OK",
					    "XZ_STREAM_END",
					    "XZ_UNSUPPORTED_CHECK",
					    "XZ_MEM_ERROR",
					    "XZ_MEMLIMIT_ERROR",
					    "XZ_FORMAT_ERROR",
					    "XZ_OPTIONS_ERROR",
					    "XZ_DATA_ERROR",
					    "XZ_BUF_ERROR"};
	if (ret < 0 || ret > 8)
		return "unknown xz_ret";
	return names[ret];
}

bool read_file(const char *path, std::vector<uint8_t> *data)
{
	FILE *f = fopen(path, "rb");
	if (f == nullptr)
		return false;
	uint8_t chunk[65536];
	size_t n;
	while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
		data->insert(data->end(), chunk, chunk + n);
	// fread returns 0 at the end of the file and on an error alike; only ferror, asked before
	// fclose, tells them apart.
	const bool ok = ferror(f) == 0;
	fclose(f);
	return ok;
}

}  // namespace xz_host

extern "C" void *bump_alloc(int32_t size)
{
	xz_host::alloc_record &log = xz_host::g_log;
	const int32_t index = log.requests++;
	if (index < 8)
		log.sizes[index] = size;
	// A refused request is already counted and logged: with refuse_at 1 the second request fails,
	// and requests then reads 2.
	if (index == log.refuse_at || size < 0)
		return nullptr;
	return malloc(size == 0 ? 1 : static_cast<size_t>(size));
}

extern "C" void bump_free(void *block)
{
	++xz_host::g_log.frees;
	free(block);
}
