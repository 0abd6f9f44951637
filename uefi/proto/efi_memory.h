// Memory types, attributes and the memory-map descriptor.
//
// Walkers of a memory map step by the firmware's descriptor size, which may
// exceed sizeof(EFI_MEMORY_DESCRIPTOR); never index an array of them.
#pragma once

#include "efi_base.h"

// Defines the values and the record layout with which the firmware describes physical memory and
// receives page requests. Each map record joins a type, a physical start, a page count and
// attribute bits; build_runtime_map picks records by EFI_MEMORY_RUNTIME, fills in VirtualStart and
// copies them on. The assertions stop the build if the record's layout drifts.
typedef UINT32 EFI_MEMORY_TYPE;

constexpr EFI_MEMORY_TYPE EfiReservedMemoryType = 0;
constexpr EFI_MEMORY_TYPE EfiLoaderCode = 1;
constexpr EFI_MEMORY_TYPE EfiLoaderData = 2;
constexpr EFI_MEMORY_TYPE EfiBootServicesCode = 3;
constexpr EFI_MEMORY_TYPE EfiBootServicesData = 4;
constexpr EFI_MEMORY_TYPE EfiRuntimeServicesCode = 5;
constexpr EFI_MEMORY_TYPE EfiRuntimeServicesData = 6;
constexpr EFI_MEMORY_TYPE EfiConventionalMemory = 7;
constexpr EFI_MEMORY_TYPE EfiUnusableMemory = 8;
// install_rng_seed allocates its table as this type, so that the seed outlives boot services and
// the kernel can still read it.
constexpr EFI_MEMORY_TYPE EfiACPIReclaimMemory = 9;
constexpr EFI_MEMORY_TYPE EfiACPIMemoryNVS = 10;
constexpr EFI_MEMORY_TYPE EfiMemoryMappedIO = 11;
constexpr EFI_MEMORY_TYPE EfiMemoryMappedIOPortSpace = 12;
constexpr EFI_MEMORY_TYPE EfiPalCode = 13;
constexpr EFI_MEMORY_TYPE EfiPersistentMemory = 14;
constexpr EFI_MEMORY_TYPE EfiMaxMemoryType = 15;

constexpr UINT64 EFI_MEMORY_UC = 0x1;
constexpr UINT64 EFI_MEMORY_WC = 0x2;
constexpr UINT64 EFI_MEMORY_WT = 0x4;
constexpr UINT64 EFI_MEMORY_WB = 0x8;
constexpr UINT64 EFI_MEMORY_UCE = 0x10;
constexpr UINT64 EFI_MEMORY_WP = 0x1000;
constexpr UINT64 EFI_MEMORY_RP = 0x2000;
constexpr UINT64 EFI_MEMORY_XP = 0x4000;
constexpr UINT64 EFI_MEMORY_NV = 0x8000;
constexpr UINT64 EFI_MEMORY_MORE_RELIABLE = 0x10000;
constexpr UINT64 EFI_MEMORY_RO = 0x20000;
// Bit 63: test it on the full 64-bit Attribute, since a cast to 32 bits would drop it.
constexpr UINT64 EFI_MEMORY_RUNTIME = 0x8000000000000000ull;

constexpr UINT32 EFI_MEMORY_DESCRIPTOR_VERSION = 1;
// The firmware's page: the unit of AllocatePages, FreePages and NumberOfPages.
constexpr UINT32 EFI_PAGE_SHIFT = 12;
constexpr UINT32 EFI_PAGE_SIZE = 1u << EFI_PAGE_SHIFT;
// 0xFFF, as a 32-bit value: its complement is 0xFFFFF000, which would also clear the upper half of
// a 64-bit address unless the mask is widened first.
constexpr UINT32 EFI_PAGE_MASK = EFI_PAGE_SIZE - 1;

struct EFI_MEMORY_DESCRIPTOR {
	UINT32 Type;
	EFI_PHYSICAL_ADDRESS PhysicalStart;
	EFI_VIRTUAL_ADDRESS VirtualStart;
	// Counted in EFI_PAGE_SIZE units whatever page size the kernel uses; 512 pages make the 2 MiB
	// at which place_region considers the larger alignment.
	UINT64 NumberOfPages;
	UINT64 Attribute;
};

// 4 bytes of Type, 4 of padding, then four 64-bit fields. build_runtime_map refuses a stride below
// this size.
static_assert(sizeof(EFI_MEMORY_DESCRIPTOR) == 40, "descriptor size");
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, PhysicalStart) == 8, "PhysicalStart");
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, VirtualStart) == 16, "VirtualStart");
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, NumberOfPages) == 24, "NumberOfPages");
static_assert(offsetof(EFI_MEMORY_DESCRIPTOR, Attribute) == 32, "Attribute");

typedef UINT32 EFI_ALLOCATE_TYPE;

constexpr EFI_ALLOCATE_TYPE AllocateAnyPages = 0;
constexpr EFI_ALLOCATE_TYPE AllocateMaxAddress = 1;
constexpr EFI_ALLOCATE_TYPE AllocateAddress = 2;
