// Boot services: memory, events and timers, protocols, images and the exit
// from boot services. Nothing here may be called after ExitBootServices.
#pragma once

#include "efi_device_path.h"
#include "efi_guid.h"
#include "efi_memory.h"
#include "efi_table_header.h"

// Lays out the firmware's boot-services table as a C++ struct, so that a call such as
// fw_systab->BootServices->FreePages(...) loads a function pointer from a fixed offset and calls
// through it. The constants ahead of the struct are argument values for those calls. The order and
// width of the slots are the interface itself, and the assertions at the end stop the build when
// one of the checked slots moves. Several calls depend on each other: sizes come from a first call
// and data from a second, and the key from GetMemoryMap is what ExitBootServices accepts.
constexpr UINT64 EFI_BOOT_SERVICES_SIGNATURE = 0x56524553544f4f42ull;  // "BOOTSERV"

// Task priority levels.
constexpr EFI_TPL TPL_APPLICATION = 4;
constexpr EFI_TPL TPL_CALLBACK = 8;
constexpr EFI_TPL TPL_NOTIFY = 16;
constexpr EFI_TPL TPL_HIGH_LEVEL = 31;

// Event types.
constexpr UINT32 EVT_TIMER = 0x80000000u;
constexpr UINT32 EVT_RUNTIME = 0x40000000u;
constexpr UINT32 EVT_NOTIFY_WAIT = 0x00000100u;
constexpr UINT32 EVT_NOTIFY_SIGNAL = 0x00000200u;
// Already contains EVT_NOTIFY_SIGNAL (0x200 | 1), so a test for that bit matches this type too.
constexpr UINT32 EVT_SIGNAL_EXIT_BOOT_SERVICES = 0x00000201u;
constexpr UINT32 EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE = 0x60000202u;

typedef VOID(EFIAPI *EFI_EVENT_NOTIFY)(EFI_EVENT Event, VOID *Context);

// Timer kinds of SetTimer; trigger times count 100 ns units.
typedef UINT32 EFI_TIMER_DELAY;
constexpr EFI_TIMER_DELAY TimerCancel = 0;
constexpr EFI_TIMER_DELAY TimerPeriodic = 1;
// Fires once, the given time after the call: 10,000,000 units are one second.
constexpr EFI_TIMER_DELAY TimerRelative = 2;

// Handle searches of LocateHandle and LocateHandleBuffer.
typedef UINT32 EFI_LOCATE_SEARCH_TYPE;
constexpr EFI_LOCATE_SEARCH_TYPE AllHandles = 0;
// SearchKey is then the Registration value that RegisterProtocolNotify handed out; Protocol is
// ignored.
constexpr EFI_LOCATE_SEARCH_TYPE ByRegisterNotify = 1;
constexpr EFI_LOCATE_SEARCH_TYPE ByProtocol = 2;

typedef UINT32 EFI_INTERFACE_TYPE;
constexpr EFI_INTERFACE_TYPE EFI_NATIVE_INTERFACE = 0;

// OpenProtocol attributes.
constexpr UINT32 EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL = 0x01;
constexpr UINT32 EFI_OPEN_PROTOCOL_GET_PROTOCOL = 0x02;
constexpr UINT32 EFI_OPEN_PROTOCOL_TEST_PROTOCOL = 0x04;
constexpr UINT32 EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER = 0x08;
// The attributes are single bits; this one may be combined with EFI_OPEN_PROTOCOL_EXCLUSIVE,
// giving 0x30.
constexpr UINT32 EFI_OPEN_PROTOCOL_BY_DRIVER = 0x10;
constexpr UINT32 EFI_OPEN_PROTOCOL_EXCLUSIVE = 0x20;

struct EFI_OPEN_PROTOCOL_INFORMATION_ENTRY {
	EFI_HANDLE AgentHandle;
	EFI_HANDLE ControllerHandle;
	UINT32 Attributes;
	UINT32 OpenCount;
};

// After the 24-byte header each slot is a 4-byte pointer, so slot n sits at 0x18 + 4n: FreePages
// is slot 3, at 0x24. A member must not be dropped or reordered, even one that nothing calls,
// because every later call would then go through the wrong pointer.
struct EFI_BOOT_SERVICES {
	// clang-format off
	EFI_TABLE_HEADER Hdr;

	// Returns the previous level, which the caller must hand back to RestoreTPL; nested pairs
	// unwind in reverse order.
	EFI_TPL(EFIAPI *RaiseTPL)(EFI_TPL NewTpl);
	VOID(EFIAPI *RestoreTPL)(EFI_TPL OldTpl);

