#!/usr/bin/env python3
"""Write the firmware data that trees/chosen-uefi.dts points at.

fake_systab.py OUT

OUT is loaded at BASE (0x4D000000) and holds, little-endian:
  +0x000  an EFI system table: "IBI SYST", 2 configuration tables, their
          array at the virtual address VIRT + 0x100
  +0x100  the array: a table at BASE + 0x200, and the device-tree GUID with
          a table inside the kernel's region (0x40100000)
  +0x400  a memory map of three 48-byte descriptors: LoaderData over the
          kernel (0x40008000, 32 MiB), RuntimeServicesData mapping VIRT to
          BASE (one page), LoaderData under the tree (0x4E000000)
"""
import struct
import sys
import uuid

BASE = 0x4D000000
VIRT = 0x2D000000
DESC_SIZE = 48
EFI_LOADER_DATA, EFI_RUNTIME_SERVICES_DATA = 2, 6
EFI_MEMORY_RUNTIME = 1 << 63
TABLES = [(uuid.UUID("11111111-2222-3333-4455-66778899aabb"), BASE + 0x200),
          (uuid.UUID("b1b621d5-f19c-41a5-830b-d9152c69aae0"), 0x40100000)]
MAP = [(EFI_LOADER_DATA, 0x40008000, 0, 0x2000, 0xF),
       (EFI_RUNTIME_SERVICES_DATA, BASE, VIRT, 1, EFI_MEMORY_RUNTIME | 0xF),
       (EFI_LOADER_DATA, 0x4E000000, 0, 0x100, 0xF)]


def main():
    data = bytearray(0x1000)
    data[0:8] = b"IBI SYST"
    struct.pack_into("<II", data, 0x40, len(TABLES), VIRT + 0x100)
    for i, (guid, addr) in enumerate(TABLES):
        data[0x100 + 20 * i:0x110 + 20 * i] = guid.bytes_le
        struct.pack_into("<I", data, 0x110 + 20 * i, addr)
    for i, (kind, phys, virt, pages, attr) in enumerate(MAP):
        struct.pack_into("<IIQQQQ", data, 0x400 + DESC_SIZE * i, kind, 0, phys, virt, pages, attr)
    assert len(MAP) * DESC_SIZE == 0x90  # the tree's "omrek,uefi-mmap-size"
    with open(sys.argv[1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
