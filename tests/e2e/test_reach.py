"""Reaching the sensor from the window, against the simulated sensor: the
port map dialog (a mapping saved beside comm.set, used from the next pick and at the next
start, shown in each entry's tooltip; HYGROBENCH_COMn still wins), the scan
dialog over three sensors that hear only 14400 baud (found, applied, cancelled,
the port left as it was), and the echo option against an adapter that hears
itself."""

import os
import shutil
import tempfile
import unittest

import harness
from harness import App, Sim, Rig, stop_checked, wait_for

PORT_MENU = [("端口映射…", True), ("搜索设备…", True), ("回显抑制", True)]


def open_menu(test, app):
    """Right-clicks the group "串口设置" (on its label 串口号, which leaves the
    click to the group) and checks the menu's entries."""
    test.assertEqual(app.menu("Label3"), PORT_MENU)


def open_dialog(test, app, entry, name):
    """Chooses entry of the port menu; the dialog `name` opens beside the window."""
    open_menu(test, app)
    test.assertFalse(app.choose(entry))
    wait_for(lambda: app.call("get", name=name)["visible"], what=f"{name} to show")


def echo_checked(app):
    entries = app.popup("Label3")
    app.key("mnuPort", "Escape")
    return [e.get("checked") for e in entries if e["text"] == "回显抑制"][0]


def ports_file(app):
    with open(os.path.join(app.dir, "ports.set"), "rb") as f:
        return f.read()


class PortMapTest(unittest.TestCase):
    """COM5 has no device here until the dialog maps it to the simulator;
    COM9 is named by the environment, which the dialog shows and cannot beat."""

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="hygrobench-e2e-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.sim = Sim(self.workdir, "--no-drift")
        self.addCleanup(self.sim.stop)

    def start(self, comm_set=b"5,9600\r\n"):
        app = App(self.workdir, "/dev/null/COM9", comm_set=comm_set, port=9,
                  env={"HYGROBENCH_COM5": ""})
        app.get("Combo1")  # answered once start-up is over
        return app

    def query_answered(self, app):
        replies = len(self.sim.events("tx"))
        self.assertFalse(app.click("comDoOnce"), app.message())
        wait_for(lambda: len(self.sim.events("tx")) > replies, what="the simulator's reply")
        app.wait_text("txtState", " " + self.sim.events("tx")[-1]["hex"])
        self.assertEqual(app.light(), "green")

    def test_mapping_saved_used_and_read_at_the_next_start(self):
        app = self.start()
        try:
            tips = app.call("get", name="Combo1")["tooltips"]
            self.assertEqual((tips[4], tips[8]), ("/dev/ttyS4", "/dev/null/COM9"))
            open_dialog(self, app, "端口映射…", "dlgPortMap")
            self.assertEqual(app.get("cboMapPort"), "COM5")  # the entry chosen in the port list
            columns, rows = app.rows("tblPortMap")
            self.assertEqual(columns, ["端口", "映射", "打开的设备"])
            self.assertEqual(len(rows), 16)
            self.assertEqual(rows[4], ["COM5", "", "/dev/ttyS4"])
            self.assertEqual(rows[8], ["COM9", "", "/dev/null/COM9 (HYGROBENCH_COM9)"])
            self.assertEqual(app.rows("tblSystemPorts")[0],
                             ["设备", "描述", "厂商", "序列号", "USB (VID:PID)"])

            app.set("txtMapDevice", self.sim.link)
            app.pick("cboMapPort", 8)  # the environment's entry: a mapping shown, not opened
            app.set("txtMapDevice", "/dev/ttyUSB7")
            rows = app.rows("tblPortMap")[1]
            self.assertEqual(rows[4], ["COM5", self.sim.link, self.sim.link])
            self.assertEqual(rows[8], ["COM9", "/dev/ttyUSB7", "/dev/null/COM9 (HYGROBENCH_COM9)"])
            self.assertFalse(app.click("cmdMapOK"))
            wait_for(lambda: not self._exists(app, "dlgPortMap"), what="the dialog to close")
            self.assertEqual(ports_file(app), ("# HygroBench port options\nCOM5=%s\n"
                                               "COM9=/dev/ttyUSB7\necho=off\n" % self.sim.link).encode())
            tips = app.call("get", name="Combo1")["tooltips"]
            self.assertEqual((tips[4], tips[8]), (self.sim.link, "/dev/null/COM9"))
            self.assertIsNone(app.message())

            # Used from the next pick on; the port opened at start-up is not touched.
            self.assertFalse(app.pick("Combo1", 4))
            self.query_answered(app)
        finally:
            stop_checked(self, app)

        # The next start opens the mapped device for the saved COM5 at once.
        app = self.start(comm_set=None)
        try:
            self.query_answered(app)
            self.assertEqual(app.call("get", name="Combo1")["tooltips"][4], self.sim.link)
        finally:
            stop_checked(self, app)

    def test_cancel_keeps_the_mapping(self):
        app = self.start()
        try:
            open_dialog(self, app, "端口映射…", "dlgPortMap")
            app.set("txtMapDevice", self.sim.link)
            self.assertFalse(app.click("cmdMapCancel"))
            self.assertFalse(os.path.exists(os.path.join(app.dir, "ports.set")))
            self.assertEqual(app.call("get", name="Combo1")["tooltips"][4], "/dev/ttyS4")
        finally:
            stop_checked(self, app)

    @staticmethod
    def _exists(app, name):
        try:
            app.call("get", name=name)
            return True
        except harness.ProbeError:
            return False


