"""Starts sensor-sim on a pty linked in a temporary directory, for the
interop checks against Modbus clients written elsewhere."""

import os
import subprocess
import sys
import tempfile

SKIP = 77


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP)


class Sim:
    def __init__(self, exe, *args):
        self.dir = tempfile.TemporaryDirectory()
        self.link = os.path.join(self.dir.name, "sensor")
        self.proc = subprocess.Popen([exe, "--link", self.link, "--no-drift", *args],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = self.proc.stdout.readline().strip()
        if not ready.startswith("READY /"):
            raise AssertionError(f"sensor-sim did not start: {ready!r}")

    def command(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        if answer != "OK " + text:
            raise AssertionError(f"sensor-sim answered {answer!r} to {text!r}")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.dir.cleanup()
