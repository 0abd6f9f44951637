// The firmware's memory-protection and runtime-services property tables,
// found among the configuration tables.
#pragma once

#include "efi_guid.h"

// Describes two firmware-defined layouts: each GUID selects a configuration-table entry whose
// VendorTable points to the matching struct, so field order and widths must not change.
inline constexpr EFI_GUID EFI_PROPERTIES_TABLE_GUID = {
	0x880AACA3, 0x4ADC, 0x4A04, {0x90, 0x79, 0xB7, 0x47, 0x34, 0x08, 0x25, 0xE5}};
inline constexpr EFI_GUID EFI_RT_PROPERTIES_TABLE_GUID = {
	0xEB66918A, 0x7EEF, 0x402A, {0x84, 0x2E, 0x93, 0x1D, 0x21, 0xC3, 0x8A, 0xE9}};

struct EFI_PROPERTIES_TABLE {
	UINT32 Version;
	UINT32 Length;
	UINT64 MemoryProtectionAttribute;
};

static_assert(offsetof(EFI_PROPERTIES_TABLE, MemoryProtectionAttribute) == 8,
	      "MemoryProtectionAttribute");

// When set, one runtime image's code and data may be separate memory-map regions, so a virtual
// mapping must keep their relative distance.
constexpr UINT64 EFI_PROPERTIES_RUNTIME_MEMORY_PROTECTION_NON_EXECUTABLE_PE_DATA = 0x1;

// Version and Length are 16 bits wide here, not 32 as above, which puts the mask at offset 4.
struct EFI_RT_PROPERTIES_TABLE {
	UINT16 Version;
	UINT16 Length;
	UINT32 RuntimeServicesSupported;
};

static_assert(offsetof(EFI_RT_PROPERTIES_TABLE, RuntimeServicesSupported) == 4,
	      "RuntimeServicesSupported");

// One bit per service; a clear bit means the service is unavailable after ExitBootServices.
constexpr UINT32 EFI_RT_SUPPORTED_GET_TIME = 0x0001;
constexpr UINT32 EFI_RT_SUPPORTED_SET_TIME = 0x0002;
constexpr UINT32 EFI_RT_SUPPORTED_GET_WAKEUP_TIME = 0x0004;
constexpr UINT32 EFI_RT_SUPPORTED_SET_WAKEUP_TIME = 0x0008;
constexpr UINT32 EFI_RT_SUPPORTED_GET_VARIABLE = 0x0010;
constexpr UINT32 EFI_RT_SUPPORTED_GET_NEXT_VARIABLE_NAME = 0x0020;
constexpr UINT32 EFI_RT_SUPPORTED_SET_VARIABLE = 0x0040;
constexpr UINT32 EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP = 0x0080;
constexpr UINT32 EFI_RT_SUPPORTED_CONVERT_POINTER = 0x0100;
constexpr UINT32 EFI_RT_SUPPORTED_GET_NEXT_HIGH_MONOTONIC_COUNT = 0x0200;
constexpr UINT32 EFI_RT_SUPPORTED_RESET_SYSTEM = 0x0400;
constexpr UINT32 EFI_RT_SUPPORTED_UPDATE_CAPSULE = 0x0800;
constexpr UINT32 EFI_RT_SUPPORTED_QUERY_CAPSULE_CAPABILITIES = 0x1000;
constexpr UINT32 EFI_RT_SUPPORTED_QUERY_VARIABLE_INFO = 0x2000;
// The OR of the 14 bits above, 0x0001 to 0x2000; a new bit must be added here too.
constexpr UINT32 EFI_RT_SUPPORTED_ALL = 0x3FFF;
