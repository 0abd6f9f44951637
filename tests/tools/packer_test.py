#!/usr/bin/env python3
"""The packer and the make image front end refuse what they cannot pack with
one line naming the file, and a failure leaves the previous output (or
none) and no temporary file behind.

Runs tools/pack_payload.py, tools/make_image.py and tools/mkimage.py on
small fixtures; the front end is stopped before any real build (its
configure step is `false`), which is enough for its refusals and for what
it says after a failed build. A write cut short (a file-size limit, as a
full disk would) must leave the previous output whole.

usage: packer_test.py TOOLS_DIR WORK_DIR ELF
  ELF  a linked boot image, for mkimage
"""

import lzma
import os
import resource
import shutil
import struct
import subprocess
import sys

ROOM = (32 << 20) - (20 << 10)
PREVIOUS = b"the previous output\n"
# A process limit far below what reading the oversized fixtures would take:
# the size must be refused from the file's metadata.
ADDRESS_LIMIT = 256 << 20
BIG = 1 << 30
# Below every output written here.
FILE_SIZE_LIMIT = 1024

# name: (kernel path relative to the caller's directory, how to make it)
FIXTURES = {
    "missing": ("missing.bin", None),
    "directory": ("a dir", "dir"),
    "space_missing": ("a dir/no such kernel.bin", None),
    "space": ("a dir/my kernel.bin", os.urandom(5000)),
    "empty": ("empty.bin", b""),
    "seven_bytes": ("seven.bin", b"1234567"),
    "page": ("page.bin", bytes(range(256)) * 16),
    "room": ("room.bin", ROOM),
    "over_room": ("over-room.bin", ROOM + 1),
    "huge": ("huge.bin", BIG),
}

# Packer rows: fixture, extra arguments, expected status, expected stderr
# lines ({path} is the kernel's path, {out} the output's), and "packed" or
# "previous" for the output left behind; a "/fsize" suffix on the fixture
# cuts the output's write short.
PACKER = [
    ("missing", [], 1, ["pack_payload: kernel {path}: no such file"], "previous"),
    ("directory", [], 1, ["pack_payload: kernel {path}: is a directory, not a kernel image"],
     "previous"),
    ("space_missing", [], 1, ["pack_payload: kernel {path}: no such file"], "previous"),
    ("space", [], 0, [], "packed"),
    ("empty", [], 1, ["pack_payload: kernel {path}: the file is empty"], "previous"),
    ("over_room", [], 1, ["pack_payload: kernel {path}: 33,533,953 bytes, more than the "
                          "33,533,952 bytes (32 MiB - 20 KiB) that the boot keeps for the "
                          "unpacked kernel"], "previous"),
    ("huge", [], 1, ["pack_payload: kernel {path}: 1,073,741,824 bytes, more than the "
                     "33,533,952 bytes (32 MiB - 20 KiB) that the boot keeps for the "
                     "unpacked kernel"], "previous"),
    # Exactly the room passes the check; the stand-in compressor then fails.
    ("room", ["--xz", "false"], 1, ["pack_payload: false failed (status 1)"], "previous"),
    ("seven_bytes", [], 0, ["pack_payload: warning: kernel {path}: only 7 bytes, smaller than "
                            "a page: it cannot be a kernel; packing it anyway"], "packed"),
    ("page", [], 0, [], "packed"),
    ("space", ["--xz", "/nonexistent/xz"], 1,
     ["pack_payload: /nonexistent/xz: No such file or directory"], "previous"),
    ("space/fsize", [], 1, ["pack_payload: {out}: File too large"], "previous"),
]

# Front-end rows: fixture (None: no KERNEL), whether a previous image exists,
# expected stderr lines ({path}: the kernel's absolute path, {image}: the
# image's). Refusals come before anything is configured; the others reach
# the configure step, which fails.
FRONT_END = [
    ("missing", True, ["make image: kernel {path}: no such file"]),
    ("directory", True, ["make image: kernel {path}: is a directory, not a kernel image"]),
    ("space_missing", True, ["make image: kernel {path}: no such file"]),
    ("empty", True, ["make image: kernel {path}: the file is empty"]),
    ("huge", True, ["make image: kernel {path}: 1,073,741,824 bytes, more than the "
                    "33,533,952 bytes (32 MiB - 20 KiB) that the boot keeps for the "
                    "unpacked kernel"]),
    ("space", True, ["make image: failed; {image} still holds the previous image"]),
    ("space", False, ["make image: failed; no image was written"]),
    ("seven_bytes", False, ["make image: warning: kernel {path}: only 7 bytes, smaller than a "
                            "page: it cannot be a kernel; packing it anyway",
                            "make image: failed; no image was written"]),
    (None, True, ["make image: failed; {image} still holds the previous image"]),
]


def make_fixtures(caller):
    for rel, content in FIXTURES.values():
        path = os.path.join(caller, rel)
        if content is None:
            continue
        if content == "dir":
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            if isinstance(content, int):
                f.truncate(content)  # sparse: no disk, no time
            else:
                f.write(content)


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_LIMIT, ADDRESS_LIMIT))


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))


