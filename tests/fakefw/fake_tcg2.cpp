/*
 * Hands out event log addresses that a test has set beforehand, one answer per log format.
 * Construction already installs the protocol, and answers may be changed between calls because
 * GetEventLog looks them up each time.
 */
#include "fake_tcg2.h"

#include <cstring>

namespace fakefw {

fake_tcg2::fake_tcg2(fake_firmware &fw) : fw_(fw)
{
	std::memset(&proto_, 0, sizeof(proto_));
	proto_.GetEventLog = GetEventLog;
	// A default tcg2_answer means success at address 0, so the unsupported state has to be set
	// here.
	for (auto &a : answers_)
		a.status = EFI_UNSUPPORTED;
	fw.add_protocol(fw.add_handle(), EFI_TCG2_PROTOCOL_GUID, &proto_);
}

void fake_tcg2::answer(EFI_TCG2_EVENT_LOG_FORMAT format, const tcg2_answer &a)
{
	// The format value is the index, 1 or 2; there is no range check.
	answers_[format] = a;
}

tcg2_answer fake_tcg2::log_at(const void *p, uint64_t last_off)
{
	const uint64_t at = reinterpret_cast<uintptr_t>(p);
	return {EFI_SUCCESS, at, at + last_off, false};
}

EFI_STATUS EFIAPI fake_tcg2::GetEventLog(EFI_TCG2_PROTOCOL *self, EFI_TCG2_EVENT_LOG_FORMAT format,
					 EFI_PHYSICAL_ADDRESS *location,
					 EFI_PHYSICAL_ADDRESS *last_entry, BOOLEAN *truncated)
{
	auto *tcg2 = reinterpret_cast<fake_tcg2 *>(self);
	EFI_STATUS r;
	// Runs before the argument checks, so a call with bad arguments is passed to the firmware as
	// well.
	if (!tcg2->fw_.protocol_call("GetEventLog", {format}, &r))
		return r;
	if (location == nullptr || last_entry == nullptr || truncated == nullptr)
		return EFI_INVALID_PARAMETER;
	if (format != EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 &&
	    format != EFI_TCG2_EVENT_LOG_FORMAT_TCG_2)
		return EFI_INVALID_PARAMETER;
	const tcg2_answer &a = tcg2->answers_[format];
	if (a.status != EFI_SUCCESS)
		return a.status;
	*location = a.location;
	*last_entry = a.last_entry;
	*truncated = a.truncated ? 1 : 0;
	return EFI_SUCCESS;
}

}  // namespace fakefw
