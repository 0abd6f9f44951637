#!/usr/bin/env python3
"""Checks a built boot image against its layout: header words, the PE32
headers as a PE parser reads them, the extension table, the payload's XZ
framing, unpacked_size, got and the memory behind the file.

usage: check_layout.py IMAGE SYMBOLS KERNEL [--kernel-bss N]
  SYMBOLS  "name address size" lines of the image's link
  KERNEL   the raw kernel the image carries
"""

import argparse
import lzma
import os
import struct
import subprocess
import sys
import tempfile

import pefile

faults = []

# Bytes from file offset 0x1000 to the payload.
CODE_BUDGET = 51846


def expect(what, got, want):
    if got != want:
        faults.append("%s: %s, expected %s" % (what, hex(got) if isinstance(got, int) else got,
                                              hex(want) if isinstance(want, int) else want))


def word(img, off):
    return struct.unpack_from("<I", img, off)[0]


def check_header(img, sym):
    want = [0xE2255A4D, 0xE2255A4D] + [0xE1A00000] * 6 + [
        0xEA000000 | ((sym["loader_entry"] - 0x20 - 8) >> 2), 0x016F2818, 0, len(img),
        0x04030201, 0x45454545, sym["ext_table"], 0x40]
    for i, w in enumerate(want):
        expect("header word %#x" % (4 * i), word(img, 4 * i), w)
    expect("branch at 0x20 reaches", 0x20 + 8 + ((word(img, 0x20) & 0xFFFFFF) << 2), 0x1000)
    expect("bytes 0-1", img[:2], b"MZ")
    expect("no-ops at 0x138", (word(img, 0x138), word(img, 0x13C)), (0xE320F000, 0xE320F000))
    expect("header page after 0x140 is zero", any(img[0x140:0x1000]), False)


def check_pe(path, img, sym):
    pe = pefile.PE(path)
    fh, oh = pe.FILE_HEADER, pe.OPTIONAL_HEADER
    text_size = sym["text_end"] - 0x1000
    data_start = sym["got"]
    data_virt = (sym["bump_heap_end"] - data_start + 0x1FF) & ~0x1FF
    expect("e_lfanew", pe.DOS_HEADER.e_lfanew, 0x40)
    expect("Signature", pe.NT_HEADERS.Signature, 0x4550)
    for name, want in (("Machine", 0x1C2), ("NumberOfSections", 2), ("TimeDateStamp", 0),
                       ("PointerToSymbolTable", 0), ("NumberOfSymbols", 0),
                       ("SizeOfOptionalHeader", 0x90), ("Characteristics", 0x0306)):
        expect(name, getattr(fh, name), want)
    for name, want in (("Magic", 0x10B), ("MajorLinkerVersion", 2), ("MinorLinkerVersion", 20),
                       ("SizeOfCode", text_size), ("SizeOfInitializedData", data_virt),
                       ("SizeOfUninitializedData", 0),
                       ("AddressOfEntryPoint", sym["uefi_image_entry"]),
                       ("BaseOfCode", 0x1000), ("BaseOfData", data_start), ("ImageBase", 0),
                       ("SectionAlignment", 0x1000), ("FileAlignment", 0x200),
                       ("MajorOperatingSystemVersion", 0), ("MinorOperatingSystemVersion", 0),
                       ("MajorImageVersion", 1), ("MinorImageVersion", 0),
                       ("MajorSubsystemVersion", 0), ("MinorSubsystemVersion", 0),
                       ("Reserved1", 0), ("SizeOfImage", data_start + data_virt),
                       ("SizeOfHeaders", 0x1000), ("CheckSum", 0), ("Subsystem", 10),
                       ("DllCharacteristics", 0), ("SizeOfStackReserve", 0),
                       ("SizeOfStackCommit", 0), ("SizeOfHeapReserve", 0),
                       ("SizeOfHeapCommit", 0), ("LoaderFlags", 0),
                       ("NumberOfRvaAndSizes", 6)):
        expect(name, getattr(oh, name), want)
    expect("data directories", len(oh.DATA_DIRECTORY), 6)
    for d in oh.DATA_DIRECTORY:
        expect("directory " + d.name, (d.VirtualAddress, d.Size), (0, 0))
    secs = [(s.Name.rstrip(b"\0"), s.Misc_VirtualSize, s.VirtualAddress, s.SizeOfRawData,
             s.PointerToRawData, s.PointerToRelocations, s.PointerToLinenumbers,
             s.NumberOfRelocations, s.NumberOfLinenumbers, s.Characteristics) for s in pe.sections]
    expect(".text section", secs[0], (b".text", text_size, 0x1000, text_size, 0x1000,
                                      0, 0, 0, 0, 0x60000020))
    expect(".data section", secs[1], (b".data", data_virt, data_start, len(img) - data_start,
                                      data_start, 0, 0, 0, 0, 0xC0000040))
    # The firmware reserves and zero-fills the decoder's heap too.
    expect("SizeOfImage covers bump_heap", oh.SizeOfImage >= sym["bump_heap_end"], True)
    expect("file size multiple of 0x200", len(img) % 0x200, 0)
    expect("entry point is ARM code", sym["uefi_image_entry"] % 4, 0)


