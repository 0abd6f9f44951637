// The decoder's bump allocator over a heap whose words the test owns
// through got.
#include <gtest/gtest.h>

#include "bump_heap.h"
#include "got.h"

extern "C" {
// The allocator finds its heap words through addresses held in these 32-bit slots, so w's members
// must lie below 4 GiB.
uint32_t got[GOT_WORDS];
}

namespace {

struct heap_words {
	uint32_t limit, base, next;
	int32_t live;
};

class BumpHeap : public ::testing::Test {
protected:
	static constexpr uint32_t kBase = 0x40100000;  // never touched
	heap_words w{};

	void SetUp() override { use(kBase, kBase + 0x10000); }
	// A next of 0 means that no block has been placed yet; the first bump_alloc then starts from
	// base.
	void use(uint32_t base, uint32_t limit)
	{
		w = heap_words{limit, base, 0, 0};
		got[GOT_HEAP_LIMIT] = reinterpret_cast<uintptr_t>(&w.limit);
		got[GOT_HEAP_BASE] = reinterpret_cast<uintptr_t>(&w.base);
		got[GOT_HEAP_NEXT] = reinterpret_cast<uintptr_t>(&w.next);
		got[GOT_HEAP_LIVE_BLOCKS] = reinterpret_cast<uintptr_t>(&w.live);
	}
	static uint32_t addr(void *p)
	{
		return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
	}
};

TEST_F(BumpHeap, NegativeSizeChangesNothing)
{
	w.next = kBase + 8;
	w.live = 1;
	EXPECT_EQ(bump_alloc(-1), nullptr);
	EXPECT_EQ(bump_alloc(INT32_MIN), nullptr);
	EXPECT_EQ(w.next, kBase + 8);
	EXPECT_EQ(w.live, 1);
}

TEST_F(BumpHeap, FirstBlockStartsAtAlignedBase)
{
	// base + 1 rounds up to base + 4, and 16 bytes from there end at base + 20.
	use(kBase + 1, kBase + 0x10000);
	EXPECT_EQ(addr(bump_alloc(16)), kBase + 4);
	EXPECT_EQ(w.next, kBase + 20);
	EXPECT_EQ(w.live, 1);
}

TEST_F(BumpHeap, ZeroSizeIsGrantedAndCounted)
{
	EXPECT_EQ(addr(bump_alloc(0)), kBase);
	// A zero-size block does not advance next, so both share an address, yet each one counts as
	// live.
	EXPECT_EQ(addr(bump_alloc(0)), kBase);
	EXPECT_EQ(w.live, 2);
}

TEST_F(BumpHeap, BlocksAreFourByteAligned)
{
	// Starts are rounded up, not sizes: 5 bytes end at +5, so the next block starts at +8, ends at
	// +9 and is followed by +12.
	EXPECT_EQ(addr(bump_alloc(5)), kBase);
	EXPECT_EQ(addr(bump_alloc(1)), kBase + 8);
	EXPECT_EQ(addr(bump_alloc(4)), kBase + 12);
}

TEST_F(BumpHeap, LastByteIsNeverHandedOut)
{
	EXPECT_EQ(addr(bump_alloc(0xFFFF)), kBase);
	EXPECT_EQ(bump_alloc(0), nullptr);  // would end at the limit
	EXPECT_EQ(w.live, 1);
}

TEST_F(BumpHeap, RefusalLeavesNextPastTheLimitUntilEmpty)
{
	// next has already moved to the limit when the request is refused, so even 4 bytes fail
	// although no block is live.
	EXPECT_EQ(bump_alloc(0x10000), nullptr);
	EXPECT_EQ(w.next, kBase + 0x10000);
	EXPECT_EQ(w.live, 0);
	EXPECT_EQ(bump_alloc(4), nullptr);
	EXPECT_EQ(w.live, 0);
}

TEST_F(BumpHeap, HeapEmptiesWhenTheCountReachesZero)
{
	ASSERT_NE(bump_alloc(8), nullptr);
	ASSERT_NE(bump_alloc(8), nullptr);
	// Even a null pointer counts as a release: 2 to 1 keeps next, 1 to 0 moves it back to base.
	bump_free(nullptr);
	EXPECT_EQ(w.next, kBase + 16);
	bump_free(nullptr);
	EXPECT_EQ(w.next, kBase);
	EXPECT_EQ(w.live, 0);
	w.next = kBase + 40;  // a count below zero resets nothing
	bump_free(nullptr);
	EXPECT_EQ(w.live, -1);
	EXPECT_EQ(w.next, kBase + 40);
}

TEST_F(BumpHeap, DecoderBlocksLieBackToBackAndAreReleased)
{
	// 1208 + 56 = 1264 and 1264 + 28456 = 29720; all are multiples of four, so no padding appears.
	EXPECT_EQ(addr(bump_alloc(1208)), kBase);
	EXPECT_EQ(addr(bump_alloc(56)), kBase + 1208);
	EXPECT_EQ(addr(bump_alloc(28456)), kBase + 1264);
	EXPECT_EQ(w.next, kBase + 29720);
	for (int i = 0; i < 3; ++i)
		bump_free(nullptr);
	EXPECT_EQ(w.next, kBase);
	EXPECT_EQ(w.live, 0);
	EXPECT_EQ(addr(bump_alloc(4)), kBase);
}

// A request whose end wraps around the address space must not pass the
// limit test as a small address.
TEST_F(BumpHeap, WrappingRequestIsRefused)
{
	// 0xFFFF0000 + 0x7FFFFFFF wraps to 0x7FFEFFFF, and below 0x80000010 + 0x7FFFFFFF wraps to 0xF;
	// both are under their limits.
	use(0xFFFF0000, 0xFFFFFFF0);
	EXPECT_EQ(bump_alloc(0x7FFFFFFF), nullptr);
	EXPECT_EQ(w.live, 0);
	use(0x80000000, 0x80010000);
	w.next = 0x80000010;
	EXPECT_EQ(bump_alloc(INT32_MAX), nullptr);
	EXPECT_EQ(w.live, 0);
}

}  // namespace
