#include "xz_unpack.h"

#include "bench_marks.h"
#include "xz.h"

namespace {

// The size word behind the stream, read byte by byte: it is not aligned.
uint32_t size_word(const uint8_t *in, uint32_t in_len)
{
	if (in_len < 4)
		return 0;
	const uint8_t *p = in + in_len - 4;
	return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
	       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int32_t xz_unpack(const uint8_t *in, uint32_t in_len, uint8_t *out, xz_error_fn error)
{
	xz_crc32_init();
	xz_dec *state = xz_dec_init(XZ_SINGLE, /*dict_max=*/0);
	if (state == nullptr) {
		error(xz_result_message(XZ_MEM_ERROR));
		return -1;
	}
	// The output is bounded by the size word, so a stream that decodes to
	// more ends as corrupt instead of writing past the kernel's room.
	xz_buf b{in, 0, in_len, out, 0, size_word(in, in_len)};
	BENCH_MARK("xz_start");
	const xz_ret result = xz_dec_run(state, &b);
	BENCH_MARK("xz_end");
	xz_dec_end(state);
	// The size word is the stream's uncompressed size: a stream that ends
	// short of it is as corrupt as one that runs past it.
	const bool short_end = result == XZ_STREAM_END && b.out_pos != b.out_size;
	const char *message = xz_result_message(short_end ? XZ_DATA_ERROR : result);
	if (message == nullptr)
		return 0;
	error(message);
	return -1;
}
