#!/usr/bin/env python3
"""Boot one QEMU scenario and judge the test kernel's report.

  run.py --scenario NAME [--testkernel F] [--padded F] [--image F]
         [--kernel F] [--expect KEY=VALUE ...] [--timeout S] [--interactive]
  run.py --list [--have INPUT,...]

The scenarios live in scenarios.py. A run passes when QEMU exits with
status 0 within the time limit, the test kernel reported from "begin" to
"end" with result=pass and every check ok, and every expectation of the
scenario holds. Otherwise the reasons and the whole QEMU output are printed
and the exit status is 1.

An expectation may also name values that follow from the image's symbols
(its "at" entry, see scenarios.py); they are worked out after the run.

A scenario with a "halt" entry passes instead when the payload never
reports and, at the time limit, the PC lies inside the named routine (read
through QEMU's monitor).

"tpm": True starts a software TPM for the run (swtpm.py).

A scenario with a "screendump" entry has the screen saved through QEMU's
monitor when the test kernel holds after its report, and QEMU ended there;
the dump's size (and colour) are judged with the report.

UEFI firmware: with "firmware" set to "aavmf" the runner gives QEMU the
AAVMF32 code flash (read-only, pflash unit 0) and a fresh copy of its
variables flash (unit 1) in a temporary directory, removed afterwards;
"esp" lays files out in another temporary directory that QEMU serves as a
FAT drive on virtio. "console_expect" names texts that the serial output
must show, in that order, and "console_absent" texts that it must not
show. Console steps may use {image_size}, the size of the --image file
("0x%x"), and {damaged_size}, that of the damaged copy.

A scenario with a "damage" entry first writes a damaged copy of a boot
image into a temporary directory (tests/boot/corrupt_image.py), which its
other entries name as {damaged}. One with a "refused" entry passes when the
payload never reports and the console shows console_expect and then the
"refused" text (the loader back in control); QEMU is stopped there.

--interactive shows the console live; it judges the report only when there
is one, so another kernel can be booted with --kernel. With --image naming
a file that does not exist yet, it boots the test kernel directly instead.
When stdin is a terminal, QEMU's serial console is that terminal: the
firmware and the kernel read the keyboard, nothing is typed for them, there
is no time limit unless --timeout gives one, and Ctrl-A X leaves QEMU.
Otherwise (a script) the time limit holds and the console steps are typed
as in a test.

SIGTERM, SIGHUP and SIGINT end QEMU and remove the temporary directories.
"""
import argparse
import atexit
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, HERE)
from scenarios import SCENARIOS  # noqa: E402
from swtpm import Swtpm  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, "tests", "boot"))
from corrupt_image import write_damaged  # noqa: E402

QEMU = "qemu-system-arm"
DEFAULT_TIMEOUT = 60
INTERACTIVE_TIMEOUT = 300
REPORT_PREFIX = "OMREK-TK "
AAVMF_CODE = "/usr/share/AAVMF/AAVMF32_CODE.fd"
AAVMF_VARS = "/usr/share/AAVMF/AAVMF32_VARS.fd"
REPORT_RE = re.compile(r"OMREK-TK (check )?([A-Za-z0-9_]+)(?:=(\S*))?")


def default_paths():
    kernel_dir = os.path.join(ROOT, "build", "image", "tests", "kernel")
    return {
        "testkernel": os.path.join(kernel_dir, "testkernel.bin"),
        "padded": os.path.join(kernel_dir, "testkernel-padded.bin"),
        "image": os.path.join(ROOT, "build", "omrek.img"),
        "build": os.path.join(ROOT, "build"),
        "bootrig": os.path.join(ROOT, "build", "image", "tests", "boot"),
        "seedapp": os.path.join(ROOT, "build", "image", "tests", "seedapp", "seed-app.efi"),
    }


