#!/usr/bin/env python3
"""Writes the event-log fuzz target's seeds into the directory given: a
crypto-agile log of two banks with a final-events table, the same with no
last entry, and a TCG 1.2 log (input layout: see event_log_fuzz.cpp)."""
import os
import struct
import sys

SHA1, SHA256 = (0x0004, 20), (0x000B, 32)


def spec_id(banks):
    data = b"Spec ID Event03\0" + struct.pack("<IBBBBI", 0, 0, 2, 0, 2, len(banks))
    data += b"".join(struct.pack("<HH", a, n) for a, n in banks) + b"\0"
    return struct.pack("<II", 0, 3) + bytes(20) + struct.pack("<I", len(data)) + data


def event2(banks, size, etype=1):
    out = struct.pack("<III", 0, etype, len(banks))
    out += b"".join(struct.pack("<H", a) + bytes([0xD2]) * n for a, n in banks)
    return out + struct.pack("<I", size) + bytes([0xE2]) * size


def event1(size):
    return struct.pack("<II", 0, 8) + bytes([0xD1]) * 20 + struct.pack("<I", size) + bytes(size)


def seed(flags, last, log, table=b""):
    return struct.pack("<BIH", flags, last, len(log)) + log + table


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    banks = [SHA1, SHA256]
    log = spec_id(banks) + event2(banks, 7)
    last = len(log)
    log += event2(banks, 30)
    events = event2(banks, 5) + event2(banks, 0, etype=0) + event2(banks, 9)
    table = struct.pack("<QQ", 1, 3) + events
    tcg12 = event1(40)
    seeds = {
        "agile": seed(0b111, last, log, table),
        "agile-no-last": seed(0b101, 0, log, table),
        "tcg12": seed(0b010, len(tcg12), tcg12 + event1(12)),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
