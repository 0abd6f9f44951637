// The system table: the firmware's root, handed to the image's entry point.
#pragma once

#include "efi_config_table.h"
#include "efi_table_header.h"

// Lays out the table from which the consoles, both service tables and the configuration tables are
// reached. The protocols and services are only declared here, since the table holds just pointers
// to them; code that calls through one must include its own header.
struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL;
struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;
struct EFI_RUNTIME_SERVICES;
struct EFI_BOOT_SERVICES;

// "IBI SYST"
constexpr UINT64 EFI_SYSTEM_TABLE_SIGNATURE = 0x5453595320494249ull;

struct EFI_SYSTEM_TABLE {
	EFI_TABLE_HEADER Hdr;
	CHAR16 *FirmwareVendor;
	UINT32 FirmwareRevision;
	EFI_HANDLE ConsoleInHandle;
	EFI_SIMPLE_TEXT_INPUT_PROTOCOL *ConIn;
	EFI_HANDLE ConsoleOutHandle;
	EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut;
	EFI_HANDLE StandardErrorHandle;
	EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *StdErr;
	EFI_RUNTIME_SERVICES *RuntimeServices;
	// Invalid once ExitBootServices succeeds, unlike RuntimeServices.
	EFI_BOOT_SERVICES *BootServices;
	// The number of entries in ConfigurationTable. Installing a table can change both fields, so
	// read them afresh instead of keeping copies.
	UINTN NumberOfTableEntries;
	EFI_CONFIGURATION_TABLE *ConfigurationTable;
};

static_assert(offsetof(EFI_SYSTEM_TABLE, FirmwareVendor) == 0x18, "FirmwareVendor");
static_assert(offsetof(EFI_SYSTEM_TABLE, ConIn) == 0x24, "ConIn");
static_assert(offsetof(EFI_SYSTEM_TABLE, ConOut) == 0x2C, "ConOut");
static_assert(offsetof(EFI_SYSTEM_TABLE, RuntimeServices) == 0x38, "RuntimeServices");
static_assert(offsetof(EFI_SYSTEM_TABLE, BootServices) == 0x3C, "BootServices");
static_assert(offsetof(EFI_SYSTEM_TABLE, NumberOfTableEntries) == 0x40, "NumberOfTableEntries");
static_assert(offsetof(EFI_SYSTEM_TABLE, ConfigurationTable) == 0x44, "ConfigurationTable");
static_assert(sizeof(EFI_SYSTEM_TABLE) == 0x48, "system table size");
