"""HygroBench against a Modbus RTU server that we did not write: pymodbus's
serial server on one end of a socat pty pair, the real tool on the other."""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import harness
from harness import App, crc16, reply_text, request_text, stop_checked, wait_for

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
        self.workdir = tempfile.mkdtemp(prefix="hygrobench-interop-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        server_end = os.path.join(self.workdir, "server")
        tool_end = os.path.join(self.workdir, "COM4")
        self.socat = subprocess.Popen(
            ["socat", f"pty,raw,echo=0,link={server_end}", f"pty,raw,echo=0,link={tool_end}"],
            stderr=subprocess.DEVNULL)
        self.addCleanup(self._end, self.socat)
        wait_for(lambda: os.path.exists(server_end) and os.path.exists(tool_end),
                 what="socat's pty pair")

        self.server = subprocess.Popen([sys.executable, __file__, "--serve", server_end],
                                       stdout=subprocess.PIPE, text=True)
        self.addCleanup(self._end, self.server)
        self.reads = []
        ready = threading.Event()
        threading.Thread(target=self._collect, args=(ready,), daemon=True).start()
        self.assertTrue(ready.wait(30), "pymodbus's server did not start")

        self.app = App(self.workdir, tool_end)
        self.addCleanup(stop_checked, self, self.app)

    def _collect(self, ready):
        for line in self.server.stdout:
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

    def expected_reply(self, registers):
        body = bytes([1, 3, 2 * len(registers)])
        for value in registers:
            body += value.to_bytes(2, "big")
        return body + crc16(body)

    def test_single_query_reads_the_servers_registers(self):
        app = self.app
        app.click("comDoOnce")
        app.wait_text("txtValue_0", "25.62")
        self.assertEqual(app.get("txtValue_1"), "4.50")
        self.assertEqual(app.get("txtCommand"), "01 03 00 00 00 02 C4 0B ")
        self.assertEqual(app.get("txtState"),
                         reply_text(self.expected_reply([TEMPERATURE, HUMIDITY])))
        self.assertEqual(app.light(), "green")
        self.assertEqual(self.reads, [(0, 2)])

    def test_one_register_from_a_later_start(self):
        app = self.app
        app.set("txtStartID", "1")
        app.set("txtDataLength", "1")
        app.click("comDoOnce")
        app.wait_text("txtState", reply_text(self.expected_reply([HUMIDITY])))
        self.assertEqual(app.get("txtCommand"), request_text(bytes.fromhex("01 03 00 01 00 01 D5 CA")))
        # The first register of a reply always goes to the temperature box.
        self.assertEqual(app.get("txtValue_0"), "4.50")
        self.assertEqual(app.get("txtValue_1"), "0")
        self.assertEqual(self.reads, [(1, 1)])

    def test_polling_every_request_is_answered(self):
        app = self.app
        app.set("txtTimerSet", "100")
        app.click("cmdOneM")
        wait_for(lambda: int(app.get("lblCounter")) >= 10, what="ten polling cycles")
        app.click("cmdStopOnce")
        sent = int(app.get("lblCounter")) - 1
        # Every request the tool sent is served once and its answer counted once.
        wait_for(lambda: len(self.reads) == sent, what=f"{sent} requests served")
        app.wait_text("lblErrCounter", str(sent + 1))
        self.assertEqual(set(self.reads), {(0, 2)})
        self.assertEqual(app.get("txtValue_0"), "25.62")
        self.assertEqual(app.get("txtValue_1"), "4.50")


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
    harness.main()
