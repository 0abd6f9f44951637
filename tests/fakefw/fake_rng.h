// Random-number protocols and earlier seed tables for the fake firmware.
//
// A fake_rng answers GetRNG for the RAW algorithm and for the default one
// (NULL) with a status of the test's choice each, and records every call.
// On success it writes the bytes next, next + 1, ...; on failure it still
// scribbles over the buffer, as a failing device may leave part of a read
// behind, so a caller that hands the buffer back must wipe it.
#pragma once

#include <cstdint>
#include <vector>

#include "fake_firmware.h"
#include "proto/efi_rng.h"
#include "rng_seed.h"

namespace fakefw {

enum class rng_alg { raw, firmware_default, other };

struct rng_call {
	rng_alg alg;
	uint32_t length;
};

class fake_rng {
public:
	fake_rng();
	fake_rng(const fake_rng &) = delete;
	fake_rng &operator=(const fake_rng &) = delete;

	// Offers the protocol on a new handle of fw.
	void install(fake_firmware &fw);

	EFI_STATUS raw_status = EFI_SUCCESS;
	EFI_STATUS default_status = EFI_SUCCESS;
	EFI_STATUS other_status = EFI_UNSUPPORTED;
	uint8_t next = 0x40;
	static constexpr uint8_t SCRIBBLE = 0x5C;  // written by failing calls

	const std::vector<rng_call> &calls() const { return calls_; }

private:
	struct proto : EFI_RNG_PROTOCOL {
		fake_rng *owner;
	};
	static EFI_STATUS EFIAPI get_rng(EFI_RNG_PROTOCOL *self, EFI_RNG_ALGORITHM *alg,
					 UINTN length, UINT8 *value);

	proto proto_;
	std::vector<rng_call> calls_;
};

// Allocates a seed table in fw's pool as an earlier boot stage would leave
// it: size word `size_word`, then `bytes` seed bytes fill, fill + 1, ...;
// installs it under RNG_SEED_TABLE_GUID and returns it.
rng_seed_table *install_earlier_seed(fake_firmware &fw, uint32_t size_word, uint32_t bytes,
				     uint8_t fill);

}  // namespace fakefw
