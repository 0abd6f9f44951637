/*
 * Matches the table by GUID, checks that header and log lie in RAM, then steps from event to event
 * by computed sizes. In format 2 the first event supplies the algorithm table, which gives the
 * digest sizes that the later events don't state, so it must be accepted before the walk. The walk
 * keeps off at or below size, which the unsigned subtractions rely on.
 */
#include "event_log_report.h"

#include "fdt_walk.h"
#include "report.h"
#include "text_buf.h"

namespace {

const uint8_t EVENT_LOG_GUID[16] = {0xB0, 0x9C, 0x79, 0xB7, 0xA2, 0xEC, 0x43, 0x49,
				    0x96, 0x67, 0x1F, 0xAE, 0x07, 0xB7, 0x47, 0xFA};
constexpr uint32_t HEADER = 12;
// The log starts right after the format byte at offset 8, inside the 12 bytes counted as header.
constexpr uint32_t LOG_AT = 9;
constexpr uint32_t MAX_BANKS = 16;

constexpr uint32_t EVENT1_SIZE_FIELD = 0x1C;  // TCG_PCR_EVENT's EventSize
constexpr uint32_t EVENT1_HEADER = 0x20;
constexpr uint32_t SPEC_ID_SIGNATURE = 0x20;
constexpr uint32_t SPEC_ID_COUNT = 0x38;
constexpr uint32_t SPEC_ID_TABLE = 0x3C;
constexpr uint32_t EVENT2_COUNT = 8;
constexpr uint32_t EVENT2_DIGESTS = 12;

uint32_t read_le16(bytes p)
{
	return p[0] | (p[1] << 8);
}

bool is_spec_id(bytes f, uint32_t size, uint32_t *banks)
{
	const char sig[] = "Spec ID Event03";
	if (size < SPEC_ID_TABLE || read_le32(f) != 0 || read_le32(f + 4) != 3) {
		return false;
	}
	for (uint32_t i = 8; i < EVENT1_SIZE_FIELD; i++) {
		if (f[i] != 0) {
			return false;
		}
	}
	// sizeof counts the NUL, so all 16 signature bytes are compared.
	for (uint32_t i = 0; i < sizeof(sig); i++) {
		if (f[SPEC_ID_SIGNATURE + i] != static_cast<uint8_t>(sig[i])) {
			return false;
		}
	}
	uint32_t n = read_le32(f + SPEC_ID_COUNT);
	uint32_t data = read_le32(f + EVENT1_SIZE_FIELD);
	*banks = n;
	// The bank limit is tested before 4 * n is computed, which then can't overflow. One bank needs
	// 0x40 bytes, so data must be at least 0x20.
	return n != 0 && n <= MAX_BANKS && data <= size - EVENT1_HEADER &&
	       SPEC_ID_TABLE + 4 * n <= EVENT1_HEADER + data;
}

// The size of the crypto-agile event at off, or 0 when it runs past the
// log or carries an unknown bank (*fault says which).
uint32_t event2_size(bytes log, uint32_t size, uint32_t off, bytes table, uint32_t banks,
		     const char **fault)
{
	*fault = "past_end";
	if (size - off < EVENT2_DIGESTS + 4) {
		return 0;
	}
	bytes e = log + off;
	uint32_t count = read_le32(e + EVENT2_COUNT);
	uint32_t pos = EVENT2_DIGESTS;
	for (uint32_t i = 0; i < count; i++) {
		// pos never exceeds size - off here, so the subtraction can't wrap.
		if (size - off - pos < 2) {
			return 0;
		}
		uint32_t alg = read_le16(e + pos);
		// No 16-bit digest size can equal this, so it marks an unknown algorithm.
		uint32_t digest = 0xFFFFFFFF;
		for (uint32_t j = 0; j < banks; j++) {
			if (read_le16(table + 4 * j) == alg) {
				digest = read_le16(table + 4 * j + 2);
				break;
			}
		}
		if (digest == 0xFFFFFFFF) {
			*fault = "unknown_bank";
			return 0;
		}
		pos += 2;
		if (size - off - pos < digest) {
			return 0;
		}
		pos += digest;
	}
	if (size - off - pos < 4) {
		return 0;
	}
	uint32_t data = read_le32(e + pos);
	pos += 4;
	if (size - off - pos < data) {
		return 0;
	}
	// One 32-byte digest and 10 bytes of data give 12 + 2 + 32 + 4 + 10 = 60.
	return pos + data;
}

}  // namespace

void report_event_log(bytes entry, uint64_t table, const ram_banks &ram)
{
	for (uint32_t i = 0; i < 16; i++) {
		if (entry[i] != EVENT_LOG_GUID[i]) {
			return;
		}
	}
	if (table >> 32 != 0 || !in_ram(ram, table, HEADER)) {
		report_yes_no("event_log_in_ram", false);
		return;
	}
	bytes t = at(static_cast<uint32_t>(table));
	uint32_t size = read_le32(t);
	uint32_t format = t[8];
	report_dec("event_log_size", size);
	report_dec("event_log_final_bytes", read_le32(t + 4));
	report_dec("event_log_format", format);
	// Summed in 64 bits, as a size near 4 GiB would wrap.
	bool readable = in_ram(ram, table, HEADER + static_cast<uint64_t>(size));
	report_yes_no("event_log_in_ram", readable);
	if (!readable) {
		return;
	}
	bytes log = t + LOG_AT;
	uint32_t events = 0;
	uint32_t off = 0;
	const char *walk = "exact";
	bytes algs = log + SPEC_ID_TABLE;
	uint32_t banks = 0;
	if (format == 2) {
		bool spec = is_spec_id(log, size, &banks);
		report_text("event_log_first", spec ? "spec_id" : "other");
		if (!spec) {
			return;
		}
		text_buf b;
		for (uint32_t i = 0; i < banks; i++) {
			if (i != 0) {
				b.put(',');
			}
			b.put("0x");
			b.put_hex(read_le16(algs + 4 * i), 4);
		}
		report_text("event_log_banks", b.text);
		off = EVENT1_HEADER + read_le32(log + EVENT1_SIZE_FIELD);
		events = 1;
	}
	while (off != size) {
		uint32_t n = 0;
		if (format == 2) {
			n = event2_size(log, size, off, algs, banks, &walk);
		} else if (size - off >= EVENT1_HEADER &&
			   read_le32(log + off + EVENT1_SIZE_FIELD) <= size - off - EVENT1_HEADER) {
			n = EVENT1_HEADER + read_le32(log + off + EVENT1_SIZE_FIELD);
		} else {
			walk = "past_end";
		}
		// A complete event has a nonzero size, so 0 means the walk can't go on.
		if (n == 0) {
			break;
		}
		off += n;
		events++;
	}
	report_dec("event_log_events", events);
	// event2_size leaves walk at past_end even on success, so reaching the end decides first.
	report_text("event_log_walk", off == size ? "exact" : walk);
}
