// Shift-and-subtract division over 32-bit words.

#include "division.h"

namespace {

struct udiv_result {
	uint32_t quot;
	uint32_t rem;
};

// d != 0. Aligns the divisor's top bit with the dividend's, then produces
// one quotient bit per step.
udiv_result udiv32(uint32_t n, uint32_t d)
{
	udiv_result r{0, n};
	if (n < d)
		return r;
	int shift = __builtin_clz(d) - __builtin_clz(n);
	uint32_t dd = d << shift;
	for (; shift >= 0; shift--, dd >>= 1) {
		r.quot <<= 1;
		if (r.rem >= dd) {
			r.rem -= dd;
			r.quot |= 1;
		}
	}
	return r;
}

uint64_t pack(uint32_t quot, uint32_t rem)
{
	return static_cast<uint64_t>(rem) << 32 | quot;
}

uint32_t magnitude(int32_t v)
{
	return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// Signed division truncates toward zero; the remainder takes the sign of the
// dividend. INT32_MIN / -1 wraps to INT32_MIN, as the hardware divide does.
udiv_result sdiv32(int32_t n, int32_t d)
{
	udiv_result r = udiv32(magnitude(n), magnitude(d));
	if ((n < 0) != (d < 0))
		r.quot = 0u - r.quot;
	if (n < 0)
		r.rem = 0u - r.rem;
	return r;
}

}  // namespace

extern "C" {

void LIB_NAME(div0_trampoline)(void)
{
	LIB_NAME(on_divide_by_zero)();
}

uint32_t LIB_NAME(__aeabi_uidiv)(uint32_t n, uint32_t d)
{
	if (d == 0)
		LIB_NAME(div0_trampoline)();
	return udiv32(n, d).quot;
}

uint64_t LIB_NAME(__aeabi_uidivmod)(uint32_t n, uint32_t d)
{
	if (d == 0)
		LIB_NAME(div0_trampoline)();
	const udiv_result r = udiv32(n, d);
	return pack(r.quot, r.rem);
}

int32_t LIB_NAME(__aeabi_idiv)(int32_t n, int32_t d)
{
	if (d == 0)
		LIB_NAME(div0_trampoline)();
	return static_cast<int32_t>(sdiv32(n, d).quot);
}

uint64_t LIB_NAME(__aeabi_idivmod)(int32_t n, int32_t d)
{
	if (d == 0)
		LIB_NAME(div0_trampoline)();
	const udiv_result r = sdiv32(n, d);
	return pack(r.quot, r.rem);
}

}  // extern "C"
