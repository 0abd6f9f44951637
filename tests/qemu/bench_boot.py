#!/usr/bin/env python3
"""Counts the instructions of a boot on QEMU's boot-loader road.

Boots IMAGE (built with the benchmark's time stamps and the padded test
kernel) under -icount shift=0,sleep=off: virtual time then advances one
nanosecond per instruction, and the virt board's generic timer counts one
tick per 16 ns, so a count is instructions / 16. The test kernel reads the
count at its first instruction (the whole boot); the image stamps the
count before and after xz_dec_run. Prints the instructions of the boot, of
the decoder, and the share spent outside the decoder.

usage: bench_boot.py IMAGE [--runs N]
"""

import argparse
import re
import subprocess
import sys

INSNS_PER_TICK = 16


def boot(image):
    cmd = ["qemu-system-arm", "-M", "virt", "-cpu", "cortex-a15", "-m", "512",
           "-icount", "shift=0,sleep=off", "-nographic", "-nic", "none",
           "-semihosting-config", "enable=on,target=native", "-kernel", image]
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         stdin=subprocess.DEVNULL, timeout=600).stdout.decode(errors="replace")
    vals = dict(re.findall(r"OMREK-(?:BENCH|TK) (\w+)=(0x[0-9a-f]+|\w+)", out))
    for key in ("xz_start", "xz_end", "cntvct"):
        if key not in vals:
            sys.exit("bench-boot: no %s in the output:\n%s" % (key, out))
    if vals.get("result") != "pass":
        sys.exit("bench-boot: the test kernel did not pass:\n%s" % out)
    return {k: int(vals[k], 16) * INSNS_PER_TICK for k in ("xz_start", "xz_end", "cntvct")}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("image")
    ap.add_argument("--runs", type=int, default=2)
    args = ap.parse_args()
    results = [boot(args.image) for _ in range(args.runs)]
    r = results[0]
    if any(x != r for x in results[1:]):
        print("note: runs differ (icount should make them equal): %s" % results)
    total = r["cntvct"]
    decoder = r["xz_end"] - r["xz_start"]
    outside = total - decoder
    print("instructions to the kernel's first instruction: %d" % total)
    print("instructions in xz_dec_run:                     %d" % decoder)
    print("instructions outside xz_dec_run:                %d" % outside)
    print("ratio outside/total %.5f (%.3f %%; target below 2 %%)" % (outside / total, 100.0 * outside / total))


if __name__ == "__main__":
    main()
