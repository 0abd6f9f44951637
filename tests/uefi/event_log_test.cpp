// The TPM event log copy against the fake firmware's TCG2 protocol, with
// logs in both formats built by a small builder: what is installed, how
// the sizes come out, and how a log whose sizes cannot hold is taken.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "event_log.h"
#include "event_log_size.h"
#include "fake_firmware.h"
#include "fake_tcg2.h"
#include "proto/efi_tcg2.h"

namespace {

using fakefw::fake_firmware;
using fakefw::fake_tcg2;
using fakefw::fw_options;

constexpr uint32_t FMT_1 = EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2;
constexpr uint32_t FMT_2 = EFI_TCG2_EVENT_LOG_FORMAT_TCG_2;

struct alg {
	uint16_t id;
	uint16_t size;
};
const alg SHA1 = {TPM_ALG_SHA1, 20};
const alg SHA256 = {TPM_ALG_SHA256, 32};
const alg SHA384 = {TPM_ALG_SHA384, 48};

// Builds events one after another; each call returns the event's offset.
struct log_builder {
	std::vector<uint8_t> b;

	void put8(uint8_t v) { b.push_back(v); }
	void put16(uint16_t v) { put8(v & 0xFF), put8(v >> 8); }
	void put32(uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); }
	void fill(uint32_t n, uint8_t v) { b.insert(b.end(), n, v); }
	void set32(uint32_t at, uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
	}
	uint32_t size() const { return static_cast<uint32_t>(b.size()); }

	uint32_t event1(uint32_t pcr, uint32_t type, uint32_t data)
	{
		const uint32_t at = size();
		put32(pcr), put32(type), fill(TCG_SHA1_DIGEST_SIZE, 0xD1), put32(data),
			fill(data, 0xE1);
		return at;
	}

	// The Spec ID event listing algs, with `vendor` bytes of vendor info.
	uint32_t spec_id(const std::vector<alg> &algs, uint8_t vendor = 0)
	{
		const uint32_t at = size();
		put32(0), put32(EV_NO_ACTION), fill(TCG_SHA1_DIGEST_SIZE, 0);
		put32(static_cast<uint32_t>(sizeof(TCG_EfiSpecIDEventStruct) + 4 * algs.size() + 1 +
					    vendor));
		for (char c : TCG_SPEC_ID_SIGNATURE)
			put8(static_cast<uint8_t>(c));
		put32(0);                            // platformClass
		put8(0), put8(2), put8(0), put8(2);  // version 2.0, errata 0, UINTN 8 bytes
		put32(static_cast<uint32_t>(algs.size()));
		for (const alg &a : algs)
			put16(a.id), put16(a.size);
		put8(vendor), fill(vendor, 0x5E);
		return at;
	}

	uint32_t event2(uint32_t pcr, uint32_t type, const std::vector<alg> &digests, uint32_t data)
	{
		const uint32_t at = size();
		put32(pcr), put32(type), put32(static_cast<uint32_t>(digests.size()));
		for (const alg &a : digests)
			put16(a.id), fill(a.size, 0xD2);
		put32(data), fill(data, 0xE2);
		return at;
	}
};

// A final-events table with the events of a builder behind its header.
struct final_table {
	std::vector<uint8_t> b;

	final_table(uint64_t count, const log_builder &events)
	{
		b.resize(sizeof(EFI_TCG2_FINAL_EVENTS_TABLE), 0);
		b[0] = 1;  // Version
		for (int i = 0; i < 8; i++)
			b[8 + i] = static_cast<uint8_t>(count >> (8 * i));
		b.insert(b.end(), events.b.begin(), events.b.end());
		b.resize(b.size() + 64, 0);  // what follows the events reads as 0
	}
};

std::string ascii(const std::u16string &s)
{
	std::string out;
	for (char16_t c : s)
		out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
	return out;
}

class EventLog : public ::testing::Test {
protected:
	explicit EventLog(const fw_options &o = fw_options{}) : fw(o), tcg2(fw) {}

	fake_firmware fw;
	fake_tcg2 tcg2;

