// The LoadFile2 protocol: a provider that hands over a file named by the
// rest of a device path, asked first for its size and then for its bytes.
#pragma once

#include "efi_device_path.h"
#include "efi_guid.h"

constexpr EFI_GUID EFI_LOAD_FILE2_PROTOCOL_GUID = {
	0x4006C0C1, 0xFCB3, 0x403E, {0x99, 0x6D, 0x4A, 0x6C, 0x87, 0x24, 0xE0, 0x6D}};

struct EFI_LOAD_FILE2_PROTOCOL {
	// clang-format off
	// BufferSize: in, the buffer's bytes; out, the file's. A NULL Buffer
	// or one too small: EFI_BUFFER_TOO_SMALL with the file's size.
	// BootPolicy must be FALSE for LoadFile2.
	EFI_STATUS(EFIAPI *LoadFile)(EFI_LOAD_FILE2_PROTOCOL *This,
				     EFI_DEVICE_PATH_PROTOCOL *FilePath, BOOLEAN BootPolicy,
				     UINTN *BufferSize, VOID *Buffer);
	// clang-format on
};

static_assert(offsetof(EFI_LOAD_FILE2_PROTOCOL, LoadFile) == 0, "LoadFile");
static_assert(sizeof(EFI_LOAD_FILE2_PROTOCOL) == 4, "LoadFile2 size");
