// The TCG2 protocol (the TPM's firmware interface) and the final-events
// table it installs; the event layouts are in efi_tcg2_event.h.
#pragma once

#include "efi_guid.h"
#include "efi_tcg2_event.h"

constexpr EFI_GUID EFI_TCG2_PROTOCOL_GUID = {
	0x607F766C, 0x7455, 0x42BE, {0x93, 0x0B, 0xE4, 0xD7, 0x6D, 0xB2, 0x72, 0x0F}};
constexpr EFI_GUID EFI_TCG2_FINAL_EVENTS_TABLE_GUID = {
	0x1E2ED096, 0x30E2, 0x4254, {0xBD, 0x89, 0x86, 0x3B, 0xBE, 0xF8, 0x23, 0x25}};

typedef UINT32 EFI_TCG2_EVENT_LOG_FORMAT;
constexpr EFI_TCG2_EVENT_LOG_FORMAT EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 = 1;
constexpr EFI_TCG2_EVENT_LOG_FORMAT EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 = 2;

typedef UINT32 EFI_TCG2_EVENT_ALGORITHM_BITMAP;

struct EFI_TCG2_BOOT_SERVICE_CAPABILITY;  // not used here
struct EFI_TCG2_EVENT;                    // not used here

struct EFI_TCG2_PROTOCOL {
	// clang-format off
	EFI_STATUS(EFIAPI *GetCapability)(EFI_TCG2_PROTOCOL *This,
					  EFI_TCG2_BOOT_SERVICE_CAPABILITY *ProtocolCapability);
	// The log's first byte and its last event's first byte (both 0 for an
	// empty log); Truncated tells whether events were dropped.
	EFI_STATUS(EFIAPI *GetEventLog)(EFI_TCG2_PROTOCOL *This,
					EFI_TCG2_EVENT_LOG_FORMAT EventLogFormat,
					EFI_PHYSICAL_ADDRESS *EventLogLocation,
					EFI_PHYSICAL_ADDRESS *EventLogLastEntry,
					BOOLEAN *EventLogTruncated);
	EFI_STATUS(EFIAPI *HashLogExtendEvent)(EFI_TCG2_PROTOCOL *This, UINT64 Flags,
					       EFI_PHYSICAL_ADDRESS DataToHash,
					       UINT64 DataToHashLen, EFI_TCG2_EVENT *EfiTcgEvent);
	EFI_STATUS(EFIAPI *SubmitCommand)(EFI_TCG2_PROTOCOL *This,
					  UINT32 InputParameterBlockSize,
					  UINT8 *InputParameterBlock,
					  UINT32 OutputParameterBlockSize,
					  UINT8 *OutputParameterBlock);
	EFI_STATUS(EFIAPI *GetActivePcrBanks)(EFI_TCG2_PROTOCOL *This,
					      EFI_TCG2_EVENT_ALGORITHM_BITMAP *ActivePcrBanks);
	EFI_STATUS(EFIAPI *SetActivePcrBanks)(EFI_TCG2_PROTOCOL *This,
					      EFI_TCG2_EVENT_ALGORITHM_BITMAP ActivePcrBanks);
	EFI_STATUS(EFIAPI *GetResultOfSetActivePcrBanks)(EFI_TCG2_PROTOCOL *This,
							 UINT32 *OperationPresent,
							 UINT32 *Response);
	// clang-format on
};

static_assert(offsetof(EFI_TCG2_PROTOCOL, GetEventLog) == 0x04, "GetEventLog");
static_assert(offsetof(EFI_TCG2_PROTOCOL, HashLogExtendEvent) == 0x08, "HashLogExtendEvent");
static_assert(offsetof(EFI_TCG2_PROTOCOL, SubmitCommand) == 0x0C, "SubmitCommand");
static_assert(offsetof(EFI_TCG2_PROTOCOL, GetResultOfSetActivePcrBanks) == 0x18,
	      "GetResultOfSetActivePcrBanks");
static_assert(sizeof(EFI_TCG2_PROTOCOL) == 0x1C, "EFI_TCG2_PROTOCOL");

// Events logged since the first GetEventLog call, as TCG_PCR_EVENT2
// records from Events on.
struct EFI_TCG2_FINAL_EVENTS_TABLE {
	UINT64 Version;
	UINT64 NumberOfEvents;
	// UINT8 Events[];
};

static_assert(offsetof(EFI_TCG2_FINAL_EVENTS_TABLE, NumberOfEvents) == 0x08, "NumberOfEvents");
static_assert(sizeof(EFI_TCG2_FINAL_EVENTS_TABLE) == 0x10, "Events follow");
