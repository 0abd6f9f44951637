// The formatter's output position over a caller's buffer. Every byte
// advances the position; only bytes below the size are stored.
#pragma once

#include <stdint.h>

struct fmt_out {
	char *buf;
	uint32_t size;
	uint32_t pos;

	void put(char c)
	{
		if (pos < size)
			buf[pos] = c;
		pos++;
	}

	void repeat(char c, uint32_t n)
	{
		while (n-- > 0)
			put(c);
	}

	// A multi-byte UTF-8 sequence: stored only whole and only when it ends
	// before the buffer's last byte (which the final NUL may need);
	// otherwise a 0 byte marks where it would have started.
	void put_seq(const char *seq, uint32_t len)
	{
		if (pos + len < size) {
			for (uint32_t i = 0; i < len; i++)
				buf[pos + i] = seq[i];
		} else if (pos < size) {
			buf[pos] = 0;
		}
		pos += len;
	}
};
