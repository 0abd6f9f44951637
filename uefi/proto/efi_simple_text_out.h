// The console output protocol (the system table's ConOut).
#pragma once

#include "efi_guid.h"

// Lays out the firmware's text console: a table of calls that write strings and control the
// screen, and a record of its current state. Callers pass the protocol's own pointer as This and
// read the state through Mode, which the firmware updates as the calls take effect.
constexpr EFI_GUID EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID = {
	0x387477C2, 0x69C7, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

struct SIMPLE_TEXT_OUTPUT_MODE {
	// A count, so valid mode numbers run from 0 to MaxMode - 1.
	INT32 MaxMode;
	INT32 Mode;
	INT32 Attribute;
	INT32 CursorColumn;
	INT32 CursorRow;
	BOOLEAN CursorVisible;
};

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
	// clang-format off
	EFI_STATUS(EFIAPI *Reset)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This,
				  BOOLEAN ExtendedVerification);
	// String: NUL-terminated UTF-16.
	EFI_STATUS(EFIAPI *OutputString)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String);
	EFI_STATUS(EFIAPI *TestString)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String);
	EFI_STATUS(EFIAPI *QueryMode)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber,
				      UINTN *Columns, UINTN *Rows);
	EFI_STATUS(EFIAPI *SetMode)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber);
	EFI_STATUS(EFIAPI *SetAttribute)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute);
	EFI_STATUS(EFIAPI *ClearScreen)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This);
	EFI_STATUS(EFIAPI *SetCursorPosition)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column,
					      UINTN Row);
	EFI_STATUS(EFIAPI *EnableCursor)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible);
	// Owned by the firmware; read it, but change the state through the calls above.
	SIMPLE_TEXT_OUTPUT_MODE *Mode;
	// clang-format on
};

static_assert(offsetof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, OutputString) == 0x04, "OutputString");
// Nine 4-byte function pointers come first: 9 * 4 = 0x24.
static_assert(offsetof(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, Mode) == 0x24, "Mode");
// Five INT32 fields take 20 bytes, the BOOLEAN one more, and padding fills up to 24.
static_assert(sizeof(SIMPLE_TEXT_OUTPUT_MODE) == 24, "text mode record");
