// The initial RAM disk: whatever the firmware, or a loader that ran before
// the stub, offers through LoadFile2 on one fixed vendor media path.
#pragma once

#include "proto/efi_device_path.h"
#include "proto/efi_loaded_image.h"

constexpr EFI_GUID OMREK_EFI_INITRD_MEDIA_GUID = {
	0x5568E427, 0x68FC, 0x4F3D, {0xAC, 0x74, 0xCA, 0x55, 0x52, 0x31, 0xCC, 0x68}};

// The vendor media node with OMREK_EFI_INITRD_MEDIA_GUID, then the end node.
struct initrd_media_path {
	VENDOR_DEVICE_PATH vendor;
	EFI_DEVICE_PATH_PROTOCOL end;
};

static_assert(offsetof(initrd_media_path, end) == 20, "end node");
static_assert(sizeof(initrd_media_path) == 24, "initrd media path size");

// clang-format off
constexpr initrd_media_path INITRD_MEDIA_PATH = {
	{{MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}},
	 OMREK_EFI_INITRD_MEDIA_GUID},
	{END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE,
	 {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}}};
// clang-format on

// Loads the initial RAM disk below max; 0 and 0 when none is offered.
[[nodiscard]] EFI_STATUS load_initrd_lf2(EFI_LOADED_IMAGE_PROTOCOL *image, uint32_t *addr,
					 uint32_t *size, uint32_t soft_limit, uint32_t max);
