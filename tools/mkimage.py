#!/usr/bin/env python3
"""Writes the boot image from its linked ELF file: the loadable sections
at their link addresses (file offset = link address), then the header
words and the PE32 headers in the header page, all derived from the link.

usage: mkimage.py ELF OUT [--symbols SYMS]
  --symbols  also writes "name address size" lines of the image's symbols
"""

import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atomic_write import write_atomically  # noqa: E402
from elf32 import Elf32, SHF_ALLOC, SHT_NOBITS  # noqa: E402

IMAGE_MAGIC = 0x016F2818
IMAGE_ENDIAN_MARK = 0x04030201
EXT_TABLE_MARK = 0x45454545
PE_OFFSET = 0x40
HEADER_SIZE = 0x1000
SECTION_ALIGN = 0x1000
FILE_ALIGN = 0x200
ARM_NOP = 0xE1A00000
ARM_HINT_NOP = 0xE320F000
MZ_INSN = 0xE2255A4D  # r5 ^= 0x4D000; its first bytes spell "MZ"


def round_up(v, a):
    return (v + a - 1) // a * a


def branch(at, to):
    return 0xEA000000 | (((to - at - 8) >> 2) & 0xFFFFFF)


def layout(elf):
    sym = lambda n: elf.symbol(n).value  # noqa: E731
    lay = dict(
        entry=sym("loader_entry"), text_end=sym("text_end"), data_start=sym("data_start"),
        file_end=sym("file_end"), heap_end=sym("bump_heap_end"),
        ext_table=sym("ext_table"), uefi_entry=sym("uefi_image_entry"))
    if lay["entry"] != HEADER_SIZE or lay["text_end"] != lay["data_start"]:
        raise SystemExit("mkimage: unexpected section layout")
    if lay["data_start"] % SECTION_ALIGN or lay["file_end"] % FILE_ALIGN:
        raise SystemExit("mkimage: sections are not aligned")
    lay["text_size"] = lay["data_start"] - HEADER_SIZE
    lay["data_raw"] = lay["file_end"] - lay["data_start"]
    # .data's memory reaches over boot_bss, boot_stack and bump_heap, so that
    # UEFI firmware reserves and zero-fills the decoder's heap as well.
    lay["data_virt"] = round_up(lay["heap_end"] - lay["data_start"], FILE_ALIGN)
    lay["image_size"] = lay["data_start"] + lay["data_virt"]
    return lay


def image_header(lay):
    words = [MZ_INSN, MZ_INSN] + [ARM_NOP] * 6 + [
        branch(0x20, lay["entry"]), IMAGE_MAGIC, 0, lay["file_end"],
        IMAGE_ENDIAN_MARK, EXT_TABLE_MARK, lay["ext_table"], PE_OFFSET]
    return struct.pack("<16I", *words)


def pe_headers(lay):
    coff = struct.pack("<4sHHIIIHH", b"PE\0\0", 0x01C2, 2, 0, 0, 0, 0x90, 0x0306)
    opt = struct.pack(
        "<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII",
        0x010B, 2, 20,                    # PE32, linker version 2.20
        lay["text_size"], lay["data_virt"], 0,
        lay["uefi_entry"], HEADER_SIZE, lay["data_start"],
        0,                                # ImageBase
        SECTION_ALIGN, FILE_ALIGN,
        0, 0, 1, 0, 0, 0,                 # OS 0.0, image 1.0, subsystem 0.0
        0,                                # Win32VersionValue
        lay["image_size"], HEADER_SIZE, 0,
        10, 0,                            # EFI application
        0, 0, 0, 0, 0,                    # stack/heap reserve and commit, LoaderFlags
        6)                                # NumberOfRvaAndSizes
    opt += bytes(6 * 8)                   # no data directories
    text = struct.pack("<8sIIIIIIHHI", b".text", lay["text_size"], HEADER_SIZE,
                       lay["text_size"], HEADER_SIZE, 0, 0, 0, 0, 0x60000020)
    data = struct.pack("<8sIIIIIIHHI", b".data", lay["data_virt"], lay["data_start"],
                       lay["data_raw"], lay["data_start"], 0, 0, 0, 0, 0xC0000040)
    out = coff + opt + text + data
    assert len(coff) == 24 and len(opt) == 0x90 and len(out) == 0xF8
    return out + struct.pack("<2I", ARM_HINT_NOP, ARM_HINT_NOP)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("elf")
    ap.add_argument("out")
    ap.add_argument("--symbols")
    args = ap.parse_args()
    with open(args.elf, "rb") as f:
        elf = Elf32(f.read())
    lay = layout(elf)

    image = bytearray(lay["file_end"])
    for s in elf.sections:
        if not s.flags & SHF_ALLOC or s.type == SHT_NOBITS or s.size == 0:
            continue
        if s.addr + s.size > len(image):
            raise SystemExit("mkimage: section %s lies outside the file" % s.name)
        image[s.addr:s.addr + s.size] = elf.data[s.offset:s.offset + s.size]
    if any(image[:HEADER_SIZE]):
        raise SystemExit("mkimage: the header page is not empty")
    head = image_header(lay) + pe_headers(lay)
    image[:len(head)] = head

    try:
        write_atomically(args.out, image)
    except OSError as e:
        raise SystemExit("mkimage: %s: %s" % (args.out, e.strerror))
    if args.symbols:
        with open(args.symbols, "w") as f:
            for s in sorted(elf.symbols, key=lambda s: s.value):
                if s.name and not s.name.startswith("$") and s.shndx != 0:
                    f.write("%s 0x%08x %d\n" % (s.name, s.value, s.size))


if __name__ == "__main__":
    main()
