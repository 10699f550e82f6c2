"""Helpers for the tests of hygrobench-cli against the simulated sensor.

run()     runs the built hygrobench-cli and returns its status, stdout and stderr.
records() reads CSV or JSON-lines output into format-neutral dicts.
frame()   a request as the simulator logs it, CRC added.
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
from harness import Sim, crc16  # noqa: E402,F401

CLI_TIMEOUT = 60


class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        self.out = completed.stdout
        self.err = completed.stderr

    def __repr__(self):
        return f"status {self.status}, stdout {self.out!r}, stderr {self.err!r}"


def run(*args, env=None, exe=None):
    """Runs hygrobench-cli with args; env adds to the environment."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    completed = subprocess.run([exe or os.environ["HYGROBENCH_CLI"], *args], env=full_env,
                               capture_output=True, text=True, timeout=CLI_TIMEOUT)
    return Run(completed)


def records(fmt, out):
    """The records of CSV or JSON-lines output, each with registers as a list
    of ints, absent values as None and round_trip_ms as a float or None."""
    if fmt == "csv":
        rows = list(csv.DictReader(io.StringIO(out)))
        for row in rows:
            if "register1" in row:
                row["registers"] = [int(row.pop(k)) for k in ("register1", "register2") if row[k]]
            for key, value in row.items():
                if value == "":
                    row[key] = None
    else:
        rows = [json.loads(line) for line in out.splitlines()]
    for row in rows:
        if row["round_trip_ms"] is not None:
            row["round_trip_ms"] = float(row["round_trip_ms"])
    return rows


def frame(head):
    """The request with its CRC, as the simulator logs it."""
    data = bytes.fromhex(head)
    return (data + crc16(data)).hex(" ").upper()


def copy_cli(directory, comm_set=None):
    """A copy of hygrobench-cli in directory, with comm.set beside it if given."""
    exe = os.path.join(directory, "hygrobench-cli")
    shutil.copy2(os.environ["HYGROBENCH_CLI"], exe)
    if comm_set is not None:
        with open(os.path.join(directory, "comm.set"), "wb") as f:
            f.write(comm_set)
    return exe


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
