#include "fake_load_file2.h"

#include <cstring>

#include "fake_device_path.h"

namespace fakefw {

EFI_HANDLE lf2_provider::install(fake_firmware &fw, const std::vector<uint8_t> &path)
{
	path_ = path;
	EFI_HANDLE h = fw.add_handle();
	fw.add_protocol(h, EFI_DEVICE_PATH_PROTOCOL_GUID, path_.data());
	fw.add_protocol(h, EFI_LOAD_FILE2_PROTOCOL_GUID, &iface_.proto);
	return h;
}

EFI_STATUS EFIAPI lf2_provider::load_file(EFI_LOAD_FILE2_PROTOCOL *self,
					  EFI_DEVICE_PATH_PROTOCOL *file_path, BOOLEAN boot_policy,
					  UINTN *size, VOID *buffer)
{
	lf2_provider &p = *reinterpret_cast<iface *>(self)->owner;
	p.calls_.push_back({file_path != nullptr ? path_bytes(file_path) : std::vector<uint8_t>{},
			    boot_policy, size != nullptr ? *size : 0, buffer});
	if (size == nullptr || file_path == nullptr)
		return EFI_INVALID_PARAMETER;
	// LoadFile2 knows no boot policy; the file is named by the rest of the
	// path, which for an initial RAM disk is nothing but the end node.
	if (boot_policy != 0)
		return EFI_UNSUPPORTED;
	if (path_bytes(file_path).size() != sizeof(EFI_DEVICE_PATH_PROTOCOL))
		return EFI_NOT_FOUND;
	const auto bytes = static_cast<uint32_t>(p.data_.size());
	if (buffer == nullptr || *size < bytes) {
		*size = p.query_size.value_or(bytes);
		return p.query_status;
	}
	if (p.load_status != EFI_SUCCESS) {
		if (p.load_size)
			*size = *p.load_size;
		return p.load_status;
	}
	std::memcpy(buffer, p.data_.data(), bytes);
	*size = p.load_size.value_or(bytes);
	return EFI_SUCCESS;
}

}  // namespace fakefw
