// The random seed for the kernel, and random bytes for other steps.
//
// The seed is a configuration table under RNG_SEED_TABLE_GUID: a 32-bit
// count of the seed bytes that follow, 32 fresh ones from the firmware's
// random-number protocol, then up to 512 carried over from a table that an
// earlier boot stage installed under the same GUID.
#pragma once

#include "proto/efi_guid.h"

constexpr EFI_GUID RNG_SEED_TABLE_GUID = {
	0x1CE1E5BC, 0x7CEB, 0x42F2, {0x81, 0xE5, 0x8A, 0xAD, 0xF1, 0x80, 0xF5, 0x7B}};

constexpr uint32_t RNG_SEED_FRESH_BYTES = 32;
// An earlier table with more seed bytes than this is not carried over.
constexpr uint32_t RNG_SEED_CARRY_MAX = 512;

struct rng_seed_table {
	uint32_t size;   // seed bytes that follow
	uint8_t bits[];  // fresh bytes first, then the carried ones
};
static_assert(offsetof(rng_seed_table, bits) == 4, "seed bytes follow the size word");

// Fills buf with length bytes of the firmware's default algorithm. Returns
// LocateProtocol's status when there is no random-number protocol (buf
// untouched), else GetRNG's.
[[nodiscard]] EFI_STATUS fw_random_bytes(uint32_t length, void *buf);

// Builds and installs the seed table; the caller does not look at the
// result.
EFI_STATUS install_rng_seed();
