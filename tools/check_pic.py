#!/usr/bin/env python3
"""Proves that the linked boot image holds no absolute address outside its
address table `got`.

The image is linked with its relocations kept (--emit-relocs). It passes
when, among the relocations that apply to loaded sections,
  - every absolute one lies inside `got` or the start-up code's block of
    link-time layout words (which only serve to compute the load offset),
  - none asks the linker for a GOT slot or a TLS entry, except for
    __stack_chk_guard: the prebuilt libfdt objects read their stack guard
    through a slot that the start-up code and the UEFI stub bind to the
    run-time address before any libfdt call (boot/fdt_guard.S),
and the compiler's GOT area in .data holds nothing but zeros and that slot.

usage: check_pic.py ELF
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from elf32 import Elf32, SHF_ALLOC  # noqa: E402

ABSOLUTE = {2: "R_ARM_ABS32", 5: "R_ARM_ABS16", 6: "R_ARM_ABS12", 7: "R_ARM_THM_ABS5",
            8: "R_ARM_ABS8", 9: "R_ARM_SBREL32", 38: "R_ARM_TARGET1", 43: "R_ARM_MOVW_ABS_NC",
            44: "R_ARM_MOVT_ABS", 47: "R_ARM_THM_MOVW_ABS_NC", 48: "R_ARM_THM_MOVT_ABS",
            55: "R_ARM_ABS32_NOI"}
# The one symbol whose GOT slot is bound at run time.
BOUND_SLOT = "__stack_chk_guard"
SLOTS = {26: "R_ARM_GOT32", 95: "R_ARM_GOT_ABS", 96: "R_ARM_GOT_PREL", 97: "R_ARM_GOT_BREL12",
         98: "R_ARM_GOTOFF12", 104: "R_ARM_TLS_GD32", 105: "R_ARM_TLS_LDM32",
         106: "R_ARM_TLS_LDO32", 107: "R_ARM_TLS_IE32", 108: "R_ARM_TLS_LE32"}


def check(elf):
    def span(name, size=None):
        s = elf.symbol(name)
        return s.value, s.value + (s.size if size is None else size)

    allowed = [span("got"), span("layout_words")]
    faults = []
    for target, relocs in elf.relocations():
        if not target.flags & SHF_ALLOC:
            continue
        for r in relocs:
            where = "%s+%#x" % (target.name, r.offset - target.addr)
            sym = r.sym.name if r.sym and r.sym.name else "?"
            if r.type in SLOTS and sym == BOUND_SLOT and r.type == 26:
                continue
            if r.type in SLOTS:
                faults.append("%s at %s (%s): a GOT slot holds a link-time address"
                              % (SLOTS[r.type], where, sym))
            elif r.type in ABSOLUTE and not any(lo <= r.offset < hi for lo, hi in allowed):
                faults.append("%s at %#x %s (%s): absolute address outside got"
                              % (ABSOLUTE[r.type], r.offset, where, sym))
    lo, hi = elf.symbol("compiler_got_start").value, elf.symbol("compiler_got_end").value
    data = elf.section(".data")
    guard = elf.symbol(BOUND_SLOT) if elf.has_symbol(BOUND_SLOT) else None
    for addr in range(lo, hi, 4):
        word = elf.word(data, addr - data.addr)
        if guard is not None and word == guard.value:
            continue
        if word != 0:
            faults.append("compiler GOT word at %#x holds %#x" % (addr, elf.word(data, addr - data.addr)))
    return faults


def main():
    with open(sys.argv[1], "rb") as f:
        elf = Elf32(f.read())
    faults = check(elf)
    for f in faults:
        print("check_pic: " + f, file=sys.stderr)
    if faults:
        print("check_pic: %d absolute addresses outside got" % len(faults), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
