#!/usr/bin/env python3
"""The initial RAM disk of the UEFI scenarios: seeded random bytes, a few
hundred KiB and not a whole number of pages, so that the disk's last page
is partly used.

  initrd_file.py OUT    writes the file

uefi_scenarios.py takes its size and CRC-32 from initrd_bytes().
"""
import random
import sys
import zlib

SEED = 18
SIZE = 300 * 1024 + 77


def initrd_bytes():
    return random.Random(SEED).randbytes(SIZE)


def initrd_crc32():
    return zlib.crc32(initrd_bytes())


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(initrd_bytes())
