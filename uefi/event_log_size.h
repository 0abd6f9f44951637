// How much of the firmware's TPM event log the stub copies: the log's size
// up to the end of its last event, and for the crypto-agile format the
// bytes of events that the final-events table holds.
//
// Every size here comes from firmware memory, so each read is checked
// against the room that the caller declares readable. A log whose sizes
// contradict themselves or run past that room is taken as empty: size 0
// and no final-events bytes.
//
// Portable code, kept in this header so that the stub's one caller gets
// it inlined and the native fuzz build can run it as it is.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "omrek_string.h"
#include "proto/efi_tcg2_event.h"

// No log or final-events table larger than this is believed.
constexpr uint32_t EVENT_LOG_MAX = 16u << 20;
// More digest algorithms than any TPM offers banks for; also bounds the
// work of the algorithm lookup, which is quadratic in their number.
constexpr uint32_t SPEC_ID_MAX_ALGORITHMS = 16;
struct event_log_request {
	uint32_t format;             // EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 or _TCG_2
	const uint8_t *log;          // the log's first byte
	uint32_t room;               // bytes readable from log, at most EVENT_LOG_MAX
	bool has_last;               // false: the firmware named no last entry
	uint32_t last_off;           // the last entry's offset from log
	const uint8_t *final_table;  // the final-events table, or nullptr
	uint32_t final_room;         // bytes readable from final_table
};

struct event_log_sizes {
	uint32_t log_size;
	uint32_t final_bytes;
};

namespace event_log_detail {

constexpr uint32_t FORMAT_TCG_1_2 = 1;
constexpr uint32_t FINAL_EVENTS_HEADER = 16;  // Version, NumberOfEvents
constexpr uint32_t FINAL_EVENTS_COUNT = 8;
constexpr uint32_t SIZE_FIELD = sizeof(uint32_t);
// The event-size rule's verdict on an event that runs past its room.
constexpr uint32_t OVERRUN = 0xFFFFFFFFu;

inline uint32_t get16(const uint8_t *p)
{
	return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

__attribute__((noinline)) inline uint32_t get32(const uint8_t *p)
{
	return get16(p) | get16(p + 2) << 16;
}

// The size of the crypto-agile event at e, with room bytes readable from
// e, judged against the first event's algorithm table (at algs, its count
// just ahead; nullptr: the first event is no Spec ID event): 0 when the
// event fails the rule, OVERRUN when it runs past its room.
__attribute__((noinline)) inline uint32_t event2_size(const uint8_t *algs, const uint8_t *e,
						      uint32_t room)
{
	if (algs == nullptr)
		return 0;
	const uint32_t count = get32(algs - SIZE_FIELD);
	if (room < sizeof(TCG_PCR_EVENT2) + SIZE_FIELD)
		return OVERRUN;
	if (get32(e + offsetof(TCG_PCR_EVENT2, count)) != count)
		return 0;
	// Up to here an algorithm id, and the EventSize, can be read.
	const uint32_t readable = room - SIZE_FIELD;
	const uint8_t *algs_end = algs + count * sizeof(TCG_EfiSpecIdEventAlgorithmSize);
	uint32_t pos = sizeof(TCG_PCR_EVENT2);
	for (uint32_t i = count; i != 0; i--) {
		const uint32_t alg = get16(e + pos);
		const uint8_t *entry = algs;
		while (get16(entry) != alg) {
			entry += sizeof(TCG_EfiSpecIdEventAlgorithmSize);
			if (entry == algs_end)
				return 0;
		}
		pos += sizeof(uint16_t) +
		       get16(entry + offsetof(TCG_EfiSpecIdEventAlgorithmSize, digestSize));
		if (pos > readable)
			return OVERRUN;
	}
	const uint32_t data = get32(e + pos);
	pos += SIZE_FIELD;
	if (data == 0 && get32(e + offsetof(TCG_PCR_EVENT2, EventType)) == 0)
		return 0;
	if (data > room - pos)
		return OVERRUN;
	return pos + data;
}

}  // namespace event_log_detail

[[nodiscard]] __attribute__((always_inline)) inline event_log_sizes
measure_event_log(const event_log_request &req)
{
	using namespace event_log_detail;
	const uint8_t *log = req.log;
	const uint32_t room = req.room;
	const bool has_last = req.has_last;
	const uint32_t last_off = req.last_off;
	event_log_sizes sizes = {0, 0};
	if (has_last && last_off > room)
		return sizes;
	const uint32_t last_room = room - last_off;

	if (req.format == FORMAT_TCG_1_2) {
		if (has_last && last_room >= sizeof(TCG_PCR_EVENT)) {
			const uint32_t data =
				get32(log + last_off + offsetof(TCG_PCR_EVENT, EventSize));
			if (data <= last_room - sizeof(TCG_PCR_EVENT))
				sizes.log_size = last_off + sizeof(TCG_PCR_EVENT) + data;
		}
		return sizes;
	}

	// The first event is the Spec ID event when its header and signature
	// say so; its algorithm table must lie inside it.
	if (room < sizeof(TCG_PCR_EVENT))
		return sizes;
	const uint32_t first_data = get32(log + offsetof(TCG_PCR_EVENT, EventSize));
	if (first_data > room - sizeof(TCG_PCR_EVENT))
		return sizes;
	const uint8_t *algs = nullptr;
	// PCR 0, EV_NO_ACTION and a zero SHA-1 digest.
	uint32_t diff = log[offsetof(TCG_PCR_EVENT, EventType)] ^ EV_NO_ACTION;
	for (uint32_t i = 0; i < offsetof(TCG_PCR_EVENT, EventSize); i++)
		diff |= i == offsetof(TCG_PCR_EVENT, EventType) ? 0 : log[i];
	if (diff == 0 && first_data >= sizeof(TCG_EfiSpecIDEventStruct) &&
	    LIB_NAME(memcmp)(log + SPEC_ID_SIGNATURE_OFFSET, TCG_SPEC_ID_SIGNATURE,
			     sizeof(TCG_SPEC_ID_SIGNATURE)) == 0) {
		const uint32_t n = get32(log + SPEC_ID_ALGORITHM_COUNT_OFFSET);
		if (n > SPEC_ID_MAX_ALGORITHMS ||
		    n * sizeof(TCG_EfiSpecIdEventAlgorithmSize) >
			    first_data - sizeof(TCG_EfiSpecIDEventStruct))
			return sizes;
		if (n != 0)
			algs = log + SPEC_ID_DIGEST_SIZES_OFFSET;
	}

	uint32_t log_size = 0;
	if (has_last) {
		const uint32_t size = event2_size(algs, log + last_off, last_room);
		if (size == OVERRUN)
			return sizes;
		log_size = last_off + size;
	}

	// The count is signed; the walk ends at the first event that fails the
	// rule, as every later pass would judge that same event again.
	uint32_t off = 0;
	const uint8_t *t = req.final_table;
	if (t != nullptr && req.final_room >= FINAL_EVENTS_HEADER) {
		const uint8_t *events = t + FINAL_EVENTS_HEADER;
		const uint32_t events_room = req.final_room - FINAL_EVENTS_HEADER;
		for (int32_t n = static_cast<int32_t>(get32(t + FINAL_EVENTS_COUNT)); n > 0; n--) {
			const uint32_t size = event2_size(algs, events + off, events_room - off);
			if (size == 0 || size == OVERRUN)
				break;
			off += size;
		}
	}
	return {log_size, off};
}