	void offer(uint32_t format, const log_builder &log, uint64_t last_off)
	{
		tcg2.answer(format, fake_tcg2::log_at(log.b.data(), last_off));
	}
	void add_final_table(const final_table &t)
	{
		fw.set_config_tables(
			{{EFI_TCG2_FINAL_EVENTS_TABLE_GUID, const_cast<uint8_t *>(t.b.data())}});
	}

	const event_log_table *installed() const
	{
		return static_cast<const event_log_table *>(fw.config_table(EVENT_LOG_TABLE_GUID));
	}

	// The installed block: its header, the log's first log_size bytes from
	// src, and three zero bytes.
	void expect_table(uint32_t log_size, uint32_t final_bytes, uint32_t format,
			  const uint8_t *src)
	{
		const event_log_table *t = installed();
		ASSERT_NE(t, nullptr);
		EXPECT_TRUE(fw.pool_is_live(t));
		EXPECT_EQ(t->log_size, log_size);
		EXPECT_EQ(t->final_bytes, final_bytes);
		EXPECT_EQ(t->format, format);
		const auto *bytes = reinterpret_cast<const uint8_t *>(t);
		EXPECT_EQ(std::memcmp(bytes + 9, src, log_size), 0);
		for (uint32_t i = 9 + log_size; i < 12 + log_size; i++)
			EXPECT_EQ(bytes[i], 0u) << "byte " << i;
		EXPECT_TRUE(fw.violations().empty()) << fw.violations().front();
		EXPECT_TRUE(fw.output().empty()) << ascii(fw.output_text());
	}
};

// A crypto-agile log: the Spec ID event, then events of the banks given.
log_builder agile_log(const std::vector<alg> &banks, const std::vector<uint32_t> &sizes,
		      uint32_t *last)
{
	log_builder log;
	log.spec_id(banks);
	for (uint32_t s : sizes)
		*last = log.event2(0, 1, banks, s);
	return log;
}

// ------------------------------------------------------------ sizes

TEST(EventLogSizes, CryptoAgileLogIsCopiedToTheEndOfItsLastEvent)
{
	struct row {
		std::vector<alg> banks;
		uint32_t per_event;  // bytes besides the data
	};
	for (const row &r : {row{{SHA1}, 12 + 22 + 4}, row{{SHA1, SHA256}, 12 + 22 + 34 + 4},
			     row{{SHA256, SHA1, SHA384}, 12 + 34 + 22 + 50 + 4}}) {
		fake_firmware fw;  // a fresh firmware for each row
		fake_tcg2 tcg2(fw);
		uint32_t last = 0;
		log_builder log = agile_log(r.banks, {7, 0, 301}, &last);
		ASSERT_EQ(log.size() - last, r.per_event + 301);
		tcg2.answer(FMT_2, fake_tcg2::log_at(log.b.data(), last));
		install_event_log();
		const auto *t =
			static_cast<const event_log_table *>(fw.config_table(EVENT_LOG_TABLE_GUID));
		ASSERT_NE(t, nullptr);
		EXPECT_EQ(t->log_size, log.size());
		EXPECT_EQ(t->final_bytes, 0u);
		EXPECT_EQ(t->format, FMT_2);
		EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t *>(t) + 9, log.b.data(),
				      log.size()),
			  0);
		EXPECT_EQ(fw.call_names(),
			  (std::vector<std::string>{"LocateProtocol", "GetEventLog", "AllocatePool",
						    "InstallConfigurationTable"}));
		EXPECT_EQ(fw.calls()[2].args,
			  (std::vector<uint64_t>{EfiLoaderData, log.size() + 12}));
	}
}

TEST_F(EventLog, Tcg12LogEndsAfterTheLastEventsData)
{
	log_builder log;
	log.event1(0, 8, 40);
	const uint32_t last = log.event1(4, 0x80000003, 77);
	log.fill(16, 0xCC);  // beyond the last event: not copied
	// A final-events table counts for the crypto-agile format only.
	log_builder events;
	events.event2(0, 1, {SHA1}, 5);
	final_table ft(1, events);
	add_final_table(ft);
	offer(FMT_1, log, last);
	install_event_log();
	expect_table(last + 32 + 77, 0, FMT_1, log.b.data());
	EXPECT_EQ(fw.count("GetEventLog"), 2u);  // the crypto-agile format first
}

