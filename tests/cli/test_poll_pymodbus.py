"""hygrobench-cli against a Modbus RTU server that we did not write:
pymodbus's serial server on one end of a socat pty pair."""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import clirun
from clirun import records, run
from harness import wait_for

TEMPERATURE = 2562  # register 0: 25.62
HUMIDITY = 450      # register 1: 4.50


def serve(port):
    """Child process: pymodbus's RTU server; prints one line per read it serves."""
    from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                    ModbusSlaveContext)
    from pymodbus.server import StartSerialServer
    from pymodbus.transaction import ModbusRtuFramer

    class CountingBlock(ModbusSequentialDataBlock):
        def getValues(self, address, count=1):
            print(f"read {address} {count}", flush=True)
            return super().getValues(address, count)

    slave = ModbusSlaveContext(hr=CountingBlock(0, [TEMPERATURE, HUMIDITY]), zero_mode=True)
    print("serving", flush=True)
    StartSerialServer(context=ModbusServerContext(slaves=slave, single=True),
                      framer=ModbusRtuFramer, port=port, baudrate=9600, timeout=0.005)


class PymodbusServerTest(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="hygrobench-cli-interop-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        server_end = os.path.join(self.workdir, "server")
        self.tool_end = os.path.join(self.workdir, "tool")
        socat = subprocess.Popen(
            ["socat", f"pty,raw,echo=0,link={server_end}", f"pty,raw,echo=0,link={self.tool_end}"],
            stderr=subprocess.DEVNULL)
        self.addCleanup(self._end, socat)
        wait_for(lambda: os.path.exists(server_end) and os.path.exists(self.tool_end),
                 what="socat's pty pair")

        server = subprocess.Popen([sys.executable, __file__, "--serve", server_end],
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(self._end, server)
        self.reads = []
        ready = threading.Event()
        threading.Thread(target=self._collect, args=(server, ready), daemon=True).start()
        self.assertTrue(ready.wait(30), "pymodbus's server did not start")

    def _collect(self, server, ready):
        for line in server.stdout:
            if line.startswith("serving"):
                ready.set()
            elif line.startswith("read "):
                self.reads.append(tuple(int(x) for x in line.split()[1:]))

    @staticmethod
    def _end(proc):
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        if proc.stdout:
            proc.stdout.close()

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
    if sys.argv[1:2] == ["--serve"]:
        serve(sys.argv[2])
        sys.exit(0)
    try:
        import pymodbus  # noqa: F401
        import serial_asyncio  # noqa: F401
    except ImportError as missing:
        print(f"SKIP: {missing.name} is not installed "
              "(apt-get install python3-pymodbus python3-serial-asyncio)")
        sys.exit(77)
    if shutil.which("socat") is None:
        print("SKIP: socat is not installed (apt-get install socat)")
        sys.exit(77)
    clirun.harness.need("HYGROBENCH_CLI")
    unittest.main(verbosity=2)
