// The PCI I/O protocol, one instance on the handle of every PCI function.
// Only configuration-space access and the location are called here; the
// other members are kept as placeholders of their size so that the offsets
// of the firmware's table hold.
#pragma once

#include "efi_guid.h"

constexpr EFI_GUID EFI_PCI_IO_PROTOCOL_GUID = {
	0x4CF5B200, 0x68B8, 0x4CA5, {0x9E, 0xEC, 0xB2, 0x3E, 0x3F, 0x50, 0x02, 0x9A}};

typedef UINT32 EFI_PCI_IO_PROTOCOL_WIDTH;
constexpr EFI_PCI_IO_PROTOCOL_WIDTH EfiPciIoWidthUint8 = 0;
constexpr EFI_PCI_IO_PROTOCOL_WIDTH EfiPciIoWidthUint16 = 1;
constexpr EFI_PCI_IO_PROTOCOL_WIDTH EfiPciIoWidthUint32 = 2;

// Configuration-space registers and values.
constexpr UINT32 PCI_COMMAND_OFFSET = 0x04;        // 16 bits
constexpr UINT16 PCI_COMMAND_BUS_MASTER = 0x0004;  // Bus Master Enable
constexpr UINT32 PCI_CLASS_OFFSET = 0x0A;          // sub-class, then base class
constexpr UINT16 PCI_CLASS_DISPLAY_VGA = 0x0300;
constexpr UINT16 PCI_CLASS_BRIDGE_P2P = 0x0604;

struct EFI_PCI_IO_PROTOCOL;

// Count items of Width each, from or to Buffer, at Offset of the
// function's configuration space.
typedef EFI_STATUS(EFIAPI *EFI_PCI_IO_PROTOCOL_CONFIG)(EFI_PCI_IO_PROTOCOL *This,
						       EFI_PCI_IO_PROTOCOL_WIDTH Width,
						       UINT32 Offset, UINTN Count, VOID *Buffer);

struct EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS {
	EFI_PCI_IO_PROTOCOL_CONFIG Read;
	EFI_PCI_IO_PROTOCOL_CONFIG Write;
};

struct EFI_PCI_IO_PROTOCOL {
	// clang-format off
	VOID *PollMem;
	VOID *PollIo;
	VOID *Mem[2];  // Read, Write
	VOID *Io[2];   // Read, Write
	EFI_PCI_IO_PROTOCOL_CONFIG_ACCESS Pci;
	VOID *CopyMem;
	VOID *Map;
	VOID *Unmap;
	VOID *AllocateBuffer;
	VOID *FreeBuffer;
	VOID *Flush;
	EFI_STATUS(EFIAPI *GetLocation)(EFI_PCI_IO_PROTOCOL *This, UINTN *SegmentNumber,
					UINTN *BusNumber, UINTN *DeviceNumber,
					UINTN *FunctionNumber);
	VOID *Attributes;
	VOID *GetBarAttributes;
	VOID *SetBarAttributes;
	UINT64 RomSize;
	VOID *RomImage;
	// clang-format on
};

static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Mem) == 0x08, "Mem");
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Io) == 0x10, "Io");
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Pci.Read) == 0x18, "Pci.Read");
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Pci.Write) == 0x1C, "Pci.Write");
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, CopyMem) == 0x20, "CopyMem");
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Flush) == 0x34, "Flush");
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, GetLocation) == 0x38, "GetLocation");
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, Attributes) == 0x3C, "Attributes");
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, SetBarAttributes) == 0x44, "SetBarAttributes");
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, RomSize) == 0x48, "RomSize");
static_assert(offsetof(EFI_PCI_IO_PROTOCOL, RomImage) == 0x50, "RomImage");
static_assert(sizeof(EFI_PCI_IO_PROTOCOL) == 0x58, "PCI I/O protocol size");
