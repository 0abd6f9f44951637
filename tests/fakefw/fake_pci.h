// PCI functions for the fake firmware: each one a handle with a PCI I/O
// protocol over 256 bytes of configuration space (little-endian, as on the
// bus), at a bus number of the test's choice.
//
// Pci.Read and Pci.Write work on the space with the widths 8, 16 and 32
// bits and any count that stays inside it, and are recorded. A test can
// make GetLocation fail, a read at one offset fail, or every write fail;
// a failing call changes nothing. Disconnects are the core fake's
// DisconnectController calls, found by handle.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "fake_firmware.h"
#include "proto/efi_pci_io.h"

namespace fakefw {

struct pci_access {
	bool write;
	EFI_PCI_IO_PROTOCOL_WIDTH width;
	uint32_t offset;
	uint32_t count;
	size_t after;  // the number of firmware calls recorded before it
};

class fake_pci_function {
public:
	// Vendor and device ID 0x1AF4/0x1000, the class word at 0x0A and the
	// command register at 0x04 as given.
	fake_pci_function(uint32_t bus, uint16_t class_code, uint16_t command);
	fake_pci_function(const fake_pci_function &) = delete;
	fake_pci_function &operator=(const fake_pci_function &) = delete;

	// Offers the protocol on a new handle of fw; returns the handle.
	EFI_HANDLE install(fake_firmware &fw);
	EFI_HANDLE handle() const { return handle_; }
	EFI_PCI_IO_PROTOCOL *protocol() { return &iface_.proto; }

	uint16_t config16(uint32_t offset) const;
	uint16_t command() const { return config16(PCI_COMMAND_OFFSET); }

	EFI_STATUS location_status = EFI_SUCCESS;
	std::map<uint32_t, EFI_STATUS> read_fails;  // offset -> status of a read there
	EFI_STATUS write_status = EFI_SUCCESS;

	const std::vector<pci_access> &accesses() const { return accesses_; }
	size_t writes() const;

private:
	struct iface {
		EFI_PCI_IO_PROTOCOL proto;
		fake_pci_function *owner;
	};
	static fake_pci_function &of(EFI_PCI_IO_PROTOCOL *self);
	static EFI_STATUS access(EFI_PCI_IO_PROTOCOL *self, bool write,
				 EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset, UINTN count,
				 VOID *buffer);
	static EFI_STATUS EFIAPI pci_read(EFI_PCI_IO_PROTOCOL *self,
					  EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
					  UINTN count, VOID *buffer);
	static EFI_STATUS EFIAPI pci_write(EFI_PCI_IO_PROTOCOL *self,
					   EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
					   UINTN count, VOID *buffer);
	static EFI_STATUS EFIAPI get_location(EFI_PCI_IO_PROTOCOL *self, UINTN *segment, UINTN *bus,
					      UINTN *device, UINTN *function);

	iface iface_;
	uint32_t bus_;
	uint8_t config_[256];
	EFI_HANDLE handle_ = nullptr;
	const fake_firmware *fw_ = nullptr;
	std::vector<pci_access> accesses_;
};

// Whether the core fake saw DisconnectController for the handle.
bool disconnected(const fake_firmware &fw, EFI_HANDLE handle);

}  // namespace fakefw
