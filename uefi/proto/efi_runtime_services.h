// Runtime services: time, variables, the virtual address map and reset.
// These stay callable after ExitBootServices.
#pragma once

#include "efi_guid.h"
#include "efi_memory.h"
#include "efi_table_header.h"

// Describes the table of firmware calls that outlive boot services, along with the records and
// constants those calls take. The table is reached through the system table's RuntimeServices
// pointer and called through its members, whose order is the firmware's binary interface. The
// property tables may declare some services unsupported, which read_runtime_properties checks for
// SetVirtualAddressMap. The asserted offsets hold for 4-byte pointers.
constexpr UINT64 EFI_RUNTIME_SERVICES_SIGNATURE = 0x56524553544e5552ull;  // "RUNTSERV"

// Variable attributes.
constexpr UINT32 EFI_VARIABLE_NON_VOLATILE = 0x01;
constexpr UINT32 EFI_VARIABLE_BOOTSERVICE_ACCESS = 0x02;
constexpr UINT32 EFI_VARIABLE_RUNTIME_ACCESS = 0x04;
constexpr UINT32 EFI_VARIABLE_HARDWARE_ERROR_RECORD = 0x08;
constexpr UINT32 EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS = 0x20;
constexpr UINT32 EFI_VARIABLE_APPEND_WRITE = 0x40;

// Vendor GUID of the architecturally defined variables ("SecureBoot", ...).
constexpr EFI_GUID EFI_GLOBAL_VARIABLE = {
	0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

// The two pad bytes are part of the layout: Pad1 brings Nanosecond to offset 8, and Pad2 rounds
// the record up to 16.
struct EFI_TIME {
	UINT16 Year;
	UINT8 Month;
	UINT8 Day;
	UINT8 Hour;
	UINT8 Minute;
	UINT8 Second;
	UINT8 Pad1;
	UINT32 Nanosecond;
	INT16 TimeZone;
	UINT8 Daylight;
	UINT8 Pad2;
};

static_assert(sizeof(EFI_TIME) == 16, "EFI_TIME size");

struct EFI_TIME_CAPABILITIES {
	UINT32 Resolution;
	UINT32 Accuracy;
	BOOLEAN SetsToZero;
};

typedef UINT32 EFI_RESET_TYPE;
constexpr EFI_RESET_TYPE EfiResetCold = 0;
constexpr EFI_RESET_TYPE EfiResetWarm = 1;
constexpr EFI_RESET_TYPE EfiResetShutdown = 2;
constexpr EFI_RESET_TYPE EfiResetPlatformSpecific = 3;

// HeaderSize may exceed this structure's size, so the capsule's payload is found by HeaderSize and
// not by sizeof.
struct EFI_CAPSULE_HEADER {
	EFI_GUID CapsuleGuid;
	UINT32 HeaderSize;
	UINT32 Flags;
	UINT32 CapsuleImageSize;
};

struct EFI_RUNTIME_SERVICES {
	// clang-format off
	EFI_TABLE_HEADER Hdr;

	EFI_STATUS(EFIAPI *GetTime)(EFI_TIME *Time, EFI_TIME_CAPABILITIES *Capabilities);
	EFI_STATUS(EFIAPI *SetTime)(EFI_TIME *Time);
	EFI_STATUS(EFIAPI *GetWakeupTime)(BOOLEAN *Enabled, BOOLEAN *Pending, EFI_TIME *Time);
	EFI_STATUS(EFIAPI *SetWakeupTime)(BOOLEAN Enable, EFI_TIME *Time);

	// Callable once, and only after ExitBootServices. DescriptorSize is the stride of VirtualMap,
	// which is why build_runtime_map copies desc_size bytes per entry instead of sizeof. An
	// incomplete map must not be passed: regions left out would have no valid virtual address
	// afterwards.
	EFI_STATUS(EFIAPI *SetVirtualAddressMap)(UINTN MemoryMapSize, UINTN DescriptorSize,
						 UINT32 DescriptorVersion,
						 EFI_MEMORY_DESCRIPTOR *VirtualMap);
	EFI_STATUS(EFIAPI *ConvertPointer)(UINTN DebugDisposition, VOID **Address);

	// DataSize goes in as the buffer's capacity and comes back as the data's size; with
	// EFI_BUFFER_TOO_SMALL it holds the size needed, so a caller can allocate and retry.
	EFI_STATUS(EFIAPI *GetVariable)(CHAR16 *VariableName, EFI_GUID *VendorGuid,
					UINT32 *Attributes, UINTN *DataSize, VOID *Data);
	// Each call continues from the name and GUID left by the previous one, so both buffers must be
	// kept between calls; an empty name starts the walk.
	EFI_STATUS(EFIAPI *GetNextVariableName)(UINTN *VariableNameSize, CHAR16 *VariableName,
						EFI_GUID *VendorGuid);
	// A DataSize of 0 without EFI_VARIABLE_APPEND_WRITE deletes the variable.
	EFI_STATUS(EFIAPI *SetVariable)(CHAR16 *VariableName, EFI_GUID *VendorGuid,
					UINT32 Attributes, UINTN DataSize, VOID *Data);

	EFI_STATUS(EFIAPI *GetNextHighMonotonicCount)(UINT32 *HighCount);
	// Does not return, hence no status.
	VOID(EFIAPI *ResetSystem)(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus,
				  UINTN DataSize, VOID *ResetData);

	EFI_STATUS(EFIAPI *UpdateCapsule)(EFI_CAPSULE_HEADER **CapsuleHeaderArray,
					  UINTN CapsuleCount,
					  EFI_PHYSICAL_ADDRESS ScatterGatherList);
	EFI_STATUS(EFIAPI *QueryCapsuleCapabilities)(EFI_CAPSULE_HEADER **CapsuleHeaderArray,
						     UINTN CapsuleCount,
						     UINT64 *MaximumCapsuleSize,
						     EFI_RESET_TYPE *ResetType);
	EFI_STATUS(EFIAPI *QueryVariableInfo)(UINT32 Attributes,
					      UINT64 *MaximumVariableStorageSize,
					      UINT64 *RemainingVariableStorageSize,
					      UINT64 *MaximumVariableSize);
	// clang-format on
};

static_assert(offsetof(EFI_RUNTIME_SERVICES, GetTime) == 0x18, "GetTime");
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetVirtualAddressMap) == 0x28, "SetVirtualAddressMap");
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 0x30, "GetVariable");
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetVariable) == 0x38, "SetVariable");
static_assert(offsetof(EFI_RUNTIME_SERVICES, ResetSystem) == 0x40, "ResetSystem");
// The 24-byte header and 14 pointers of 4 bytes: 24 + 56 = 80 = 0x50. A member added, dropped or
// resized breaks this.
static_assert(sizeof(EFI_RUNTIME_SERVICES) == 0x50, "runtime services size");
