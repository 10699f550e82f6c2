"""comm.set where the file system will not have it: 保存设置 on a full disk,
and start-up and 保存设置 with comm.set a FIFO or a link to a device.

The real program runs from a copy in its own directory, where it keeps
comm.set. A save that cannot be made must say so with the system's reason and
leave what was there as it was; start-up must not wait on something that is
not a regular file.
"""

import errno
import os
import shutil
import socket
import stat
import subprocess
import tempfile
import time
import unittest

import relharness
from relharness import App, Sim, harness, holds, pid_holds, wait_for

FAILED = "串口设置保存失败："
SAVED = "串口设置保存成功"
GRACE = 0.3  # time given to a (wrong) second box to appear
COM4 = 3     # positions in Combo1 and Combo2
RATE_19200 = 3
OLD_LINE = b"4,9600\r\n"
NO_PORTS = {f"HYGROBENCH_COM{n}": f"/dev/null/COM{n}" for n in range(1, 17)}


def expect_box(test, app, title, icon, starts, contains=""):
    box = app.wait_message()
    test.assertEqual((box["title"], box["icon"]), (title, icon), box["text"])
    test.assertTrue(box["text"].startswith(starts), box["text"])
    test.assertIn(contains, box["text"])
    app.ok()
    wait_for(lambda: app.message() is None, what="the box to close")
    time.sleep(GRACE)
    test.assertIsNone(app.message(), "a second box after the first")


def save_19200(test, app):
    """Picks 19200 and clicks 保存设置; True when a box opened."""
    test.assertFalse(app.pick("Combo2", RATE_19200))
    return app.click("cmdCom")


def fill(directory):
    """Fills the file system of `directory` until a new file cannot get a byte."""
    with open(os.path.join(directory, "filler"), "wb", buffering=0) as filler:
        chunk = b"\0" * 65536
        while True:
            try:
                if filler.write(chunk) < len(chunk):
                    chunk = chunk[:1]
            except OSError as error:
                if error.errno != errno.ENOSPC:
                    raise
                if len(chunk) == 1:
                    break
                chunk = chunk[:1]
    # The premise: a new file cannot be written here any more.
    probe = os.path.join(directory, "probe")
    try:
        with open(probe, "wb", buffering=0) as f:
            f.write(b"4")
            os.fsync(f.fileno())
        raise AssertionError("the file system still takes a new file")
    except OSError as error:
        if error.errno != errno.ENOSPC:
            raise
    finally:
        if os.path.exists(probe):
            os.unlink(probe)