TEST_F(EventLog, LastEntryZeroInstallsAnEmptyLog)
{
	uint32_t last = 0;
	log_builder log = agile_log({SHA1, SHA256}, {3}, &last);
	log_builder events;
	const uint32_t first = events.event2(1, 2, {SHA1, SHA256}, 9);
	events.event2(1, 2, {SHA1, SHA256}, 1);
	final_table ft(2, events);
	add_final_table(ft);
	tcg2.answer(FMT_2, {EFI_SUCCESS, reinterpret_cast<uintptr_t>(log.b.data()), 0, false});
	install_event_log();
	// In the crypto-agile format the final events are still counted.
	expect_table(0, events.size() - first, FMT_2, log.b.data());
	EXPECT_EQ(fw.calls()[2].args[1], 12u);
}

TEST_F(EventLog, Tcg12LastEntryZeroInstallsAnEmptyLog)
{
	log_builder log;
	log.event1(0, 8, 40);
	tcg2.answer(FMT_1, {EFI_SUCCESS, reinterpret_cast<uintptr_t>(log.b.data()), 0, false});
	install_event_log();
	expect_table(0, 0, FMT_1, log.b.data());
}

// The event-size rule's failures: the event judged counts 0, the table is
// still installed. A first event that is no Spec ID event fails every
// event, the final events' too.
struct rule_case {
	const char *what;
	uint32_t at;      // 0: the first event; 1: the last
	uint32_t offset;  // of the 32-bit word changed, within that event
	uint32_t value;
	bool final_counted;
};

const rule_case kRule[] = {
	{"first_event_pcr_1", 0, 0x00, 1, false},
	{"first_event_type_4", 0, 0x04, 4, false},
	{"first_event_digest_not_zero", 0, 0x14, 0x100, false},
	{"signature_event02", 0, 0x2C, 0x00323074, false},  // "t02\0"
	{"no_algorithms", 0, 0x38, 0, false},
	{"first_event_too_short_for_its_fields", 0, 0x1C, 0x1B, false},
	{"algorithm_missing_from_the_table", 1, 0x0C + 2 + 20, TPM_ALG_SHA384 | 0xD2D20000u, true},
	{"one_digest_fewer", 1, 0x08, 1, true},
	{"one_digest_more", 1, 0x08, 3, true},
	{"type_and_size_0", 1, 0x04, 0, true},  // EventSize made 0 below
};

class EventLogRule : public EventLog, public ::testing::WithParamInterface<rule_case> {};

TEST_P(EventLogRule, EventCountsZero)
{
	const rule_case &c = GetParam();
	uint32_t last = 0;
	log_builder log = agile_log({SHA1, SHA256}, {10, 20}, &last);
	log.set32(c.at == 0 ? c.offset : last + c.offset, c.value);
	if (std::string(c.what) == "type_and_size_0")
		log.set32(last + 0x0C + 22 + 34, 0);
	log_builder events;
	events.event2(0, 1, {SHA256, SHA1}, 12);
	final_table ft(1, events);
	add_final_table(ft);
	offer(FMT_2, log, last);
	install_event_log();
	expect_table(last, c.final_counted ? events.size() : 0, FMT_2, log.b.data());
}

INSTANTIATE_TEST_SUITE_P(Cases, EventLogRule, ::testing::ValuesIn(kRule),
			 [](const auto &info) { return std::string(info.param.what); });

// ------------------------------------------------------------ final events

struct final_case {
	const char *what;
	uint64_t count;
	uint32_t events;   // valid events built
	int32_t broken;    // the index of an event with type and size 0, or -1
	uint32_t counted;  // events whose bytes count
};

const final_case kFinal[] = {
	{"count_0", 0, 2, -1, 0},
	{"count_2_of_3", 2, 3, -1, 2},
	{"count_3", 3, 3, -1, 3},
	{"second_of_three_type_and_size_0", 3, 3, 1, 1},
	{"count_beyond_the_events", 9, 3, -1, 3},  // zeros behind them fail the rule
	{"bit_31_set", 0x80000003u, 3, -1, 0},
	{"low_word_0", 1ull << 32, 3, -1, 0},
	{"high_word_ignored", (1ull << 32) | 2, 3, -1, 2},
};

