#!/usr/bin/env python3
"""Makes the prebuilt libfdt objects reach __stack_chk_guard PC-relatively.

The objects load the guard's address from a GOT slot:
    ldr  rC, =GOT32(__stack_chk_guard)   @ slot offset from the GOT base
    ...  rB = GOT base, PC-relatively
    ldr  rX, [rB, rC]                    @ the slot: a link-time address
A link-time address is wrong at any other load address, and this code runs
before the image's address table is fixed up (and in the UEFI stub, which
never fixes it up). Each such load becomes
    add  rX, rB, rC
with the literal relocated as GOTOFF32 (guard address - GOT base), so rX is
the guard's run address at any load address. Any code shape other than the
one above stops the build.

usage: fdt_guard_pcrel.py IN.a OUT.a AR
"""

import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from elf32 import Elf32, SHF_EXECINSTR  # noqa: E402

R_ARM_GOTOFF32 = 24
R_ARM_GOT32 = 26
GUARD = "__stack_chk_guard"
# Instructions allowed between the literal load and the slot load.
SCAN = 8


def ldr_literal_target(insn, pc):
    """Target address of `ldr Rt, [pc, #imm]` (cond AL), else None."""
    if insn & 0xFF7F0000 != 0xE51F0000:
        return None
    imm = insn & 0xFFF
    return pc + 8 + (imm if insn & (1 << 23) else -imm)


def is_ldr_reg(insn):
    """`ldr Rt, [Rn, Rm]`: offset register, no shift, no writeback."""
    return insn & 0xFFF00FF0 == 0xE7900000


def harmless(insn, reg):
    """A straight-line instruction that leaves `reg` alone."""
    if insn >> 28 != 0xE:
        return False
    if (insn >> 25) & 7 == 5:  # branch
        return False
    if (insn >> 25) & 7 == 4:  # ldm/stm: a store, or a load not of reg
        return not (insn & (1 << 20)) or not (insn >> reg) & 1
    if insn & 0x0FC000F0 == 0x00000090:  # multiply writes bits 19:16
        return (insn >> 16) & 0xF != reg
    return (insn >> 12) & 0xF != reg and (insn >> 12) & 0xF != 15


def patch(obj):
    elf = Elf32(obj)
    done = 0
    for target, relocs in elf.relocations():
        if not target.flags & SHF_EXECINSTR:
            continue
        literals = [r for r in relocs if r.type == R_ARM_GOT32 and r.sym and r.sym.name == GUARD]
        for lit in literals:
            uses = 0
            for pc in range(0, target.size, 4):
                insn = elf.word(target, pc)
                if ldr_literal_target(insn, pc) != lit.offset:
                    continue
                reg = (insn >> 12) & 0xF
                for step in range(1, SCAN + 1):
                    nxt = elf.word(target, pc + 4 * step)
                    if is_ldr_reg(nxt) and reg in ((nxt >> 16) & 0xF, nxt & 0xF):
                        rd = (nxt >> 12) & 0xF
                        rn = (nxt >> 16) & 0xF
                        rm = nxt & 0xF
                        elf.set_word(target, pc + 4 * step, 0xE0800000 | rn << 16 | rd << 12 | rm)
                        uses += 1
                        break
                    if not harmless(nxt, reg):
                        raise SystemExit(f"{GUARD}: unexpected code at {target.name}+{pc + 4 * step:#x}")
                else:
                    raise SystemExit(f"{GUARD}: no slot load after {target.name}+{pc:#x}")
            if uses == 0:
                raise SystemExit(f"{GUARD}: literal at {target.name}+{lit.offset:#x} unused")
            elf.set_reloc_type(lit, R_ARM_GOTOFF32)
            done += 1
    return bytes(elf.data), done


def main():
    src, dst, ar = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as tmp:
        members = subprocess.run([ar, "t", os.path.abspath(src)], check=True,
                                 capture_output=True, text=True).stdout.split()
        subprocess.run([ar, "x", os.path.abspath(src)], cwd=tmp, check=True)
        total = 0
        for m in members:
            path = os.path.join(tmp, m)
            with open(path, "rb") as f:
                data, n = patch(f.read())
            with open(path, "wb") as f:
                f.write(data)
            total += n
        out = os.path.abspath(dst)
        if os.path.exists(out):
            os.remove(out)
        subprocess.run([ar, "rcs", out] + members, cwd=tmp, check=True)
    print(f"fdt_guard_pcrel: {total} guard literals made PC-relative")


if __name__ == "__main__":
    main()
