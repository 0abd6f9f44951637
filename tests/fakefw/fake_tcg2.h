// A TCG2 protocol for the fake firmware: GetEventLog answers each log
// format with what the test sets (by default: unsupported), and every call
// goes into the fake's call record as "GetEventLog" {format}, so failure
// rules apply to it as well.
//
// The log itself is the test's memory; the fake only hands out addresses.
#pragma once

#include "fake_firmware.h"
#include "proto/efi_tcg2.h"

namespace fakefw {

struct tcg2_answer {
	EFI_STATUS status = EFI_SUCCESS;
	uint64_t location = 0;
	uint64_t last_entry = 0;
	bool truncated = false;
};

class fake_tcg2 {
public:
	// Installs the protocol on a new handle of fw.
	explicit fake_tcg2(fake_firmware &fw);
	fake_tcg2(const fake_tcg2 &) = delete;
	fake_tcg2 &operator=(const fake_tcg2 &) = delete;

	// format: EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 or _TCG_2.
	void answer(EFI_TCG2_EVENT_LOG_FORMAT format, const tcg2_answer &a);
	// The answer for a log at host memory p.
	static tcg2_answer log_at(const void *p, uint64_t last_off);

private:
	static EFI_STATUS EFIAPI GetEventLog(EFI_TCG2_PROTOCOL *self,
					     EFI_TCG2_EVENT_LOG_FORMAT format,
					     EFI_PHYSICAL_ADDRESS *location,
					     EFI_PHYSICAL_ADDRESS *last_entry, BOOLEAN *truncated);

	EFI_TCG2_PROTOCOL proto_;  // first: the protocol pointer is the object's
	fake_firmware &fw_;
	tcg2_answer answers_[3];
};

}  // namespace fakefw
