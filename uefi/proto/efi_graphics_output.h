// The graphics output protocol: the graphics modes of a display and its
// frame buffer.
#pragma once

#include "efi_guid.h"

constexpr EFI_GUID EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID = {
	0x9042A9DE, 0x23DC, 0x4A38, {0x96, 0xFB, 0x7A, 0xDE, 0xD0, 0x80, 0x51, 0x6A}};

// Pixel layouts of a mode. Only the first three describe a frame buffer
// that can be written directly; a Blt-only display is reached through Blt.
typedef UINT32 EFI_GRAPHICS_PIXEL_FORMAT;
constexpr EFI_GRAPHICS_PIXEL_FORMAT PixelRedGreenBlueReserved8BitPerColor = 0;
constexpr EFI_GRAPHICS_PIXEL_FORMAT PixelBlueGreenRedReserved8BitPerColor = 1;
constexpr EFI_GRAPHICS_PIXEL_FORMAT PixelBitMask = 2;
constexpr EFI_GRAPHICS_PIXEL_FORMAT PixelBltOnly = 3;
constexpr EFI_GRAPHICS_PIXEL_FORMAT PixelFormatMax = 4;

// The bits of a pixel that each colour occupies (PixelBitMask only).
struct EFI_PIXEL_BITMASK {
	UINT32 RedMask;
	UINT32 GreenMask;
	UINT32 BlueMask;
	UINT32 ReservedMask;
};

struct EFI_GRAPHICS_OUTPUT_MODE_INFORMATION {
	UINT32 Version;
	UINT32 HorizontalResolution;
	UINT32 VerticalResolution;
	EFI_GRAPHICS_PIXEL_FORMAT PixelFormat;
	EFI_PIXEL_BITMASK PixelInformation;
	UINT32 PixelsPerScanLine;  // may exceed HorizontalResolution
};

struct EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE {
	UINT32 MaxMode;                              // modes are numbered 0 to MaxMode - 1
	UINT32 Mode;                                 // the current mode
	EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info;  // of the current mode
	UINTN SizeOfInfo;
	EFI_PHYSICAL_ADDRESS FrameBufferBase;
	UINTN FrameBufferSize;
};

struct EFI_GRAPHICS_OUTPUT_PROTOCOL;

// The firmware allocates *Info from its pool; the caller frees it.
typedef EFI_STATUS(EFIAPI *EFI_GRAPHICS_OUTPUT_PROTOCOL_QUERY_MODE)(
	EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber, UINTN *SizeOfInfo,
	EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info);
typedef EFI_STATUS(EFIAPI *EFI_GRAPHICS_OUTPUT_PROTOCOL_SET_MODE)(
	EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber);

struct EFI_GRAPHICS_OUTPUT_PROTOCOL {
	EFI_GRAPHICS_OUTPUT_PROTOCOL_QUERY_MODE QueryMode;
	EFI_GRAPHICS_OUTPUT_PROTOCOL_SET_MODE SetMode;
	VOID *Blt;  // never called here
	EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *Mode;
};

static_assert(offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, HorizontalResolution) == 0x04,
	      "HorizontalResolution");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, VerticalResolution) == 0x08,
	      "VerticalResolution");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, PixelFormat) == 0x0C, "PixelFormat");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, PixelInformation) == 0x10,
	      "PixelInformation");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION, PixelsPerScanLine) == 0x20,
	      "PixelsPerScanLine");
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION) == 0x24, "mode information size");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE, Mode) == 0x04, "Mode");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE, Info) == 0x08, "Info");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE, SizeOfInfo) == 0x0C, "SizeOfInfo");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE, FrameBufferBase) == 0x10,
	      "FrameBufferBase");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE, FrameBufferSize) == 0x18,
	      "FrameBufferSize");
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE) == 0x20, "mode record size");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL, SetMode) == 0x04, "SetMode");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL, Blt) == 0x08, "Blt");
static_assert(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL, Mode) == 0x0C, "Mode pointer");
