#!/usr/bin/env python3
"""Packs a raw kernel image as the boot image's payload: one XZ stream
(ARM branch-call filter, then LZMA2 with a dictionary sized to the kernel,
at most 32 MiB) followed by the kernel's size as a 32-bit little-endian
word.

The kernel is checked before anything is read: a file that cannot be
packed, or a kernel that does not fit the room the boot gives it, is
refused with one line naming the file. OUT is written under a temporary
name and renamed into place once complete, so a failure leaves the
previous OUT (or none).

usage: pack_payload.py KERNEL OUT [--check crc32|crc64] [--xz XZ]
"""

import argparse
import os
import stat
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atomic_write import write_atomically  # noqa: E402

MAX_DICT = 32 << 20
MIN_DICT = 4096
PAGE_SIZE = 4096
# The UEFI stub keeps 32 MiB for the kernel, starting 0x3000 above a 2 MiB
# boundary; the kernel goes 0x8000 above that boundary, so 20 KiB of the
# region lie in front of it. A larger kernel could never boot on the UEFI
# road, and the one image serves both roads.
KERNEL_ROOM = (32 << 20) - (20 << 10)


class Refused(Exception):
    """A kernel that cannot be packed; the text names the file."""


def check_kernel(path):
    """Returns (size, warnings) of the kernel at path, or raises Refused.
    Looks only at the file's metadata, so an oversized kernel is refused
    before a byte of it is read."""
    try:
        st = os.stat(path)
    except FileNotFoundError:
        raise Refused("kernel %s: no such file" % path)
    except OSError as e:
        raise Refused("kernel %s: %s" % (path, e.strerror))
    if stat.S_ISDIR(st.st_mode):
        raise Refused("kernel %s: is a directory, not a kernel image" % path)
    if not stat.S_ISREG(st.st_mode):
        raise Refused("kernel %s: not a regular file" % path)
    if st.st_size == 0:
        raise Refused("kernel %s: the file is empty" % path)
    if st.st_size > KERNEL_ROOM:
        raise Refused("kernel %s: %s bytes, more than the %s bytes (32 MiB - 20 KiB) "
                      "that the boot keeps for the unpacked kernel"
                      % (path, "{:,}".format(st.st_size), "{:,}".format(KERNEL_ROOM)))
    warnings = []
    if st.st_size < PAGE_SIZE:
        warnings.append("kernel %s: only %d bytes, smaller than a page: it cannot be a "
                        "kernel; packing it anyway" % (path, st.st_size))
    return st.st_size, warnings


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("kernel")
    ap.add_argument("out")
    ap.add_argument("--check", default="crc32", choices=["crc32", "crc64"])
    ap.add_argument("--xz", default="xz")
    args = ap.parse_args()

    try:
        size, warnings = check_kernel(args.kernel)
        for w in warnings:
            print("pack_payload: warning: " + w, file=sys.stderr)
        with open(args.kernel, "rb") as f:
            kernel = f.read(size + 1)
    except Refused as e:
        sys.exit("pack_payload: %s" % e)
    except OSError as e:
        sys.exit("pack_payload: kernel %s: %s" % (args.kernel, e.strerror))
    if len(kernel) != size:
        sys.exit("pack_payload: kernel %s: changed size while being read" % args.kernel)

    dict_size = max(MIN_DICT, min(MAX_DICT, len(kernel)))
    try:
        xz = subprocess.run(
            [args.xz, "--format=xz", "--check=" + args.check, "--arm",
             "--lzma2=preset=9,dict=%d" % dict_size, "--stdout", "--quiet", "-T1"],
            input=kernel, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError as e:
        sys.exit("pack_payload: %s: %s" % (args.xz, e.strerror))
    if xz.returncode != 0 or not xz.stdout:
        detail = xz.stderr.decode(errors="replace").strip().splitlines()
        sys.exit("pack_payload: %s failed (status %d)%s" % (
            args.xz, xz.returncode, ": " + detail[-1] if detail else ""))
    try:
        write_atomically(args.out, xz.stdout + struct.pack("<I", len(kernel)))
    except OSError as e:
        sys.exit("pack_payload: %s: %s" % (args.out, e.strerror))


if __name__ == "__main__":
    main()
