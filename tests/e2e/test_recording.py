"""Recorded readings against the simulated sensor: the CSV line for line
against the sensor's log, a kill while recording, and a full disk."""

import errno
import os
import re
import signal
import subprocess
import time
from datetime import datetime

import harness
from harness import App, Rig, crc16, wait_for

HEADER = "时间,温度(℃),湿度(%),寄存器1,寄存器2,结果"
RESULTS = {1: "正确", 2: "其他地址或功能码"}  # by the replying address: --address 1, wrong-address:2
GRACE = 1.0  # polling time given to the tool to (wrongly) record or warn again


def value_text(register):
    """A register as its value box shows it with no offset: 65535 reads 0."""
    return "0" if register == 0xFFFF else f"{register / 100:.2f}"


def expected_line(reply):
    """(temperature, humidity, register 1, register 2, result) for a reply the
    tool decodes, None for one it does not: a whole, valid 2-register reply."""
    data = bytes.fromhex(reply["hex"])
    if len(data) != 9 or crc16(data[:7]) != data[7:]:
        return None
    registers = (data[3] * 256 + data[4], data[5] * 256 + data[6])
    return (value_text(registers[0]), value_text(registers[1]),
            str(registers[0]), str(registers[1]), RESULTS[data[0]])


def recorded(path):
    """The lines of a recording after its header, each split into its fields."""
    with open(path, "rb") as f:
        data = f.read()
    lines = data.decode("utf-8").split("\r\n")
    if lines[0] != HEADER or lines[-1] != "":
        raise AssertionError(f"not a whole recording: {data[:60]!r} ... {data[-60:]!r}")
    return [line.split(",") for line in lines[1:-1]]


def line_ends(path):
    with open(path, "rb") as f:
        return f.read().count(b"\r\n")


def wall_time(field):
    return datetime.fromisoformat(field).timestamp()


class RecordingRig(Rig):
    def app_env(self):
        # The documents folder, where the file dialog starts, inside the test's directory.
        os.makedirs(os.path.join(self.workdir, "Documents"), exist_ok=True)
        return {"HOME": self.workdir, "XDG_CONFIG_HOME": os.path.join(self.workdir, ".config")}

    def start_recording(self, path):
        self.assertIn(("开始记录…", True), self.app.menu("Frame2"))
        self.assertTrue(self.app.choose("开始记录…"))
        self.assertFalse(self.app.accept_file(path), self.app.message())
        wait_for(lambda: os.path.exists(path), what="the recording's file")

    def poll(self, period_ms, requests):
        """Polls until the simulator has read `requests` more requests, then stops."""
        app, sim = self.app, self.sim
        app.set("txtTimerSet", str(period_ms))
        start = len(sim.events("rx"))
        self.assertFalse(app.click("cmdOneM"), app.message())
        wait_for(lambda: len(sim.events("rx")) >= start + requests, what=f"{requests} requests")
        app.click("cmdStopOnce")
        time.sleep(0.3)  # the last reply comes in


class RecordedLinesTest(RecordingRig):
    SIM_ARGS = ("--seed", "5", "--temp", "23.46", "--hum", "52.3", "--fault-rate", "0.4",
                "--fault-mix", "bad-crc,silent,short,wrong-address,error-reading")

    def test_lines_match_the_sensor_log(self):
        app, sim = self.app, self.sim
        self.assertEqual(app.menu("Frame2"), [("开始记录…", True), ("停止记录", False), ("趋势图", True)])
        self.assertTrue(app.choose("开始记录…"))
        dialog = app.file_dialog()
        self.assertEqual((dialog["title"], dialog["directory"]),
                         ("开始记录", os.path.join(self.workdir, "Documents")))
        name = re.fullmatch(r"readings-(\d{8}-\d{6})\.csv", os.path.basename(dialog["file"]))
        self.assertIsNotNone(name, dialog["file"])
        suggested = datetime.strptime(name.group(1), "%Y%m%d-%H%M%S").timestamp()
        self.assertLess(abs(time.time() - suggested), 60)
        path = os.path.join(self.workdir, "readings.csv")
        self.assertFalse(app.accept_file(path))
        self.assertEqual(app.menu("Frame2"), [("开始记录…", False), ("停止记录", True), ("趋势图", True)])
        app.key("mnuView", "Escape")

        clock_offset = time.time() - time.monotonic()  # the simulator logs CLOCK_MONOTONIC
        self.poll(100, 40)
        # The port lost and opened again: the recording goes on in the same file.
        sim.command("close-line")
        sim.command("reopen-line")
        self.assertFalse(app.pick("Combo1", 3))
        self.poll(100, 40)
        self.assertIn(("停止记录", True), app.menu("Frame2"))
        self.assertFalse(app.choose("停止记录"))
        replies = sim.events("tx")
        self.poll(100, 5)  # no longer recorded

        # A line for each reply the tool decoded while recording, stamped when it came.
        expected = [(reply, line) for reply in replies if (line := expected_line(reply))]
        lines = recorded(path)
        self.assertEqual([tuple(line[1:]) for line in lines], [line for _, line in expected])
        for line, (reply, _) in zip(lines, expected):
            self.assertLess(abs(wall_time(line[0]) - (reply["t_end"] + clock_offset)), 1.0, line)
        fields = {field for line in lines for field in line}
        self.assertTrue({"0", "其他地址或功能码"} <= fields, "no error reading or other address in the mix")
        self.assertIsNone(app.message())


