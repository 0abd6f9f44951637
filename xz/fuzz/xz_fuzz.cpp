// libFuzzer target for the decoder, checked against liblzma.
//
// An input starting with 0xFD is taken as a whole .xz stream. Any other
// input is [flags][dictionary byte][raw LZMA2 data]: it is wrapped into a
// stream with one block (ARM filter when flags bit 0 is set) whose index
// and footer are built from what liblzma makes of the raw data, so that
// the fuzzer reaches deep into the LZMA2 decoder past the CRC-protected
// headers.
//
// Checked on every input: the decoder ends in a defined result (never
// XZ_OK), touches nothing outside its buffers (AddressSanitizer), and when
// it accepts a stream, liblzma accepts it too with the same bytes; a
// wrapped stream that liblzma decodes, it decodes too.
#include <lzma.h>
#include <sanitizer/asan_interface.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "xz_host.h"

namespace {

constexpr size_t kMaxOut = 1u << 18;

// Output buffers live at the end of this one, the bytes in front of them
// poisoned, so a write on either side of [out, out + out_size) is caught.
alignas(64) uint8_t g_out[kMaxOut];

// liblzma's allocations, cached by size: the dictionary is taken and
// given back on every input, and fresh large blocks are slow to map.
struct cached_block {
	void *p;
	size_t size;
};
cached_block g_cache[8];

void *cached_alloc(void *, size_t nmemb, size_t size)
{
	const size_t bytes = nmemb * size;
	for (cached_block &c : g_cache)
		if (c.p != nullptr && c.size == bytes) {
			void *p = c.p;
			c.p = nullptr;
			return p;
		}
	void *p = malloc(bytes + sizeof(size_t));
	if (p == nullptr)
		return nullptr;
	*static_cast<size_t *>(p) = bytes;
	return static_cast<size_t *>(p) + 1;
}

void cached_free(void *, void *ptr)
{
	if (ptr == nullptr)
		return;
	void *base = static_cast<size_t *>(ptr) - 1;
	const size_t bytes = *static_cast<size_t *>(base);
	for (cached_block &c : g_cache)
		if (c.p == nullptr) {
			c = {ptr, bytes};
			return;
		}
	free(base);
}

const lzma_allocator g_allocator = {cached_alloc, cached_free, nullptr};

uint32_t crc32(const uint8_t *p, size_t n)
{
	return lzma_crc32(p, n, 0);
}

void put_le32(std::vector<uint8_t> *v, uint32_t x)
{
	for (int i = 0; i < 4; ++i)
		v->push_back(static_cast<uint8_t>(x >> (8 * i)));
}

void put_vli(std::vector<uint8_t> *v, uint64_t x)
{
	while (x >= 0x80) {
		v->push_back(static_cast<uint8_t>(x) | 0x80);
		x >>= 7;
	}
	v->push_back(static_cast<uint8_t>(x));
}

// Wraps raw LZMA2 data into a stream (check none). When liblzma decodes
// the raw data, the stream is complete and *expected gets its output.
std::vector<uint8_t> wrap(const uint8_t *data, size_t size, std::vector<uint8_t> *expected,
			  bool *complete)
{
	const bool arm = (data[0] & 1) != 0;
	const uint8_t dict_byte = data[1] % 40;
	const uint8_t *raw = data + 2;
	const size_t raw_size = size - 2;
	std::vector<uint8_t> s = {0xFD, '7', 'z', 'X', 'Z', 0x00, 0x00, 0x00};
	put_le32(&s, crc32(s.data() + 6, 2));
	const size_t bh = s.size();
	s.push_back(0);  // header size, set below
	s.push_back(arm ? 0x01 : 0x00);
	if (arm) {
		s.push_back(0x07);
		s.push_back(0x00);
	}
	s.push_back(0x21);
	s.push_back(0x01);
	s.push_back(dict_byte);
	while ((s.size() - bh) % 4 != 0)
		s.push_back(0);
	s[bh] = static_cast<uint8_t>((s.size() - bh + 4) / 4 - 1);
	put_le32(&s, crc32(s.data() + bh, s.size() - bh));
	const size_t bh_size = s.size() - bh;

	lzma_options_lzma opt;
	lzma_lzma_preset(&opt, 0);
	// The output never passes kMaxOut, so a larger dictionary would change
	// nothing but liblzma's memory use.
	opt.dict_size = (2u | (dict_byte & 1u)) << (dict_byte / 2 + 11);
	if (opt.dict_size > kMaxOut)
		opt.dict_size = kMaxOut;
	lzma_filter filters[3];
	int n = 0;
	if (arm)
		filters[n++] = {LZMA_FILTER_ARM, nullptr};
	filters[n++] = {LZMA_FILTER_LZMA2, &opt};
	filters[n] = {LZMA_VLI_UNKNOWN, nullptr};
	expected->assign(kMaxOut, 0);
	size_t in_pos = 0, out_pos = 0;
	const lzma_ret r = lzma_raw_buffer_decode(filters, &g_allocator, raw, &in_pos, raw_size,
						  expected->data(), &out_pos, expected->size());
	*complete = r == LZMA_OK;
	if (!*complete) {
		s.insert(s.end(), raw, raw + raw_size);
		return s;
	}
	expected->resize(out_pos);
	s.insert(s.end(), raw, raw + in_pos);
	while ((s.size() - bh) % 4 != 0)
		s.push_back(0);
	const size_t index = s.size();
	s.push_back(0x00);
	put_vli(&s, 1);
	put_vli(&s, bh_size + in_pos);
	put_vli(&s, out_pos);
	while ((s.size() - index) % 4 != 0)
		s.push_back(0);
	put_le32(&s, crc32(s.data() + index, s.size() - index));
	const uint32_t backward = static_cast<uint32_t>((s.size() - index) / 4 - 1);
	std::vector<uint8_t> footer;
	put_le32(&footer, backward);
	footer.push_back(0x00);
	footer.push_back(0x00);
	put_le32(&s, crc32(footer.data(), footer.size()));
	s.insert(s.end(), footer.begin(), footer.end());
	s.push_back('Y');
	s.push_back('Z');
	return s;
}

// Runs the decoder over a copy of the stream in a buffer of exactly its
// size, into an output of exactly out_size bytes.
xz_host::decode_result run(const std::vector<uint8_t> &stream, size_t out_size,
			   std::vector<uint8_t> *out)
{
	const std::vector<uint8_t> in(stream);
	uint8_t *o = g_out + kMaxOut - out_size;
	ASAN_POISON_MEMORY_REGION(g_out, kMaxOut - out_size);
	const xz_host::decode_result r = xz_host::decode(in.data(), in.size(), o, out_size);
	ASAN_UNPOISON_MEMORY_REGION(g_out, kMaxOut - out_size);
	if (r.ret < XZ_STREAM_END || r.ret > XZ_BUF_ERROR || r.ret == XZ_UNSUPPORTED_CHECK ||
	    r.ret == XZ_MEM_ERROR || r.ret == XZ_MEMLIMIT_ERROR)
		abort();
	if (r.in_pos > stream.size() || r.out_pos > out_size)
		abort();
	out->assign(o, o + r.out_pos);
	return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2)
		return 0;
	static std::vector<uint8_t> stream;
	static std::vector<uint8_t> expected;
	bool complete = false;
	bool unknown = false;
	bool wrapped = false;
	if (data[0] == 0xFD) {
		stream.assign(data, data + size);
		expected.assign(kMaxOut, 0);
		uint64_t memlimit = 64u << 20;
		size_t in_pos = 0, out_pos = 0;
		const lzma_ret lr = lzma_stream_buffer_decode(
			&memlimit, 0, &g_allocator, stream.data(), &in_pos, stream.size(),
			expected.data(), &out_pos, expected.size());
		// Beyond liblzma's memory limit there is no verdict to compare with.
		if (lr == LZMA_MEMLIMIT_ERROR)
			unknown = true;
		complete = lr == LZMA_OK;
		expected.resize(out_pos);
	} else {
		wrapped = true;
		stream = wrap(data, size, &expected, &complete);
	}

	static std::vector<uint8_t> out;
	const size_t out_size = complete ? expected.size() : kMaxOut;
	const xz_host::decode_result r = run(stream, out_size, &out);
	// A wrapped stream that liblzma decodes completely is one this decoder
	// supports, so it must decode it too.
	if (wrapped && complete && r.ret != XZ_STREAM_END)
		abort();
	if (r.ret == XZ_STREAM_END) {
		if (unknown)
			return 0;
		if (!complete || out != expected)
			abort();
		// One byte less room must be refused as too small.
		if (!expected.empty() && run(stream, expected.size() - 1, &out).ret != XZ_BUF_ERROR)
			abort();
	}
	return 0;
}
