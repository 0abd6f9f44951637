// Graphics outputs for the fake firmware.
//
// A fake_gop is one graphics output with a table of modes. QueryMode
// answers from the table in a pool buffer of the fake firmware, which the
// caller must free (a mode can be made to fail, or to answer with a short
// size); SetMode makes another mode current, or fails with a status of the
// test's choice. Both record their calls. install() offers the output on a
// new handle of the fake, optionally marked as the console output's.
#pragma once

#include <cstdint>
#include <vector>

#include "fake_firmware.h"
#include "proto/efi_graphics_output.h"

namespace fakefw {

struct gop_mode {
	uint32_t width;
	uint32_t height;
	EFI_GRAPHICS_PIXEL_FORMAT format = PixelBlueGreenRedReserved8BitPerColor;
	EFI_PIXEL_BITMASK masks = {0, 0, 0, 0};  // PixelInformation
	uint32_t pixels_per_line = 0;            // 0: the width
	EFI_STATUS query_status = EFI_SUCCESS;
	uint32_t info_size = sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION);  // SizeOfInfo
};

class fake_gop {
public:
	static constexpr uint64_t DEFAULT_FB = 0x80000000;

	fake_gop(std::vector<gop_mode> modes, uint32_t current, uint64_t fb_base = DEFAULT_FB);
	fake_gop(const fake_gop &) = delete;
	fake_gop &operator=(const fake_gop &) = delete;

	// Adds a handle to fw with this output on it, and with the console
	// output's marker when console_out is set; returns the handle.
	EFI_HANDLE install(fake_firmware &fw, bool console_out = false);

	EFI_GRAPHICS_OUTPUT_PROTOCOL *protocol() { return &proto_; }
	uint32_t current() const { return mode_.Mode; }
	EFI_STATUS set_mode_status = EFI_SUCCESS;

	const std::vector<uint32_t> &queries() const { return queries_; }
	const std::vector<uint32_t> &sets() const { return sets_; }
	// Every buffer QueryMode handed out, for checks that each was freed.
	const std::vector<const void *> &answers() const { return answers_; }

private:
	struct proto : EFI_GRAPHICS_OUTPUT_PROTOCOL {
		fake_gop *owner;
	};
	void fill_info(uint32_t mode, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *info) const;
	static EFI_STATUS EFIAPI query_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL *self, UINT32 mode,
					    UINTN *size,
					    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **info);
	static EFI_STATUS EFIAPI set_mode(EFI_GRAPHICS_OUTPUT_PROTOCOL *self, UINT32 mode);

	std::vector<gop_mode> modes_;
	proto proto_;
	EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode_;
	EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info_;  // the current mode's
	fake_firmware *fw_ = nullptr;
	uint8_t marker_ = 0;  // the console output marker's interface
	std::vector<uint32_t> queries_;
	std::vector<uint32_t> sets_;
	std::vector<const void *> answers_;
};

}  // namespace fakefw
