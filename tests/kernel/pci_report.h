// The PCI functions behind the tree's generic ECAM host bridge (a node
// under the root with "pci-host-ecam-generic" among its "compatible"
// strings, its "reg" read with the root's cell sizes, "bus-range" when
// present), read through the configuration space itself: what the
// firmware left in the command registers once the kernel runs.
//
// Report lines:
//   pci_ecam   the configuration space's address, "none" (no such node or
//              no usable "reg") or "high" (above 4 GiB, out of reach here)
//   With a reachable space:
//     pci_functions          functions found (vendor ID not 0xffff)
//     pci_bridges            PCI-to-PCI bridges among them (class 0x0604)
//     pci_bridge_commands    their command registers in bus order, each
//                            0x%04x, comma-separated ("none" without any)
//     pci_bridge_bus_master  all | none | some: bridges with Bus Master
//                            Enable (bit 2) set ("none" without bridges)
//     pci_endpoint_commands  the command registers of the other functions
//                            off bus 0, as above
#ifndef OMREK_TESTKERNEL_PCI_REPORT_H
#define OMREK_TESTKERNEL_PCI_REPORT_H

#include <stdint.h>

#include "tree_check.h"

// Reads the tree at addr, which tree_check accepted with header h.
void report_pci(uint32_t addr, const tree_header &h);

#endif
