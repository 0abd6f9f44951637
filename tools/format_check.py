"""Holds the C++ sources of the checked directories to the root's
.clang-format: clang-format in dry-run mode reports every place it would
change, and the exit status is 1 when there is one. With --fix it rewrites
the files instead.

  format_check.py [--fix] [--clang-format PROGRAM] [ROOT]

The checked directories are listed here, and only here."""

import argparse
import os
import subprocess
import sys

# Relative to the root.
CHECKED = [
    "boot",
    "cmake",
    "lib",
    "uefi",
    "xz",
    "tests/boot",
    "tests/cache",
    "tests/fakefw",
    "tests/fuzz",
    "tests/kernel",
    "tests/lib",
    "tests/ramstart",
    "tests/seedapp",
    "tests/uefi",
    "tests/xz",
]
SUFFIXES = (".c", ".cpp", ".h")


def sources(root):
    for d in CHECKED:
        for top, dirs, files in os.walk(os.path.join(root, d)):
            dirs.sort()
            for f in sorted(files):
                if f.endswith(SUFFIXES):
                    yield os.path.join(top, f)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fix", action="store_true")
    ap.add_argument("--clang-format", default="clang-format")
    ap.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(__file__), ".."))
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    style = "--style=file:" + os.path.join(root, ".clang-format")
    files = list(sources(root))
    if args.fix:
        subprocess.run([args.clang_format, style, "-i"] + files, check=True)
        return 0
    # Dry run: each place that would change is reported, and the status is
    # not 0 when there is one.
    done = subprocess.run([args.clang_format, style, "--dry-run", "--Werror"] + files)
    if done.returncode != 0:
        print("format_check: not formatted; python3 tools/format_check.py --fix rewrites")
        return 1
    print("format_check: %d files formatted" % len(files))
    return 0

if __name__ == "__main__":
    sys.exit(main())
