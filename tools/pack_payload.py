#!/usr/bin/env python3
"""Packs a raw kernel image as the boot image's payload: one XZ stream
(ARM branch-call filter, then LZMA2 with a dictionary sized to the kernel,
at most 32 MiB) followed by the kernel's size as a 32-bit little-endian
word.

usage: pack_payload.py KERNEL OUT [--check crc32|crc64] [--xz XZ]
"""

import argparse
import struct
import subprocess

MAX_DICT = 32 << 20
MIN_DICT = 4096


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kernel")
    ap.add_argument("out")
    ap.add_argument("--check", default="crc32", choices=["crc32", "crc64"])
    ap.add_argument("--xz", default="xz")
    args = ap.parse_args()

    with open(args.kernel, "rb") as f:
        kernel = f.read()
    if not kernel:
        raise SystemExit("pack_payload: the kernel is empty")
    if len(kernel) > 0xFFFFFFFF:
        raise SystemExit("pack_payload: the kernel is too large")
    dict_size = max(MIN_DICT, min(MAX_DICT, len(kernel)))
    stream = subprocess.run(
        [args.xz, "--format=xz", "--check=" + args.check, "--arm",
         "--lzma2=preset=9,dict=%d" % dict_size, "--stdout", "--quiet", "-T1"],
        input=kernel, capture_output=True, check=True).stdout
    with open(args.out, "wb") as f:
        f.write(stream + struct.pack("<I", len(kernel)))


if __name__ == "__main__":
    main()