class EventLogFinal : public EventLog, public ::testing::WithParamInterface<final_case> {};

TEST_P(EventLogFinal, CountsTheBytesOfItsEvents)
{
	const final_case &c = GetParam();
	uint32_t last = 0;
	log_builder log = agile_log({SHA1, SHA256}, {4}, &last);
	log_builder events;
	std::vector<uint32_t> ends;
	for (uint32_t i = 0; i < c.events; i++) {
		const bool broken = static_cast<int32_t>(i) == c.broken;
		events.event2(2, broken ? 0 : 5, {SHA1, SHA256}, broken ? 0 : 3 + i);
		ends.push_back(events.size());
	}
	final_table ft(c.count, events);
	add_final_table(ft);
	offer(FMT_2, log, last);
	install_event_log();
	expect_table(log.size(), c.counted == 0 ? 0 : ends[c.counted - 1], FMT_2, log.b.data());
}

INSTANTIATE_TEST_SUITE_P(Cases, EventLogFinal, ::testing::ValuesIn(kFinal),
			 [](const auto &info) { return std::string(info.param.what); });

TEST_F(EventLog, FinalEventsWalkStopsAtAnEventRunningPastTheCap)
{
	uint32_t last = 0;
	log_builder log = agile_log({SHA1}, {4}, &last);
	log_builder events;
	events.event2(0, 1, {SHA1}, 6);
	events.event2(0, 1, {SHA1}, 0);
	events.set32(events.size() - 4, EVENT_LOG_MAX);  // its EventSize
	events.event2(0, 1, {SHA1}, 6);
	final_table ft(3, events);
	add_final_table(ft);
	offer(FMT_2, log, last);
	install_event_log();
	expect_table(log.size(), 12 + 22 + 4 + 6, FMT_2, log.b.data());
}

// ------------------------------------------------------------ inconsistent logs

// Each of these is installed as an empty log: size 0, no final-events
// bytes, the format kept.
struct broken_case {
	const char *what;
	uint32_t format;
	int64_t last_entry;  // offset from the location; 0: the last event's
	uint32_t offset;     // of a 32-bit word changed; ~0: none
	uint32_t value;
	bool from_last;  // offset counts from the last event
};

constexpr uint32_t NONE = ~0u;

const broken_case kBroken[] = {
	{"last_entry_just_below_the_location", FMT_2, -1, NONE, 0, false},
	{"last_entry_far_below_the_location", FMT_2, -0x1000000, NONE, 0, false},
	{"last_entry_beyond_the_cap", FMT_2, EVENT_LOG_MAX + 1, NONE, 0, false},
	{"tcg12_last_entry_below_the_location", FMT_1, -1, NONE, 0, false},
	{"tcg12_event_size_wraps", FMT_1, 0, 0x1C, 0xFFFFFFF0u, true},
	{"tcg12_event_size_past_the_cap", FMT_1, 0, 0x1C, EVENT_LOG_MAX, true},
	{"last_event_size_wraps", FMT_2, 0, 0x0C + 22 + 34, 0xFFFFFFF0u, true},
	{"last_event_size_past_the_cap", FMT_2, 0, 0x0C + 22 + 34, EVENT_LOG_MAX, true},
	{"algorithm_table_past_its_event", FMT_2, 0, 0x38, 3, false},
	{"algorithm_count_that_would_wrap_the_table_size", FMT_2, 0, 0x38, 0x40000001u, false},
	{"more_algorithms_than_banks", FMT_2, 0, 0x38, SPEC_ID_MAX_ALGORITHMS + 1, false},
	{"first_event_size_past_the_cap", FMT_2, 0, 0x1C, EVENT_LOG_MAX, false},
};

class EventLogBroken : public EventLog, public ::testing::WithParamInterface<broken_case> {};

