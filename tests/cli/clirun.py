"""Helpers for the tests of hygrobench-cli against the simulated sensor.

run()     runs the built hygrobench-cli and returns its status, stdout and stderr.
records() reads CSV or JSON-lines output into format-neutral dicts.
frame()   a request as the simulator logs it, CRC added.
ScriptedPeer  a pty whose far end a test scripts, for replies no sensor gives.
SimRig    a unittest.TestCase base with one simulator for the whole class.
The harness of tests/e2e provides Sim and crc16; CTest sets HYGROBENCH_CLI and
HYGROBENCH_SIM; a test whose needs are missing exits 77.
"""

import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402
from harness import ScriptedPeer, Sim, crc16  # noqa: E402,F401

CLI_TIMEOUT = 60


class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        self.out = completed.stdout or ""
        self.err = completed.stderr

    def __repr__(self):
        return f"status {self.status}, stdout {self.out!r}, stderr {self.err!r}"


def run(*args, env=None, exe=None, stdout=None):
    """Runs hygrobench-cli with args; env adds to the environment; stdout, an
    open file, takes its output instead of a pipe."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    completed = subprocess.run([exe or os.environ["HYGROBENCH_CLI"], *args], env=full_env,
                               stdout=stdout or subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               timeout=CLI_TIMEOUT)
    return Run(completed)


INTS = {"address", "exception_code", "readings", "asked", "passed", "failed", "absent"}
FLOATS = {"temperature", "humidity", "round_trip_ms", "temperature_min", "temperature_max",
          "humidity_min", "humidity_max", "temperature_reference", "humidity_reference", "tolerance"}


def records(fmt, out):
    """The records of CSV or JSON-lines output as the same dicts: registers as
    a list of ints, numbers as numbers, absent values as None."""
    if fmt == "csv":
        rows = list(csv.DictReader(io.StringIO(out)))
        for row in rows:
            if "register1" in row:
                row["registers"] = [int(row.pop(k)) for k in ("register1", "register2") if row[k]]
            for key, value in row.items():
                if value == "":
                    row[key] = None
                elif key in INTS:
                    row[key] = int(value)
                elif key in FLOATS:
                    row[key] = float(value)
    else:
        rows = [{key: None if value == "" else value for key, value in json.loads(line).items()}
                for line in out.splitlines()]
    return rows


def frame(head):
    """The frame with its CRC, as the simulator logs it and the program prints it."""
    data = bytes.fromhex(head)
    return (data + crc16(data)).hex(" ").upper()


def copy_cli(directory, comm_set=None, modules=True):
    """A copy of hygrobench-cli in directory, with comm.set beside it if given,
    and its modules unless modules=False."""
    exe = os.path.join(directory, "hygrobench-cli")
    shutil.copy2(os.environ["HYGROBENCH_CLI"], exe)
    if modules:
        harness.copy_modules(os.environ["HYGROBENCH_CLI"], directory)
    if comm_set is not None:
        with open(os.path.join(directory, "comm.set"), "wb") as f:
            f.write(comm_set)
    return exe


def with_crc(data):
    return data + crc16(data)


class SimRig(unittest.TestCase):
    """One simulator (SIM_ARGS) for the class, in a fresh directory."""

    SIM_ARGS = ("--no-drift", "--temp", "25.62", "--hum", "45.5")

    @classmethod
    def setUpClass(cls):
        cls.workdir = tempfile.mkdtemp(prefix="hygrobench-cli-")
        cls.sim = Sim(cls.workdir, *cls.SIM_ARGS)

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()
        shutil.rmtree(cls.workdir, ignore_errors=True)

    def reset_sim(self):
        """Back to the sensor of SIM_ARGS: no fault, address 1, no calibration."""
        for command in ("fault none", "set address 1", "set cal-temp 0", "set cal-hum 0",
                        "set temp 25.62", "set hum 45.5"):
            self.sim.command(command)

    def settle(self):
        """Waits until the simulator has answered or dropped every frame it
        received: a reply delayed beyond a run must not meet the next one."""
        def settled():
            s = self.sim.command("stats")
            return s["rx"] == s["rx_bad_crc"] + s["ignored"] + s["tx"] + s["noreply"]
        harness.wait_for(settled, what="the simulator's last answer")

    def requests(self, since=0):
        """The frames the simulator received after the first `since`."""
        return [e["hex"] for e in self.sim.events("rx")][since:]


def main(*variables):
    harness.need("HYGROBENCH_CLI", "HYGROBENCH_SIM", *variables)
    unittest.main(verbosity=2)
