// The random seed table. Seed bytes go back to the firmware's pool only
// after being zeroed; when no fresh seed can be had, an earlier table stays
// installed as it was.

#include "rng_seed.h"

#include "config_table.h"
#include "log.h"
#include "omrek_string.h"
#include "proto/efi_boot_services.h"
#include "proto/efi_rng.h"
#include "runtime_base.h"
#include "stub_settings.h"
#include "wipe.h"

namespace {

// One record, so that one address reaches all three. The firmware takes
// GUIDs through non-const pointers but never writes them.
struct rng_guids {
	EFI_GUID protocol;
	EFI_GUID raw;
	EFI_GUID table;
};
constexpr rng_guids GUIDS = {EFI_RNG_PROTOCOL_GUID, EFI_RNG_ALGORITHM_RAW, RNG_SEED_TABLE_GUID};

EFI_GUID *guid(const EFI_GUID &g)
{
	return const_cast<EFI_GUID *>(&g);
}

[[nodiscard]] EFI_STATUS locate_rng(EFI_RNG_PROTOCOL **rng)
{
	return fw_systab->BootServices->LocateProtocol(guid(GUIDS.protocol),
						       /*Registration=*/nullptr,
						       reinterpret_cast<void **>(rng));
}

}  // namespace

EFI_STATUS fw_random_bytes(uint32_t length, void *buf)
{
	EFI_RNG_PROTOCOL *rng;
	const EFI_STATUS status = locate_rng(&rng);
	if (status != EFI_SUCCESS)
		return status;
	return rng->GetRNG(rng, /*RNGAlgorithm=*/nullptr, length, static_cast<UINT8 *>(buf));
}

void randomise_runtime_base()
{
	uint32_t r;  // written by a successful read
	if (rt_identity_map == 0 && fw_random_bytes(sizeof(r), &r) == EFI_SUCCESS)
		rt_virt_base = runtime_base_from(r);
}

EFI_STATUS install_rng_seed()
{
	EFI_RNG_PROTOCOL *rng;
	EFI_STATUS status = locate_rng(&rng);
	if (status != EFI_SUCCESS)
		return status;  // no source of randomness: silently nothing

	EFI_BOOT_SERVICES *bs = fw_systab->BootServices;
	auto *earlier = static_cast<rng_seed_table *>(fw_find_table(GUIDS.table));
	const uint32_t carried =
		earlier != nullptr && earlier->size <= RNG_SEED_CARRY_MAX ? earlier->size : 0;
	const uint32_t size = RNG_SEED_FRESH_BYTES + carried;
	const uint32_t block_bytes = sizeof(rng_seed_table) + size;

	const char *warning =
		LVL_MARK LVL_WARNING "WARNING: Failed to allocate memory for RNG seed.\n";
	void *block;
	status = bs->AllocatePool(EfiACPIReclaimMemory, block_bytes, &block);
	if (status == EFI_SUCCESS) {
		auto *seed = static_cast<rng_seed_table *>(block);
		status = rng->GetRNG(rng, guid(GUIDS.raw), RNG_SEED_FRESH_BYTES, seed->bits);
		if (status == EFI_UNSUPPORTED)
			status = rng->GetRNG(rng, /*RNGAlgorithm=*/nullptr, RNG_SEED_FRESH_BYTES,
					     seed->bits);
		if (status == EFI_SUCCESS) {
			seed->size = size;
			if (carried != 0)
				// clang-format off
				LIB_NAME(memcpy)(seed->bits + RNG_SEED_FRESH_BYTES, earlier->bits,
						 carried);
			// clang-format on
			status = bs->InstallConfigurationTable(guid(GUIDS.table), seed);
			if (status == EFI_SUCCESS) {
				// The new table holds these bytes now, and the earlier
				// block is no longer installed.
				if (carried != 0) {
					wipe_bytes(earlier->bits, carried);
					(void)bs->FreePool(earlier);  // nothing to do if refused
				}
				return EFI_SUCCESS;
			}
		}
		wipe_bytes(seed, block_bytes);
		(void)bs->FreePool(seed);  // nothing to do if refused
		warning = LVL_MARK LVL_WARNING
			"WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL\n";
	}
	log_printf(warning);
	// Deliberately without a line feed.
	if (earlier != nullptr)
		log_printf(LVL_MARK LVL_WARNING "WARNING: Retaining bootloader-supplied seed only");
	return status;
}
