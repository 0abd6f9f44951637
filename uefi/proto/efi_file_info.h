// The file-information record of the file protocol's GetInfo, kind
// EFI_FILE_INFO_ID: sizes, times, attributes, then the file's name.
#pragma once

#include "efi_guid.h"
#include "efi_runtime_services.h"  // EFI_TIME

constexpr EFI_GUID EFI_FILE_INFO_ID = {
	0x09576E92, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

// The fixed part; the NUL-terminated UTF-16 FileName follows it directly,
// and Size counts both.
struct EFI_FILE_INFO {
	UINT64 Size;
	UINT64 FileSize;      // bytes in the file
	UINT64 PhysicalSize;  // bytes it occupies on the volume
	EFI_TIME CreateTime;
	EFI_TIME LastAccessTime;
	EFI_TIME ModificationTime;
	UINT64 Attribute;  // EFI_FILE_READ_ONLY, ..., EFI_FILE_DIRECTORY
};

constexpr UINTN EFI_FILE_INFO_NAME_OFFSET = 80;

static_assert(offsetof(EFI_FILE_INFO, FileSize) == 8, "FileSize");
static_assert(offsetof(EFI_FILE_INFO, PhysicalSize) == 16, "PhysicalSize");
static_assert(offsetof(EFI_FILE_INFO, CreateTime) == 24, "CreateTime");
static_assert(offsetof(EFI_FILE_INFO, ModificationTime) == 56, "ModificationTime");
static_assert(offsetof(EFI_FILE_INFO, Attribute) == 72, "Attribute");
static_assert(sizeof(EFI_FILE_INFO) == EFI_FILE_INFO_NAME_OFFSET,
	      "FileName follows the fixed part");
