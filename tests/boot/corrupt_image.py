#!/usr/bin/env python3
"""Writes a copy of a boot image with a damaged payload.

  flip      one byte in the middle of the compressed data inverted
  magic     the stream's first magic byte changed
  oversize  unpacked_size one less than the stream decodes to
  size=V    unpacked_size set to V (any base, e.g. 0xFFFFFFFF)
  size+N    unpacked_size N more than the stream decodes to (size-N: less)
  cut-half  the file cut in the middle of the compressed data
  cut-size  the file cut just before unpacked_size
  cut-512   the last 512 bytes of the file removed

usage: corrupt_image.py IMAGE SYMBOLS MODE OUT

run.py imports damage() to build such copies while a test runs.
"""

import sys


def read_symbols(path):
    sym = {}
    with open(path) as f:
        for line in f:
            name, addr, _ = line.split()
            sym.setdefault(name, int(addr, 16))
    return sym


def damage(img, sym, mode):
    """The damaged copy of the image bytes img, by the symbols sym."""
    img = bytearray(img)
    start, size_at = sym["packed_payload"], sym["unpacked_size"]
    size = int.from_bytes(img[size_at:size_at + 4], "little")

    def set_size(value):
        img[size_at:size_at + 4] = (value & 0xFFFFFFFF).to_bytes(4, "little")

    if mode == "flip":
        img[(start + 24 + size_at - 64) // 2] ^= 0xFF
    elif mode == "magic":
        img[start] ^= 0x01
    elif mode == "oversize":
        set_size(size - 1)
    elif mode.startswith("size="):
        set_size(int(mode[5:], 0))
    elif mode.startswith(("size+", "size-")):
        set_size(size + int(mode[4:], 0))
    elif mode == "cut-half":
        del img[(start + size_at) // 2:]
    elif mode == "cut-size":
        del img[size_at:]
    elif mode == "cut-512":
        del img[-512:]
    else:
        raise ValueError("unknown damage %r" % mode)
    return bytes(img)


def write_damaged(image, symbols, mode, out):
    with open(image, "rb") as f:
        img = f.read()
    with open(out, "wb") as f:
        f.write(damage(img, read_symbols(symbols), mode))


def main():
    image, symbols, mode, out = sys.argv[1:5]
    try:
        write_damaged(image, symbols, mode, out)
    except ValueError as e:
        sys.exit("corrupt_image: %s" % e)


if __name__ == "__main__":
    main()
