// LoadFile2 providers for the fake firmware: the initial RAM disk offered on
// a device path, as firmware or an earlier loader offers it. A provider
// answers as a well-behaved one does unless a test tells it otherwise, and
// records every call.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fake_firmware.h"
#include "proto/efi_load_file2.h"

namespace fakefw {

class lf2_provider {
public:
	explicit lf2_provider(std::vector<uint8_t> data) : data_(std::move(data)) {}
	lf2_provider(const lf2_provider &) = delete;
	lf2_provider &operator=(const lf2_provider &) = delete;

	// Puts the provider on a new handle, together with a device path (its
	// bytes, end node included); returns the handle.
	EFI_HANDLE install(fake_firmware &fw, const std::vector<uint8_t> &path);
	EFI_LOAD_FILE2_PROTOCOL *protocol() { return &iface_.proto; }

	// The size query (no buffer, or one too small): by default
	// EFI_BUFFER_TOO_SMALL with the data's size.
	EFI_STATUS query_status = EFI_BUFFER_TOO_SMALL;
	std::optional<uint32_t> query_size;
	// The load into a large enough buffer: by default the data is copied and
	// its size reported. With another status nothing is copied, and the
	// size is written only when load_size is set.
	EFI_STATUS load_status = EFI_SUCCESS;
	std::optional<uint32_t> load_size;

	struct call {
		std::vector<uint8_t> file_path;  // bytes up to its end node
		BOOLEAN boot_policy;
		uint32_t size_in;
		void *buffer;
	};
	const std::vector<call> &calls() const { return calls_; }
	const std::vector<uint8_t> &data() const { return data_; }

private:
	// This points at proto: the provider is found from it.
	struct iface {
		EFI_LOAD_FILE2_PROTOCOL proto;
		lf2_provider *owner;
	};
	static EFI_STATUS EFIAPI load_file(EFI_LOAD_FILE2_PROTOCOL *self,
					   EFI_DEVICE_PATH_PROTOCOL *file_path, BOOLEAN boot_policy,
					   UINTN *size, VOID *buffer);

	iface iface_{{&lf2_provider::load_file}, this};
	std::vector<uint8_t> data_;
	std::vector<uint8_t> path_;
	std::vector<call> calls_;
};

}  // namespace fakefw
