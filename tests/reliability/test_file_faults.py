"""Files the window writes, where the file system or the line will not have
them, and signals while recording: one table of rows against the real
program, each on a fresh simulator (or peer) and a fresh hygrobench.

- the recording into a FIFO nobody reads, through a link to a terminal whose
  buffer is full, and into a folder removed while recording;
- "保存为 CSV…" onto a link to a device node of the test's own (a pty slave),
  onto such a node, and onto a FIFO;
- a reply that comes after its exchange timed out, and a peer that answers
  every request twice, while recording: neither adds a line;
- SIGTERM, SIGINT and SIGHUP while recording and polling: the program ends as
  a normal quit does, the file whole, the port's lock file gone.

A refusal must come at once (the window never waits on an open or a write),
with the system's reason, and leave what the path named as it was.
"""

import errno
import os
import shutil
import signal
import stat
import tempfile
import time
import unittest
from collections import namedtuple

import relharness
from relharness import App, Sim, crc16, harness, reply_text, wait_for
from test_recording import recorded  # the recording's lines, each checked whole

GRACE = 1.0        # time given to the tool to (wrongly) write or warn again
AT_ONCE = 3.0      # a refusal's box comes within this, never after a wait in the kernel
NOT_REGULAR = "Not a regular file"
LOCK_DIRS = ("/run/lock", "/var/lock")

Row = namedtuple("Row", "name drive proves")


def lock_files(device):
    """The lock files QSerialPort keeps for device (its path, '/' as '_')."""
    name = "LCK.." + device.replace("/", "_")
    return [os.path.join(d, name) for d in LOCK_DIRS if os.path.exists(os.path.join(d, name))]


class Window:
    """A hygrobench on `device` whose documents folder is in workdir."""

    def __init__(self, test, workdir, device, ends_itself=False):
        os.makedirs(os.path.join(workdir, "Documents"), exist_ok=True)
        self.app = App(workdir, device, env={"HOME": workdir,
                                             "XDG_CONFIG_HOME": os.path.join(workdir, ".config")})
        if ends_itself:
            test.addCleanup(self.app.stop)
        else:
            test.addCleanup(harness.stop_checked, test, self.app)
        self.app.get("Combo1")  # answered once start-up is over

    def start_recording(self, test, path):
        """Chooses 开始记录… and accepts path in the file dialog."""
        app = self.app
        test.assertIn(("开始记录…", True), app.menu("Frame2"))
        test.assertTrue(app.choose("开始记录…"))
        app.accept_file(path)

    def save_traffic(self, test, path):
        """Opens the traffic window and saves it onto path through 保存为 CSV…,
        answering the file dialog's "replace it?" with yes."""
        app = self.app
        test.assertFalse(app.key("frmMain", "F2"))
        test.assertTrue(app.click("cmdTrafficSave"))
        app.accept_file(path)
        box = app.wait_message()
        if "already exists" in box["text"]:
            app.ok()
            wait_for(lambda: "already exists" not in (app.message() or {"text": ""})["text"],
                     what="the question to close")

    def poll(self, test, period_ms):
        self.app.set("txtTimerSet", str(period_ms))
        test.assertFalse(self.app.click("cmdOneM"), self.app.message())

    def expect_box(self, test, text):
        started = time.monotonic()
        box = self.app.wait_message()
        test.assertLess(time.monotonic() - started, AT_ONCE, "the box came late")
        test.assertEqual((box["title"], box["icon"], box["text"]), ("系统信息", "warning", text))
        self.app.ok()
        wait_for(lambda: self.app.message() is None, what="the box to close")
        time.sleep(GRACE)
        test.assertIsNone(self.app.message(), "a second box after the first")

    def recording_menu(self, test):
        entries = self.app.menu("Frame2")[:2]
        self.app.key("mnuView", "Escape")
        return entries


NOT_RECORDING = [("开始记录…", True), ("停止记录", False)]


# --- What a path is made into, and the check that it is still that ---

def make_fifo(test, path):
    os.mkfifo(path)

    def untouched():
        test.assertTrue(stat.S_ISFIFO(os.lstat(path).st_mode), "no longer a FIFO")
        with test.assertRaises(OSError) as raised:  # nobody holds it open for reading
            os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))
        test.assertEqual(raised.exception.errno, errno.ENXIO)
    return untouched


