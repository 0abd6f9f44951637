// PCI bus-master shut-off before the firmware is left.
#pragma once

// Stops PCI devices from mastering the bus. Reports its own problems and
// never stops the exit, so it returns nothing.
void pci_dma_shutoff();
