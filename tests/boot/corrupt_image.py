#!/usr/bin/env python3
"""Writes a copy of a boot image with a damaged payload.

  flip      one byte in the middle of the compressed data inverted
  magic     the stream's first magic byte changed
  oversize  unpacked_size one less than the stream decodes to

usage: corrupt_image.py IMAGE SYMBOLS MODE OUT
"""

import sys


def main():
    image, symbols, mode, out = sys.argv[1:5]
    sym = {}
    with open(symbols) as f:
        for line in f:
            name, addr, _ = line.split()
            sym.setdefault(name, int(addr, 16))
    with open(image, "rb") as f:
        img = bytearray(f.read())
    start, size_at = sym["packed_payload"], sym["unpacked_size"]
    if mode == "flip":
        img[(start + 24 + size_at - 64) // 2] ^= 0xFF
    elif mode == "magic":
        img[start] ^= 0x01
    elif mode == "oversize":
        size = int.from_bytes(img[size_at:size_at + 4], "little") - 1
        img[size_at:size_at + 4] = size.to_bytes(4, "little")
    else:
        sys.exit("corrupt_image: unknown mode " + mode)
    with open(out, "wb") as f:
        f.write(img)


if __name__ == "__main__":
    main()
