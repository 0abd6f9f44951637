#!/usr/bin/env python3
"""Writes the test rig's loader: a few ARM instructions, loaded by QEMU at
BASE with the PC set there, that set r0-r2 and jump to ENTRY, as a boot
loader (or the UEFI stub's hand-over) would.

With --user the rig first installs a vector table whose SVC slot serves the
debug monitor's request 0x17 (continue in supervisor mode: it returns to
the caller in SVC mode), then drops to user mode.

With --copy SRC,DST,LEN the rig first copies LEN bytes (a multiple of 4)
from SRC to DST, for a load address where QEMU's own blobs would overlap a
file placed there directly.

usage: make_rig.py OUT --base A --entry A [--entry-symbol SYMS,NAME,LOAD]
                   [--r0 V] [--r1 V] [--r2 V | --r2-size-of DTB] [--user]
                   [--copy SRC,DST,LEN|FILE]
"""

import argparse
import os
import struct

LDR_PC = 0xE59F0000        # ldr rN, [pc, #imm]
MOV_PC = 0xE1A0F000        # mov pc, rN
MCR_VBAR = 0xEE0C0F10      # mcr p15, 0, rN, c12, c0, 0
ISB_CP15 = 0xEE070F95      # mcr p15, 0, r0, c7, c5, 4
MSR_CPSR_C_USER = 0xE321F0D0  # user mode, IRQ and FIQ masked
CMP_R0_17 = 0xE3500017
MOVEQ_PC_LR = 0x01A0F00E


COPY_LOOP = [0xE4947004,   # 1: ldr r7, [r4], #4
             0xE4857004,   #    str r7, [r5], #4
             0xE2566004]   #    subs r6, r6, #4


def branch(at, to, cond=0xE):
    return cond << 28 | 0x0A000000 | (((to - at - 8) >> 2) & 0xFFFFFF)


def num(v):
    return int(v, 0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--base", type=num, required=True)
    ap.add_argument("--entry", type=num, required=True)
    ap.add_argument("--entry-symbol", help="SYMS,NAME,LOAD: entry = LOAD + NAME's address")
    ap.add_argument("--r0", type=num, default=0)
    ap.add_argument("--r1", type=num, default=0xFFFFFFFF)
    ap.add_argument("--r2", type=num, default=0)
    ap.add_argument("--r2-size-of", help="r2 = total size of this device tree file")
    ap.add_argument("--user", action="store_true")
    ap.add_argument("--copy")
    args = ap.parse_args()

    entry = args.entry
    if args.entry_symbol:
        syms, name, load = args.entry_symbol.split(",")
        with open(syms) as f:
            addr = [int(a, 16) for n, a, _ in (l.split() for l in f) if n == name][0]
        entry = num(load) + addr
    r2 = args.r2
    if args.r2_size_of:
        with open(args.r2_size_of, "rb") as f:
            r2 = struct.unpack(">I", f.read(8)[4:8])[0]

    code, lits = [], []

    def ldr(reg, value):
        lits.append(value)
        code.append(("ldr", reg, len(lits) - 1))

    if args.copy:
        src, dst, length = args.copy.split(",")
        n = os.path.getsize(length) if os.path.exists(length) else num(length)
        ldr(4, num(src))
        ldr(5, num(dst))
        ldr(6, (n + 3) & ~3)
        loop = len(code)
        code += COPY_LOOP
        code.append(("bne", loop))
    if args.user:
        ldr(3, None)  # the vector table's address, filled in below
        code += [MCR_VBAR | 3 << 12, ISB_CP15, MSR_CPSR_C_USER]
    ldr(0, args.r0)
    ldr(1, args.r1)
    ldr(2, r2)
    ldr(3, entry)
    code.append(MOV_PC | 3)

    lit_at = 4 * len(code)
    vec_at = (lit_at + 4 * len(lits) + 31) & ~31
    if args.user:
        lits[0] = args.base + vec_at
    words = []
    for i, c in enumerate(code):
        if isinstance(c, tuple) and c[0] == "bne":
            words.append(branch(4 * i, 4 * c[1], cond=0x1))
        elif isinstance(c, tuple):
            _, reg, n = c
            words.append(LDR_PC | reg << 12 | (lit_at + 4 * n - (4 * i + 8)))
        else:
            words.append(c)
    words += lits
    words += [0] * ((vec_at - 4 * len(words)) // 4)
    if args.user:
        handler = vec_at + 32
        for slot in range(8):
            at = vec_at + 4 * slot
            words.append(branch(at, handler) if slot == 2 else branch(at, at))
        words += [CMP_R0_17, MOVEQ_PC_LR, branch(handler + 8, handler + 8)]
    with open(args.out, "wb") as f:
        f.write(struct.pack("<%dI" % len(words), *words))


if __name__ == "__main__":
    main()