def limit_for(fixture):
    return {"huge": limit_memory, "fsize": limit_file_size}.get(fixture)


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def left_behind(path, want, kernel):
    """Faults of what a run left at path: "previous" or a packed kernel;
    nothing else may be left in its directory."""
    faults = []
    others = sorted(set(os.listdir(os.path.dirname(path))) - {os.path.basename(path)})
    if others:
        faults.append("left behind: %s" % ", ".join(others))
    if want is None:
        if os.path.exists(path):
            faults.append("%s exists, expected none" % path)
        return faults
    with open(path, "rb") as f:
        data = f.read()
    if want == "previous":
        if data != PREVIOUS:
            faults.append("the previous output was changed")
        return faults
    with open(kernel, "rb") as f:
        raw = f.read()
    if struct.unpack("<I", data[-4:])[0] != len(raw):
        faults.append("size word %d, expected %d" % (struct.unpack("<I", data[-4:])[0], len(raw)))
    try:
        if lzma.decompress(data[:-4], lzma.FORMAT_XZ) != raw:
            faults.append("the stream does not decode to the kernel")
    except lzma.LZMAError as e:
        faults.append("the stream does not decode: %s" % e)
    return faults


def fresh_dir(path, previous_name=None):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    if previous_name:
        with open(os.path.join(path, previous_name), "wb") as f:
            f.write(PREVIOUS)


def check_lines(what, got, want):
    got = got.splitlines()
    return [] if got == want else ["%s: %r, expected %r" % (what, got, want)]


def packer_rows(tools, caller, work):
    faults = []
    for i, (name, extra, status, lines, want) in enumerate(PACKER):
        fixture, _, limit = name.partition("/")
        path = os.path.join(caller, FIXTURES[fixture][0])
        out_dir = os.path.join(work, "packer-%d" % i)
        fresh_dir(out_dir, "payload.xz")
        out = os.path.join(out_dir, "payload.xz")
        r = run([sys.executable, os.path.join(tools, "pack_payload.py"), path, out] + extra,
                preexec_fn=limit_for(limit or fixture))
        row = ["status %d, expected %d" % (r.returncode, status)] if r.returncode != status else []
        row += check_lines("stderr", r.stderr, [t.format(path=path, out=out) for t in lines])
        row += left_behind(out, want, path)
        faults += ["packer %s %s: %s" % (name, " ".join(extra), f) for f in row]
    return faults


def front_end_rows(tools, caller, work):
    faults = []
    for i, (fixture, previous, lines) in enumerate(FRONT_END):
        build = os.path.join(work, "front-%d" % i)
        fresh_dir(build, "omrek.img" if previous else None)
        image = os.path.join(build, "omrek.img")
        rel = FIXTURES[fixture][0] if fixture else ""
        # The kernel is given relative to the caller's directory, as a user
        # in that directory would type it; the tool runs elsewhere.
        env = dict(os.environ, KERNEL=rel, OMREK_CALLER_DIR=caller)
        r = run([sys.executable, os.path.join(tools, "make_image.py"), build, "1", "--",
                 "false"], env=env, cwd=work, preexec_fn=limit_for(fixture))
        row = ["status %d, expected 1" % r.returncode] if r.returncode != 1 else []
        row += check_lines("stderr", r.stderr,
                           [t.format(path=os.path.join(caller, rel), image=image)
                            for t in lines])
        row += check_lines("stdout", r.stdout, [])
        row += left_behind(image, "previous" if previous else None, None)
        faults += ["make image %s (%s previous image): %s"
                   % (fixture or "(test kernel)", "with" if previous else "no", f) for f in row]
    return faults


def mkimage_rows(tools, work, elf):
    """mkimage keeps the old image when its input is no ELF file and when
    its write is cut short."""
    not_elf = os.path.join(work, "not-an-elf")
    with open(not_elf, "wb") as f:
        f.write(b"\x7fELF" + bytes(60))
    faults = []
    for name, source, limit in (("broken ELF", not_elf, None),
                                ("write cut short", elf, limit_file_size)):
        out_dir = os.path.join(work, "mkimage-" + name.replace(" ", "-"))
        fresh_dir(out_dir, "omrek.img")
        out = os.path.join(out_dir, "omrek.img")
        r = run([sys.executable, os.path.join(tools, "mkimage.py"), source, out],
                preexec_fn=limit)
        row = ["status 0"] if r.returncode == 0 else []
        if limit:
            row += check_lines("stderr", r.stderr, ["mkimage: %s: File too large" % out])
        row += left_behind(out, "previous", None)
        faults += ["mkimage %s: %s" % (name, f) for f in row]
    return faults


def main():
    tools, work, elf = (os.path.abspath(a) for a in sys.argv[1:4])
    shutil.rmtree(work, ignore_errors=True)
    caller = os.path.join(work, "caller")
    os.makedirs(caller)
    make_fixtures(caller)
    faults = packer_rows(tools, caller, work)
    faults += front_end_rows(tools, caller, work)
    faults += mkimage_rows(tools, work, elf)
    for f in faults:
        print("FAULT " + f)
    if not faults:
        print("packer and make image: %d refusal and failure cases ok"
              % (len(PACKER) + len(FRONT_END) + 2))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
