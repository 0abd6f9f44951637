// Decoder glue: one single-call decoding of an XZ stream followed by its
// 32-bit little-endian decompressed size.
#pragma once

#include <stdint.h>

extern "C" {

// Takes a NUL-terminated message; normally never returns.
using xz_error_fn = void (*)(const char *message);

// Message for a decoder result, or NULL for XZ_STREAM_END (success).
const char *xz_result_message(uint32_t result);

// Decodes the stream at `in` (`in_len` bytes: the stream and the size word
// behind it) into `out`, writing at most the size word's value of bytes.
// 0 when the stream was decoded to its end and to exactly that many bytes;
// otherwise `error` is called with the message and, should it return, the
// result is -1.
[[nodiscard]] int32_t xz_unpack(const uint8_t *in, uint32_t in_len, uint8_t *out,
				xz_error_fn error);
}