def own_terminal(test, fill=False):
    """A pty of the test's own: (slave path, check that nothing reached it
    and it is still that device). With fill, its buffer is full, so a write
    to it would wait for ever."""
    master, slave = os.openpty()
    device = os.ttyname(slave)
    test.addCleanup(os.close, master)
    test.addCleanup(os.close, slave)
    os.set_blocking(master, False)
    filled = 0
    if fill:
        os.set_blocking(slave, False)
        try:
            while True:
                filled += os.write(slave, b"x" * 4096)
        except BlockingIOError:
            pass
    rdev = os.stat(device).st_rdev

    def untouched():
        info = os.stat(device)
        test.assertTrue(stat.S_ISCHR(info.st_mode), "no longer a character device")
        test.assertEqual(info.st_rdev, rdev)
        waiting = b""
        try:
            while True:
                chunk = os.read(master, 65536)
                if not chunk:
                    break
                waiting += chunk
        except BlockingIOError:
            pass
        test.assertEqual(waiting, b"x" * filled, "something was written to the terminal")
    return device, untouched


def make_device(test, path):
    device, untouched = own_terminal(test)
    return device, untouched


def make_link_to_device(test, path, fill=False):
    device, untouched_device = own_terminal(test, fill)
    os.symlink(device, path)

    def untouched():
        test.assertEqual(os.readlink(path), device)
        untouched_device()
    return untouched


# --- The rows ---

def refused_recording(make, reason=NOT_REGULAR):
    def drive(test, workdir):
        sim = start_sim(test, workdir)
        window = Window(test, workdir, sim.link)
        path = os.path.join(workdir, "readings.csv")
        untouched = make(test, path)
        window.poll(test, 100)
        window.start_recording(test, path)
        window.expect_box(test, f"记录失败：无法写入 {path}\n原因：{reason}")
        untouched()
        test.assertEqual(window.recording_menu(test), NOT_RECORDING)
        requests = len(sim.events("rx"))
        wait_for(lambda: len(sim.events("rx")) > requests + 3, what="polling to go on")
    return drive


def recording_into_a_removed_folder(test, workdir):
    sim = start_sim(test, workdir)
    window = Window(test, workdir, sim.link)
    folder = os.path.join(workdir, "run")
    os.mkdir(folder)
    path = os.path.join(folder, "readings.csv")
    window.start_recording(test, path)
    test.assertIsNone(window.app.message())
    window.poll(test, 100)
    wait_for(lambda: len(recorded(path)) >= 5, what="a few recorded lines")
    shutil.rmtree(folder)
    window.expect_box(test, f"记录失败，已停止记录：无法写入 {path}\n原因：No such file or directory")
    test.assertEqual(window.recording_menu(test), NOT_RECORDING)
    test.assertFalse(os.path.exists(folder), "the folder was made again")
    requests = len(sim.events("rx"))
    wait_for(lambda: len(sim.events("rx")) > requests + 3, what="polling to go on")


def refused_traffic_save(make):
    def drive(test, workdir):
        sim = start_sim(test, workdir)
        window = Window(test, workdir, sim.link)
        query(test, window, sim)  # a row for the table
        path = os.path.join(workdir, "traffic.csv")
        made = make(test, path)
        target, untouched = made if isinstance(made, tuple) else (path, made)
        window.save_traffic(test, target)
        window.expect_box(test, f"通讯记录保存失败：无法写入 {target}\n原因：{NOT_REGULAR}")
        untouched()
        test.assertEqual(sorted(os.listdir(workdir)).count("traffic.csv"), 1 if target == path else 0)
    return drive


def late_reply_while_recording(test, workdir):
    # Timeout 1000 ms: a reply 1200 ms late ends no exchange of its own. The
    # window shows its values as it always has, but it is no reading of a
    # request; the on-time replies before and after are.
    sim = start_sim(test, workdir, "--no-drift", "--temp", "21.5", "--hum", "60")
    window = Window(test, workdir, sim.link)
    path = os.path.join(workdir, "readings.csv")
    window.start_recording(test, path)
    test.assertIsNone(window.app.message())
    app = window.app
    query(test, window, sim)
    sim.command("set temp 30")
    sim.command("fault-once delay:1200")
    query(test, window, sim, wait_reply=3.0)
    test.assertEqual(app.get("txtValue_0"), "30.00")  # shown, as designed
    sim.command("set temp 22")
    query(test, window, sim)
    time.sleep(0.3)
    test.assertEqual([line[1:] for line in recorded(path)],
                     [["21.50", "60.00", "2150", "6000", "正确"], ["22.00", "60.00", "2200", "6000", "正确"]])