def check_ext_table(img, sym, kernel_bss):
    off = word(img, 0x38)
    records = []
    while True:
        length = word(img, off)
        if length == 0:
            break
        records.append((img[off + 4:off + 8], [word(img, off + 8 + 4 * i) for i in range(length - 2)]))
        off += 4 * length
    expect("ext_table records", records,
           [(b"KLSZ", [sym["unpacked_size"], kernel_bss, 0x8000, 0x10000])])
    expect("ext_table end", off, sym["ext_table"] + 24)
    expect("ext_table word aligned", sym["ext_table"] % 4, 0)


def check_payload(img, sym, kernel):
    start, size_at = sym["packed_payload"], sym["unpacked_size"]
    stream = bytes(img[start:size_at])
    size = img[size_at] | img[size_at + 1] << 8 | img[size_at + 2] << 16 | img[size_at + 3] << 24
    expect("unpacked_size", size, len(kernel))
    expect("zeros behind unpacked_size", any(img[size_at + 4:sym["text_end"]]), False)
    expect("stream magic", stream[:6], b"\xfd7zXZ\x00")
    expect("stream flags (CRC-32 check)", stream[6:8], b"\x00\x01")
    expect("footer magic", stream[-2:], b"YZ")
    # Block header: two filters, ARM branch-call then LZMA2, no size fields.
    bh = stream[12:12 + (stream[12] + 1) * 4]
    expect("block flags", bh[1], 0x01)
    expect("first filter (ARM)", bh[2:4], b"\x07\x00")
    expect("second filter (LZMA2)", bh[4:6], b"\x21\x01")
    expect("dictionary byte at most 32 MiB", bh[6] <= 0x1A, True)
    with tempfile.NamedTemporaryFile(suffix=".xz") as f:
        f.write(stream)
        f.flush()
        listing = subprocess.run(["xz", "--robot", "--list", f.name], check=True,
                                 capture_output=True, text=True).stdout
    totals = [line.split("\t") for line in listing.splitlines() if line.startswith("totals")][0]
    # totals: streams, blocks, compressed, uncompressed, ratio, checks
    expect("xz streams", int(totals[1]), 1)
    expect("xz blocks", int(totals[2]), 1)
    expect("xz compressed size", int(totals[3]), len(stream))
    expect("xz uncompressed size", int(totals[4]), len(kernel))
    expect("xz check", totals[6], "CRC32")
    expect("payload decodes to the kernel", lzma.decompress(stream, lzma.FORMAT_XZ) == kernel, True)


def check_got_and_memory(img, sym):
    order = ["packed_payload_end", "heap_next", "packed_payload", "heap_live_blocks",
             "xz_crc32_table", "heap_limit", "boot_halt", "unpack_dest", "machine_nr", "heap_base"]
    got = sym["got"]
    expect("got at the start of .data", got, sym["text_end"])
    for i, name in enumerate(order):
        expect("got[%d] (%s)" % (i, name), word(img, got + 4 * i), sym[name])
    expect("input end", sym["packed_payload_end"], sym["unpacked_size"] + 4)
    end = len(img)
    for name, off in (("heap_limit", 0), ("heap_base", 4), ("unpack_dest", 8), ("machine_nr", 12),
                      ("xz_crc32_table", 16), ("heap_live_blocks", 1040), ("heap_next", 1044)):
        expect("boot_bss " + name, sym[name] - end, off)
    expect("stack top", sym["boot_stack_top"], end + 1048 + 0x1000)
    expect("heap end", sym["bump_heap_end"], sym["boot_stack_top"] + 0x10000)


def check_code_order(sym):
    expect("loader_entry", sym["loader_entry"], 0x1000)
    expect("clearance_check above loader_entry", sym["clearance_check"] > sym["loader_entry"], True)
    stretch = ["dispatch_cache_op", "cache_op_table", "hyp_kernel_vectors", "jump_to_kernel",
               "hyp_mmu_off_jump", "uefi_handoff", "uefi_handoff_end"]
    addrs = [sym[n] for n in stretch]
    expect("MMU-off stretch in order", addrs == sorted(addrs), True)
    for n in ("hyp_vector_table", "hyp_kernel_vectors"):
        expect(n + " 32-byte aligned", sym[n] % 32, 0)
    expect("ext_table after code", sym["ext_table"] > sym["uefi_handoff_end"], True)
    expect("payload after ext_table", sym["packed_payload"] >= sym["ext_table"] + 28, True)
    # The code and read-only data in front of the payload have a fixed budget.
    code = sym["packed_payload"] - 0x1000
    expect("code and read-only data within %d bytes (%d)" % (CODE_BUDGET, code),
           code <= CODE_BUDGET, True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("image")
    ap.add_argument("symbols")
    ap.add_argument("kernel")
    ap.add_argument("--kernel-bss", type=lambda v: int(v, 0), default=0)
    args = ap.parse_args()
    with open(args.image, "rb") as f:
        img = f.read()
    with open(args.kernel, "rb") as f:
        kernel = f.read()
    sym = {}
    with open(args.symbols) as f:
        for line in f:
            name, addr, _size = line.split()
            sym.setdefault(name, int(addr, 16))
    check_header(img, sym)
    check_pe(args.image, img, sym)
    check_ext_table(img, sym, args.kernel_bss)
    check_payload(img, sym, kernel)
    check_got_and_memory(img, sym)
    check_code_order(sym)
    for f in faults:
        print("FAULT " + f)
    print("%s: %s, %d bytes of code and read-only data (budget %d)" % (
        os.path.basename(args.image), "FAIL" if faults else "layout ok",
        sym["packed_payload"] - 0x1000, CODE_BUDGET))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
