#!/usr/bin/env python3
"""Writes the payloads of the decoder benchmark, each packed exactly as the
image packs its kernel (tools/pack_payload.py: XZ stream and size word).

make_payloads.py OUTDIR --arm FILE

  OUTDIR/arm.xz     FILE: real 32-bit ARM code (the padded test kernel)
  OUTDIR/text.xz    C headers under /usr/include, in path order, cut to
                    the size of FILE
  OUTDIR/random.xz  pseudo-random bytes from a fixed seed, the same size:
                    incompressible, stored by LZMA2 as it is

A payload newer than its source and than the packer is kept.
"""
import argparse
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PACK = os.path.join(HERE, "..", "..", "tools", "pack_payload.py")
TEXT_ROOT = "/usr/include"
SEED = 24


def text_of(size):
    out = bytearray()
    for root, dirs, files in os.walk(TEXT_ROOT):
        dirs.sort()
        for name in sorted(files):
            if len(out) >= size:
                return bytes(out[:size])
            if name.endswith(".h"):
                with open(os.path.join(root, name), "rb") as f:
                    out += f.read()
    if len(out) < size:
        sys.exit("make_payloads.py: only %d bytes of text under %s" % (len(out), TEXT_ROOT))
    return bytes(out[:size])


def fresh(out, sources):
    if not os.path.exists(out):
        return False
    t = os.path.getmtime(out)
    return all(os.path.getmtime(s) < t for s in sources)


def pack(raw, out):
    subprocess.run([sys.executable, PACK, raw, out + ".tmp"], check=True)
    os.replace(out + ".tmp", out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("outdir")
    ap.add_argument("--arm", required=True)
    args = ap.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    size = os.path.getsize(args.arm)
    arm = os.path.join(args.outdir, "arm.xz")
    if not fresh(arm, [args.arm, PACK]):
        pack(args.arm, arm)
    for name, make in (("text", text_of), ("random", lambda n: random.Random(SEED).randbytes(n))):
        out = os.path.join(args.outdir, name + ".xz")
        raw = os.path.join(args.outdir, name + ".bin")
        if fresh(out, [args.arm, PACK]) and os.path.exists(raw) and os.path.getsize(raw) == size:
            continue
        with open(raw, "wb") as f:
            f.write(make(size))
        pack(raw, out)


if __name__ == "__main__":
    main()
