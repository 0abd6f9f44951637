// PCI bus-master shut-off. Not implemented yet: nothing is shut off.

#include "pci.h"

void pci_dma_shutoff()
{
}
