#!/usr/bin/env python3
"""Writes seeds of the fuzz targets that read device trees: each tree
padded with zeros to a multiple of 8 bytes (the targets take whole 8-byte
units) behind the target's own leading bytes.

  ramstart    a 4-byte candidate (little-endian), one seed per tree and
              candidate
  kernel-fdt  the flags, initrd and command line of kernel_fdt_fuzz.cpp:
              one seed per tree with all of them, one with none

Both kinds also get handmade trees of faults found before (handmade()).

usage: make_tree_seeds.py ramstart|kernel-fdt OUTDIR TREE.dtb...
"""
import os
import struct
import sys

CANDIDATES = (0x40000000, 0x48000000, 0x78000000, 0x80000000)
CMDLINE = b"console=ttyAMA0 root=/dev/vda"
KERNEL_FDT_HEADS = {
    "all": struct.pack("<BIIB", 3, 0x48000000, 0x100000, len(CMDLINE)) + CMDLINE,
    "none": struct.pack("<BIIB", 0, 0, 0, 0),
}


def be(*words):
    return b"".join(struct.pack(">I", w) for w in words)


def tree(structure, strings, reservations=bytes(16)):
    """A version-17 tree: header, reservation map, strings, then the
    structure block, which ends the tree (8-byte aligned)."""
    off_rsv = 40
    off_strings = off_rsv + len(reservations)
    off_struct = off_strings + len(strings)
    off_struct += -(off_struct + len(structure)) % 8
    total = off_struct + len(structure)
    header = be(0xD00DFEED, total, off_struct, off_strings, off_rsv, 17, 16, 0,
                len(strings), len(structure))
    t = header + reservations + strings
    return t + bytes(off_struct - len(t)) + structure


def handmade():
    """{name: tree} of trees that fdt_check_header accepts but that broke a
    reader: "device_type" = "memory" without its NUL ending the tree (read
    past it); a property whose length wraps the offset back to itself
    (libfdt's walks looped); a reservation map without its end entry
    (fdt_open_into moved a negative size)."""
    reg = be(3, 8, 12) + be(0x80000000, 0x1000)
    root_and_m = be(1, 0) + be(1) + b"m\0\0\0"
    end = be(2, 2, 9)
    return {
        "unterminated-device-type":
            tree(root_and_m + reg + be(3, 6, 0) + b"memory", b"device_type\0reg\0"),
        "wrapping-property":
            tree(root_and_m + be(3, 0xFFFFFFF4, 0) + reg + end, b"device_type\0reg\0"),
        "unended-reservations":
            tree(root_and_m + reg + end, b"device_type\0reg\0",
                 reservations=be(0, 0x80000000, 0, 0x1000)),
    }


def main():
    kind, out, trees = sys.argv[1], sys.argv[2], sys.argv[3:]
    if kind == "ramstart":
        heads = {"%08x" % c: struct.pack("<I", c) for c in CANDIDATES}
    elif kind == "kernel-fdt":
        heads = KERNEL_FDT_HEADS
    else:
        sys.exit("make_tree_seeds: unknown kind %r" % kind)
    os.makedirs(out, exist_ok=True)
    blobs = {}
    for path in trees:
        with open(path, "rb") as f:
            blobs[os.path.splitext(os.path.basename(path))[0]] = f.read()
    blobs.update(handmade())
    for name, blob in blobs.items():
        blob += bytes(-len(blob) % 8)
        for tag, head in heads.items():
            with open(os.path.join(out, "%s-%s" % (name, tag)), "wb") as f:
                f.write(head + blob)


if __name__ == "__main__":
    main()
