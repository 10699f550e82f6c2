"""comm.set under SIGKILL: the real program saves its settings over and over
(pick a port, pick a rate, 保存设置, OK) and is killed at a random moment;
the file must then hold exactly the line saved last or the one being saved,
never nothing and never a torn mix, and the next start must read it back.
A kill seldom lands inside the write itself, so a reader also looks at the
file all the while the program saves: it must never see anything but a whole
line either.

HB_CRASH_ROUNDS sets the number of kills (30 by default); HB_CRASH_SEED
repeats a run; the seed is printed.
"""

import os
import random
import shutil
import signal
import tempfile
import threading
import unittest

import relharness
from relharness import App, harness

ROUNDS = int(os.environ.get("HB_CRASH_ROUNDS", "30"))
LONGEST_LIFE = 0.6  # seconds of saving before the kill, at most

# (Combo1 position, Combo2 position, the line saved); lengths differ, so a
# torn write cannot pass for another line.
SETTINGS = [
    (0, 0, b"1,4800\r\n"),
    (15, 3, b"16,19200\r\n"),
    (8, 2, b"9,14400\r\n"),
    (11, 1, b"12,9600\r\n"),
]
RATES = ["4800", "9600", "14400", "19200"]


class CommSetCrash(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="hygrobench-rel-crash-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        # No port exists, so each save's opening fails at once and the save goes on.
        self.env = {f"HYGROBENCH_COM{n}": f"/dev/null/COM{n}" for n in range(1, 17)}

    def test_kill_while_saving(self):
        seed = int(os.environ.get("HB_CRASH_SEED", random.randrange(2 ** 32)))
        print(f"comm.set crash: {ROUNDS} kills, seed {seed}", flush=True)
        rng = random.Random(seed)
        path = os.path.join(self.workdir, "app", "comm.set")
        saved = b"4,9600\r\n"
        mid_save = 0
        self.whole = {line for _, _, line in SETTINGS} | {saved}
        for kill in range(ROUNDS):
            with self.subTest(kill=kill):
                app = App(self.workdir, "/dev/null/COM4", comm_set=saved, env=self.env)
                try:
                    self.check_read_back(app, saved)
                    confirmed, pending = self.save_until_killed(app, saved, rng)
                finally:
                    app.stop()
                self.assertEqual(app.proc.returncode, -signal.SIGKILL)
                with open(path, "rb") as f:
                    content = f.read()
                self.assertEqual(self.seen - self.whole, set())
                allowed = {confirmed} | ({pending} if pending else set())
                self.assertIn(content, allowed)
                mid_save += pending is not None
                saved = content
        print(f"comm.set crash: {mid_save} of {ROUNDS} kills came while a save was under way",
              flush=True)

    def check_read_back(self, app, line):
        # Start-up selects the saved port and rate: the line was read whole.
        port, rate = line.rstrip(b"\r\n").decode().split(",")
        self.assertEqual(app.index("Combo1"), int(port) - 1)
        self.assertEqual(app.get("Combo2"), rate)
        self.assertEqual(app.index("Combo2"), RATES.index(rate))

    def save_until_killed(self, app, saved, rng):
        """Saves in a loop until the kill; returns (line confirmed, line under way or None)."""
        timer = threading.Timer(rng.uniform(0.0, LONGEST_LIFE), os.kill,
                                (app.proc.pid, signal.SIGKILL))
        start = rng.randrange(len(SETTINGS))
        confirmed, pending = saved, None
        self.seen = set()
        stop = threading.Event()
        reader = threading.Thread(target=self.watch, args=(app.dir, stop))
        reader.start()
        timer.start()
        try:
            for i in range(start, start + 100000):
                port, rate, line = SETTINGS[i % len(SETTINGS)]
                app.pick("Combo1", port)
                app.pick("Combo2", rate)
                pending = line
                self.assertTrue(app.click("cmdCom"))
                box = app.wait_message()
                self.assertEqual(box["text"], "串口设置保存成功")
                confirmed, pending = line, None
                app.ok()
        except (harness.ProbeError, OSError):
            pass  # the probe went with the process
        finally:
            timer.join()
            stop.set()
            reader.join()
        app.proc.wait()
        return confirmed, pending

    def watch(self, directory, stop):
        """Reads comm.set as fast as it can until stopped, keeping what it saw."""
        path = os.path.join(directory, "comm.set")
        while not stop.is_set():
            try:
                with open(path, "rb") as f:
                    self.seen.add(f.read())
            except FileNotFoundError:
                self.seen.add(None)  # missing for a moment: never allowed


if __name__ == "__main__":
    harness.main()