def firmware_args(sc, fill, workdir):
    """QEMU arguments of the scenario's "firmware" and "esp" entries; their
    files go into workdir."""
    args = []
    firmware = sc.get("firmware")
    if firmware == "aavmf":
        vars_copy = os.path.join(workdir, "vars.fd")
        shutil.copyfile(AAVMF_VARS, vars_copy)
        args += ["-drive", "if=pflash,format=raw,unit=0,readonly=on,file=%s" % AAVMF_CODE,
                 "-drive", "if=pflash,format=raw,unit=1,file=%s" % vars_copy,
                 # no boot-menu wait: five seconds saved on every boot
                 "-boot", "menu=on,splash-time=0"]
    elif firmware is not None:
        sys.exit("run.py: unknown firmware %r" % firmware)
    if sc.get("esp"):
        root = os.path.join(workdir, "esp")
        for rel, src in sc["esp"].items():
            dst = os.path.join(root, *rel.split("/"))
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copyfile(fill(src), dst)
        args += ["-drive", "file=fat:rw:%s,format=raw,if=virtio" % root]
    return args


def fill_console(text, paths):
    """Console text with {image_size} and {damaged_size} filled in; other
    braces (U-Boot's ${...} variables) stay as they are."""
    for key in ("image", "damaged"):
        if "{%s_size}" % key in text:
            text = text.replace("{%s_size}" % key, "0x%x" % os.path.getsize(paths[key]))
    return text


def console_faults(expected, text):
    """The texts of expected that the output lacks, or shows out of order."""
    faults, at = [], 0
    for want in expected:
        found = text.find(want, at)
        if found < 0:
            earlier = text.find(want)
            faults.append("console text %r %s" % (want, "out of order" if earlier >= 0
                                                   else "never shown"))
            continue
        at = found + len(want)
    return faults


def qemu_command(sc, paths, kernel_override=None, monitor=None, workdir=None):
    def fill(value):
        return str(value).format(**paths)

    cmd = [QEMU, "-M", sc["machine"]]
    if sc.get("cpu"):
        cmd += ["-cpu", sc["cpu"]]
    if sc.get("memory"):
        cmd += ["-m", str(sc["memory"])]
    cmd += ["-nographic", "-nic", "none", "-semihosting-config", "enable=on,target=native"]
    if sc.get("bios"):
        cmd += ["-bios", fill(sc["bios"])]
    if sc.get("firmware") or sc.get("esp"):
        cmd += firmware_args(sc, fill, workdir)
    kernel = kernel_override or sc.get("kernel")
    if kernel:
        cmd += ["-kernel", fill(kernel)]
    for key, opt in (("dtb", "-dtb"), ("initrd", "-initrd"), ("append", "-append")):
        if sc.get(key):
            cmd += [opt, fill(sc[key])]
    for drive in sc.get("drives", []):
        cmd += ["-drive", fill(drive)]
    for path, addr in sc.get("loader", []):
        cmd += ["-device", "loader,file=%s,addr=0x%x,force-raw=on" % (fill(path), addr)]
    cmd += [fill(a) for a in sc.get("extra", [])]
    if monitor:
        cmd += ["-monitor", "unix:%s,server=on,wait=off" % monitor]
    return cmd


