#!/usr/bin/env python3
"""Writes a device tree whose "/chosen" asks the test kernel to check that
the image, loaded at LOAD, bound libfdt's stack-guard slot to the guard's
run-time address: "omrek-test,check-words" = <slot guard>, both at LOAD.

The slot is the word of the image's compiler GOT that holds the guard's
link-time address.

usage: guard_tree.py IMAGE SYMS LOAD OUT.dts
"""

import struct
import sys


def main():
    image, syms, load, out = sys.argv[1], sys.argv[2], int(sys.argv[3], 0), sys.argv[4]
    addr = {}
    with open(syms) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2:
                addr[parts[0]] = int(parts[1], 0)
    with open(image, "rb") as f:
        data = f.read()
    guard = addr["__stack_chk_guard"]
    slots = [a for a in range(addr["compiler_got_start"], addr["compiler_got_end"], 4)
             if struct.unpack_from("<I", data, a)[0] == guard]
    if len(slots) != 1:
        sys.exit("guard_tree: expected one GOT slot holding the guard, found %d" % len(slots))
    with open(out, "w") as f:
        f.write("""/dts-v1/;
/ {
	#address-cells = <1>;
	#size-cells = <1>;
	model = "omrek test: bound stack-guard slot";
	chosen {
		omrek-test,check-words = <0x%08x 0x%08x>;
	};
};
""" % (load + slots[0], load + guard))


if __name__ == "__main__":
    main()
