// The .xz container: stream header, blocks, index and footer, decoded in
// one pass over the whole input (single-call mode).
#include "xz_private.h"

// The boot benchmark's time stamps (its build alone defines
// OMREK_BENCH_MARKS and provides bench_mark).
#ifdef OMREK_BENCH_MARKS
extern "C" void bench_mark(const char *name);
#define BENCH_MARK(name) bench_mark(name)
#else
#define BENCH_MARK(name) ((void)0)
#endif

namespace xz {
namespace {

constexpr uint8_t kHeaderMagic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr uint8_t kFooterMagic[2] = {'Y', 'Z'};
constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kFooterSize = 12;
constexpr uint32_t kCheckNone = 0x00;
constexpr uint32_t kCheckCrc32 = 0x01;
constexpr uint64_t kFilterArm = 0x07;
constexpr uint64_t kFilterLzma2 = 0x21;
constexpr uint32_t kDictByteMax = 39;
constexpr uint64_t kVliMax = UINT64_MAX / 2;

uint32_t le32(const uint8_t *p)
{
	return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
	       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The part of the caller's buffers the stream occupies.
struct cursor : xz_buf {
	size_t left() const { return in_size - in_pos; }
	// Takes n bytes, or returns NULL when the input ends first.
	const uint8_t *take(size_t n)
	{
		if (left() < n)
			return nullptr;
		const uint8_t *p = in + in_pos;
		in_pos += n;
		return p;
	}
};

// Variable-length integer from buf[*pos, size). False when it runs past
// size, is longer than nine bytes or is not in its shortest form.
bool read_vli(const uint8_t *buf, size_t size, size_t *pos, uint64_t *value)
{
	uint64_t v = 0;
	for (uint32_t i = 0; i < 9; ++i) {
		if (*pos >= size)
			return false;
		const uint8_t byte = buf[(*pos)++];
		v |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
		if ((byte & 0x80) == 0) {
			if (byte == 0 && i != 0)
				return false;
			*value = v;
			return true;
		}
	}
	return false;
}

uint32_t crc32_u64(uint64_t v, uint32_t crc)
{
	uint8_t b[8];
	for (int i = 0; i < 8; ++i)
		b[i] = static_cast<uint8_t>(v >> (8 * i));
	return crc32(b, 8, crc);
}

// Adds one (unpadded, uncompressed) record to a running summary.
void add_record(main_fields *sum, uint64_t unpadded, uint64_t uncompressed)
{
	sum->block_count += 1;
	sum->unpadded_sum += unpadded;
	sum->uncompressed_sum += uncompressed;
	sum->records_crc = crc32_u64(uncompressed, crc32_u64(unpadded, sum->records_crc));
}

// Dictionary size coded by the LZMA2 property byte (at most 39).
uint32_t dict_size_of(uint32_t byte)
{
	return (2u | (byte & 1u)) << (byte / 2 + 11);
}

[[nodiscard]] xz_ret decode_stream_header(xz_dec *s, cursor *c)
{
	// Wrong magic is a format error even in an input too short for a header.
	const size_t have = c->left() < 6 ? c->left() : 6;
	for (size_t i = 0; i < have; ++i)
		if (c->in[c->in_pos + i] != kHeaderMagic[i])
			return XZ_FORMAT_ERROR;
	const uint8_t *h = c->take(kHeaderSize);
	if (h == nullptr)
		return XZ_DATA_ERROR;
	if (crc32(h + 6, 2, 0) != le32(h + 8))
		return XZ_DATA_ERROR;
	if (h[6] != 0 || (h[7] & 0xF0) != 0)
		return XZ_OPTIONS_ERROR;
	const uint32_t check = h[7];
	if (check != kCheckNone && check != kCheckCrc32)
		return XZ_OPTIONS_ERROR;
	s->f.stream_flags = check;
	s->f.check_size = check == kCheckCrc32 ? 4 : 0;
	return XZ_OK;
}

// Block header fields that the decoding needs.
struct block_header {
	uint32_t size;
	bool has_compressed;
	bool has_uncompressed;
	uint64_t compressed;
	uint64_t uncompressed;
	bool arm;
	uint32_t dict_size;
};

[[nodiscard]] xz_ret decode_block_header(cursor *c, block_header *bh)
{
	const uint32_t size = (static_cast<uint32_t>(c->in[c->in_pos]) + 1) * 4;
	const uint8_t *h = c->take(size);
	if (h == nullptr)
		return XZ_DATA_ERROR;
	const size_t end = size - 4;
	if (crc32(h, end, 0) != le32(h + end))
		return XZ_DATA_ERROR;

	const uint8_t flags = h[1];
	if ((flags & 0x3C) != 0)
		return XZ_OPTIONS_ERROR;
	const uint32_t filters = (flags & 0x03) + 1u;
	if (filters > 2)
		return XZ_OPTIONS_ERROR;
	size_t pos = 2;
	bh->size = size;
	bh->has_compressed = (flags & 0x40) != 0;
	bh->has_uncompressed = (flags & 0x80) != 0;
	if (bh->has_compressed) {
		if (!read_vli(h, end, &pos, &bh->compressed) || bh->compressed == 0)
			return XZ_DATA_ERROR;
	}
	if (bh->has_uncompressed) {
		if (!read_vli(h, end, &pos, &bh->uncompressed))
			return XZ_DATA_ERROR;
	}

	bh->arm = filters == 2;
	for (uint32_t i = 0; i < filters; ++i) {
		uint64_t id, props;
		if (!read_vli(h, end, &pos, &id) || !read_vli(h, end, &pos, &props))
			return XZ_DATA_ERROR;
		if (props > end - pos)
			return XZ_DATA_ERROR;
		const bool last = i + 1 == filters;
		if (!last) {
			// The only filter allowed in front of LZMA2, without a start offset.
			if (id != kFilterArm || props != 0)
				return XZ_OPTIONS_ERROR;
			continue;
		}
		if (id != kFilterLzma2 || props != 1)
			return XZ_OPTIONS_ERROR;
		const uint32_t dict_byte = h[pos++];
		if (dict_byte > kDictByteMax)
			return XZ_OPTIONS_ERROR;
		bh->dict_size = dict_size_of(dict_byte);
	}
	for (; pos < end; ++pos)
		if (h[pos] != 0)
			return XZ_OPTIONS_ERROR;
	return XZ_OK;
}

// Undoes the ARM filter on a decoded block and returns the CRC-32 of the
// result (computed with or without a check; the caller compares it only
// when the stream has one). An aligned block of some size takes both in one
// word-wise pass; the extra tables cost more than they save on a small one.
uint32_t finish_block(xz_dec *s, uint8_t *data, size_t size)
{
	constexpr size_t kWordsFrom = 4096;
	const bool arm = s->f.bcj->active != 0;
	const bool words = (reinterpret_cast<uintptr_t>(data) & 3) == 0 && size >= kWordsFrom;
	uint32_t crc;
	BENCH_MARK("check_start");
	if (words) {
		crc32_make_tables(s->f.lzma2->crc);
		crc = xz_crc32_unfilter(data, size, arm ? kBlByte : kNoByte, s->f.lzma2->crc);
	} else {
		if (arm)
			bcj_arm_decode(data, size);
		crc = crc32(data, size, 0);
	}
	BENCH_MARK("check_end");
#ifdef OMREK_BENCH_MARKS
	// The CRC-32 alone once more (read only: no word has the top byte
	// kNoByte), so that the benchmark can tell the filter's share.
	BENCH_MARK("crc_start");
	if (words)
		(void)xz_crc32_unfilter(data, size, kNoByte, s->f.lzma2->crc);  // only counted
	BENCH_MARK("crc_end");
#endif
	return crc;
}

[[nodiscard]] xz_ret decode_block(xz_dec *s, cursor *c)
{
	block_header bh;
	xz_ret ret = decode_block_header(c, &bh);
	if (ret != XZ_OK)
		return ret;

	// Declared sizes narrow the limits, so the data cannot run past them.
	lzma2_io io;
	io.in = c->in;
	io.in_pos = c->in_pos;
	io.in_limit = c->in_size;
	if (bh.has_compressed && bh.compressed < c->left())
		io.in_limit = c->in_pos + bh.compressed;
	io.out = c->out;
	io.out_pos = c->out_pos;
	io.out_limit = c->out_size;
	bool out_declared = false;
	if (bh.has_uncompressed && bh.uncompressed < c->out_size - c->out_pos) {
		io.out_limit = c->out_pos + bh.uncompressed;
		out_declared = true;
	}

	lzma2_reset(s->f.lzma2, bh.dict_size);
	s->f.bcj->active = bh.arm ? 1 : 0;
	const size_t in_start = c->in_pos;
	const size_t out_start = c->out_pos;
	ret = lzma2_decode(s->f.lzma2, &io);
	c->in_pos = io.in_pos;
	c->out_pos = io.out_pos;
	if (ret == XZ_BUF_ERROR && out_declared)
		return XZ_DATA_ERROR;
	if (ret != XZ_STREAM_END)
		return ret;

	const uint64_t compressed = c->in_pos - in_start;
	const size_t uncompressed = c->out_pos - out_start;
	if (bh.has_compressed && compressed != bh.compressed)
		return XZ_DATA_ERROR;
	if (bh.has_uncompressed && uncompressed != bh.uncompressed)
		return XZ_DATA_ERROR;

	const uint32_t check = finish_block(s, c->out + out_start, uncompressed);

	// Block padding up to a multiple of four, zero.
	const uint32_t pad = static_cast<uint32_t>(0u - (bh.size + compressed)) & 3u;
	const uint8_t *p = c->take(pad);
	if (p == nullptr)
		return XZ_DATA_ERROR;
	for (uint32_t i = 0; i < pad; ++i)
		if (p[i] != 0)
			return XZ_DATA_ERROR;

	if (s->f.check_size != 0) {
		const uint8_t *stored = c->take(4);
		if (stored == nullptr)
			return XZ_DATA_ERROR;
		if (check != le32(stored))
			return XZ_DATA_ERROR;
	}
	add_record(&s->f, bh.size + compressed + s->f.check_size, uncompressed);
	return XZ_OK;
}

// The index must list exactly the blocks decoded; returns its size
// (CRC included) through *size.
[[nodiscard]] xz_ret decode_index(xz_dec *s, cursor *c, size_t *size)
{
	const size_t start = c->in_pos;
	++c->in_pos;  // the zero indicator byte, already seen
	uint64_t count;
	if (!read_vli(c->in, c->in_size, &c->in_pos, &count))
		return XZ_DATA_ERROR;
	if (count != s->f.block_count)
		return XZ_DATA_ERROR;
	main_fields listed = {};
	for (uint64_t i = 0; i < count; ++i) {
		uint64_t unpadded, uncompressed;
		if (!read_vli(c->in, c->in_size, &c->in_pos, &unpadded) ||
		    !read_vli(c->in, c->in_size, &c->in_pos, &uncompressed))
			return XZ_DATA_ERROR;
		if (unpadded == 0 || unpadded > kVliMax - 3 || uncompressed > kVliMax)
			return XZ_DATA_ERROR;
		add_record(&listed, unpadded, uncompressed);
	}
	if (listed.unpadded_sum != s->f.unpadded_sum ||
	    listed.uncompressed_sum != s->f.uncompressed_sum ||
	    listed.records_crc != s->f.records_crc)
		return XZ_DATA_ERROR;
	while ((c->in_pos - start) & 3) {
		const uint8_t *p = c->take(1);
		if (p == nullptr)
			return XZ_DATA_ERROR;
		if (*p != 0)
			return XZ_DATA_ERROR;
	}
	const size_t fields = c->in_pos - start;
	const uint8_t *crc = c->take(4);
	if (crc == nullptr)
		return XZ_DATA_ERROR;
	if (crc32(c->in + start, fields, 0) != le32(crc))
		return XZ_DATA_ERROR;
	*size = fields + 4;
	return XZ_OK;
}

[[nodiscard]] xz_ret decode_stream_footer(xz_dec *s, cursor *c, size_t index_size)
{
	const uint8_t *f = c->take(kFooterSize);
	if (f == nullptr)
		return XZ_DATA_ERROR;
	if (f[10] != kFooterMagic[0] || f[11] != kFooterMagic[1])
		return XZ_DATA_ERROR;
	if (crc32(f + 4, 6, 0) != le32(f))
		return XZ_DATA_ERROR;
	if (f[8] != 0 || (f[9] & 0xF0) != 0)
		return XZ_OPTIONS_ERROR;
	if (f[9] != s->f.stream_flags)
		return XZ_DATA_ERROR;
	const uint64_t backward = (static_cast<uint64_t>(le32(f + 4)) + 1) * 4;
	if (backward != index_size)
		return XZ_DATA_ERROR;
	return XZ_STREAM_END;
}

[[nodiscard]] xz_ret decode_stream(xz_dec *s, cursor *c)
{
	s->f.block_count = 0;
	s->f.unpadded_sum = 0;
	s->f.uncompressed_sum = 0;
	s->f.records_crc = 0;
	xz_ret ret = decode_stream_header(s, c);
	if (ret != XZ_OK)
		return ret;
	for (;;) {
		if (c->left() == 0)
			return XZ_DATA_ERROR;
		if (c->in[c->in_pos] == 0x00)
			break;  // index indicator
		ret = decode_block(s, c);
		if (ret != XZ_OK)
			return ret;
	}
	size_t index_size;
	ret = decode_index(s, c, &index_size);
	if (ret != XZ_OK)
		return ret;
	return decode_stream_footer(s, c, index_size);
}

}  // namespace
}  // namespace xz

extern "C" xz_dec *xz_dec_init(xz_mode mode, uint32_t dict_max)
{
	(void)dict_max;  // the output buffer is the dictionary
	if (mode != XZ_SINGLE)
		return nullptr;
	void *main_block = bump_alloc(XZ_MAIN_STATE_BYTES);
	if (main_block == nullptr)
		return nullptr;
	void *bcj_block = bump_alloc(XZ_BCJ_STATE_BYTES);
	if (bcj_block == nullptr) {
		bump_free(main_block);
		return nullptr;
	}
	void *lzma2_block = bump_alloc(XZ_LZMA2_STATE_BYTES);
	if (lzma2_block == nullptr) {
		bump_free(bcj_block);
		bump_free(main_block);
		return nullptr;
	}
	xz_dec *s = static_cast<xz_dec *>(main_block);
	s->f.bcj = static_cast<xz::xz_bcj *>(bcj_block);
	s->f.lzma2 = static_cast<xz::xz_lzma2 *>(lzma2_block);
	s->f.bcj->active = 0;
	xz::lzma2_reset(s->f.lzma2, 0);
	return s;
}

extern "C" xz_ret xz_dec_run(xz_dec *s, xz_buf *b)
{
	if (b->in_pos > b->in_size || b->out_pos > b->out_size)
		return XZ_BUF_ERROR;
	xz::cursor c{*b};
	const xz_ret ret = xz::decode_stream(s, &c);
	b->in_pos = c.in_pos;
	b->out_pos = c.out_pos;
	return ret;
}

extern "C" void xz_dec_end(xz_dec *s)
{
	if (s == nullptr)
		return;
	xz::xz_lzma2 *lzma2 = s->f.lzma2;
	xz::xz_bcj *bcj = s->f.bcj;
	bump_free(lzma2);
	bump_free(bcj);
	bump_free(s);
}