class KilledWhileRecordingTest(RecordingRig):
    SIM_ARGS = ("--no-drift", "--temp", "18.5", "--hum", "70")

    def test_a_killed_program_leaves_whole_lines(self):
        # Killed after different numbers of lines, each time into a file of its own.
        for round_, lines_before in enumerate((20, 33, 47)):
            with self.subTest(lines_before=lines_before):
                path = os.path.join(self.workdir, f"killed-{round_}.csv")
                self.start_recording(path)
                self.app.set("txtTimerSet", "50")
                self.assertFalse(self.app.click("cmdOneM"))
                wait_for(lambda: line_ends(path) > lines_before, what=f"{lines_before} lines")
                killed = self.app
                os.kill(killed.proc.pid, signal.SIGKILL)
                killed.proc.wait()
                killed.stop()
                # A fresh program for the next round (and the clean-up) on the same port.
                self.app = App(self.workdir, self.sim.link, env=self.app_env())

                lines = recorded(path)
                self.assertGreaterEqual(len(lines), lines_before)
                for line in lines:
                    wall_time(line[0])
                    self.assertEqual(line[1:], ["18.50", "70.00", "1850", "7000", "正确"])


class FullDiskTest(RecordingRig):
    SIM_ARGS = ("--no-drift", "--temp", "21.5", "--hum", "60")

    def mount_small_tmpfs(self, directory):
        os.makedirs(directory)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0755", "hygrobench-full", directory],
                              capture_output=True, text=True)
        if done.returncode != 0:
            self.skipTest(f"cannot mount a tmpfs here: {done.stderr.strip()}")
        self.addCleanup(lambda: subprocess.run(["umount", "-l", directory], capture_output=True))

    @staticmethod
    def fill(directory):
        """Writes a file until the file system takes no more."""
        with open(os.path.join(directory, "filler"), "wb", buffering=0) as f:
            for chunk in (b"x" * 4096, b"x"):
                try:
                    while True:
                        f.write(chunk)
                except OSError as error:
                    if error.errno != errno.ENOSPC:
                        raise

    def test_a_full_disk_warns_once_and_polling_goes_on(self):
        app, sim = self.app, self.sim
        disk = os.path.join(self.workdir, "disk")
        self.mount_small_tmpfs(disk)
        path = os.path.join(disk, "readings.csv")
        self.start_recording(path)
        app.set("txtTimerSet", "50")
        self.assertFalse(app.click("cmdOneM"))
        wait_for(lambda: os.path.getsize(path) > 200, what="a few recorded lines")
        self.fill(disk)

        box = app.wait_message()
        self.assertEqual((box["title"], box["icon"]), ("系统信息", "warning"))
        self.assertEqual(box["text"], f"记录失败，已停止记录：无法写入 {path}\n原因：No space left on device")
        # Polling goes on behind the box, and after it.
        requests = len(sim.events("rx"))
        wait_for(lambda: len(sim.events("rx")) > requests + 5, what="polling behind the box")
        app.ok()
        wait_for(lambda: app.message() is None, what="the box to close")

        # With room again, nothing more is written and no box comes again.
        os.unlink(os.path.join(disk, "filler"))
        size = os.path.getsize(path)
        requests = len(sim.events("rx"))
        time.sleep(GRACE)
        self.assertIsNone(app.message())
        self.assertEqual(os.path.getsize(path), size)
        self.assertGreater(len(sim.events("rx")), requests + 5)
        app.click("cmdStopOnce")
        self.assertEqual(app.menu("Frame2")[:2], [("开始记录…", True), ("停止记录", False)])
        app.key("mnuView", "Escape")
        for line in recorded(path):
            self.assertEqual(line[1:], ["21.50", "60.00", "2150", "6000", "正确"])


if __name__ == "__main__":
    harness.main("HYGROBENCH_SIM")