TEST_P(EventLogBroken, IsInstalledEmpty)
{
	const broken_case &c = GetParam();
	log_builder log;
	uint32_t last = 0;
	if (c.format == FMT_1) {
		log.event1(0, 8, 40);
		last = log.event1(0, 8, 10);
	} else {
		log = agile_log({SHA1, SHA256}, {10, 20}, &last);
	}
	if (c.offset != NONE)
		log.set32(c.from_last ? last + c.offset : c.offset, c.value);
	if (std::string(c.what) == "more_algorithms_than_banks")
		log.set32(0x1C,
			  0x1C + 4 * (SPEC_ID_MAX_ALGORITHMS + 1));  // the table fits the event
	log_builder events;
	events.event2(0, 1, {SHA1, SHA256}, 12);
	final_table ft(1, events);
	add_final_table(ft);
	offer(c.format, log, static_cast<uint64_t>(c.last_entry != 0 ? c.last_entry : last));
	install_event_log();
	expect_table(0, 0, c.format, log.b.data());
}

INSTANTIATE_TEST_SUITE_P(Cases, EventLogBroken, ::testing::ValuesIn(kBroken),
			 [](const auto &info) { return std::string(info.param.what); });

// Logs that reach the cap itself, in memory of the cap's size.
class EventLogAtTheCap : public EventLog {
protected:
	EventLogAtTheCap() : EventLog(fw_options{64u << 20, EVENT_LOG_MAX + (1u << 20)}) {}
	std::vector<uint8_t> mem = std::vector<uint8_t>(EVENT_LOG_MAX, 0x33);

	// Copies events to mem at `at`, as far as mem reaches.
	void place(const log_builder &events, uint32_t at)
	{
		std::memcpy(mem.data() + at, events.b.data(),
			    std::min<uint32_t>(events.size(), EVENT_LOG_MAX - at));
	}
	void set32(uint32_t at, uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			mem[at + i] = static_cast<uint8_t>(v >> (8 * i));
	}
	// Installs anew, from a configuration table without the old copy.
	void install()
	{
		fw.set_config_tables({});
		install_event_log();
		ASSERT_NE(installed(), nullptr);
		EXPECT_TRUE(fw.output().empty()) << ascii(fw.output_text());
	}
	const uint8_t *copied() const
	{
		const event_log_table *t = installed();
		return t == nullptr ? nullptr : reinterpret_cast<const uint8_t *>(t) + 9;
	}
};

TEST_F(EventLogAtTheCap, Tcg12LogEndsAtTheCapOrIsEmpty)
{
	log_builder first;
	first.event1(0, 8, 40);
	place(first, 0);
	const uint32_t last = EVENT_LOG_MAX - 32 - 100;
	log_builder end;
	end.event1(0, 8, 100);
	place(end, last);
	for (uint32_t over : {0u, 1u}) {
		set32(last + 0x1C, 100 + over);
		tcg2.answer(FMT_1, fake_tcg2::log_at(mem.data(), last));
		install();
		EXPECT_EQ(installed()->log_size, over ? 0 : EVENT_LOG_MAX);
		EXPECT_EQ(std::memcmp(copied(), mem.data(), installed()->log_size), 0);
	}
}

TEST_F(EventLogAtTheCap, CryptoAgileLogEndsAtTheCapOrIsEmpty)
{
	log_builder first;
	first.spec_id({SHA1, SHA256});
	place(first, 0);
	// The last event ends at the cap; with one byte more of data it would
	// run past it.
	const uint32_t per_event = 12 + 22 + 34 + 4;
	uint32_t last = EVENT_LOG_MAX - per_event - 9;
	log_builder end;
	end.event2(0, 1, {SHA1, SHA256}, 9);
	place(end, last);
	for (uint32_t over : {0u, 1u}) {
		set32(last + per_event - 4, 9 + over);
		tcg2.answer(FMT_2, fake_tcg2::log_at(mem.data(), last));
		install();
		EXPECT_EQ(installed()->log_size, over ? 0 : EVENT_LOG_MAX);
		EXPECT_EQ(std::memcmp(copied(), mem.data(), installed()->log_size), 0);
	}
	// A last event whose header, digests or EventSize field run past the
	// cap.
	for (uint32_t tail : {10u, 12u + 22 + 10, per_event - 2}) {
		last = EVENT_LOG_MAX - tail;
		place(end, last);
		tcg2.answer(FMT_2, fake_tcg2::log_at(mem.data(), last));
		install();
		EXPECT_EQ(installed()->log_size, 0u) << tail;
	}
	EXPECT_TRUE(fw.violations().empty());
}

