#!/usr/bin/env python3
"""Build the padding of the large test kernel: real 32-bit ARM code.

make_padding.py --gcc GCC --ld LD --objcopy OBJCOPY [--linux-gcc GCC] OUT

The padding stands in for a kernel's code and data, so it holds nothing
twice (a repeated blob packs many times better than a kernel and makes
the decoder look fast). In this order:

1. the 32-bit ARM (A32) shared libraries of the Linux cross toolchain, as
   the files are: linked code, read-only data and tables;
2. its static libraries, each group linked whole into one program (code
   and read-only data), so that every BL holds a resolved offset;
3. the C library, maths library and libgcc of every ARM-state multilib of
   the freestanding toolchain, linked the same way. Thumb multilibs are
   skipped: the padding is A32 code only.

The test kernel takes as much of it as it needs (seal.py --pad-blob).
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile

FREESTANDING_GROUPS = (("libc.a", "libm.a", "libgcc.a"), ("libc_nano.a", "libgcc.a"))
LINUX_GROUPS = (("libstdc++.a", "libsupc++.a"), ("libc.a", "libm.a", "libgcc.a"), ("libasan.a",),
                ("libubsan.a",), ("libgomp.a",), ("libstdc++fs.a",),
                ("libatomic.a", "libbacktrace.a", "libgcov.a"))
# Symbols that a C runtime start file or the linker script of a hosted
# link would define; the programs linked here never run.
START_SYMBOLS = ("__dso_handle", "_init", "_fini", "__ehdr_start")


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


def linked(ld, objcopy, archives, base, sections, tmp):
    elf = os.path.join(tmp, "pad.elf")
    raw = os.path.join(tmp, "pad.bin")
    defsyms = ["--defsym=%s=0" % s for s in START_SYMBOLS]
    subprocess.run([ld, "-o", elf, "-e", "0", "-Ttext=0x%x" % base] + defsyms +
                   ["--unresolved-symbols=ignore-all", "--allow-multiple-definition",
                    "--no-warn-rwx-segments", "--whole-archive"] + archives + ["--no-whole-archive"],
                   check=True, capture_output=True)
    cmd = [objcopy, "-O", "binary"]
    for s in sections:
        cmd += ["-j", s]
    subprocess.run(cmd + [elf, raw], check=True)
    with open(raw, "rb") as f:
        data = f.read()
    return data + b"\0" * (-len(data) % 4)


def shared_libraries(linux_gcc):
    """The cross toolchain's shared libraries (real files, not links)."""
    libc = library(linux_gcc, [], "libc.so.6")
    if libc is None:
        return []
    files = glob.glob(os.path.join(os.path.dirname(os.path.realpath(libc)), "*.so*"))
    return sorted(f for f in files if os.path.isfile(f) and not os.path.islink(f))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--gcc", required=True)
    ap.add_argument("--ld", required=True)
    ap.add_argument("--objcopy", required=True)
    ap.add_argument("--linux-gcc", default="arm-linux-gnueabi-gcc")
    ap.add_argument("output")
    args = ap.parse_args()
    blob = bytearray()
    base = 0x00100000

    def add_linked(archives, sections, tmp):
        nonlocal base
        data = linked(args.ld, args.objcopy, archives, base, sections, tmp)
        blob.extend(data)
        base += (len(data) + 0xFFFFF) & ~0xFFFFF

    with tempfile.TemporaryDirectory() as tmp:
        for path in shared_libraries(args.linux_gcc):
            with open(path, "rb") as f:
                blob.extend(f.read())
            blob.extend(b"\0" * (-len(blob) % 4))
        for group in LINUX_GROUPS:
            archives = [library(args.linux_gcc, [], name) for name in group]
            if None not in archives:
                add_linked(archives, (".text", ".rodata"), tmp)
        for _directory, flags in multilibs(args.gcc):
            for group in FREESTANDING_GROUPS:
                archives = [library(args.gcc, flags, name) for name in group]
                if None not in archives:
                    add_linked(archives, (".text",), tmp)
    if not blob:
        sys.exit("make_padding.py: no ARM-state libraries found")
    with open(args.output, "wb") as f:
        f.write(blob)


if __name__ == "__main__":
    main()
