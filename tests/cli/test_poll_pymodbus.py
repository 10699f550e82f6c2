"""hygrobench-cli against a Modbus RTU server that we did not write:
pymodbus's serial server on one end of a socat pty pair."""

import shutil
import sys
import tempfile
import unittest

import clirun
import pymodbus_server
from clirun import records, run
from harness import wait_for
from pymodbus_server import HUMIDITY, TEMPERATURE, PymodbusServer

USAGE = "Try 'hygrobench-cli --help'."


class PymodbusServerTest(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="hygrobench-cli-interop-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        server = PymodbusServer(self.workdir, "tool")
        self.addCleanup(server.stop)
        self.tool_end = server.tool_end
        self.reads = server.reads

    def test_poll_every_request_is_answered(self):
        result = run("poll", "--port", self.tool_end, "--period", "100", "--count", "5", "--format", "json")
        self.assertEqual(result.status, 0, result)
        got = records("json", result.out)
        self.assertEqual([(r["temperature"], r["humidity"], r["registers"], r["result"]) for r in got],
                         [(25.62, 4.5, [TEMPERATURE, HUMIDITY], "correct")] * 5)
        self.assertEqual(result.err.splitlines()[:2], [
            "5 polls, 5 replies, 0 overruns, 0 late bytes",
            "correct 5, error-reading 0, crc-error 0, exception 0, other-sender 0, incomplete 0, no-reply 0, "
            "echo-mismatch 0, two-answers 0"])
        wait_for(lambda: len(self.reads) == 5, what="five requests served")
        self.assertEqual(set(self.reads), {(0, 2)})

    def test_exception_reply_for_a_missing_register(self):
        result = run("read", "--port", self.tool_end, "--start", "5")
        self.assertEqual((result.status, result.out, result.err), (5, "", "exception 02 illegal data address\n"))

    def test_no_write_unasked(self):
        """Write functions, fractions and help options reach no server: its
        registers are as they were and it served no request before the read
        that shows them."""
        refused = "hygrobench-cli: --function is 3 or 4: this command only reads."
        # (arguments, exit status, first line of stdout or stderr)
        rows = [
            (["read", "--function", "6"], 2, refused),
            (["poll", "--function", "16", "--period", "50"], 2, refused),
            (["check", "--function", "3.5", "--temp", "25", "--tolerance", "1"], 2, refused),
            (["calibrate", "--help-all", "--temp", "5"], 0, "Usage: hygrobench-cli [options] calibrate"),
            (["calibrate", "--temp", "5", "-h"], 0, "Usage: hygrobench-cli [options] calibrate"),
            (["set-address", "--help", "--from", "1", "--to", "2"], 0, "Usage: hygrobench-cli [options] set-address"),
        ]
        for args, status, first in rows:
            with self.subTest(args=args):
                result = run(*args, "--port", self.tool_end)
                self.assertEqual(result.status, status, result)
                said = result.out if status == 0 else result.err
                self.assertEqual(said.splitlines()[0], first)
                if status:
                    self.assertEqual(result.err.splitlines()[1:], [USAGE])
        self.assertEqual(self.reads, [])
        result = run("read", "--port", self.tool_end, "--format", "json")
        self.assertEqual([r["registers"] for r in records("json", result.out)], [[TEMPERATURE, HUMIDITY]])
        wait_for(lambda: len(self.reads) == 1, what="the read served")


if __name__ == "__main__":
    why = pymodbus_server.missing()
    if why:
        print(f"SKIP: {why}")
        sys.exit(77)
    clirun.harness.need("HYGROBENCH_CLI")
    unittest.main(verbosity=2)
