#!/usr/bin/env python3
"""Writes the test rig's loader: a few ARM instructions, loaded by QEMU at
BASE with the PC set there, that set r0-r2 and jump to ENTRY, as a boot
loader (or the UEFI stub's hand-over) would.

With --user the rig first installs a vector table whose SVC slot serves the
debug monitor's request 0x17 (continue in supervisor mode: it returns to
the caller in SVC mode), then drops to user mode.

With --hyp-spoil (the rig must start in HYP mode) the rig first leaves the
HYP controls far from neutral, so that a scenario sees what the image's
HYP set-up really writes: trap bits in HCR, HSTR, HCPTR and HDCR, HSCTLR
with exceptions in Thumb state, alignment checks and caches, VPIDR and
VMPIDR zero, SCTLR with CP15BEN clear and ITD, SED, WXN and UWXN set, and
with --gicv3 the virtual GIC interface on (ICH_HCR.En).

With --hyp-mmu the rig turns on HYP mode's own translation before it jumps:
an identity map of 1 GiB blocks (RAM at 0x40000000 write-back cacheable,
the rest device memory), HSCTLR.M, .C and .I set, and HSCTLR.TE set, which
the image must clear before it takes a HYP exception.

With --copy SRC,DST,LEN the rig first copies LEN bytes (a multiple of 4)
from SRC to DST, for a load address where QEMU's own blobs would overlap a
file placed there directly.

usage: make_rig.py OUT --base A --entry A [--entry-symbol SYMS,NAME,LOAD]
                   [--r0 V] [--r1 V] [--r2 V | --r2-size-of DTB] [--user]
                   [--copy SRC,DST,LEN|FILE] [--hyp-spoil [--gicv3]] [--hyp-mmu]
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


ISB = 0xF57FF06F
ORR_R3_R3_R4 = 0xE1833004
BIC_R3_R3_R5 = 0xE1C33005


def mcr(opc1, crn, crm, opc2, rt=3, read=False):
    """mcr/mrc p15, opc1, rt, crn, crm, opc2"""
    return (0xEE000F10 | (0x100000 if read else 0) | opc1 << 21 | crn << 16 | rt << 12
            | opc2 << 5 | crm)


# (opc1, crn, crm, opc2, value) of the HYP controls the spoiling rig writes.
HYP_SPOIL = [
    (4, 1, 1, 0, (1 << 22) | (1 << 26)),     # HCR: TSW, TVM
    (4, 1, 1, 3, 1 << 15),                   # HSTR: trap CP15 c15
    (4, 1, 1, 2, (1 << 10) | (1 << 11)),     # HCPTR: trap CP10, CP11
    (4, 1, 0, 0, (1 << 30) | (1 << 12) | (1 << 2) | (1 << 1)),  # HSCTLR: TE, I, C, A
    (4, 0, 0, 0, 0),                         # VPIDR
    (4, 0, 0, 5, 0),                         # VMPIDR
]
ICH_HCR_EN = (4, 12, 11, 0, 1)
HDCR_SPOIL_SET = (1 << 8) | (1 << 6)         # TDE, TPM; HPMN kept
SCTLR_SPOIL_SET = (1 << 7) | (1 << 8) | (1 << 19) | (1 << 20)
SCTLR_SPOIL_CLEAR = 1 << 5

# HYP translation: HMAIR0 attr0 normal write-back, attr1 device; HTCR with
# 32-bit input and write-back inner shareable walks.
HMAIR0 = 0x000004FF
HTCR = 0x80003500
BLOCK_RAM = 0x741     # AF, inner shareable, AP[1], attr 0, block
BLOCK_DEVICE = 0x445  # AF, AP[1], attr 1, block
HSCTLR_ON = (1 << 30) | (1 << 12) | (1 << 2) | (1 << 0)  # TE, I, C, M


def mcrr_httbr(rt, rt2):
    return 0xEC400F42 | rt2 << 16 | rt << 12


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
    ap.add_argument("--hyp-spoil", action="store_true")
    ap.add_argument("--gicv3", action="store_true")
    ap.add_argument("--hyp-mmu", action="store_true")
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
    if args.hyp_spoil:
        for opc1, crn, crm, opc2, value in HYP_SPOIL + ([ICH_HCR_EN] if args.gicv3 else []):
            ldr(3, value)
            code.append(mcr(opc1, crn, crm, opc2))
        ldr(4, HDCR_SPOIL_SET)
        code += [mcr(4, 1, 1, 1, read=True), ORR_R3_R3_R4, mcr(4, 1, 1, 1)]
        ldr(4, SCTLR_SPOIL_SET)
        ldr(5, SCTLR_SPOIL_CLEAR)
        code += [mcr(0, 1, 0, 0, read=True), ORR_R3_R3_R4, BIC_R3_R3_R5, mcr(0, 1, 0, 0), ISB]
    if args.hyp_mmu:
        ldr(3, HMAIR0)
        code.append(mcr(4, 10, 2, 0))
        ldr(3, HTCR)
        code.append(mcr(4, 2, 0, 2))
        ldr(3, ("table",))  # the block table's address, filled in below
        ldr(4, 0)
        code += [mcrr_httbr(3, 4), ISB]
        ldr(4, HSCTLR_ON)
        code += [mcr(4, 1, 0, 0, read=True), ORR_R3_R3_R4, mcr(4, 1, 0, 0), ISB]
    if args.user:
        ldr(3, ("vectors",))  # the vector table's address, filled in below
        code += [MCR_VBAR | 3 << 12, ISB_CP15, MSR_CPSR_C_USER]
    ldr(0, args.r0)
    ldr(1, args.r1)
    ldr(2, r2)
    ldr(3, entry)
    code.append(MOV_PC | 3)

    lit_at = 4 * len(code)
    vec_at = (lit_at + 4 * len(lits) + 31) & ~31
    table_at = vec_at + (64 if args.user else 0)
    fill = {("vectors",): args.base + vec_at, ("table",): args.base + table_at}
    lits = [fill.get(v, v) if isinstance(v, tuple) else v for v in lits]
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
    if args.hyp_mmu:
        words += [0] * ((table_at - 4 * len(words)) // 4)
        for gib in range(4):
            base = gib << 30
            words += [base | (BLOCK_RAM if base == 0x40000000 else BLOCK_DEVICE), 0]
    with open(args.out, "wb") as f:
        f.write(struct.pack("<%dI" % len(words), *words))


if __name__ == "__main__":
    main()
