/*
 * Produces the streams for the decoder tests, alters them and gets verdicts on them. Generated or
 * sampled data goes through a temporary file into the `xz` program, and the result is decoded by
 * the decoder under test or, with OMREK_XZ_ORACLE defined, by liblzma; both report in the same
 * form. After a test edits a field, the matching fix function recomputes its CRC, so that the
 * decoder gets as far as the edited field. Failures in the setup abort the whole test program.
 */
#include "xz_test_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#ifdef OMREK_XZ_ORACLE
#include <lzma.h>
#endif

namespace xz_test {

// The input goes through a file because popen opens a pipe in one direction only. The shell splits
// args into separate options.
bytes xz_compress(const bytes &data, const std::string &args)
{
	char path[] = "/tmp/omrek-xz-test-XXXXXX";
	const int fd = mkstemp(path);
	if (fd < 0)
		abort();
	size_t done = 0;
	while (done < data.size()) {
		const ssize_t n = write(fd, data.data() + done, data.size() - done);
		if (n <= 0)
			abort();
		done += static_cast<size_t>(n);
	}
	close(fd);
	const std::string cmd = "xz -c " + args + " < " + path;
	FILE *p = popen(cmd.c_str(), "r");
	if (p == nullptr)
		abort();
	bytes out;
	uint8_t buf[65536];
	size_t n;
	while ((n = fread(buf, 1, sizeof buf, p)) > 0)
		out.insert(out.end(), buf, buf + n);
	const int status = pclose(p);
	// Removed before the status check, so a failed run leaves no file behind.
	unlink(path);
	if (status != 0) {
		fprintf(stderr, "failed: %s\n", cmd.c_str());
		abort();
	}
	return out;
}

namespace {
uint32_t next(uint32_t *state)
{
	*state = *state * 1664525u + 1013904223u;
	// The low bits of such a generator repeat after short periods, so the lowest eight are
	// dropped.
	return *state >> 8;
}
}  // namespace

bytes text_data(size_t size, uint32_t seed)
{
	static const char *const words[] = {"kernel",  "boot",   "image", "the",   "of",
					    "memory",  "page",   "table", "cache", "entry",
					    "decoder", "stream", "block", "index", "footer",
					    "ARM",     "0x8000", "stack", "heap",  "a"};
	bytes out;
	uint32_t st = seed;
	while (out.size() < size) {
		// 20 is the number of words above; the two must change together.
		const char *w = words[next(&st) % 20];
		while (*w != 0 && out.size() < size)
			out.push_back(static_cast<uint8_t>(*w++));
		if (out.size() < size)
			out.push_back(next(&st) % 9 == 0 ? '\n' : ' ');
	}
	return out;
}

bytes random_data(size_t size, uint32_t seed)
{
	bytes out(size);
	uint32_t st = seed;
	for (size_t i = 0; i < size; ++i)
		out[i] = static_cast<uint8_t>(next(&st));
	return out;
}

bytes arm_code(size_t size)
{
	FILE *f = fopen(OMREK_XZ_ARM_SAMPLE, "rb");
	if (f == nullptr)
		abort();
	bytes out(size);
	const size_t n = fread(out.data(), 1, size, f);
	fclose(f);
	// A sample file shorter than size gives less data, so callers must go by the result's size().
	out.resize(n);
	return out;
}

outcome decode(const bytes &stream, size_t out_size, size_t misalign)
{
	// Exact-size copies, so that a sanitizer sees any access outside them.
	uint8_t *in = static_cast<uint8_t *>(malloc(stream.size() + 1));
	for (size_t i = 0; i < stream.size(); ++i)
		in[i] = stream[i];
	uint8_t *block = static_cast<uint8_t *>(malloc(misalign + out_size + 1));
	uint8_t *out = block + misalign;
	const xz_host::decode_result r = xz_host::decode(in, stream.size(), out, out_size);
	outcome o{r.ret, r.in_pos, bytes(out, out + r.out_pos)};
	free(block);
	free(in);
	return o;
}

#ifdef OMREK_XZ_ORACLE
bool have_oracle()
{
	return true;
}

outcome oracle_decode(const bytes &stream, size_t out_size)
{
	uint64_t memlimit = UINT64_MAX;
	size_t in_pos = 0, out_pos = 0;
	bytes out(out_size + 1);
	const lzma_ret r = lzma_stream_buffer_decode(&memlimit, 0, nullptr, stream.data(), &in_pos,
						     stream.size(), out.data(), &out_pos, out_size);
	// liblzma moves the positions only on success, so a refused stream yields no output and in_pos
	// 0.
	out.resize(out_pos);
	xz_ret x;
	switch (r) {
	// The single-call decoder reports a complete stream as LZMA_OK, not LZMA_STREAM_END.
	case LZMA_OK:
		x = XZ_STREAM_END;
		break;
	case LZMA_FORMAT_ERROR:
		x = XZ_FORMAT_ERROR;
		break;
	case LZMA_OPTIONS_ERROR:
		x = XZ_OPTIONS_ERROR;
		break;
	case LZMA_DATA_ERROR:
		x = XZ_DATA_ERROR;
		break;
	case LZMA_BUF_ERROR:
		x = XZ_BUF_ERROR;
		break;
	case LZMA_UNSUPPORTED_CHECK:
		x = XZ_UNSUPPORTED_CHECK;
		break;
	case LZMA_MEM_ERROR:
		x = XZ_MEM_ERROR;
		break;
	default:
		x = XZ_MEMLIMIT_ERROR;
		break;
	}
	return outcome{x, in_pos, out};
}
#else
bool have_oracle()
{
	return false;
}
outcome oracle_decode(const bytes &, size_t)
{
	// Callers must ask have_oracle() first.
	abort();
}
#endif

uint32_t crc32(const uint8_t *p, size_t n)
{
	uint32_t c = 0xFFFFFFFFu;
	for (size_t i = 0; i < n; ++i) {
		c ^= p[i];
		// The mask 0 - (c & 1) is all ones for an odd c and 0 for an even one, so the polynomial
		// is applied without a branch.
		for (int k = 0; k < 8; ++k)
			c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
	}
	return ~c;
}

void put_le32(bytes *s, size_t at, uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		(*s)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get_le32(const bytes &s, size_t at)
{
	return static_cast<uint32_t>(s[at]) | (static_cast<uint32_t>(s[at + 1]) << 8) |
	       (static_cast<uint32_t>(s[at + 2]) << 16) | (static_cast<uint32_t>(s[at + 3]) << 24);
}

size_t block_header_size(const bytes &s, size_t at)
{
	// The size byte holds size / 4 - 1: 0x02 means 12 bytes, the last four being the CRC.
	return (s[at] + 1u) * 4u;
}

void fix_stream_header_crc(bytes *s)
{
	put_le32(s, 8, crc32(s->data() + 6, 2));
}

void fix_block_header_crc(bytes *s, size_t at)
{
	const size_t n = block_header_size(*s, at) - 4;
	put_le32(s, at + n, crc32(s->data() + at, n));
}

size_t index_start(const bytes &s)
{
	// Works back from the 12-byte footer, whose backward size is stored like the block header's: 2
	// means a 12-byte index, starting at size() - 24. An edited backward size therefore misleads
	// this function and fix_index_crc.
	return s.size() - 12 - (static_cast<size_t>(get_le32(s, s.size() - 8)) + 1) * 4;
}

void fix_index_crc(bytes *s)
{
	const size_t start = index_start(*s);
	const size_t end = s->size() - 12 - 4;
	put_le32(s, end, crc32(s->data() + start, end - start));
}

void fix_footer_crc(bytes *s)
{
	const size_t f = s->size() - 12;
	// Covers the backward size and the stream flags, but not the two magic bytes at the end.
	put_le32(s, f, crc32(s->data() + f + 4, 6));
}

}  // namespace xz_test
