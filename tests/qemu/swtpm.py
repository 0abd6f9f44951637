"""A software TPM for one QEMU run: Debian's swtpm in socket mode with a
TPM 2.0, its state directory and control socket of its own in the run's
working directory, stopped (by its process id) when the run ends.

A scenario asks for it with "tpm": True; QEMU then gets the TPM as a TIS
device on the system bus (the virt machine's tpm-tis-device).
"""
import os
import subprocess
import time

SWTPM = "swtpm"
START_TIMEOUT = 10


class Swtpm:
    def __init__(self, workdir):
        self.dir = os.path.join(workdir, "tpm")
        os.makedirs(self.dir)
        self.sock = os.path.join(self.dir, "swtpm.sock")
        self.log = os.path.join(self.dir, "swtpm.log")
        self.proc = None

    def start(self):
        # Ends by itself when QEMU closes the connection (--terminate).
        self.proc = subprocess.Popen(
            [SWTPM, "socket", "--tpm2", "--tpmstate", "dir=%s" % self.dir,
             "--ctrl", "type=unixio,path=%s" % self.sock, "--terminate",
             "--log", "file=%s,level=1" % self.log],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + START_TIMEOUT
        while not os.path.exists(self.sock):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("swtpm did not start: %s" % self.log_text())
            time.sleep(0.05)
        return self

    def qemu_args(self):
        return ["-chardev", "socket,id=chrtpm,path=%s" % self.sock,
                "-tpmdev", "emulator,id=tpm0,chardev=chrtpm",
                "-device", "tpm-tis-device,tpmdev=tpm0"]

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def log_text(self):
        try:
            with open(self.log) as f:
                return f.read().strip()
        except OSError:
            return "(no log)"
