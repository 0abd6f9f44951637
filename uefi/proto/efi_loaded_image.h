// The loaded-image protocol on the image's own handle: where the image was
// loaded from and its load options (the command line, UTF-16).
#pragma once

#include "efi_device_path.h"
#include "efi_guid.h"
#include "efi_memory.h"

// Describes the record the firmware keeps for a loaded image, with field offsets pinned by
// assertions; the system table is only pointed to, so a forward declaration is enough.
struct EFI_SYSTEM_TABLE;

constexpr EFI_GUID EFI_LOADED_IMAGE_PROTOCOL_GUID = {
	0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

struct EFI_LOADED_IMAGE_PROTOCOL {
	UINT32 Revision;
	EFI_HANDLE ParentHandle;
	EFI_SYSTEM_TABLE *SystemTable;
	EFI_HANDLE DeviceHandle;
	EFI_DEVICE_PATH_PROTOCOL *FilePath;
	VOID *Reserved;
	UINT32 LoadOptionsSize;  // bytes
	// Its length comes from LoadOptionsSize, in bytes: 10 bytes are 5 UTF-16 units.
	VOID *LoadOptions;
	VOID *ImageBase;
	// The 8-byte alignment leaves 4 bytes of padding after ImageBase, so this sits at 0x28 rather
	// than 0x24.
	UINT64 ImageSize;
	EFI_MEMORY_TYPE ImageCodeType;
	EFI_MEMORY_TYPE ImageDataType;
	EFI_STATUS(EFIAPI *Unload)(EFI_HANDLE ImageHandle);
};

static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, DeviceHandle) == 0x0C, "DeviceHandle");
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptionsSize) == 0x18, "LoadOptionsSize");
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptions) == 0x1C, "LoadOptions");
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageBase) == 0x20, "ImageBase");
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageSize) == 0x28, "ImageSize");
static_assert(offsetof(EFI_LOADED_IMAGE_PROTOCOL, Unload) == 0x38, "Unload");
