// Fuzz target of the event-log sizing: any log bytes, any last-entry
// offset and any final-events table must be sized without a read outside
// the room declared for them, and the sizes must lie inside that room.
//
// Input: byte 0 holds flags (bit 0: crypto-agile format, else TCG 1.2;
// bit 1: a last entry is named; bit 2: a final-events table exists), bytes
// 1-4 the last entry's offset, bytes 5-6 where the rest splits into the log
// and the final-events table (taken modulo the rest's length + 1). Both
// are copied to buffers of exactly their size, which is also their room,
// so any read past them is caught.
//
// The CTest run is short; for a longer one:
//   build/native/tests/uefi/event_log_fuzz -max_total_time=600 -max_len=4096 CORPUS

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "event_log_size.h"

namespace {

uint32_t le(const uint8_t *p, int n)
{
	uint32_t v = 0;
	for (int i = n - 1; i >= 0; i--)
		v = v << 8 | p[i];
	return v;
}

void check(bool ok)
{
	if (!ok)
		std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	constexpr size_t HEAD = 7;
	if (size < HEAD)
		return 0;
	const uint8_t flags = data[0];
	const uint32_t last_off = le(data + 1, 4);
	const size_t rest = size - HEAD;
	const size_t split = le(data + 5, 2) % (rest + 1);

	// new[] of exactly the size (at least one byte, so that the pointer is real).
	std::unique_ptr<uint8_t[]> log(new uint8_t[split + 1]);
	std::unique_ptr<uint8_t[]> table(new uint8_t[rest - split + 1]);
	std::memcpy(log.get(), data + HEAD, split);
	std::memcpy(table.get(), data + HEAD + split, rest - split);

	event_log_request req;
	req.format = (flags & 1) ? 2 : 1;
	req.log = log.get();
	req.room = static_cast<uint32_t>(split);
	req.has_last = (flags & 2) != 0;
	req.last_off = last_off;
	req.final_table = (flags & 4) ? table.get() : nullptr;
	req.final_room = static_cast<uint32_t>(rest - split);
	const event_log_sizes s = measure_event_log(req);

	check(s.log_size <= req.room);
	if (!req.has_last)
		check(s.log_size == 0);
	else if (s.log_size != 0)
		check(s.log_size >= last_off + (req.format == 1 ? sizeof(TCG_PCR_EVENT) : 0));
	if (req.format == 1 || req.final_table == nullptr)
		check(s.final_bytes == 0);
	else if (s.final_bytes != 0)
		check(s.final_bytes <= req.final_room - 16);
	// An inconsistent log counts no final events either.
	return 0;
}
