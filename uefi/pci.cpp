// PCI bus-master shut-off, just before the firmware is left: devices
// behind bridges lose their firmware drivers, and every PCI-to-PCI bridge
// stops forwarding bus-master cycles, so no DMA set up by the firmware
// runs on into the kernel. Functions on bus 0 keep their drivers, and so do
// VGA controllers, whose frame buffer the kernel may still be using.
//
// Problems are reported and the exit goes on: a device that cannot be
// stopped is no reason to stay in the firmware.

#include "pci.h"

#include "log.h"
#include "proto/efi_boot_services.h"
#include "proto/efi_pci_io.h"
#include "stub_settings.h"

namespace {

constexpr const char *LOCATE_FAILED =
	LVL_MARK LVL_ERROR "ERROR: Failed to locate PCI I/O handles'\n";

EFI_GUID *pci_io_guid()
{
	// The firmware takes the GUID through a non-const pointer but never
	// writes it.
	return const_cast<EFI_GUID *>(&EFI_PCI_IO_PROTOCOL_GUID);
}

// The handle's PCI I/O interface; NULL when the firmware gives none, even
// with a success status.
EFI_PCI_IO_PROTOCOL *pci_io_of(EFI_BOOT_SERVICES *bs, EFI_HANDLE handle)
{
	void *iface;
	if (bs->HandleProtocol(handle, pci_io_guid(), &iface) != EFI_SUCCESS)
		return nullptr;
	return static_cast<EFI_PCI_IO_PROTOCOL *>(iface);
}

[[nodiscard]] bool read16(EFI_PCI_IO_PROTOCOL *pci, uint32_t offset, uint16_t *value)
{
	return pci->Pci.Read(pci, EfiPciIoWidthUint16, offset, /*Count=*/1, value) == EFI_SUCCESS;
}

// One handle in one of the two passes. The first pass disconnects the
// firmware's drivers from every function off bus 0 but VGA controllers;
// the second stops bus mastering on every PCI-to-PCI bridge, on any bus.
void shut_off(EFI_BOOT_SERVICES *bs, EFI_HANDLE handle, bool bridges)
{
	EFI_PCI_IO_PROTOCOL *pci = pci_io_of(bs, handle);
	if (pci == nullptr)
		return;
	UINTN segment, bus, device, function;  // only the bus is looked at
	if (!bridges &&
	    (pci->GetLocation(pci, &segment, &bus, &device, &function) != EFI_SUCCESS || bus == 0))
		return;
	uint16_t value;
	if (!read16(pci, PCI_CLASS_OFFSET, &value))
		return;
	if (!bridges) {
		// A driver that refuses to let go leaves the device as it is;
		// the bridge above it is still shut in the second pass.
		if (value != PCI_CLASS_DISPLAY_VGA)
			(void)bs->DisconnectController(handle, /*DriverImageHandle=*/nullptr,
						       /*ChildHandle=*/nullptr);
		return;
	}
	if (value != PCI_CLASS_BRIDGE_P2P || !read16(pci, PCI_COMMAND_OFFSET, &value) ||
	    (value & PCI_COMMAND_BUS_MASTER) == 0)
		return;
	value &= static_cast<uint16_t>(~PCI_COMMAND_BUS_MASTER);
	if (pci->Pci.Write(pci, EfiPciIoWidthUint16, PCI_COMMAND_OFFSET, /*Count=*/1, &value) !=
	    EFI_SUCCESS)
		log_printf(LVL_MARK LVL_ERROR "ERROR: Failed to disable PCI busmastering\n");
}

}  // namespace

void pci_dma_shutoff()
{
	EFI_BOOT_SERVICES *const bs = fw_systab->BootServices;
	UINTN size = 0;
	EFI_STATUS status = bs->LocateHandle(ByProtocol, pci_io_guid(), /*SearchKey=*/nullptr,
					     &size, /*Buffer=*/nullptr);
	if (status == EFI_SUCCESS || status == EFI_NOT_FOUND)
		return;  // no PCI functions: nothing to stop
	if (status != EFI_BUFFER_TOO_SMALL) {
		log_printf(LOCATE_FAILED);
		return;
	}

	void *buffer;
	const UINTN allocated = size;
	if (bs->AllocatePool(EfiLoaderData, allocated, &buffer) != EFI_SUCCESS) {
		log_printf(LVL_MARK LVL_ERROR
			   "ERROR: Failed to allocate memory for 'pci_handle'\n");
		return;
	}
	auto *const handles = static_cast<EFI_HANDLE *>(buffer);
	if (bs->LocateHandle(ByProtocol, pci_io_guid(), /*SearchKey=*/nullptr, &size, handles) !=
	    EFI_SUCCESS) {
		log_printf(LOCATE_FAILED);
	} else {
		// The handles walked are those the buffer holds, whatever size
		// the firmware claims to have filled.
		const uint32_t count = (size < allocated ? size : allocated) / sizeof(EFI_HANDLE);
		for (int bridges = 0; bridges < 2; bridges++) {
			for (uint32_t i = 0; i < count; i++)
				shut_off(bs, handles[i], bridges != 0);
		}
	}
	(void)bs->FreePool(buffer);  // nothing to do if it fails; the exit goes on
}
