// A fixed buffer of report text: what does not fit is cut, and room for the
// NUL is always kept. No division anywhere (the kernel has no routine for it).
#ifndef OMREK_TESTKERNEL_TEXT_BUF_H
#define OMREK_TESTKERNEL_TEXT_BUF_H

#include <stdint.h>

struct text_buf {
	static constexpr uint32_t CAP = 168;
	char text[CAP];
	uint32_t used;

	text_buf() : used(0) { text[0] = '\0'; }

	void put(char c)
	{
		if (used + 1 < CAP) {
			text[used++] = c;
			text[used] = '\0';
		}
	}

	void put(const char *s)
	{
		for (; *s != '\0'; s++) {
			put(*s);
		}
	}

	// The low 4 * digits bits of v, most significant digit first, lower case.
	void put_hex(uint64_t v, uint32_t digits)
	{
		for (uint32_t i = digits; i > 0; i--) {
			uint32_t d = static_cast<uint32_t>(v >> ((i - 1) * 4)) & 0xF;
			put(static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
		}
	}

	void put_dec(uint32_t v)
	{
		// Not static: an inline function's static table would be reached through the GOT.
		const uint32_t powers[] = {1000000000, 100000000, 10000000, 1000000, 100000,
					   10000,      1000,      100,      10,      1};
		bool started = false;
		for (uint32_t p : powers) {
			char digit = '0';
			while (v >= p) {
				v -= p;
				digit++;
			}
			if (digit != '0' || started || p == 1) {
				put(digit);
				started = true;
			}
		}
	}
};

#endif
