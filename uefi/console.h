// Console output through the firmware's ConOut.
//
// Text inside the stub is UTF-8; it becomes UTF-16 only here, just before
// OutputString. Nothing survives between calls and nothing is allocated, so
// these work even when the firmware's memory is exhausted.
#pragma once

#include "proto/efi_base.h"

// One OutputString call on fw_systab's ConOut with a NUL-terminated UTF-16
// text; returns its status. Without a system table or console output
// nothing is written and EFI_UNSUPPORTED is returned.
[[nodiscard]] EFI_STATUS con_out_utf16(const CHAR16 *text);

// Writes a NUL-terminated UTF-8 text, each LF as CR LF, in OutputString
// calls of at most 127 units; a surrogate pair or a CR LF is never split
// across calls. Bytes that do not begin a valid UTF-8 sequence are written
// as their ISO 8859-1 character. An empty text makes no call.
void con_write_utf8(const char *text);
