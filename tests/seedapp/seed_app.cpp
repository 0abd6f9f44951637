// A small EFI application that plays an earlier boot stage: it installs a
// seed table of 16 known bytes (0xA0 .. 0xAF) under the seed-table GUID,
// in pool memory as such a stage would, and returns to the firmware, which
// then starts the boot image. It also tells which algorithms the firmware's
// random-number protocol offers, if there is one.
//
// Console lines: "seed-app: earlier seed table installed" (or "... failed"),
// "seed-app: RNG algorithms N, RAW yes|no" or "seed-app: no RNG protocol".
#include "proto/efi_boot_services.h"
#include "proto/efi_rng.h"
#include "proto/efi_simple_text_out.h"
#include "proto/efi_system_table.h"
#include "rng_seed.h"

namespace {

constexpr uint32_t EARLIER_BYTES = 16;
constexpr uint8_t EARLIER_FIRST = 0xA0;
constexpr uint32_t MAX_ALGORITHMS = 8;

void say(EFI_SYSTEM_TABLE *st, const char16_t *text)
{
	(void)st->ConOut->OutputString(st->ConOut, const_cast<CHAR16 *>(text));
}

bool same_guid(const EFI_GUID &a, const EFI_GUID &b)
{
	const auto *p = reinterpret_cast<const uint8_t *>(&a);
	const auto *q = reinterpret_cast<const uint8_t *>(&b);
	for (uint32_t i = 0; i < sizeof(EFI_GUID); i++) {
		if (p[i] != q[i])
			return false;
	}
	return true;
}

void report_algorithms(EFI_SYSTEM_TABLE *st)
{
	EFI_GUID rng_guid = EFI_RNG_PROTOCOL_GUID;
	void *iface = nullptr;
	if (st->BootServices->LocateProtocol(&rng_guid, nullptr, &iface) != EFI_SUCCESS) {
		say(st, u"seed-app: no RNG protocol\r\n");
		return;
	}
	auto *rng = static_cast<EFI_RNG_PROTOCOL *>(iface);
	EFI_RNG_ALGORITHM list[MAX_ALGORITHMS];
	UINTN size = sizeof(list);
	if (rng->GetInfo(rng, &size, list) != EFI_SUCCESS || size > sizeof(list)) {
		say(st, u"seed-app: RNG GetInfo failed\r\n");
		return;
	}
	const uint32_t n = size / sizeof(EFI_GUID);
	bool raw = false;
	for (uint32_t i = 0; i < n; i++)
		raw = raw || same_guid(list[i], EFI_RNG_ALGORITHM_RAW);
	char16_t line[] = u"seed-app: RNG algorithms ?, RAW no \r\n";
	line[25] = static_cast<char16_t>(u'0' + n);
	if (raw) {
		line[32] = u'y';
		line[33] = u'e';
		line[34] = u's';
	}
	say(st, line);
}

}  // namespace

extern "C" __attribute__((section(".text.entry"))) EFI_STATUS seed_app_entry(EFI_HANDLE image,
									     EFI_SYSTEM_TABLE *st)
{
	(void)image;
	report_algorithms(st);
	void *p = nullptr;
	EFI_GUID table_guid = RNG_SEED_TABLE_GUID;
	if (st->BootServices->AllocatePool(EfiACPIReclaimMemory,
					   sizeof(rng_seed_table) + EARLIER_BYTES,
					   &p) != EFI_SUCCESS) {
		say(st, u"seed-app: earlier seed table failed\r\n");
		return EFI_SUCCESS;
	}
	auto *t = static_cast<rng_seed_table *>(p);
	t->size = EARLIER_BYTES;
	for (uint32_t i = 0; i < EARLIER_BYTES; i++)
		t->bits[i] = static_cast<uint8_t>(EARLIER_FIRST + i);
	if (st->BootServices->InstallConfigurationTable(&table_guid, t) != EFI_SUCCESS) {
		say(st, u"seed-app: earlier seed table failed\r\n");
		return EFI_SUCCESS;
	}
	say(st, u"seed-app: earlier seed table installed\r\n");
	return EFI_SUCCESS;
}