class Run:
    """One QEMU process: output collected (and echoed when live), console
    steps typed when their prompt shows, hooks called once when their text
    shows, the time each watched text first showed noted, killed at the
    deadline."""

    def __init__(self, cmd, console, timeout, live, at_deadline=None, keyboard=False,
                 stop_after=None, hooks=(), watch=()):
        self.cmd, self.console, self.timeout, self.live = cmd, list(console), timeout, live
        # keyboard: QEMU reads the terminal itself and nothing is typed.
        self.keyboard = keyboard
        self.at_deadline = at_deadline
        # texts in order; QEMU is stopped once the last one has shown
        self.stop_after = list(stop_after or [])
        self.hooks = list(hooks)
        self.watch = list(watch)
        self.seen_at = {}
        self.output = bytearray()
        self.lock = threading.Lock()
        self.timed_out = False
        self.status = None

    def _reader(self, stream):
        while True:
            chunk = os.read(stream.fileno(), 4096)
            if not chunk:
                return
            with self.lock:
                self.output += chunk
            if self.live:
                sys.stdout.buffer.write(chunk)
                sys.stdout.buffer.flush()

    def text(self):
        with self.lock:
            return self.output.decode("utf-8", "replace")

    def run(self):
        env = dict(os.environ, QEMU_AUDIO_DRV="none")
        # QEMU puts the terminal into raw mode; it is given back as it was
        # however QEMU ends.
        tty_mode = termios.tcgetattr(sys.stdin.fileno()) if self.keyboard else None
        proc = subprocess.Popen(self.cmd, stdin=None if self.keyboard else subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
        try:
            self._watch(proc)
        finally:
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
            if tty_mode is not None:
                try:
                    termios.tcsetattr(sys.stdin.fileno(), termios.TCSADRAIN, tty_mode)
                except termios.error:
                    pass  # the terminal is gone (hung up): nothing to give back
        self.status = proc.wait()
        return self

    def _watch(self, proc):
        reader = threading.Thread(target=self._reader, args=(proc.stdout,), daemon=True)
        reader.start()
        deadline = None if self.timeout is None else time.monotonic() + self.timeout
        seen = 0  # console steps look only at output after the previous step
        while proc.poll() is None:
            if deadline is not None and time.monotonic() > deadline:
                self.timed_out = True
                if self.at_deadline:
                    self.at_deadline()
                proc.kill()
                break
            if self.stop_after and not console_faults(self.stop_after, self.text()):
                proc.kill()
                break
            if self.hooks or self.watch:
                out = self.text()
                for want in [w for w in self.watch if w not in self.seen_at]:
                    if want in out:
                        self.seen_at[want] = time.monotonic()
                for hook in [h for h in self.hooks if h[0] in out]:
                    self.hooks.remove(hook)
                    hook[1]()
            if self.console and not self.keyboard:
                wait_for, text = self.console[0]
                out = self.text()
                at = out.find(wait_for, seen)
                if at >= 0:
                    seen = at + len(wait_for)
                    self.console.pop(0)
                    try:
                        proc.stdin.write(text.encode())
                        proc.stdin.flush()
                    except BrokenPipeError:
                        pass
            time.sleep(0.05)
        proc.wait()
        reader.join(timeout=5)


def parse_report(text):
    """Returns (values, checks, markers) of the test kernel's lines."""
    values, checks, markers = {}, {}, []
    for line in text.splitlines():
        at = line.find(REPORT_PREFIX)
        if at < 0:
            continue
        m = REPORT_RE.match(line, at)
        if not m:
            continue
        is_check, key, value = m.group(1), m.group(2), m.group(3)
        if value is None:
            markers.append(key)
        elif is_check:
            checks[key] = value
        else:
            values[key] = value
    return values, checks, markers


def as_int(text):
    try:
        return int(text, 0)
    except (TypeError, ValueError):
        return None


def judge(expect, values, checks, markers):
    """Returns the list of faults; empty when the report passes."""
    if "begin" not in markers:
        return ["the payload did not report (no 'OMREK-TK begin' line)"]
    faults = []
    if "end" not in markers:
        faults.append("the report stopped before its 'end' line")
    for name, verdict in checks.items():
        if verdict != "ok":
            faults.append("kernel check %s=%s" % (name, verdict))
    if values.get("result") != "pass":
        faults.append("kernel result=%s" % values.get("result"))
    if as_int(values.get("r0")) != 0:
        faults.append("r0=%s, expected 0" % values.get("r0"))

    def want(key, got, wanted, shown=None):
        if got != wanted:
            faults.append("%s=%s, expected %s" % (key, values.get(key), shown or wanted))

    for key in ("r1", "r2", "entry", "image_size"):
        if expect.get(key) is not None:
            want(key, as_int(values.get(key)), expect[key], "0x%08x" % expect[key])
    if expect.get("tree_valid") is not None:
        want("dt", values.get("dt"), "valid" if expect["tree_valid"] else "invalid")
    if expect.get("mode") is not None:
        want("mode", values.get("mode"), expect["mode"])
    if expect.get("irq_fiq_masked") is not None:
        yn = "yes" if expect["irq_fiq_masked"] else "no"
        want("irq_masked", values.get("irq_masked"), yn)
        want("fiq_masked", values.get("fiq_masked"), yn)
    if expect.get("dest_aligned") is not None:
        want("dest_aligned", values.get("dest_aligned"), "yes" if expect["dest_aligned"] else "no")
    for key, text in (expect.get("report") or {}).items():
        want(key, values.get(key), text)
    return faults


def parse_expect_override(items):
    """--expect KEY=VALUE: integers (any base), yes/no/true/false, none or
    text; a key that is not one of judge()'s goes to the report dict."""
    known = {"r1", "r2", "entry", "image_size", "tree_valid", "mode", "irq_fiq_masked",
             "dest_aligned"}
    out, report = {}, {}
    for item in items:
        key, sep, value = item.partition("=")
        if not sep:
            sys.exit("run.py: --expect wants KEY=VALUE, got %r" % item)
        if key not in known:
            report[key] = value
            continue
        low = value.lower()
        if low in ("yes", "true"):
            out[key] = True
        elif low in ("no", "false"):
            out[key] = False
        elif low == "none":
            out[key] = None
        elif as_int(value) is not None and key not in ("mode",):
            out[key] = as_int(value)
        else:
            out[key] = value
    if report:
        out["report"] = report
    return out


def read_symbols(path):
    """{name: address} of a "name address size" file."""
    sym = {}
    with open(path) as f:
        for line in f:
            name, addr, _ = line.split()
            sym[name] = int(addr, 16)
    return sym


def resolve_at(expect, values, paths):
    """Turns the "at" entries into report expectations ("0x%08x" text)."""
    at = expect.get("at")
    if not at:
        return expect
    sym = read_symbols(str(at["symbols"]).format(**paths))
    report = dict(expect.get("report") or {})
    for key, fn in at["values"].items():
        try:
            report[key] = "0x%08x" % (fn(sym, values) & 0xFFFFFFFF)
        except (KeyError, TypeError, ValueError) as e:
            report[key] = "(not computable: %s)" % e
    return dict(expect, report=report)


def monitor_pc(path):
    """The PC of the first CPU, from the monitor's "info registers"."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
        sock.settimeout(5)
        sock.connect(path)
        sock.sendall(b"stop\ninfo registers\n")
        data = b""
        while b"R15=" not in data or not data.rstrip().endswith(b"(qemu)"):
            chunk = sock.recv(4096)
            if not chunk:
                break
            data += chunk
    m = re.search(rb"R15=([0-9a-fA-F]{8})", data)
    return int(m.group(1), 16) if m else None


def monitor_command(path, command):
    """Sends one monitor command and waits for the next prompt."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
        sock.settimeout(30)
        sock.connect(path)
        data = b""
        while not data.rstrip().endswith(b"(qemu)"):  # the greeting
            chunk = sock.recv(4096)
            if not chunk:
                return data
            data += chunk
        sock.sendall(command.encode() + b"\n")
        data = b""
        while not data.rstrip().endswith(b"(qemu)"):
            chunk = sock.recv(4096)
            if not chunk:
                break
            data += chunk
        return data


def read_ppm(path):
    """(width, height, pixel bytes) of a binary PPM file, or None."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not m:
        return None
    w, h = int(m.group(1)), int(m.group(2))
    return w, h, data[m.end():m.end() + 3 * w * h]


def screendump_faults(want, dump):
    """Faults of the screen dump against the scenario's "screendump" entry."""
    if dump is None:
        return ["no screen dump was saved"]
    w, h, pixels = dump
    if (w, h) != (want["width"], want["height"]):
        return ["screen dump is %dx%d, expected %dx%d" % (w, h, want["width"], want["height"])]
    if len(pixels) != 3 * w * h:
        return ["screen dump holds %d pixel bytes, expected %d" % (len(pixels), 3 * w * h)]
    colour = want.get("colour")
    if colour and pixels != bytes(colour) * (w * h):
        other = sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] != bytes(colour))
        return ["screen dump: %d of %d pixels are not #%02x%02x%02x"
                % (other, w * h, colour[0], colour[1], colour[2])]
    return []


