// Single-call XZ decoder.
//
// Contract, in the order a caller uses it:
//   1. xz_crc32_init() fills the CRC-32 table, 256 words that the caller
//      keeps and names through xz_crc32_table_at() (the image keeps them
//      in its bss); the decoder only reads them after that.
//   2. xz_dec_init(XZ_SINGLE, dict_max) takes three blocks through
//      bump_alloc, in this order: main state, branch-call filter state,
//      LZMA2 state (XZ_MAIN_STATE_BYTES, XZ_BCJ_STATE_BYTES,
//      XZ_LZMA2_STATE_BYTES). When one is refused, those already taken
//      go back through bump_free and the result is NULL. dict_max is not
//      used: the output buffer serves as the dictionary.
//   3. xz_dec_run(state, b) decodes one whole stream from
//      b->in[b->in_pos, b->in_size) into b->out[b->out_pos, b->out_size)
//      and advances in_pos/out_pos. It returns XZ_STREAM_END once the
//      stream footer is verified, with in_pos just past the footer (bytes
//      behind it are never read). It never returns XZ_OK: a stream that
//      stops short gives XZ_DATA_ERROR when all input was consumed and
//      XZ_BUF_ERROR when the output would pass out_size.
//   4. xz_dec_end(state) releases the three blocks through bump_free.
//
// Only XZ_SINGLE exists; any other mode value gives NULL without allocating.
//
// Accepted: one stream, check none or CRC-32, any number of blocks, the
// filter chain LZMA2 or ARM branch-call + LZMA2. Everything else is
// refused with XZ_OPTIONS_ERROR (settings) or XZ_FORMAT_ERROR (magic).
// Decoding allocates nothing; of the rest of the system only memcpy and
// memmove are called.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

enum xz_mode { XZ_SINGLE = 0 };

enum xz_ret {
	XZ_OK = 0,
	XZ_STREAM_END = 1,
	XZ_UNSUPPORTED_CHECK = 2,
	XZ_MEM_ERROR = 3,
	XZ_MEMLIMIT_ERROR = 4,
	XZ_FORMAT_ERROR = 5,
	XZ_OPTIONS_ERROR = 6,
	XZ_DATA_ERROR = 7,
	XZ_BUF_ERROR = 8,
};

// Six words on the 32-bit target, in this order.
struct xz_buf {
	const uint8_t *in;
	size_t in_pos;
	size_t in_size;
	uint8_t *out;
	size_t out_pos;
	size_t out_size;
};

struct xz_dec;

void xz_crc32_init(void);
xz_dec *xz_dec_init(xz_mode mode, uint32_t dict_max);
[[nodiscard]] xz_ret xz_dec_run(xz_dec *s, xz_buf *b);
void xz_dec_end(xz_dec *s);

// Hooks into the caller: allocation, and where the reflected CRC-32 table
// (polynomial 0xEDB88320, 256 words) lies. The image provides them; host
// programs bring their own.
void *bump_alloc(int32_t size);
void bump_free(void *block);
uint32_t *xz_crc32_table_at(void);

}  // extern "C"

// Sizes of the three blocks that xz_dec_init takes.
inline constexpr int32_t XZ_MAIN_STATE_BYTES = 1208;
inline constexpr int32_t XZ_BCJ_STATE_BYTES = 56;
inline constexpr int32_t XZ_LZMA2_STATE_BYTES = 28456;

#if defined(__arm__)
static_assert(sizeof(xz_buf) == 24, "xz_buf is six 32-bit words");
static_assert(XZ_MAIN_STATE_BYTES + XZ_BCJ_STATE_BYTES + XZ_LZMA2_STATE_BYTES == 29720,
	      "the decoder takes 29,720 bytes of heap");
#endif