class ScanTest(Rig):
    # Three sensors that hear only 14400 baud; the tool opens COM4 at 9600.
    SIM_ARGS = ("--no-drift", "--address", "1,7,12", "--baud", "14400", "--check-rate", "--temp", "25")

    def open_scan(self):
        open_dialog(self, self.app, "搜索设备…", "dlgScan")
        self.assertEqual(self.app.get("lblScanPort"), f"端口：COM4（{self.sim.link}）")

    def last_rate_heard(self):
        return [e.get("rate") for e in self.sim.events("rx")][-1]

    def test_scan_finds_applies_and_leaves_the_port(self):
        app, sim = self.app, self.sim
        self.open_scan()
        app.set("txtScanTo", "15")
        self.assertFalse(app.click("cmdScanStart"))
        app.wait_text("lblScanState", "搜索完成，3 个应答", timeout=60)
        columns, rows = app.rows("tblScan")
        self.assertEqual(columns, ["波特率", "地址", "读数", "往返(ms)"])
        self.assertEqual([r[:3] for r in rows], [["14400", "1", "25.00 ℃ (2500)"],
                                                 ["14400", "7", "26.00 ℃ (2600)"],
                                                 ["14400", "12", "27.00 ℃ (2700)"]])
        for row in rows:
            self.assertTrue(0 < float(row[3]) < 100, row)
        bar = app.call("get", name="prgScan")
        self.assertEqual((bar["value"], bar["maximum"]), (64, 64))
        # 4 rates by the address read and 15 addresses; the sensors heard the 14400 ones.
        rx = sim.events("rx")
        self.assertEqual(len(rx), 64)
        self.assertEqual(sorted({e.get("rate") for e in rx}), [4800, 9600, 14400, 19200])

        # The port is back at 9600: a query goes out at that rate, unanswered.
        app.select("tblScan", 1)
        self.assertFalse(app.click("cmdScanApply"))
        self.assertEqual((app.get("Combo2"), app.index("Combo2")), ("14400", 2))
        self.assertEqual((app.get("txtStationID"), app.get("txtSetID_0")), ("7", "7"))
        self.assertFalse(app.click("comDoOnce"))
        wait_for(lambda: len(sim.events("rx")) == 65, what="the query")
        self.assertEqual(self.last_rate_heard(), 9600)
        self.assertFalse(os.path.exists(os.path.join(app.dir, "ports.set")))
        with open(os.path.join(app.dir, "comm.set"), "rb") as f:
            self.assertEqual(f.read(), b"4,9600\r\n")  # nothing saved by the scan

        # 保存设置 takes the applied rate: sensor 7 answers.
        self.assertTrue(app.click("cmdCom"))
        self.assertEqual(app.wait_message()["text"], "串口设置保存成功")
        app.ok()
        self.query()
        self.assertEqual(app.get("txtValue_0"), "26.00")

    def test_cancel_at_any_moment(self):
        app, sim = self.app, self.sim
        self.open_scan()
        self.assertFalse(app.click("cmdScanStart"))
        wait_for(lambda: app.call("get", name="prgScan")["value"] >= 5, what="five probes")
        self.assertFalse(app.click("cmdScanCancel"))
        app.wait_text("lblScanState", "已取消，0 个应答")
        done = app.call("get", name="prgScan")["value"]
        sent = len(sim.events("rx"))
        self.assertLess(done, 248)
        self.assertTrue(app.call("get", name="cmdScanStart")["enabled"])
        self.assertFalse(app.call("get", name="cmdScanApply")["enabled"])
        # Nothing more goes out, and the window's own query goes out at 9600.
        self.assertFalse(app.click("cmdScanClose"))
        wait_for(lambda: len(sim.events("rx")) == sent, what="the line to be quiet")
        self.assertFalse(app.click("comDoOnce"))
        wait_for(lambda: len(sim.events("rx")) == sent + 1, what="the query")
        self.assertEqual(self.last_rate_heard(), 9600)
        self.assertEqual(app.light(), "yellow")

    def test_polling_pauses_while_scanning(self):
        # Polling at 100 ms sends nothing while the scan has the line, and
        # goes on after it; the scan's replies are not the window's.
        app, sim = self.app, self.sim
        app.set("txtTimerSet", "100")
        self.assertFalse(app.click("cmdOneM"))
        wait_for(lambda: int(app.get("lblCounter")) >= 3, what="polling")
        self.open_scan()
        app.set("txtScanTo", "30")
        for rate in ("4800", "9600", "19200"):
            app.click(f"chkRate_{rate}")
        self.assertFalse(app.call("get", name="chkRate_9600")["checked"])
        before = len(sim.events("rx"))
        cycles = int(app.get("lblCounter"))
        self.assertFalse(app.click("cmdScanStart"))
        app.wait_text("lblScanState", "搜索完成，3 个应答", timeout=60)
        ticked = int(app.get("lblCounter")) - cycles
        frames = [e["hex"] for e in sim.events("rx")[before:]]
        first = next(i for i, h in enumerate(frames) if h.startswith("FA 25"))
        # The 31 probes of about 70 ms each follow one another with no
        # polling request between them, and the ticks did not count.
        self.assertEqual([h[:14] for h in frames[first:first + 31]],
                         ["FA 25 02 00 00"] + [f"{a:02X} 03 00 00 00" for a in range(1, 31)])
        self.assertLessEqual(ticked, 3, "polling ticks counted during the scan")
        self.assertFalse(app.click("cmdScanClose"))
        wait_for(lambda: int(app.get("lblCounter")) >= int(cycles) + 3, what="polling to go on")
        self.assertFalse(app.click("cmdStopOnce"))