	// Memory is read as well as written: with AllocateMaxAddress it holds the highest acceptable
	// address on entry and the start of the pages on success, which is how fw_alloc_below uses it.
	EFI_STATUS(EFIAPI *AllocatePages)(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType,
					  UINTN Pages, EFI_PHYSICAL_ADDRESS *Memory);
	// Pages counts 4 KiB pages, not bytes, so callers convert first: 0x3000 bytes are 3 pages.
	EFI_STATUS(EFIAPI *FreePages)(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
	// Step through the map by the returned DescriptorSize, not by sizeof, since firmware may use
	// larger descriptors. MapKey names this state of the map, and a later allocation or release
	// makes it stale.
	EFI_STATUS(EFIAPI *GetMemoryMap)(UINTN *MemoryMapSize, EFI_MEMORY_DESCRIPTOR *MemoryMap,
					 UINTN *MapKey, UINTN *DescriptorSize,
					 UINT32 *DescriptorVersion);
	EFI_STATUS(EFIAPI *AllocatePool)(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer);
	EFI_STATUS(EFIAPI *FreePool)(VOID *Buffer);

	EFI_STATUS(EFIAPI *CreateEvent)(UINT32 Type, EFI_TPL NotifyTpl,
					EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext,
					EFI_EVENT *Event);
	EFI_STATUS(EFIAPI *SetTimer)(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime);
	EFI_STATUS(EFIAPI *WaitForEvent)(UINTN NumberOfEvents, EFI_EVENT *Event, UINTN *Index);
	EFI_STATUS(EFIAPI *SignalEvent)(EFI_EVENT Event);
	EFI_STATUS(EFIAPI *CloseEvent)(EFI_EVENT Event);
	EFI_STATUS(EFIAPI *CheckEvent)(EFI_EVENT Event);

	EFI_STATUS(EFIAPI *InstallProtocolInterface)(EFI_HANDLE *Handle, EFI_GUID *Protocol,
						     EFI_INTERFACE_TYPE InterfaceType,
						     VOID *Interface);
	EFI_STATUS(EFIAPI *ReinstallProtocolInterface)(EFI_HANDLE Handle, EFI_GUID *Protocol,
						       VOID *OldInterface, VOID *NewInterface);
	EFI_STATUS(EFIAPI *UninstallProtocolInterface)(EFI_HANDLE Handle, EFI_GUID *Protocol,
						       VOID *Interface);
	EFI_STATUS(EFIAPI *HandleProtocol)(EFI_HANDLE Handle, EFI_GUID *Protocol,
					   VOID **Interface);
	// Holds the slot at 0x5C; without it LocateHandle and everything else behind it would move
	// down by 4.
	VOID *Reserved;
	EFI_STATUS(EFIAPI *RegisterProtocolNotify)(EFI_GUID *Protocol, EFI_EVENT Event,
						   VOID **Registration);
	// BufferSize is in bytes, so three handles need 12. A first call with size 0 gives
	// EFI_BUFFER_TOO_SMALL and the size needed, as in pci_dma_shutoff.
	EFI_STATUS(EFIAPI *LocateHandle)(EFI_LOCATE_SEARCH_TYPE SearchType, EFI_GUID *Protocol,
					 VOID *SearchKey, UINTN *BufferSize, EFI_HANDLE *Buffer);
	EFI_STATUS(EFIAPI *LocateDevicePath)(EFI_GUID *Protocol,
					     EFI_DEVICE_PATH_PROTOCOL **DevicePath,
					     EFI_HANDLE *Device);
	EFI_STATUS(EFIAPI *InstallConfigurationTable)(EFI_GUID *Guid, VOID *Table);

	EFI_STATUS(EFIAPI *LoadImage)(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
				      EFI_DEVICE_PATH_PROTOCOL *DevicePath, VOID *SourceBuffer,
				      UINTN SourceSize, EFI_HANDLE *ImageHandle);
	EFI_STATUS(EFIAPI *StartImage)(EFI_HANDLE ImageHandle, UINTN *ExitDataSize,
				       CHAR16 **ExitData);
	EFI_STATUS(EFIAPI *Exit)(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus,
				 UINTN ExitDataSize, CHAR16 *ExitData);
	EFI_STATUS(EFIAPI *UnloadImage)(EFI_HANDLE ImageHandle);
	// Fails with EFI_INVALID_PARAMETER if MapKey is stale; the caller must then fetch the map
	// again and retry with the new key.
	EFI_STATUS(EFIAPI *ExitBootServices)(EFI_HANDLE ImageHandle, UINTN MapKey);

	EFI_STATUS(EFIAPI *GetNextMonotonicCount)(UINT64 *Count);
	// Counts microseconds, unlike SetTimer's 100 ns units.
	EFI_STATUS(EFIAPI *Stall)(UINTN Microseconds);
	// Timeout is in seconds, and 0 turns the watchdog off.
	EFI_STATUS(EFIAPI *SetWatchdogTimer)(UINTN Timeout, UINT64 WatchdogCode, UINTN DataSize,
					     CHAR16 *WatchdogData);

	EFI_STATUS(EFIAPI *ConnectController)(EFI_HANDLE ControllerHandle,
					      EFI_HANDLE *DriverImageHandle,
					      EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath,
					      BOOLEAN Recursive);
	// A NULL DriverImageHandle disconnects all drivers managing the controller, and a NULL
	// ChildHandle covers all its children; shut_off passes both.
	EFI_STATUS(EFIAPI *DisconnectController)(EFI_HANDLE ControllerHandle,
						 EFI_HANDLE DriverImageHandle,
						 EFI_HANDLE ChildHandle);

	EFI_STATUS(EFIAPI *OpenProtocol)(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface,
					 EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle,
					 UINT32 Attributes);
	EFI_STATUS(EFIAPI *CloseProtocol)(EFI_HANDLE Handle, EFI_GUID *Protocol,
					  EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle);
	EFI_STATUS(EFIAPI *OpenProtocolInformation)(EFI_HANDLE Handle, EFI_GUID *Protocol,
						    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **EntryBuffer,
						    UINTN *EntryCount);

	EFI_STATUS(EFIAPI *ProtocolsPerHandle)(EFI_HANDLE Handle, EFI_GUID ***ProtocolBuffer,
					       UINTN *ProtocolBufferCount);
	// Allocates the handle array itself, so no sizing call is needed, but the caller must release
	// it with FreePool.
	EFI_STATUS(EFIAPI *LocateHandleBuffer)(EFI_LOCATE_SEARCH_TYPE SearchType,
					       EFI_GUID *Protocol, VOID *SearchKey,
					       UINTN *NoHandles, EFI_HANDLE **Buffer);
	EFI_STATUS(EFIAPI *LocateProtocol)(EFI_GUID *Protocol, VOID *Registration,
					   VOID **Interface);
	// The variable arguments are pairs of GUID pointer and interface pointer, ended by a NULL in
	// place of a GUID.
	EFI_STATUS(EFIAPI *InstallMultipleProtocolInterfaces)(EFI_HANDLE *Handle, ...);
	EFI_STATUS(EFIAPI *UninstallMultipleProtocolInterfaces)(EFI_HANDLE Handle, ...);

	EFI_STATUS(EFIAPI *CalculateCrc32)(VOID *Data, UINTN DataSize, UINT32 *Crc32);
	VOID(EFIAPI *CopyMem)(VOID *Destination, VOID *Source, UINTN Length);
	VOID(EFIAPI *SetMem)(VOID *Buffer, UINTN Size, UINT8 Value);
	EFI_STATUS(EFIAPI *CreateEventEx)(UINT32 Type, EFI_TPL NotifyTpl,
					  EFI_EVENT_NOTIFY NotifyFunction,
					  const VOID *NotifyContext, const EFI_GUID *EventGroup,
					  EFI_EVENT *Event);
	// clang-format on
};

static_assert(offsetof(EFI_BOOT_SERVICES, RaiseTPL) == 0x18, "RaiseTPL");
static_assert(offsetof(EFI_BOOT_SERVICES, AllocatePages) == 0x20, "AllocatePages");
static_assert(offsetof(EFI_BOOT_SERVICES, FreePages) == 0x24, "FreePages");
static_assert(offsetof(EFI_BOOT_SERVICES, GetMemoryMap) == 0x28, "GetMemoryMap");
static_assert(offsetof(EFI_BOOT_SERVICES, AllocatePool) == 0x2C, "AllocatePool");
static_assert(offsetof(EFI_BOOT_SERVICES, FreePool) == 0x30, "FreePool");
static_assert(offsetof(EFI_BOOT_SERVICES, CreateEvent) == 0x34, "CreateEvent");
static_assert(offsetof(EFI_BOOT_SERVICES, SetTimer) == 0x38, "SetTimer");
static_assert(offsetof(EFI_BOOT_SERVICES, WaitForEvent) == 0x3C, "WaitForEvent");
static_assert(offsetof(EFI_BOOT_SERVICES, CloseEvent) == 0x44, "CloseEvent");
static_assert(offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 0x58, "HandleProtocol");
static_assert(offsetof(EFI_BOOT_SERVICES, LocateHandle) == 0x64, "LocateHandle");
static_assert(offsetof(EFI_BOOT_SERVICES, InstallConfigurationTable) == 0x6C,
	      "InstallConfigurationTable");
static_assert(offsetof(EFI_BOOT_SERVICES, ExitBootServices) == 0x80, "ExitBootServices");
static_assert(offsetof(EFI_BOOT_SERVICES, Stall) == 0x88, "Stall");
static_assert(offsetof(EFI_BOOT_SERVICES, DisconnectController) == 0x94, "DisconnectController");
static_assert(offsetof(EFI_BOOT_SERVICES, OpenProtocol) == 0x98, "OpenProtocol");
static_assert(offsetof(EFI_BOOT_SERVICES, LocateHandleBuffer) == 0xA8, "LocateHandleBuffer");
static_assert(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 0xAC, "LocateProtocol");
static_assert(offsetof(EFI_BOOT_SERVICES, CreateEventEx) == 0xC4, "CreateEventEx");
// 0x18 for the header plus 44 slots of 4 bytes is 0xC8, so a slot added or lost anywhere fails
// here.
static_assert(sizeof(EFI_BOOT_SERVICES) == 0xC8, "boot services size");
