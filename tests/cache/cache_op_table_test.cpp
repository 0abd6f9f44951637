// The processor table: which entry and which routines an ID value gets,
// through the same table walk that dispatch_cache_op runs.
#include <gtest/gtest.h>

#include <stdint.h>

#include "cache_defs.h"

extern "C" {
const cache_op_entry *cache_op_entry_for(uint32_t midr);
void enable_caches_v4();
void enable_caches_v6();
void enable_caches_v7();
void enable_caches_fa526();
void enable_caches_mpu740();
void enable_caches_mpu94x();
void disable_caches_v4();
void disable_caches_v7();
void disable_caches_mpu740();
void disable_caches_mpu94x();
void clean_caches_v4();
void clean_caches_v5tej();
void clean_caches_v6();
void clean_caches_v7();
void clean_caches_fa526();
void clean_caches_mpu740();
void clean_caches_mpu94x();
}

namespace {

constexpr uint32_t RETURN_INSN = 0xE1A0F00E;  // mov pc, lr

using routine = void (*)();

// Entry number as the table counts them, from 1.
int entry_number(uint32_t midr)
{
	const cache_op_entry *e = cache_op_entry_for(midr);
	return static_cast<int>(e - cache_op_table) + 1;
}

// What a slot does: nullptr for a plain return, else the branch target;
// any other instruction is reported as the slot's own address.
uintptr_t slot_target(const uint32_t *slot)
{
	uint32_t insn = *slot;
	if (insn == RETURN_INSN)
		return 0;
	if ((insn & 0xFF000000) != 0xEA000000)
		return reinterpret_cast<uintptr_t>(slot);
	int32_t offset = static_cast<int32_t>(insn << 8) >> 6;
	return reinterpret_cast<uintptr_t>(slot) + 8 + static_cast<uint32_t>(offset);
}

uintptr_t addr(routine r)
{
	return reinterpret_cast<uintptr_t>(r);
}

struct id_case {
	uint32_t midr;
	int entry;
	routine enable, disable, clean;
};

// Published IDs of real processors, and IDs at the edges of the masks.
// clang-format off
const id_case id_cases[] = {
	{0x41560610, 1, nullptr, nullptr, nullptr},  // ARM610, pre-ARM7 format
	{0x41007100, 2, nullptr, nullptr, nullptr},  // ARM7 format, part 0x710
	{0x41807100, 7, nullptr, nullptr, nullptr},  // bit 23 set: not entry 2
	{0x41807202, 3, enable_caches_v4, disable_caches_v4, nullptr},  // ARM720T
	{0x41807400, 4, enable_caches_mpu740, disable_caches_mpu740, clean_caches_mpu740},
	{0x41129400, 5, enable_caches_mpu94x, disable_caches_mpu94x, clean_caches_mpu94x},
	{0x41059461, 5, enable_caches_mpu94x, disable_caches_mpu94x, clean_caches_mpu94x},
	{0x41069265, 6, enable_caches_v4, disable_caches_v4, clean_caches_v5tej},  // before 16
	{0x54007100, 7, nullptr, nullptr, nullptr},  // ARM7 format, other maker
	{0x4401A102, 8, enable_caches_v4, disable_caches_v4, clean_caches_v4},  // SA-110
	{0x4401A11B, 8, enable_caches_v4, disable_caches_v4, clean_caches_v4},  // SA-1100
	{0x4401A121, 19, nullptr, nullptr, nullptr},  // part 0xA12: outside entry 8
	{0x6901B119, 9, enable_caches_v4, disable_caches_v4, clean_caches_v4},  // SA-1110
	{0x56056930, 10, enable_caches_v4, disable_caches_v4, clean_caches_v4},
	{0x56158040, 11, enable_caches_v4, disable_caches_v4, clean_caches_v5tej},
	{0x56151310, 12, enable_caches_v4, disable_caches_v4, clean_caches_v5tej},
	{0x56456311, 12, enable_caches_v4, disable_caches_v4, clean_caches_v5tej},
	{0x66015261, 13, enable_caches_fa526, disable_caches_v4, clean_caches_fa526},
	{0x66035263, 13, enable_caches_fa526, disable_caches_v4, clean_caches_fa526},
	{0x66015260, 19, nullptr, nullptr, nullptr},  // even revision: no match
	{0x54029252, 14, enable_caches_v4, disable_caches_v4, clean_caches_v4},  // TI925T
	{0x41129200, 14, enable_caches_v4, disable_caches_v4, clean_caches_v4},  // ARM920T
	{0x69054117, 15, enable_caches_v4, disable_caches_v4, clean_caches_v4},  // PXA270
	{0x69052D06, 15, enable_caches_v4, disable_caches_v4, clean_caches_v4},  // PXA255
	{0x4106A262, 16, enable_caches_v4, disable_caches_v4, clean_caches_v5tej},  // ARM1026
	{0x4107B362, 17, enable_caches_v6, disable_caches_v4, clean_caches_v6},  // ARM1136
	{0x4117B363, 17, enable_caches_v6, disable_caches_v4, clean_caches_v6},
	{0x4107A362, 19, nullptr, nullptr, nullptr},  // ARMv6 outside parts 0xB00-0xBFF
	{0x410FB767, 18, enable_caches_v7, disable_caches_v7, clean_caches_v7},  // ARM1176
	{0x410FB022, 18, enable_caches_v7, disable_caches_v7, clean_caches_v7},  // ARM11MPCore
	{0x412FC0F1, 18, enable_caches_v7, disable_caches_v7, clean_caches_v7},  // Cortex-A15
	{0x411FC153, 18, enable_caches_v7, disable_caches_v7, clean_caches_v7},  // Cortex-R5
	{0x00000000, 19, nullptr, nullptr, nullptr},
	{0xFFFFFFFF, 18, enable_caches_v7, disable_caches_v7, clean_caches_v7},
};
// clang-format on

TEST(CacheOpTable, IdValuesSelectTheirEntryAndRoutines)
{
	for (const id_case &c : id_cases) {
		SCOPED_TRACE(testing::Message() << std::hex << "MIDR 0x" << c.midr);
		const cache_op_entry *e = cache_op_entry_for(c.midr);
		EXPECT_EQ(entry_number(c.midr), c.entry);
		EXPECT_EQ(slot_target(&e->enable_slot), addr(c.enable));
		EXPECT_EQ(slot_target(&e->disable_slot), addr(c.disable));
		EXPECT_EQ(slot_target(&e->clean_slot), addr(c.clean));
	}
}

TEST(CacheOpTable, SlotsHoldOnlyBranchesOrReturns)
{
	for (int i = 0; i < CACHE_OP_ENTRIES; ++i) {
		const cache_op_entry &e = cache_op_table[i];
		for (const uint32_t *slot : {&e.enable_slot, &e.disable_slot, &e.clean_slot})
			EXPECT_NE(slot_target(slot), reinterpret_cast<uintptr_t>(slot))
				<< "entry " << i + 1;
	}
	// The catch-all entry matches everything and does nothing.
	const cache_op_entry &last = cache_op_table[CACHE_OP_ENTRIES - 1];
	EXPECT_EQ(last.id_mask, 0u);
	EXPECT_EQ(last.enable_slot, RETURN_INSN);
	EXPECT_EQ(last.disable_slot, RETURN_INSN);
	EXPECT_EQ(last.clean_slot, RETURN_INSN);
}

}  // namespace
