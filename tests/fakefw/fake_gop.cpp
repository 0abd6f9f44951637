/*
 * Serves a graphics output's mode table through C-style callbacks, which find their object through
 * the owner pointer stored behind the protocol. The constructor fills the protocol and the current
 * mode's record, and a successful SetMode rewrites that record in place. QueryMode takes its
 * answer buffers from the firmware given to install(), so install() has to come before a query
 * that is to succeed.
 */
#include "fake_gop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "proto/efi_console_device.h"

namespace fakefw {

fake_gop::fake_gop(std::vector<gop_mode> modes, uint32_t current, uint64_t fb_base)
	: modes_(std::move(modes))
{
	std::memset(&proto_, 0, sizeof(proto_));
	proto_.QueryMode = query_mode;
	proto_.SetMode = set_mode;
	proto_.Blt = nullptr;  // never called by the stub: a call would fault
	proto_.Mode = &mode_;
	proto_.owner = this;
	std::memset(&mode_, 0, sizeof(mode_));
	mode_.MaxMode = static_cast<UINT32>(modes_.size());
	mode_.Mode = current;
	mode_.Info = &info_;
	mode_.SizeOfInfo = sizeof(info_);
	mode_.FrameBufferBase = fb_base;
	fill_info(current, &info_);
}

EFI_HANDLE fake_gop::install(fake_firmware &fw, bool console_out)
{
	fw_ = &fw;
	EFI_HANDLE h = fw.add_handle();
	fw.add_protocol(h, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID,
			static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL *>(&proto_));
	if (console_out)
		fw.add_protocol(h, EFI_CONSOLE_OUT_DEVICE_GUID, &marker_);
	return h;
}

void fake_gop::fill_info(uint32_t mode, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info) const
{
	std::memset(info, 0, sizeof(*info));
	// A mode outside the table leaves the record all zero, so a test may construct the fake with a
	// current mode that does not exist.
	if (mode >= modes_.size())
		return;
	const gop_mode &m = modes_[mode];
	info->HorizontalResolution = m.width;
	info->VerticalResolution = m.height;
	info->PixelFormat = m.format;
	info->PixelInformation = m.masks;
	info->PixelsPerScanLine = m.pixels_per_line != 0 ? m.pixels_per_line : m.width;
}

EFI_STATUS EFIAPI fake_gop::query_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL *self, UINT32 mode, UINTN *size,
				       EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **info)
{
	fake_gop &gop = *static_cast<proto *>(self)->owner;
	// Recorded ahead of the checks, so queries() also lists calls that are refused or made to
	// fail.
	gop.queries_.push_back(mode);
	if (size == nullptr || info == nullptr || mode >= gop.modes_.size())
		return EFI_INVALID_PARAMETER;
	const gop_mode &m = gop.modes_[mode];
	// A failing mode returns before a buffer is taken, so answers_ holds just the buffers that
	// reached the caller.
	if (m.query_status != EFI_SUCCESS)
		return m.query_status;
	void *p = gop.fw_->answer_pool(sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION));
	if (p == nullptr) {
		std::fprintf(stderr, "fake_gop: no pool for a mode answer\n");
		std::abort();
	}
	auto *answer = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *>(p);
	gop.fill_info(mode, answer);
	gop.answers_.push_back(answer);
	*size = m.info_size;
	*info = answer;
	return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_gop::set_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL *self, UINT32 mode)
{
	fake_gop &gop = *static_cast<proto *>(self)->owner;
	gop.sets_.push_back(mode);
	if (mode >= gop.modes_.size())
		return EFI_UNSUPPORTED;
	if (gop.set_mode_status != EFI_SUCCESS)
		return gop.set_mode_status;
	gop.mode_.Mode = mode;
	// mode_.Info keeps pointing at info_, so whoever holds that pointer sees the new mode after
	// this.
	gop.fill_info(mode, &gop.info_);
	return EFI_SUCCESS;
}

}  // namespace fakefw
