#!/usr/bin/env python3
"""make image as a user meets it, in a build directory of its own: run with
make -C from another directory, a relative KERNEL with spaces, one line of
output, only the image built; switching to an older kernel repacks; a
failed build keeps the previous image (or leaves none) and says which.

usage: make_image_test.py SOURCE_DIR DEPS_DIR WORK_DIR
  DEPS_DIR  the unpacked dependencies of the main build, shared so that
            setup has nothing to fetch
"""

import lzma
import os
import shutil
import struct
import subprocess
import sys

JOBS = "2"
KLSZ = b"KLSZ"


def make_env(caller):
    # A shell sets PWD; the calling make's flags and job server stay out.
    env = {k: v for k, v in os.environ.items()
           if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES")}
    env["PWD"] = caller
    return env


def make_image(src, build, caller, kernel):
    r = subprocess.run(["make", "-C", src, "image", "BUILD=" + build, "JOBS=" + JOBS,
                        "KERNEL=" + kernel], cwd=caller, env=make_env(caller),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    # make -C announces the directory change; the rest is the front end's.
    strip = lambda text: [ln for ln in text.splitlines()  # noqa: E731
                          if "ing directory '" not in ln]
    return r.returncode, strip(r.stdout), strip(r.stderr)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def carried_kernel(build):
    """The kernel inside build/omrek.img, found through its symbols; None
    when there is no image or it carries no readable kernel."""
    img = read(os.path.join(build, "omrek.img"))
    if img is None:
        return None
    ext = struct.unpack_from("<I", img, 0x38)[0]
    if img[ext + 4:ext + 8] != KLSZ:
        return None
    size_at = struct.unpack_from("<I", img, ext + 8)[0]
    start = None
    with open(os.path.join(build, "image", "boot", "omrek_image", "omrek.syms")) as f:
        for line in f:
            name, addr, _ = line.split()
            if name == "packed_payload":
                start = int(addr, 16)
    if start is None:
        return None
    kernel = lzma.decompress(img[start:size_at], lzma.FORMAT_XZ)
    return kernel if struct.unpack_from("<I", img, size_at)[0] == len(kernel) else None


def main():
    src, deps, work = (os.path.abspath(a) for a in sys.argv[1:4])
    shutil.rmtree(work, ignore_errors=True)
    caller = os.path.join(work, "where the user stands")
    build = os.path.join(work, "build")
    os.makedirs(os.path.join(caller, "my kernels"))
    os.makedirs(build)
    os.symlink(deps, os.path.join(build, "deps"))
    image = os.path.join(build, "omrek.img")
    first, older = os.urandom(6000), bytes(range(256)) * 40
    rel_first, rel_older = "my kernels/first one.bin", "my kernels/older.bin"
    with open(os.path.join(caller, rel_first), "wb") as f:
        f.write(first)
    with open(os.path.join(caller, rel_older), "wb") as f:
        f.write(older)
    os.utime(os.path.join(caller, rel_older), (1e9, 1e9))  # 2001: older than any payload

    faults = []

    def expect(what, got, want):
        if got != want:
            faults.append("%s: %r, expected %r" % (what, got, want))

    def report():
        for f in faults:
            print("FAULT " + f)
        if not faults:
            print("make image: paths, output, repacking and failed builds ok")
        return 1 if faults else 0

    # A missing kernel: one line, nothing configured or built.
    status, out, err = make_image(src, build, caller, "my kernels/none here.bin")
    expect("missing: stderr", err[:1], ["make image: kernel %s: no such file"
                                        % os.path.join(caller, "my kernels/none here.bin")])
    expect("missing: status", status != 0, True)
    expect("missing: built something", os.path.exists(os.path.join(build, "image")), False)

    # A relative path with spaces, from where the user stands.
    status, out, err = make_image(src, build, caller, rel_first)
    expect("first: status", status, 0)
    expect("first: stderr", err, [])
    prefix = "make image: wrote %s, %s bytes: kernel %s of 6,000 bytes packed to " % (
        image, "{:,}".format(os.path.getsize(image)) if os.path.exists(image) else "?",
        os.path.join(caller, rel_first))
    if len(out) != 1 or not out[0].startswith(prefix):
        faults.append("first: stdout %r, expected one line beginning %r" % (out, prefix))
    expect("first: carried kernel", carried_kernel(build) == first, True)
    # Only the image: neither the test kernel nor the tests' images.
    for rel in ("tests/kernel/testkernel.bin", "tests/boot/omrek-test.img"):
        expect("first: built %s" % rel, os.path.exists(os.path.join(build, "image", rel)), False)

    if not os.path.exists(image):
        faults.append("first: no image; the later cases need one")
        return report()

    # An older file than the payload still replaces it.
    status, out, err = make_image(src, build, caller, rel_older)
    expect("older: status", status, 0)
    expect("older: carried kernel", carried_kernel(build) == older, True)
    kept = read(image)

    # A link that fails: the previous image stays, and the message says so.
    subprocess.run(["cmake", os.path.join(build, "image"), "-DOMREK_KERNEL_BSS=not_a_number"],
                   check=True, stdout=subprocess.DEVNULL)
    status, out, err = make_image(src, build, caller, rel_first)
    expect("failed link: status", status != 0, True)
    expect("failed link: last line", err[-2:-1],
           ["make image: failed; %s still holds the previous image" % image])
    expect("failed link: image kept", read(image) == kept, True)
    if os.path.exists(image):
        os.unlink(image)
    status, out, err = make_image(src, build, caller, rel_older)
    expect("failed link, no image: last line", err[-2:-1],
           ["make image: failed; no image was written"])
    expect("failed link, no image: image", os.path.exists(image), False)
    expect("temporary files", [n for n in os.listdir(build) if n.endswith(".tmp")], [])

    return report()


if __name__ == "__main__":
    sys.exit(main())
