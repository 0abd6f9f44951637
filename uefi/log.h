// The stub's levelled log: every message it shows goes through log_printf.
//
// A format may open with LVL_MARK and a level character; messages are
// written as LVL_MARK LVL_ERROR "ERROR: ...". A levelled message is shown
// when its level is below stub_options.opt_log_level, after "EFI stub: ".
// LVL_CONT, another character after the mark, or no mark: shown without
// prefix at every non-negative log level (the mark then being plain text
// unless it is LVL_CONT).
#pragma once

#define LVL_MARK "\001"
#define LVL_ERROR "3"
#define LVL_WARNING "4"
#define LVL_INFO "6"
#define LVL_DEBUG "7"
#define LVL_CONT "c"

// Formats into a 256-byte buffer on the stack and writes it with
// con_write_utf8; a message of 256 bytes or more is cut to 255 and followed
// by "[Message truncated]\n". Returns 0 when the message is not shown, -1
// when it was cut, else its length without the prefix.
int log_printf(const char *fmt, ...);
