"""HygroBench against a Modbus RTU server that we did not write: pymodbus's
serial server on one end of a socat pty pair, the real tool on the other."""

import shutil
import sys
import tempfile
import unittest

import harness
import pymodbus_server
from harness import App, crc16, reply_text, request_text, stop_checked, wait_for
from pymodbus_server import HUMIDITY, TEMPERATURE, PymodbusServer


class PymodbusServerTest(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="hygrobench-interop-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.server = PymodbusServer(self.workdir, "COM4")
        self.addCleanup(self.server.stop)
        self.reads = self.server.reads
        self.app = App(self.workdir, self.server.tool_end)
        self.addCleanup(stop_checked, self, self.app)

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
    why = pymodbus_server.missing()
    if why:
        print(f"SKIP: {why}")
        sys.exit(77)
    harness.main()