def halt_faults(halt, paths, pc, markers, timed_out):
    """Faults of a run that must end stopped inside a routine."""
    lo = size = None
    with open(str(halt["symbols"]).format(**paths)) as f:
        for line in f:
            name, addr, length = line.split()
            if name == halt["symbol"]:
                lo, size = halt.get("load", 0) + int(addr, 16), max(int(length), 4)
                break
    faults = []
    if lo is None:
        return ["symbol %s not in %s" % (halt["symbol"], halt["symbols"])]
    if "begin" in markers:
        faults.append("the payload ran, expected a stop in %s" % halt["symbol"])
    if not timed_out:
        faults.append("QEMU ended, expected it to stay stopped in %s" % halt["symbol"])
    elif pc is None or not lo <= pc < lo + size:
        faults.append("PC=%s, expected inside %s [0x%08x, 0x%08x)"
                      % (pc if pc is None else "0x%08x" % pc, halt["symbol"], lo, lo + size))
    return faults


def differ_faults(sc, expect, paths, first, again):
    """Faults of a second boot, which must pass as the first did and report
    other values for the scenario's "differs" keys."""
    values, checks, markers = parse_report(again.text())
    faults = ["second boot: %s" % f
              for f in judge(resolve_at(expect, values, paths), values, checks, markers)]
    if again.timed_out or again.status != 0:
        faults.append("second boot: QEMU %s" % ("timed out" if again.timed_out
                                                else "exit status %d" % again.status))
    if again.console:
        faults.append("second boot: console prompt never shown: %r" % again.console[0][0])
    for key in sc["differs"]:
        if first.get(key) is None or first.get(key) == values.get(key):
            faults.append("%s=%s on both boots, expected it to change"
                          % (key, first.get(key)))
    return faults


