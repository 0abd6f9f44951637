// The console input protocol (the system table's ConIn).
#pragma once

#include "efi_guid.h"

constexpr EFI_GUID EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID = {
	0x387477C1, 0x69C7, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

struct EFI_INPUT_KEY {
	UINT16 ScanCode;
	CHAR16 UnicodeChar;
};

static_assert(sizeof(EFI_INPUT_KEY) == 4, "input key");

struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
	// clang-format off
	EFI_STATUS(EFIAPI *Reset)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This,
				  BOOLEAN ExtendedVerification);
	// EFI_NOT_READY when no key is waiting.
	EFI_STATUS(EFIAPI *ReadKeyStroke)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key);
	// Signalled while a key is waiting; for WaitForEvent.
	EFI_EVENT WaitForKey;
	// clang-format on
};

static_assert(offsetof(EFI_SIMPLE_TEXT_INPUT_PROTOCOL, ReadKeyStroke) == 0x04, "ReadKeyStroke");
static_assert(offsetof(EFI_SIMPLE_TEXT_INPUT_PROTOCOL, WaitForKey) == 0x08, "WaitForKey");
