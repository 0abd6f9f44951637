// The TPM event log that the UEFI road copies into a configuration table
// of its own (GUID b7799cb0-eca2-4943-9667-1fae07b747fa): its header, and a
// walk of its events from the first byte, which must end exactly at the
// stated size. Nothing is read outside RAM or past the stated size.
//
// Report lines, only when the table exists:
//   event_log_size, event_log_final_bytes (decimal), event_log_format (1 | 2)
//   event_log_in_ram          yes | no (the 12-byte header and the log; the
//                             rest is reported only with yes)
//   event_log_first           spec_id | other (format 2: the first event is
//                             the Spec ID event, with its algorithm table
//                             inside it)
//   event_log_banks           the Spec ID event's algorithm ids, hex, joined by ','
//   event_log_events          events walked, the first one included
//   event_log_walk            exact | past_end (an event runs past the size)
//                             | unknown_bank (format 2: a digest of an
//                             algorithm the Spec ID event lacks)
#ifndef OMREK_TESTKERNEL_EVENT_LOG_REPORT_H
#define OMREK_TESTKERNEL_EVENT_LOG_REPORT_H

#include <stdint.h>

#include "byte_read.h"
#include "ram_banks.h"

// entry: a configuration-table entry (GUID, then the table's pointer);
// table: that pointer, physical. Reports when the GUID is the event log's.
void report_event_log(bytes entry, uint64_t table, const ram_banks &ram);

#endif
