// The file protocol: an open file or directory of a volume. Names are
// UTF-16 paths with '\' between their parts, relative to the directory
// whose Open is called.
#pragma once

#include "efi_guid.h"

constexpr UINT64 EFI_FILE_MODE_READ = 0x0000000000000001ull;
constexpr UINT64 EFI_FILE_MODE_WRITE = 0x0000000000000002ull;
constexpr UINT64 EFI_FILE_MODE_CREATE = 0x8000000000000000ull;

// File attributes (Open's Attributes, EFI_FILE_INFO's Attribute).
constexpr UINT64 EFI_FILE_READ_ONLY = 0x01;
constexpr UINT64 EFI_FILE_HIDDEN = 0x02;
constexpr UINT64 EFI_FILE_SYSTEM = 0x04;
constexpr UINT64 EFI_FILE_DIRECTORY = 0x10;
constexpr UINT64 EFI_FILE_ARCHIVE = 0x20;

struct EFI_FILE_PROTOCOL {
	// clang-format off
	UINT64 Revision;
	EFI_STATUS(EFIAPI *Open)(EFI_FILE_PROTOCOL *This, EFI_FILE_PROTOCOL **NewHandle,
				 CHAR16 *FileName, UINT64 OpenMode, UINT64 Attributes);
	EFI_STATUS(EFIAPI *Close)(EFI_FILE_PROTOCOL *This);
	EFI_STATUS(EFIAPI *Delete)(EFI_FILE_PROTOCOL *This);
	// BufferSize: in, the bytes asked for; out, the bytes read (0 at the
	// end of a file). A directory returns one EFI_FILE_INFO per call.
	EFI_STATUS(EFIAPI *Read)(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
	EFI_STATUS(EFIAPI *Write)(EFI_FILE_PROTOCOL *This, UINTN *BufferSize, VOID *Buffer);
	EFI_STATUS(EFIAPI *GetPosition)(EFI_FILE_PROTOCOL *This, UINT64 *Position);
	EFI_STATUS(EFIAPI *SetPosition)(EFI_FILE_PROTOCOL *This, UINT64 Position);
	// An information record of the kind InformationType names; a buffer
	// too small gives EFI_BUFFER_TOO_SMALL and the size needed.
	EFI_STATUS(EFIAPI *GetInfo)(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType,
				    UINTN *BufferSize, VOID *Buffer);
	EFI_STATUS(EFIAPI *SetInfo)(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType,
				    UINTN BufferSize, VOID *Buffer);
	EFI_STATUS(EFIAPI *Flush)(EFI_FILE_PROTOCOL *This);
	// Revision 2 adds OpenEx, ReadEx, WriteEx and FlushEx here; the stub
	// uses none of them and a revision 1 protocol ends at Flush.
	// clang-format on
};

static_assert(offsetof(EFI_FILE_PROTOCOL, Open) == 0x08, "Open");
static_assert(offsetof(EFI_FILE_PROTOCOL, Close) == 0x0C, "Close");
static_assert(offsetof(EFI_FILE_PROTOCOL, Read) == 0x14, "Read");
static_assert(offsetof(EFI_FILE_PROTOCOL, GetInfo) == 0x24, "GetInfo");
static_assert(offsetof(EFI_FILE_PROTOCOL, Flush) == 0x2C, "Flush");
static_assert(sizeof(EFI_FILE_PROTOCOL) == 0x30, "file protocol size (revision 1)");
