/*
 * Turns PCI I/O calls into copies to and from a byte array inside the object. Reads and writes
 * both end in access(), which records the call, checks it, applies the failures a test has set and
 * then copies. The callbacks get from the protocol pointer to the object through of(). Calls also
 * work before install(), but their records then show zero earlier firmware calls.
 */
#include "fake_pci.h"

#include <cstring>

namespace fakefw {

namespace {

constexpr uint16_t VENDOR_ID = 0x1AF4;
constexpr uint16_t DEVICE_ID = 0x1000;

void put16(uint8_t *p, uint16_t v)
{
	// Low byte first whatever the host's byte order: 0x1AF4 is stored as F4 1A.
	p[0] = static_cast<uint8_t>(v);
	p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

fake_pci_function::fake_pci_function(uint32_t bus, uint16_t class_code, uint16_t command)
	: bus_(bus)
{
	std::memset(&iface_, 0, sizeof(iface_));
	iface_.proto.Pci.Read = pci_read;
	iface_.proto.Pci.Write = pci_write;
	iface_.proto.GetLocation = get_location;
	iface_.owner = this;
	std::memset(config_, 0, sizeof(config_));
	put16(config_ + 0x00, VENDOR_ID);
	put16(config_ + 0x02, DEVICE_ID);
	put16(config_ + PCI_COMMAND_OFFSET, command);
	put16(config_ + PCI_CLASS_OFFSET, class_code);
}

EFI_HANDLE fake_pci_function::install(fake_firmware &fw)
{
	fw_ = &fw;
	handle_ = fw.add_handle();
	fw.add_protocol(handle_, EFI_PCI_IO_PROTOCOL_GUID, &iface_.proto);
	return handle_;
}

uint16_t fake_pci_function::config16(uint32_t offset) const
{
	// Reads two bytes without a range check, so offset must be at most 254.
	return static_cast<uint16_t>(config_[offset] | (config_[offset + 1] << 8));
}

size_t fake_pci_function::writes() const
{
	size_t n = 0;
	for (const auto &a : accesses_)
		n += a.write ? 1 : 0;
	return n;
}

fake_pci_function &fake_pci_function::of(EFI_PCI_IO_PROTOCOL *self)
{
	// The cast holds because proto is the first member of iface, so both have the same address.
	return *reinterpret_cast<iface *>(self)->owner;
}

EFI_STATUS fake_pci_function::access(EFI_PCI_IO_PROTOCOL *self, bool write,
				     EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset, UINTN count,
				     VOID *buffer)
{
	fake_pci_function &f = of(self);
	// Recorded before the checks, so refused accesses are listed and counted by writes() too. The
	// firmware's call count lets a test order an access against firmware calls.
	f.accesses_.push_back({write, width, offset, count, f.fw_ ? f.fw_->calls().size() : 0});
	if (width > EfiPciIoWidthUint32 || buffer == nullptr)
		return EFI_INVALID_PARAMETER;
	// The width value is the power of two of the unit's size: EfiPciIoWidthUint32 is 2, so a count
	// of 3 gives 4 * 3 = 12 bytes. Such a read may start at offset 244 at the latest.
	const uint64_t bytes = (1ull << width) * count;
	if (offset + bytes > sizeof(f.config_))
		return EFI_UNSUPPORTED;
	if (write) {
		if (f.write_status != EFI_SUCCESS)
			return f.write_status;
		std::memcpy(f.config_ + offset, buffer, bytes);
		return EFI_SUCCESS;
	}
	// Looked up by the starting offset alone: a 4-byte read at 0x04 is not stopped by a failure
	// set for 0x06.
	const auto fail = f.read_fails.find(offset);
	if (fail != f.read_fails.end())
		return fail->second;
	std::memcpy(buffer, f.config_ + offset, bytes);
	return EFI_SUCCESS;
}

EFI_STATUS EFIAPI fake_pci_function::pci_read(EFI_PCI_IO_PROTOCOL *self,
					      EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
					      UINTN count, VOID *buffer)
{
	return access(self, false, width, offset, count, buffer);
}

EFI_STATUS EFIAPI fake_pci_function::pci_write(EFI_PCI_IO_PROTOCOL *self,
					       EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
					       UINTN count, VOID *buffer)
{
	return access(self, true, width, offset, count, buffer);
}

EFI_STATUS EFIAPI fake_pci_function::get_location(EFI_PCI_IO_PROTOCOL *self, UINTN *segment,
						  UINTN *bus, UINTN *device, UINTN *function)
{
	fake_pci_function &f = of(self);
	if (segment == nullptr || bus == nullptr || device == nullptr || function == nullptr)
		return EFI_INVALID_PARAMETER;
	if (f.location_status != EFI_SUCCESS)
		return f.location_status;
	*segment = 0;
	*bus = f.bus_;
	*device = 1;
	*function = 0;
	return EFI_SUCCESS;
}

bool disconnected(const fake_firmware &fw, EFI_HANDLE handle)
{
	for (const auto &c : fw.calls()) {
		// The record keeps arguments as integers, so the handle is compared as one. The emptiness
		// test has to precede args[0].
		if (c.name == "DisconnectController" && !c.args.empty() &&
		    c.args[0] == reinterpret_cast<uintptr_t>(handle))
			return true;
	}
	return false;
}

}  // namespace fakefw
