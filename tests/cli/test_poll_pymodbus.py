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
                         [("25.62", "4.50", [TEMPERATURE, HUMIDITY], "correct")] * 5)
        self.assertEqual(result.err.splitlines()[:2], [
            "5 polls, 5 replies", "correct 5, crc-error 0, exception 0, other-sender 0, incomplete 0, no-reply 0"])
        wait_for(lambda: len(self.reads) == 5, what="five requests served")
        self.assertEqual(set(self.reads), {(0, 2)})

    def test_exception_reply_for_a_missing_register(self):
        result = run("read", "--port", self.tool_end, "--start", "5")
        self.assertEqual((result.status, result.out, result.err), (5, "", "异常应答 02 非法数据地址\n"))


if __name__ == "__main__":
    why = pymodbus_server.missing()
    if why:
        print(f"SKIP: {why}")
        sys.exit(77)
    clirun.harness.need("HYGROBENCH_CLI")
    unittest.main(verbosity=2)
