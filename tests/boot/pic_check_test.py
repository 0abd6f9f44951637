#!/usr/bin/env python3
"""The image's position-independence check must reject what it exists to
catch: an absolute address outside got, and a GOT slot. Links tiny ARM
programs of each kind and runs tools/check_pic.py on them.

usage: pic_check_test.py TOOLS_DIR GCC WORK_DIR
"""

import os
import subprocess
import sys

COMMON = """
	.data
	.global got, layout_words, compiler_got_start, compiler_got_end
got:	.word target, target
	.size got, 8
layout_words: .word layout_words
	.size layout_words, 4
compiler_got_start:
compiler_got_end:
	.text
	.global _start
_start:	adr r0, target
target:	bx lr
"""
CASES = {
    "clean": ("", True),
    "absolute_in_code": ("\t.text\n\t.word target\n", False),
    "absolute_in_data": ("\t.data\n\t.word _start\n", False),
    "got_slot": ("\t.text\n\tldr r0, 1f\n\tbx lr\n1:\t.word target(GOT)\n", False),
    # The stack guard's slot is bound at run time; any other is refused.
    "guard_slot": ("\t.text\n\tldr r0, 1f\n\tbx lr\n1:\t.word __stack_chk_guard(GOT)\n"
                   "\t.global __stack_chk_guard\n__stack_chk_guard: .word 0\n", True),
}


def main():
    tools, gcc, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    faults = []
    for name, (extra, should_pass) in CASES.items():
        src = os.path.join(work, name + ".S")
        elf = os.path.join(work, name + ".elf")
        with open(src, "w") as f:
            f.write(COMMON + extra)
        subprocess.run([gcc, "-marm", "-nostdlib", "-static", "-Wl,--emit-relocs",
                        "-Wl,--no-warn-rwx-segments", "-o", elf, src], check=True)
        r = subprocess.run([sys.executable, os.path.join(tools, "check_pic.py"), elf],
                           capture_output=True, text=True)
        if (r.returncode == 0) != should_pass:
            faults.append("%s: check_pic %s (%s)" % (name, "passed" if r.returncode == 0
                                                     else "failed", r.stderr.strip()))
    for f in faults:
        print("FAULT " + f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
