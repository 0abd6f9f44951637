// LZMA2 chunk sequencing around the LZMA symbol decoder (xz_lzma.h).
//
// Single-call mode: the whole output buffer is the dictionary, so matches
// are copied inside the output and nothing is staged. Each LZMA chunk is
// decoded in one call of lzma_decode; input reads are bounded by the
// chunk's compressed size and output writes by the caller's buffer.
#include "xz_lzma.h"
#include "xz_mem.h"
#include "xz_private.h"

namespace xz {
namespace {

constexpr uint32_t kRcTop = 1u << 24;
constexpr uint16_t kProbInit = 1u << 10;  // one half, in 11 bits

void lzma_reset_state(xz_lzma2 *s)
{
	lzma2_fields &f = s->f;
	f.state = 0;
	f.rep0 = f.rep1 = f.rep2 = f.rep3 = 0;
	// Everything before the literal coders, then the coders in use.
	uint16_t *p = reinterpret_cast<uint16_t *>(&s->p);
	const size_t n = offsetof(lzma_probs, literal) / sizeof(uint16_t) +
			 (kLiteralCoderSize << (f.lc + f.lp));
	for (size_t i = 0; i < n; ++i)
		p[i] = kProbInit;
}

uint32_t be16(const uint8_t *p)
{
	return (static_cast<uint32_t>(p[0]) << 8) | p[1];
}

}  // namespace

void lzma2_reset(xz_lzma2 *s, uint32_t dict_size)
{
	s->f.need_dict_reset = 1;
	s->f.need_props = 1;
	s->f.dict_size = dict_size;
	s->f.dict_start = 0;
}

xz_ret lzma2_decode(xz_lzma2 *s, lzma2_io *io)
{
	lzma2_fields &f = s->f;
	for (;;) {
		if (io->in_pos >= io->in_limit)
			return XZ_DATA_ERROR;
		const uint32_t control = io->in[io->in_pos++];
		if (control == 0x00)
			return XZ_STREAM_END;

		if (control >= 0xE0 || control == 0x01) {
			f.need_props = 1;
			f.need_dict_reset = 0;
			f.dict_start = io->out_pos;
		} else if (f.need_dict_reset) {
			return XZ_DATA_ERROR;
		}
		uint8_t *const dict = io->out + f.dict_start;

		if (control < 0x80) {
			// Stored chunk (0x01 with, 0x02 without dictionary reset).
			if (control > 0x02)
				return XZ_DATA_ERROR;
			if (io->in_limit - io->in_pos < 2)
				return XZ_DATA_ERROR;
			const size_t size = be16(io->in + io->in_pos) + 1;
			io->in_pos += 2;
			const size_t in_avail = io->in_limit - io->in_pos;
			const size_t out_avail = io->out_limit - io->out_pos;
			if (size > in_avail || size > out_avail)
				return out_avail < in_avail ? XZ_BUF_ERROR : XZ_DATA_ERROR;
			memmove(io->out + io->out_pos, io->in + io->in_pos, size);
			io->in_pos += size;
			io->out_pos += size;
			continue;
		}

		// LZMA chunk: sizes, then the properties byte when new ones are set.
		const uint32_t header = control >= 0xC0 ? 5 : 4;
		if (io->in_limit - io->in_pos < header)
			return XZ_DATA_ERROR;
		const uint8_t *h = io->in + io->in_pos;
		const size_t out_size = (((control & 0x1F) << 16) | be16(h)) + 1;
		const size_t in_size = be16(h + 2) + 1;
		io->in_pos += header;
		if (control >= 0xC0) {
			// props = (pb * 5 + lp) * 9 + lc, split without a division routine.
			uint32_t props = h[4];
			if (props > (4 * 5 + 4) * 9 + 8)
				return XZ_DATA_ERROR;
			f.pb = 0;
			while (props >= 45) {
				props -= 45;
				++f.pb;
			}
			f.lp = 0;
			while (props >= 9) {
				props -= 9;
				++f.lp;
			}
			f.lc = props;
			if (f.lc + f.lp > 4)
				return XZ_DATA_ERROR;
			f.need_props = 0;
			lzma_reset_state(s);
		} else if (f.need_props) {
			return XZ_DATA_ERROR;
		} else if (control >= 0xA0) {
			lzma_reset_state(s);
		}

		// The range coder starts with a zero byte and the 32-bit code.
		if (in_size < 5)
			return XZ_DATA_ERROR;
		const size_t in_avail = io->in_limit - io->in_pos;
		const bool in_short = in_size > in_avail;
		const uint8_t *const chunk = io->in + io->in_pos;
		const uint8_t *const chunk_end = chunk + (in_short ? in_avail : in_size);
		if (chunk_end - chunk < 5)
			return XZ_DATA_ERROR;
		if (chunk[0] != 0x00)
			return XZ_DATA_ERROR;
		lzma_run r;
		r.code = (static_cast<uint32_t>(chunk[1]) << 24) |
			 (static_cast<uint32_t>(chunk[2]) << 16) |
			 (static_cast<uint32_t>(chunk[3]) << 8) | chunk[4];
		r.range = 0xFFFFFFFFu;
		r.in = reinterpret_cast<uintptr_t>(chunk + 5);
		r.in_end = reinterpret_cast<uintptr_t>(chunk_end);

		const size_t chunk_out_end = io->out_pos + out_size;
		const bool out_short = io->out_limit - io->out_pos < out_size;
		r.dict = dict;
		r.pos = io->out_pos - f.dict_start;
		r.end = (out_short ? io->out_limit : chunk_out_end) - f.dict_start;
		const uint32_t stop = lzma_decode(s, &r);
		io->out_pos = f.dict_start + r.pos;
		const bool eof = r.in > r.in_end;
		const uint8_t *in = eof ? chunk_end : reinterpret_cast<const uint8_t *>(r.in);
		io->in_pos = static_cast<size_t>(in - io->in);
		if (stop == LZMA_STOP_CORRUPT || eof)
			return XZ_DATA_ERROR;
		if (io->out_pos != chunk_out_end || stop == LZMA_STOP_LIMIT) {
			// More output was wanted than the limit allows.
			if (!out_short)
				return XZ_DATA_ERROR;
			return in_short && in == chunk_end ? XZ_DATA_ERROR : XZ_BUF_ERROR;
		}
		// The chunk must end exactly with its input, the coder flushed.
		if (r.range < kRcTop) {
			if (in == chunk_end)
				return XZ_DATA_ERROR;
			r.code = (r.code << 8) | *in++;
			io->in_pos = static_cast<size_t>(in - io->in);
		}
		if (in_short || in != chunk_end || r.code != 0)
			return XZ_DATA_ERROR;
	}
}

}  // namespace xz
