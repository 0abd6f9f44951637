#!/usr/bin/env python3
"""Writes the RAM-start fuzz target's seeds: each tree behind a candidate
(4 bytes, little-endian), one seed per tree and candidate, the tree padded
with zeros to a multiple of 8 bytes; and a handmade tree whose structure
block ends the tree with a "device_type" of "memory" without its NUL.

usage: make_fuzz_seeds.py OUTDIR TREE.dtb...
"""
import os
import struct
import sys

CANDIDATES = (0x40000000, 0x48000000, 0x78000000, 0x80000000)


def be(*words):
    return b"".join(struct.pack(">I", w) for w in words)


def unterminated_type_tree():
    """Header, empty reservation map, strings, then the structure block:
    the root and a node "m" with "reg" and, last, device_type = "memory"
    (6 bytes) ending the tree, with no FDT_END_NODE or FDT_END behind it."""
    strings = b"device_type\0reg\0"
    reg = be(3, 8, 12) + be(0x80000000, 0x1000)
    structure = be(1, 0) + be(1) + b"m\0\0\0" + reg + be(3, 6, 0) + b"memory"
    off_rsv = 40
    off_strings = off_rsv + 16
    off_struct = off_strings + len(strings)
    off_struct += -(off_struct + len(structure)) % 8
    total = off_struct + len(structure)
    header = be(0xD00DFEED, total, off_struct, off_strings, off_rsv, 17, 16, 0,
                len(strings), len(structure))
    tree = header + bytes(16) + strings
    return tree + bytes(off_struct - len(tree)) + structure


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for path in sys.argv[2:]:
        with open(path, "rb") as f:
            tree = f.read()
        tree += bytes(-len(tree) % 8)  # the target takes whole 8-byte units
        name = os.path.splitext(os.path.basename(path))[0]
        for c in CANDIDATES:
            with open(os.path.join(out, "%s-%08x" % (name, c)), "wb") as f:
                f.write(struct.pack("<I", c) + tree)
    with open(os.path.join(out, "unterminated-device-type"), "wb") as f:
        f.write(struct.pack("<I", 0x78000000) + unterminated_type_tree())


if __name__ == "__main__":
    main()
