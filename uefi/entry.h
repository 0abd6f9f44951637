// The image's entry point as a UEFI application: runs the whole UEFI road
// and hands over to the decompressor, or returns the failing status.
#pragma once

#include "proto/efi_system_table.h"

extern "C" EFI_STATUS uefi_image_entry(EFI_HANDLE image, EFI_SYSTEM_TABLE *systab);
