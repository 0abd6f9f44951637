#!/usr/bin/env python3
"""make image: checks the kernel, builds the boot image and nothing else,
and says where it wrote it, its size and how well the kernel packed.

usage: make_image.py BUILD JOBS -- CONFIGURE...
  BUILD      the build directory (the image flavour lies in BUILD/image,
             the image is BUILD/omrek.img)
  JOBS       parallel jobs of the build
  CONFIGURE  the command that configures BUILD/image when it is not yet
Environment:
  KERNEL            the kernel to pack, as the user gave it; empty packs the
                    test kernel
  OMREK_CALLER_DIR  the directory the user ran make from (make -C changes
                    it); a relative KERNEL is taken from there

A kernel that cannot be packed is refused with one line before anything is
built. The build's own output is shown only when it fails; then the last
line says whether the previous image is still in place or there is none.
"""

import os
import struct
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pack_payload import Refused, check_kernel  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROG = "make image"


def say(text):
    print("%s: %s" % (PROG, text), file=sys.stderr)


def file_state(path):
    """What identifies one version of a file, or None when there is none."""
    try:
        st = os.stat(path)
    except FileNotFoundError:
        return None
    return (st.st_ino, st.st_size, st.st_mtime_ns)


def build_env():
    """The environment of the build, without the calling make's job server
    and flags: the build runs its own make with JOBS jobs."""
    env = dict(os.environ)
    for key in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES"):
        env.pop(key, None)
    return env


def run_quietly(cmd):
    """Runs cmd from the project's root; returns (status, output)."""
    proc = subprocess.run(cmd, cwd=ROOT, env=build_env(), stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    return proc.returncode, proc.stdout.decode(errors="replace")


def outcome_after_failure(image, before):
    after = file_state(image)
    if after is None:
        return ("%s was removed" % image) if before else "no image was written"
    if after == before:
        return "%s still holds the previous image" % image
    return "%s was rewritten, but the build did not finish" % image


def resolve_kernel(given):
    caller = os.environ.get("OMREK_CALLER_DIR") or os.getcwd()
    return os.path.normpath(os.path.join(caller, given))


def main():
    if len(sys.argv) < 4 or sys.argv[3] != "--":
        sys.exit("usage: make_image.py BUILD JOBS -- CONFIGURE...")
    build, jobs, configure = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[4:]
    image_dir = os.path.join(build, "image")
    image = os.path.join(build, "omrek.img")

    given = os.environ.get("KERNEL", "")
    kernel = ""
    if given:
        kernel = resolve_kernel(given)
        try:
            _, warnings = check_kernel(kernel)
        except Refused as e:
            say(str(e))
            return 1
        for w in warnings:
            say("warning: " + w)

    before = file_state(image)
    steps = []
    if not os.path.exists(os.path.join(image_dir, "CMakeCache.txt")):
        steps.append(configure)
    steps += [["cmake", image_dir, "-DOMREK_KERNEL=" + kernel],
              ["cmake", "--build", image_dir, "-j", jobs, "--target", "omrek_image",
               "--", "--no-print-directory"]]
    try:
        for cmd in steps:
            status, output = run_quietly(cmd)
            if status != 0:
                sys.stderr.write(output)
                say("failed; " + outcome_after_failure(image, before))
                return 1
    except KeyboardInterrupt:
        say("interrupted; " + outcome_after_failure(image, before))
        return 130

    with open(os.path.join(image_dir, "boot", "omrek_image", "payload.xz"), "rb") as f:
        payload = f.read()
    unpacked = struct.unpack("<I", payload[-4:])[0]
    packed = len(payload) - 4
    print("%s: wrote %s, %s bytes: %s of %s bytes packed to %s bytes (%.1f%%)" % (
        PROG, image, "{:,}".format(os.path.getsize(image)),
        "kernel %s" % kernel if kernel else "the test kernel",
        "{:,}".format(unpacked), "{:,}".format(packed), 100.0 * packed / unpacked))
    return 0


if __name__ == "__main__":
    sys.exit(main())
