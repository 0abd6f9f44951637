// The ARM run-time division routines against the compiler's own division.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <unistd.h>

#include "division.h"

extern "C" void omrek_on_divide_by_zero(void)
{
	// The real hook halts; here the process ends with a code the test expects.
	_exit(42);
}

namespace {

// clang-format off
const uint32_t kUnsigned[] = {
	0, 1, 2, 3, 7, 10, 0x7F, 0x80, 0xFF, 0x100, 1000, 0xFFFF, 0x10000,
	0x12345678, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF,
};
// clang-format on

// clang-format off
const int32_t kSigned[] = {
	0, 1, -1, 2, -2, 3, -3, 7, -7, 10, -10, 1000, -1000, 0x12345678,
	-0x12345678, INT32_MAX, INT32_MIN, INT32_MIN + 1, INT32_MAX - 1,
};
// clang-format on

TEST(Division, UnsignedTable)
{
	for (uint32_t n : kUnsigned) {
		for (uint32_t d : kUnsigned) {
			if (d == 0)
				continue;
			SCOPED_TRACE(::testing::Message() << n << " / " << d);
			EXPECT_EQ(omrek___aeabi_uidiv(n, d), n / d);
			const uint64_t qr = omrek___aeabi_uidivmod(n, d);
			EXPECT_EQ(static_cast<uint32_t>(qr), n / d);
			EXPECT_EQ(static_cast<uint32_t>(qr >> 32), n % d);
		}
	}
}

TEST(Division, SignedTable)
{
	for (int32_t n : kSigned) {
		for (int32_t d : kSigned) {
			if (d == 0)
				continue;
			SCOPED_TRACE(::testing::Message() << n << " / " << d);
			int32_t q, r;
			if (n == INT32_MIN && d == -1) {
				// Overflows in C; the routine wraps like a divide instruction.
				q = INT32_MIN;
				r = 0;
			} else {
				q = n / d;
				r = n % d;
			}
			EXPECT_EQ(omrek___aeabi_idiv(n, d), q);
			const uint64_t qr = omrek___aeabi_idivmod(n, d);
			EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(qr)), q);
			EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(qr >> 32)), r);
		}
	}
}

TEST(DivisionDeathTest, ZeroDivisorEndsInTheHook)
{
	EXPECT_EXIT(omrek___aeabi_uidiv(5, 0), ::testing::ExitedWithCode(42), "");
	EXPECT_EXIT(omrek___aeabi_uidivmod(5, 0), ::testing::ExitedWithCode(42), "");
	EXPECT_EXIT(omrek___aeabi_idiv(-5, 0), ::testing::ExitedWithCode(42), "");
	EXPECT_EXIT(omrek___aeabi_idivmod(0, 0), ::testing::ExitedWithCode(42), "");
}

}  // namespace