// ------------------------------------------------------------ firmware paths

TEST(EventLogFirmware, WithoutTcg2NothingHappens)
{
	fake_firmware fw;
	install_event_log();
	EXPECT_EQ(fw.call_names(), (std::vector<std::string>{"LocateProtocol"}));
	EXPECT_EQ(fw.config_table(EVENT_LOG_TABLE_GUID), nullptr);
	EXPECT_TRUE(fw.output().empty());
	EXPECT_TRUE(fw.violations().empty());
}

TEST_F(EventLog, NoLogInEitherFormatInstallsNothing)
{
	log_builder log;
	log.event1(0, 8, 4);
	const fakefw::tcg2_answer unsupported = {EFI_UNSUPPORTED, 0, 0, false};
	const fakefw::tcg2_answer at_zero = {EFI_SUCCESS, 0, 0x1000, false};
	const fakefw::tcg2_answer failing_with_a_log = {
		EFI_DEVICE_ERROR, reinterpret_cast<uintptr_t>(log.b.data()),
		reinterpret_cast<uintptr_t>(log.b.data()), false};
	const std::pair<fakefw::tcg2_answer, fakefw::tcg2_answer> rows[] = {
		{unsupported, unsupported},
		{at_zero, at_zero},
		{at_zero, unsupported},
		{failing_with_a_log, at_zero},
	};
	for (const auto &r : rows) {
		fw.clear_calls();
		tcg2.answer(FMT_2, r.first);
		tcg2.answer(FMT_1, r.second);
		install_event_log();
		EXPECT_EQ(
			fw.call_names(),
			(std::vector<std::string>{"LocateProtocol", "GetEventLog", "GetEventLog"}));
		EXPECT_EQ(fw.calls()[1].args, (std::vector<uint64_t>{FMT_2}));
		EXPECT_EQ(fw.calls()[2].args, (std::vector<uint64_t>{FMT_1}));
	}
	EXPECT_EQ(installed(), nullptr);
	EXPECT_TRUE(fw.output().empty());
	EXPECT_EQ(fw.live_pool(), 0u);
}

TEST_F(EventLog, TruncatedLogIsCopiedAllTheSame)
{
	uint32_t last = 0;
	log_builder log = agile_log({SHA1}, {1, 2}, &last);
	fakefw::tcg2_answer a = fake_tcg2::log_at(log.b.data(), last);
	a.truncated = true;
	tcg2.answer(FMT_2, a);
	install_event_log();
	expect_table(log.size(), 0, FMT_2, log.b.data());
}

TEST_F(EventLog, AllocationFailureIsReported)
{
	uint32_t last = 0;
	log_builder log = agile_log({SHA1}, {1}, &last);
	offer(FMT_2, log, last);
	fw.fail("AllocatePool", EFI_OUT_OF_RESOURCES);
	install_event_log();
	EXPECT_EQ(installed(), nullptr);
	EXPECT_EQ(ascii(fw.output_text()),
		  "EFI stub: ERROR: Unable to allocate memory for event log\r\n");
	EXPECT_EQ(fw.count("InstallConfigurationTable"), 0u);
}

TEST_F(EventLog, InstallFailureFreesTheBlock)
{
	uint32_t last = 0;
	log_builder log = agile_log({SHA1}, {1}, &last);
	offer(FMT_2, log, last);
	fw.fail("InstallConfigurationTable", EFI_OUT_OF_RESOURCES);
	install_event_log();
	EXPECT_EQ(installed(), nullptr);
	EXPECT_EQ(fw.call_names(),
		  (std::vector<std::string>{"LocateProtocol", "GetEventLog", "AllocatePool",
					    "InstallConfigurationTable", "FreePool"}));
	EXPECT_EQ(fw.live_pool(), 0u);
	EXPECT_TRUE(fw.output().empty());
	EXPECT_TRUE(fw.violations().empty());
}

}  // namespace