class EchoTest(Rig):
    """The simulator echoes each request ahead of its reply, as an RS-485
    adapter that hears its own transmitter; with 回显抑制 the window is as
    without an echo."""

    SIM_ARGS = ("--no-drift", "--temp", "23.45", "--hum", "56.78", "--fault", "echo")

    def test_echo_option_saved_and_suppressing(self):
        app = self.app
        self.assertFalse(echo_checked(app))
        # Without the option: the echo and the reply's first byte fill the
        # threshold, a wrong CRC, never decoded.
        self.assertFalse(app.click("comDoOnce"))
        shown = wait_for(lambda: app.get("txtState"), what="the echo")
        self.assertTrue(shown.startswith(" 01 03 00 00 00 02 C4 0B"), shown)
        self.assertEqual(app.get("txtValue_0"), "0")

        open_menu(self, app)
        self.assertFalse(app.choose("回显抑制"))
        self.assertTrue(echo_checked(app))
        self.assertIn(b"\necho=on\n", ports_file(app))
        self.assert_as_without_echo()

        # Read at the next start.
        stop_checked(self, app)
        self.app = App(self.workdir, self.sim.link, comm_set=None)
        self.assertTrue(echo_checked(self.app))
        self.assert_as_without_echo()

    def assert_as_without_echo(self):
        app, sim = self.app, self.sim
        before = int(app.get("lblErrCounter"))
        replies = len(sim.events("tx"))
        self.assertFalse(app.click("comDoOnce"), app.message())
        wait_for(lambda: len(sim.events("tx")) > replies, what="the reply")
        reply = sim.events("tx")[-1]["hex"][len("01 03 00 00 00 02 C4 0B "):]
        app.wait_text("txtState", " " + reply)
        self.assertEqual((app.get("txtValue_0"), app.get("txtValue_1")), ("23.45", "56.78"))
        self.assertEqual(app.light(), "green")
        self.assertEqual(int(app.get("lblErrCounter")), before + 1)
        self.assertIsNone(app.message())


if __name__ == "__main__":
    harness.main("HYGROBENCH_SIM")
