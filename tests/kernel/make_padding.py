#!/usr/bin/env python3
"""Build the padding of the large test kernel: real, linked ARM code.

make_padding.py --gcc GCC --ld LD --objcopy OBJCOPY OUT

For every ARM-state multilib of the freestanding toolchain, the whole of
its C library (full and small), maths library and libgcc is linked into one
program at a base address of its own, so that every BL holds a resolved
offset as in a real kernel, and its .text is appended to OUT. Thumb
multilibs are skipped: the padding is A32 code only.
"""
import argparse
import os
import subprocess
import sys
import tempfile

GROUPS = (("libc.a", "libm.a", "libgcc.a"), ("libc_nano.a", "libgcc.a"))


def multilibs(gcc):
    out = subprocess.run([gcc, "-print-multi-lib"], check=True, capture_output=True, text=True).stdout
    for line in out.split():
        directory, _, flags = line.partition(";")
        flags = ["-" + f for f in flags.split("@") if f]
        if "thumb" in directory or "-mthumb" in flags:
            continue
        yield directory, flags


def library(gcc, flags, name):
    path = subprocess.run([gcc] + flags + ["-print-file-name=" + name], check=True,
                          capture_output=True, text=True).stdout.strip()
    return path if os.path.isabs(path) and os.path.exists(path) else None


def linked_text(ld, objcopy, archives, base, tmp):
    elf = os.path.join(tmp, "pad.elf")
    raw = os.path.join(tmp, "pad.bin")
    subprocess.run([ld, "-o", elf, "-e", "0", "-Ttext=0x%x" % base,
                    "--unresolved-symbols=ignore-all", "--allow-multiple-definition",
                    "--no-warn-rwx-segments", "--whole-archive"] + archives + ["--no-whole-archive"],
                   check=True, capture_output=True)
    subprocess.run([objcopy, "-O", "binary", "-j", ".text", elf, raw], check=True)
    with open(raw, "rb") as f:
        return f.read()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--gcc", required=True)
    ap.add_argument("--ld", required=True)
    ap.add_argument("--objcopy", required=True)
    ap.add_argument("output")
    args = ap.parse_args()
    blob = bytearray()
    base = 0x00100000
    with tempfile.TemporaryDirectory() as tmp:
        for _directory, flags in multilibs(args.gcc):
            for group in GROUPS:
                archives = [library(args.gcc, flags, name) for name in group]
                if None in archives:
                    continue
                text = linked_text(args.ld, args.objcopy, archives, base, tmp)
                text += b"\0" * (-len(text) % 4)
                blob += text
                base += (len(text) + 0xFFFFF) & ~0xFFFFF
    if not blob:
        sys.exit("make_padding.py: no ARM-state libraries found")
    with open(args.output, "wb") as f:
        f.write(blob)


if __name__ == "__main__":
    main()