def doubled_reply_while_recording(test, workdir):
    body = bytes([1, 3, 4, 0x08, 0x66, 0x17, 0x70])  # 21.50, 60.00
    reply = body + crc16(body)
    peer = harness.ScriptedPeer(lambda request: [(0, reply), (0.03, reply)])  # every answer twice
    test.addCleanup(peer.close)
    link = os.path.join(workdir, "COM4")
    os.symlink(peer.link, link)
    window = Window(test, workdir, link)
    path = os.path.join(workdir, "readings.csv")
    window.start_recording(test, path)
    test.assertIsNone(window.app.message())
    for n in range(1, 11):
        test.assertFalse(window.app.click("comDoOnce"))
        wait_for(lambda: len(peer.requests) >= n, what=f"request {n}")
        time.sleep(0.3)  # both answers are in before the next request
    # One line for each request: the second answer completed no exchange.
    test.assertEqual([line[1:] for line in recorded(path)],
                     [["21.50", "60.00", "2150", "6000", "正确"]] * 10)


def ended_by(signal_number):
    def drive(test, workdir):
        sim = start_sim(test, workdir, "--no-drift", "--temp", "18.5", "--hum", "70")
        window = Window(test, workdir, sim.link, ends_itself=True)
        app = window.app
        path = os.path.join(workdir, "readings.csv")
        window.start_recording(test, path)
        window.poll(test, 50)
        wait_for(lambda: len(recorded(path)) >= 20, what="20 recorded lines")
        test.assertTrue(lock_files(sim.link), "no lock file for the port while it is open")
        os.kill(app.proc.pid, signal_number)
        try:
            status = app.proc.wait(timeout=harness.WAIT)
        except Exception:
            test.fail(f"still running {harness.WAIT} s after signal {signal_number}")
        test.assertEqual(status, 0, app.stderr_text())
        lines = recorded(path)
        test.assertGreaterEqual(len(lines), 20)
        for line in lines:
            test.assertEqual(line[1:], ["18.50", "70.00", "1850", "7000", "正确"])
        test.assertEqual(lock_files(sim.link), [], "the port's lock file was left behind")
    return drive


def start_sim(test, workdir, *args):
    sim = Sim(workdir, *(args or ("--no-drift",)))
    test.addCleanup(sim.stop)
    return sim


def query(test, window, sim, wait_reply=harness.WAIT):
    """单次, waiting until the simulator has answered (or withheld) it."""
    replies = len(sim.events("tx"))
    test.assertFalse(window.app.click("comDoOnce"), window.app.message())
    wait_for(lambda: len(sim.events("tx")) > replies, wait_reply + 2, "the simulator's reply")
    window.app.wait_text("txtState", reply_text(bytes.fromhex(sim.events("tx")[-1]["hex"])))


ROWS = [
    Row("recording into a FIFO without a reader", refused_recording(make_fifo),
        "the FIFO is refused at once (an open would wait for a reader for ever), left a FIFO, and polling goes on"),
    Row("recording through a link to a full terminal", refused_recording(
        lambda test, path: make_link_to_device(test, path, fill=True)),
        "a link to a terminal whose buffer is full is refused at once (a write would wait for ever); "
        "nothing reaches the terminal"),
    Row("recording into a folder removed while recording", recording_into_a_removed_folder,
        "the next reading finds the file gone: one warning, the recording stops, polling goes on, "
        "nothing is made again"),
    Row("traffic saved onto a link to a device node", refused_traffic_save(make_link_to_device),
        "the link and the device it names stay as they were; the refusal says why"),
    Row("traffic saved onto a device node", refused_traffic_save(make_device),
        "a device node is never replaced by a regular file nor written to"),
    Row("traffic saved onto a FIFO", refused_traffic_save(make_fifo),
        "a FIFO is refused at once and stays a FIFO"),
    Row("a reply 1200 ms late while recording", late_reply_while_recording,
        "a reply after its exchange timed out is shown as designed but recorded as no reading"),
    Row("every request answered twice while recording", doubled_reply_while_recording,
        "a second answer completes no exchange: one line for each request"),
    Row("SIGTERM while recording and polling", ended_by(signal.SIGTERM),
        "ends as a normal quit does: status 0, the file whole, the lock file gone"),
    Row("SIGINT while recording and polling", ended_by(signal.SIGINT), "the same for Ctrl+C"),
    Row("SIGHUP while recording and polling", ended_by(signal.SIGHUP), "the same for a hang-up"),
]


class FileFaults(unittest.TestCase):
    """One test for each row, so each starts with nothing of the last left."""


def add_row_tests():
    for number, row in enumerate(ROWS, 1):
        def test(self, row=row):
            workdir = tempfile.mkdtemp(prefix="hygrobench-rel-files-")
            self.addCleanup(shutil.rmtree, workdir, True)  # runs last
            row.drive(self, workdir)
        test.__doc__ = f"{row.name}: {row.proves}"
        setattr(FileFaults, f"test_{number:02d}", test)


add_row_tests()


if __name__ == "__main__":
    relharness.main()