class FullDisk(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="hygrobench-rel-full-")
        self.addCleanup(shutil.rmtree, self.workdir, True)

    def mount_small_tmpfs(self, directory):
        """Mounts a tmpfs with room for the program and a little more, or skips."""
        os.makedirs(directory)
        size = os.path.getsize(os.environ["HYGROBENCH_EXE"]) + (1 << 20)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755",
                               "hygrobench-full", directory], capture_output=True, text=True)
        if done.returncode != 0:
            self.skipTest(f"cannot mount a tmpfs here: {done.stderr.strip()}")
        self.addCleanup(self.unmount, directory)

    @staticmethod
    def unmount(directory):
        if subprocess.run(["umount", directory], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", directory], capture_output=True)

    def test_save_on_a_full_file_system(self):
        appdir = os.path.join(self.workdir, "app")  # where App puts the program
        self.mount_small_tmpfs(appdir)
        # The program alone, without its modules: the file system has room for it.
        app = App(self.workdir, "/dev/null/COM4", comm_set=OLD_LINE, env=NO_PORTS, modules=False)
        self.addCleanup(harness.stop_checked, self, app)  # before the unmount
        self.assertEqual(app.get("Combo1"), "COM4")  # start-up read the old line
        fill(appdir)

        self.assertTrue(save_19200(self, app))
        expect_box(self, app, "系统信息", "warning", FAILED, "No space left on device")
        with open(os.path.join(appdir, "comm.set"), "rb") as f:
            self.assertEqual(f.read(), OLD_LINE)
        # Nothing half-written is left beside it.
        self.assertEqual(sorted(os.listdir(appdir)), ["comm.set", "filler", "hygrobench"])

        # With room again, the same save goes through.
        os.unlink(os.path.join(appdir, "filler"))
        self.assertTrue(app.click("cmdCom"))
        expect_box(self, app, "系统提示", "none", SAVED)
        with open(os.path.join(appdir, "comm.set"), "rb") as f:
            self.assertEqual(f.read(), b"4,19200\r\n")


def nothing(test, path):
    return None


def fifo(test, path):
    os.mkfifo(path)

    def untouched(app):
        test.assertTrue(stat.S_ISFIFO(os.lstat(path).st_mode), "no longer a FIFO")
        # Nobody has it open for reading: the program does not hold it.
        with test.assertRaises(OSError) as raised:
            os.close(os.open(path, os.O_WRONLY | os.O_NONBLOCK))
        test.assertEqual(raised.exception.errno, errno.ENXIO)
    return untouched


def link_to_terminal(test, path):
    # A pty's slave that never sends: reading it waits for ever. It stands for
    # /dev/ptmx and the like without risking the machine's own device nodes,
    # should a save follow the link and replace what it points at.
    master, slave = os.openpty()
    device = os.ttyname(slave)
    test.addCleanup(os.close, master)
    test.addCleanup(os.close, slave)  # held, so the master reads EAGAIN and not EIO
    os.set_blocking(master, False)
    rdev = os.stat(device).st_rdev
    os.symlink(device, path)

    def untouched(app):
        test.assertEqual(os.readlink(path), device)
        info = os.stat(device)
        test.assertTrue(stat.S_ISCHR(info.st_mode), "no longer a character device")
        test.assertEqual(info.st_rdev, rdev)
        test.assertFalse(pid_holds(app.proc.pid, device))
        with test.assertRaises(BlockingIOError):  # nothing was written to it
            os.read(master, 64)
    return untouched


class NotARegularFile(unittest.TestCase):
    # (what comm.set is, how the test makes it; what 保存设置 then shows)
    CASES = [
        ("missing: the reference start-up", nothing, SAVED),
        ("a FIFO without a writer", fifo, FAILED),
        ("a link to a terminal that never sends", link_to_terminal, FAILED),
    ]

    def test_start_up_and_save(self):
        reference = None
        for name, make, saved in self.CASES:
            with self.subTest(comm_set=name):
                state = self.start_and_save(make, saved)
                if reference is None:
                    reference = state
                # Start-up as with no comm.set at all: no port, 9600.
                self.assertEqual(state, reference)

    def start_and_save(self, make, saved):
        workdir = tempfile.mkdtemp(prefix="hygrobench-rel-notfile-")
        self.addCleanup(shutil.rmtree, workdir, True)
        sim = Sim(workdir, "--no-drift")
        self.addCleanup(sim.stop)
        path = os.path.join(workdir, "app", "comm.set")
        os.makedirs(os.path.dirname(path))
        untouched = make(self, path)

        started = time.monotonic()
        app = App(workdir, sim.link, comm_set=None, modules=False)  # its folder holds what it saved alone
        self.addCleanup(harness.stop_checked, self, app)
        try:
            shown = app.call("get", name="Combo1")["visible"]  # only once the window is shown
        except socket.timeout:
            self.fail(f"start-up still not over after {harness.WAIT} s")
        print(f"{os.path.basename(workdir)}: window answered {time.monotonic() - started:.2f} s "
              "after the start", flush=True)
        self.assertTrue(shown)
        self.assertIsNone(app.message())
        self.assertFalse(holds(app, sim.device))
        state = (app.index("Combo1"), app.get("Combo2"))
        if untouched:
            untouched(app)

        # The operator picks the port and saves.
        self.assertFalse(app.pick("Combo1", COM4))
        self.assertTrue(holds(app, sim.device))
        self.assertTrue(save_19200(self, app))
        if saved == SAVED:
            expect_box(self, app, "系统提示", "none", SAVED)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"4,19200\r\n")
        else:
            expect_box(self, app, "系统信息", "warning", FAILED)
            untouched(app)
            self.assertEqual(sorted(os.listdir(os.path.dirname(path))), ["comm.set", "hygrobench"])
        return state


if __name__ == "__main__":
    relharness.main()
