// The random-number protocol and the algorithm GUID the stub asks for.
#pragma once

#include "efi_guid.h"

constexpr EFI_GUID EFI_RNG_PROTOCOL_GUID = {
	0x3152BCA5, 0xEADE, 0x433D, {0x86, 0x2E, 0xC0, 0x1C, 0xDC, 0x29, 0x1F, 0x44}};

// Raw entropy, without conditioning by a deterministic generator.
constexpr EFI_GUID EFI_RNG_ALGORITHM_RAW = {
	0xE43176D7, 0xB6E8, 0x4827, {0xB7, 0x84, 0x7F, 0xFD, 0xC4, 0xB6, 0x85, 0x61}};

typedef EFI_GUID EFI_RNG_ALGORITHM;

struct EFI_RNG_PROTOCOL {
	// clang-format off
	EFI_STATUS(EFIAPI *GetInfo)(EFI_RNG_PROTOCOL *This, UINTN *RNGAlgorithmListSize,
				    EFI_RNG_ALGORITHM *RNGAlgorithmList);
	// RNGAlgorithm NULL: the firmware's default algorithm.
	EFI_STATUS(EFIAPI *GetRNG)(EFI_RNG_PROTOCOL *This, EFI_RNG_ALGORITHM *RNGAlgorithm,
				   UINTN RNGValueLength, UINT8 *RNGValue);
	// clang-format on
};

static_assert(offsetof(EFI_RNG_PROTOCOL, GetInfo) == 0, "GetInfo");
static_assert(offsetof(EFI_RNG_PROTOCOL, GetRNG) == 4, "GetRNG");
static_assert(sizeof(EFI_RNG_PROTOCOL) == 8, "RNG protocol size");
