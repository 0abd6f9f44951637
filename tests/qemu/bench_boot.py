#!/usr/bin/env python3
"""Counts the instructions of a boot on QEMU's boot-loader road.

Boots IMAGE (built with the benchmark's time stamps and the padded test
kernel, real ARM code) under -icount shift=0,sleep=off: virtual time then
advances one nanosecond per instruction, and the virt board's generic timer
counts one tick per 16 ns, so a count is instructions / 16. The test kernel
reads the count at its first instruction (the whole boot); the image stamps
the count around the relocation of itself, around xz_dec_run, and around
the block check (ARM filter and CRC-32 in one pass). After that pass the
bench build runs the CRC-32 alone once more over the block, read only; its
count splits the pass into CRC and filter and is left out of every other
figure.

Prints the instructions per output byte of the decoder (LZMA2 and the
container), the CRC-32, the ARM filter, the relocation and the fixed cost
(everything else from the first instruction to the kernel's), and the
totals.

usage: bench_boot.py IMAGE --payload PAYLOAD [--runs N]
PAYLOAD is the packed payload the image carries (stream and size word).
"""

import argparse
import os
import re
import struct
import subprocess
import sys

INSNS_PER_TICK = 16
SPANS = ("reloc", "xz", "check", "crc")


def boot(image):
    cmd = ["qemu-system-arm", "-M", "virt", "-cpu", "cortex-a15", "-m", "512",
           "-icount", "shift=0,sleep=off", "-nographic", "-nic", "none",
           "-semihosting-config", "enable=on,target=native", "-kernel", image]
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         stdin=subprocess.DEVNULL, timeout=900).stdout.decode(errors="replace")
    marks = re.findall(r"OMREK-BENCH (\w+)=(0x[0-9a-f]+)", out)
    vals = dict(re.findall(r"OMREK-TK (\w+)=(0x[0-9a-f]+|\w+)", out))
    if vals.get("result") != "pass" or "cntvct" not in vals:
        sys.exit("bench-boot: the test kernel did not pass:\n%s" % out)
    spans = dict.fromkeys(SPANS, 0)
    open_at = {}
    for name, value in marks:
        span, _, edge = name.rpartition("_")
        if span not in spans or edge not in ("start", "end"):
            continue
        count = int(value, 16) * INSNS_PER_TICK
        if edge == "start":
            open_at[span] = count
        elif span in open_at:
            spans[span] += count - open_at.pop(span)
    if spans["xz"] == 0:
        sys.exit("bench-boot: no xz_start/xz_end marks in the output:\n%s" % out)
    spans["total"] = int(vals["cntvct"], 16) * INSNS_PER_TICK
    return spans


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("image")
    ap.add_argument("--payload", required=True)
    ap.add_argument("--runs", type=int, default=2)
    args = ap.parse_args()
    with open(args.payload, "rb") as f:
        payload = f.read()
    unpacked = struct.unpack("<I", payload[-4:])[0]
    results = [boot(args.image) for _ in range(args.runs)]
    r = results[0]
    if any(x != r for x in results[1:]):
        print("note: runs differ (icount should make them equal): %s" % results)
    crc = r["crc"]                      # the extra CRC-only pass
    total = r["total"] - crc
    xz = r["xz"] - crc
    parts = [
        ("decoder (LZMA2, container)", xz - r["check"]),
        ("CRC-32", crc),
        ("ARM filter", r["check"] - crc),
        ("relocation", r["reloc"]),
        ("fixed cost", total - xz - r["reloc"]),
    ]
    print("payload %s: %d bytes packed, %d unpacked (%.2f:1)" % (
        os.path.basename(args.payload), len(payload), unpacked, unpacked / (len(payload) - 4)))
    print("ARM instructions per output byte:")
    for name, n in parts:
        print("  %-28s %8.3f   (%d)" % (name, n / unpacked, n))
    print("  %-28s %8.3f   (%d)" % ("whole boot", total / unpacked, total))
    print("instructions to the kernel's first instruction: %d" % total)
    print("instructions in xz_dec_run:                     %d" % xz)
    print("ratio outside/total %.5f (%.3f %%; target below 2 %%)" % ((total - xz) / total,
                                                                     100.0 * (total - xz) / total))


if __name__ == "__main__":
    main()
