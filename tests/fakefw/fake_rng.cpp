/*
 * Answers random-number requests with a predictable byte sequence, and plants seed tables among
 * the firmware's configuration tables. get_rng() finds its object through the owner pointer behind
 * the protocol, sorts the request by algorithm and takes the status set for that kind. Successful
 * calls share one counter, so their bytes run on from call to call.
 */
#include "fake_rng.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fakefw {

fake_rng::fake_rng()
{
	std::memset(&proto_, 0, sizeof(proto_));
	// GetInfo is never called by the stub: a call would fault here.
	proto_.GetInfo = nullptr;
	proto_.GetRNG = get_rng;
	proto_.owner = this;
}

void fake_rng::install(fake_firmware &fw)
{
	fw.add_protocol(fw.add_handle(), EFI_RNG_PROTOCOL_GUID,
			static_cast<EFI_RNG_PROTOCOL *>(&proto_));
}

EFI_STATUS EFIAPI fake_rng::get_rng(EFI_RNG_PROTOCOL *self, EFI_RNG_ALGORITHM *alg, UINTN length,
				    UINT8 *value)
{
	fake_rng &rng = *static_cast<proto *>(self)->owner;
	const rng_alg kind = alg == nullptr                            ? rng_alg::firmware_default
			     : guid_equal(*alg, EFI_RNG_ALGORITHM_RAW) ? rng_alg::raw
								       : rng_alg::other;
	rng.calls_.push_back({kind, length});
	const EFI_STATUS status = kind == rng_alg::raw                ? rng.raw_status
				  : kind == rng_alg::firmware_default ? rng.default_status
								      : rng.other_status;
	if (value == nullptr || length == 0)
		return EFI_INVALID_PARAMETER;
	// The counter moves on success alone. From 0x40, a 4-byte request gets 0x40 to 0x43 and the
	// next success starts at 0x44, even with a failure in between; after 0xFF it wraps to 0.
	for (UINTN i = 0; i < length; i++)
		value[i] = status == EFI_SUCCESS ? static_cast<uint8_t>(rng.next++) : SCRIBBLE;
	return status;
}

rng_seed_table *install_earlier_seed(fake_firmware &fw, uint32_t size_word, uint32_t bytes,
				     uint8_t fill)
{
	void *p = nullptr;
	if (fw.boot_services()->AllocatePool(EfiACPIReclaimMemory, sizeof(rng_seed_table) + bytes,
					     &p) != EFI_SUCCESS) {
		std::fprintf(stderr, "fake_rng: no pool for an earlier seed table\n");
		std::abort();
	}
	auto *t = static_cast<rng_seed_table *>(p);
	// Stored as given and not compared with bytes, so a test can plant a table whose size word
	// disagrees with its contents.
	t->size = size_word;
	for (uint32_t i = 0; i < bytes; i++)
		t->bits[i] = static_cast<uint8_t>(fill + i);
	EFI_GUID guid = RNG_SEED_TABLE_GUID;
	(void)fw.boot_services()->InstallConfigurationTable(&guid, t);
	return t;
}

}  // namespace fakefw
