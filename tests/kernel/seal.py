#!/usr/bin/env python3
"""Seal the test kernel: write its file size and checksum into the header.

seal.py IN OUT [--pad-to SIZE --pad-blob FILE]

IN is the raw linked kernel. Its length is rounded up to a multiple of 4
with zeros; with --pad-to the bytes of FILE are appended (repeated and cut
as needed) until the file is exactly SIZE bytes. Then the size word (offset
0x08) and the CRC-32 of the whole file without the checksum word (offset
0x0C) are written, in the kernel's own little-endian byte order.
"""
import argparse
import struct
import sys
import zlib

MAGIC = 0x4B544D4F
OFF_MAGIC, OFF_SIZE, OFF_CHECKSUM, HEADER_END = 0x04, 0x08, 0x0C, 0x10


def checksum(data):
    return zlib.crc32(bytes(data[:OFF_CHECKSUM]) + bytes(data[HEADER_END:]))


def seal(data, pad_to=None, pad_blob=b""):
    data = bytearray(data)
    if len(data) < HEADER_END or struct.unpack_from("<I", data, OFF_MAGIC)[0] != MAGIC:
        raise ValueError("input is not a test kernel (magic missing)")
    data += b"\0" * (-len(data) % 4)
    if pad_to is not None:
        if pad_to % 4 or pad_to < len(data):
            raise ValueError("pad size %d must be a multiple of 4 and at least %d" % (pad_to, len(data)))
        if not pad_blob and pad_to > len(data):
            raise ValueError("padding requested with an empty blob")
        need = pad_to - len(data)
        reps = -(-need // len(pad_blob)) if need else 0
        data += (pad_blob * reps)[:need]
    struct.pack_into("<I", data, OFF_SIZE, len(data))
    struct.pack_into("<I", data, OFF_CHECKSUM, checksum(data))
    return bytes(data)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("input")
    ap.add_argument("output")
    ap.add_argument("--pad-to", type=int)
    ap.add_argument("--pad-blob")
    args = ap.parse_args()
    with open(args.input, "rb") as f:
        data = f.read()
    blob = b""
    if args.pad_blob:
        with open(args.pad_blob, "rb") as f:
            blob = f.read()
    try:
        out = seal(data, args.pad_to, blob)
    except ValueError as e:
        sys.exit("seal.py: %s" % e)
    with open(args.output, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