def available(sc, have):
    return all(n in have for n in sc.get("needs", []))


def verdict(name, faults, cmd, text, note, quiet=False):
    """Prints a scenario's result and returns its exit status: on failure the
    reasons, then (unless quiet) the command and the whole QEMU output; else
    the output (unless quiet) and "PASS name" with the note."""
    if faults:
        print("FAIL %s" % name)
        for f in faults:
            print("  - %s" % f)
        if not quiet:
            print("command: %s" % " ".join(cmd))
            print("----- QEMU output -----\n%s\n-----------------------" % text.rstrip())
        return 1
    if not quiet:
        print(text.rstrip())
    print("PASS %s%s" % (name, note))
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--scenario")
    ap.add_argument("--list", action="store_true", help="print the scenario names")
    ap.add_argument("--have", default="testkernel,padded,image",
                    help="with --list: the inputs that exist (comma-separated)")
    ap.add_argument("--testkernel")
    ap.add_argument("--padded")
    ap.add_argument("--image")
    ap.add_argument("--bootrig", help="directory of the boot-loader road's test inputs")
    ap.add_argument("--seedapp", help="the EFI program that installs an earlier seed table")
    ap.add_argument("--kernel", help="file for -kernel instead of the scenario's")
    ap.add_argument("--expect", action="append", default=[], metavar="KEY=VALUE",
                    help="add or replace an expectation of the scenario")
    ap.add_argument("--timeout", type=float)
    ap.add_argument("--interactive", action="store_true")
    args = ap.parse_args()

    # A signal ends the run through the normal exit path: QEMU is stopped and
    # the atexit handlers remove the temporary directories.
    def end_run(signum, _frame):
        raise SystemExit(128 + signum)
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(sig, end_run)

    if args.list:
        have = set(filter(None, args.have.split(",")))
        print("\n".join(n for n, sc in SCENARIOS.items() if available(sc, have)))
        return 0

    paths = default_paths()
    for key in ("testkernel", "padded", "image", "bootrig", "seedapp"):
        if getattr(args, key):
            paths[key] = os.path.abspath(getattr(args, key))

    name = args.scenario
    if name is None:
        name = "direct-virt"
        if args.image and not args.kernel:
            if os.path.exists(paths["image"]):
                name = "image-virt"
            else:
                print("run.py: %s does not exist yet; booting the test kernel directly"
                      % paths["image"], file=sys.stderr)
    if name not in SCENARIOS:
        sys.exit("run.py: unknown scenario %r (known: %s)" % (name, ", ".join(SCENARIOS)))
    sc = SCENARIOS[name]
    expect = dict(sc.get("expect", {}))
    override = parse_expect_override(args.expect)
    if "report" in override:
        override["report"] = dict(expect.get("report") or {}, **override["report"])
    expect.update(override)

    halt = sc.get("halt")
    screendump = sc.get("screendump")
    monitor = None
    if halt or screendump:
        monitor_dir = tempfile.mkdtemp(prefix="omrek-qemu-")
        atexit.register(shutil.rmtree, monitor_dir, True)
        monitor = os.path.join(monitor_dir, "monitor")
    workdir = None
    if sc.get("firmware") or sc.get("esp") or sc.get("tpm") or sc.get("damage"):
        workdir = tempfile.mkdtemp(prefix="omrek-qemu-")
        atexit.register(shutil.rmtree, workdir, True)
    if sc.get("damage"):
        dmg = sc["damage"]
        paths["damaged"] = os.path.join(workdir, "damaged.img")
        write_damaged(str(dmg["image"]).format(**paths), str(dmg["symbols"]).format(**paths),
                      dmg["mode"], paths["damaged"])
    cmd = qemu_command(sc, paths, args.kernel and os.path.abspath(args.kernel), monitor,
                       workdir)
    if sc.get("tpm"):
        tpm = Swtpm(workdir).start()
        atexit.register(tpm.stop)  # runs before the directory's removal
        cmd += tpm.qemu_args()
    keyboard = args.interactive and sys.stdin.isatty()
    # With the keyboard the user decides when to stop (Ctrl-A X).
    timeout = args.timeout or (None if keyboard else INTERACTIVE_TIMEOUT if args.interactive
                               else sc.get("timeout", DEFAULT_TIMEOUT))
    if keyboard:
        print("run.py: %s\nrun.py: the console is this terminal; Ctrl-A X leaves QEMU"
              % " ".join(cmd), file=sys.stderr)
    elif args.interactive:
        print("run.py: %s (time limit %d s)" % (" ".join(cmd), timeout), file=sys.stderr)
    seen_pc = []

    def read_pc():
        try:
            seen_pc.append(monitor_pc(monitor))
        except OSError as e:
            print("run.py: monitor: %s" % e, file=sys.stderr)

    dump_path = monitor and os.path.join(os.path.dirname(monitor), "screen.ppm")

    def dump_and_quit():
        # The kernel holds after its report: read the screen, then end QEMU.
        try:
            monitor_command(monitor, "screendump %s" % dump_path)
            monitor_command(monitor, "quit")
        except OSError as e:
            print("run.py: monitor: %s" % e, file=sys.stderr)

    hooks = [(REPORT_PREFIX + "hold", dump_and_quit)] if screendump else []
    answered = sc.get("answered")
    watch = list(answered[:2]) if answered else []
    console = [(wait_for, fill_console(typed, paths)) for wait_for, typed in sc.get("console", [])]
    refused = sc.get("refused")
    stop_after = sc.get("console_expect", []) + [refused] if refused else None
    run = Run(cmd, console, timeout, live=args.interactive,
              at_deadline=read_pc if halt else None, keyboard=keyboard,
              stop_after=stop_after, hooks=hooks, watch=watch).run()
    text = run.text()
    values, checks, markers = parse_report(text)
    if refused:
        faults = console_faults(stop_after, text)
        if "begin" in markers:
            faults.insert(0, "the payload ran, expected the image to be refused")
        return verdict(name, faults, cmd, text, " (refused, %r shown)" % (refused,))
    if halt:
        faults = halt_faults(halt, paths, seen_pc[0] if seen_pc else None, markers,
                             run.timed_out)
        note = "" if faults else " (stopped in %s at 0x%08x)" % (halt["symbol"], seen_pc[0])
        return verdict(name, faults, cmd, text, note)

    if args.interactive and "begin" not in markers:
        if run.timed_out:
            print("\nrun.py: time limit of %d s reached" % timeout, file=sys.stderr)
            return 1
        return run.status

    faults = judge(resolve_at(expect, values, paths), values, checks, markers)
    if run.timed_out:
        faults.insert(0, "silent halt: QEMU still running after %d s, killed" % timeout)
    elif run.status != 0:
        faults.append("QEMU exit status %d, expected 0" % run.status)
    if run.console:
        faults.append("console prompt never shown: %r" % run.console[0][0])
    faults += ["console text %r shown" % t for t in sc.get("console_absent", []) if t in text]
    faults += console_faults(sc.get("console_expect", []), text)
    if screendump:
        faults += screendump_faults(screendump, read_ppm(dump_path))
    if answered:
        prompt, then, seconds = answered
        if prompt in run.seen_at and then in run.seen_at:
            took = run.seen_at[then] - run.seen_at[prompt]
            if took > seconds:
                faults.append("%r followed %r after %.1f s, expected within %d s"
                              % (then, prompt, took, seconds))
        else:
            faults.append("%r never followed %r" % (then, prompt))
    if sc.get("differs") and not faults:
        again = Run(cmd, console, timeout, live=args.interactive).run()
        text += "\n----- second boot -----\n" + again.text()
        faults += differ_faults(sc, expect, paths, values, again)

    return verdict(name, faults, cmd, text, "", quiet=args.interactive)


if __name__ == "__main__":
    sys.exit(main())
