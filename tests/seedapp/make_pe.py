#!/usr/bin/env python3
"""Wraps the seed application's code (linked at 0x1000, entry first) in a
PE32 EFI application for 32-bit ARM: a header page, then one read, write
and execute section; no relocations, since the code is position
independent. The file is padded to a fixed size, so that a loader can be
told its size before the build.

usage: make_pe.py RAW OUT
"""
import struct
import sys

HEADER = 0x1000
FILE_ALIGN = 0x200
SECTION_ALIGN = 0x1000
FILE_SIZE = 0x2000  # what the U-Boot scenarios pass to bootefi
PE_OFFSET = 0x40


def round_up(v, a):
    return (v + a - 1) // a * a


def main():
    raw_path, out_path = sys.argv[1:]
    with open(raw_path, "rb") as f:
        code = f.read()
    raw = round_up(len(code), FILE_ALIGN)
    virt = round_up(len(code), SECTION_ALIGN)
    if HEADER + raw > FILE_SIZE:
        sys.exit("make_pe: the seed application outgrew %#x bytes" % FILE_SIZE)
    dos = b"MZ" + bytes(PE_OFFSET - 6) + struct.pack("<I", PE_OFFSET)
    coff = struct.pack("<4sHHIIIHH", b"PE\0\0", 0x01C2, 1, 0, 0, 0, 0x90, 0x0306)
    opt = struct.pack(
        "<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII",
        0x010B, 2, 20, raw, 0, 0,
        HEADER, HEADER, HEADER,           # entry, code base, data base
        0, SECTION_ALIGN, FILE_ALIGN,     # image base 0
        0, 0, 1, 0, 0, 0, 0,
        HEADER + virt, HEADER, 0,
        10, 0,                            # EFI application
        0, 0, 0, 0, 0,
        6) + bytes(6 * 8)                 # no data directories
    text = struct.pack("<8sIIIIIIHHI", b".text", virt, HEADER, raw, HEADER, 0, 0, 0, 0,
                       0xE0000020)
    head = dos + coff + opt + text
    image = head + bytes(HEADER - len(head)) + code
    image += bytes(FILE_SIZE - len(image))
    with open(out_path, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main()
