// Base types of the firmware interface on this platform (32-bit ARM, AAPCS)
// and the ABI assumptions that every firmware layout here relies on.
//
// UINTN and pointers are 32 bits wide, 64-bit fields are 8-byte aligned and
// firmware functions use the platform's ordinary calling convention, so a
// firmware function pointer is a plain C++ function pointer.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint8_t BOOLEAN;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef uint32_t UINTN;
typedef int32_t INTN;
typedef char16_t CHAR16;
typedef void VOID;

typedef UINTN EFI_STATUS;
typedef VOID *EFI_HANDLE;
typedef VOID *EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;

// Firmware calls use the default AAPCS convention on this platform.
#define EFIAPI

static_assert(sizeof(void *) == 4, "32-bit pointers");
static_assert(sizeof(UINTN) == 4, "32-bit UINTN");
static_assert(sizeof(void (*)()) == 4, "32-bit function pointers");
static_assert(alignof(UINT64) == 8, "64-bit fields are 8-byte aligned");
static_assert(sizeof(CHAR16) == 2, "UTF-16 code units");
static_assert(static_cast<char>(-1) > 0, "plain char is unsigned");

// Status words: 0 for success, top bit set for errors.
constexpr EFI_STATUS EFI_ERROR_BIT = 0x80000000u;

constexpr EFI_STATUS EFI_SUCCESS = 0;
constexpr EFI_STATUS EFI_LOAD_ERROR = EFI_ERROR_BIT | 1;
constexpr EFI_STATUS EFI_INVALID_PARAMETER = EFI_ERROR_BIT | 2;
constexpr EFI_STATUS EFI_UNSUPPORTED = EFI_ERROR_BIT | 3;
constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = EFI_ERROR_BIT | 4;
constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = EFI_ERROR_BIT | 5;
constexpr EFI_STATUS EFI_NOT_READY = EFI_ERROR_BIT | 6;
constexpr EFI_STATUS EFI_DEVICE_ERROR = EFI_ERROR_BIT | 7;
constexpr EFI_STATUS EFI_WRITE_PROTECTED = EFI_ERROR_BIT | 8;
constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = EFI_ERROR_BIT | 9;
constexpr EFI_STATUS EFI_VOLUME_CORRUPTED = EFI_ERROR_BIT | 10;
constexpr EFI_STATUS EFI_VOLUME_FULL = EFI_ERROR_BIT | 11;
constexpr EFI_STATUS EFI_NO_MEDIA = EFI_ERROR_BIT | 12;
constexpr EFI_STATUS EFI_MEDIA_CHANGED = EFI_ERROR_BIT | 13;
constexpr EFI_STATUS EFI_NOT_FOUND = EFI_ERROR_BIT | 14;
constexpr EFI_STATUS EFI_ACCESS_DENIED = EFI_ERROR_BIT | 15;
constexpr EFI_STATUS EFI_NO_RESPONSE = EFI_ERROR_BIT | 16;
constexpr EFI_STATUS EFI_NO_MAPPING = EFI_ERROR_BIT | 17;
constexpr EFI_STATUS EFI_TIMEOUT = EFI_ERROR_BIT | 18;
constexpr EFI_STATUS EFI_NOT_STARTED = EFI_ERROR_BIT | 19;
constexpr EFI_STATUS EFI_ALREADY_STARTED = EFI_ERROR_BIT | 20;
constexpr EFI_STATUS EFI_ABORTED = EFI_ERROR_BIT | 21;
constexpr EFI_STATUS EFI_PROTOCOL_ERROR = EFI_ERROR_BIT | 24;
constexpr EFI_STATUS EFI_INCOMPATIBLE_VERSION = EFI_ERROR_BIT | 25;
constexpr EFI_STATUS EFI_SECURITY_VIOLATION = EFI_ERROR_BIT | 26;
constexpr EFI_STATUS EFI_CRC_ERROR = EFI_ERROR_BIT | 27;
constexpr EFI_STATUS EFI_END_OF_MEDIA = EFI_ERROR_BIT | 28;
constexpr EFI_STATUS EFI_END_OF_FILE = EFI_ERROR_BIT | 31;

static_assert(EFI_INVALID_PARAMETER == 0x80000002u && EFI_UNSUPPORTED == 0x80000003u &&
		      EFI_BUFFER_TOO_SMALL == 0x80000005u && EFI_OUT_OF_RESOURCES == 0x80000009u &&
		      EFI_NOT_FOUND == 0x8000000Eu && EFI_TIMEOUT == 0x80000012u,
	      "status words");
