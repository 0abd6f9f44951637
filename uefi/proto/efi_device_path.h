// The generic device-path node header; node types are added by their users.
#pragma once

#include "efi_guid.h"

struct EFI_DEVICE_PATH_PROTOCOL {
	UINT8 Type;
	UINT8 SubType;
	UINT8 Length[2];  // little-endian, header included
};

static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4, "device-path node header");

constexpr UINT8 END_DEVICE_PATH_TYPE = 0x7F;
constexpr UINT8 END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xFF;

// The device-path protocol: the path of the device that a handle stands for.
constexpr EFI_GUID EFI_DEVICE_PATH_PROTOCOL_GUID = {
	0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

// Media nodes.
constexpr UINT8 MEDIA_DEVICE_PATH = 0x04;
constexpr UINT8 MEDIA_VENDOR_DP = 0x03;

// A vendor-defined node: the header, then the vendor's GUID.
struct VENDOR_DEVICE_PATH {
	EFI_DEVICE_PATH_PROTOCOL Header;
	EFI_GUID Guid;
};

static_assert(offsetof(VENDOR_DEVICE_PATH, Guid) == 4, "vendor node GUID");
static_assert(sizeof(VENDOR_DEVICE_PATH) == 20, "vendor node size");
