"""Polling from the command line: lines flushed as they come, Ctrl+C, and a
line lost while polling."""

import os
import queue
import signal
import subprocess
import threading

import clirun
from clirun import SimRig, records

RESULTS = "correct {}, crc-error 0, exception 0, other-sender 0, incomplete 0, no-reply 0"


class Poller:
    """hygrobench-cli poll in the background; its stdout lines as they come."""

    def __init__(self, *args):
        self.proc = subprocess.Popen([os.environ["HYGROBENCH_CLI"], "poll", *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.seen = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line)

    def take(self, n):
        """The next n lines of stdout, each awaited while the program runs."""
        taken = [self.lines.get(timeout=clirun.harness.WAIT) for _ in range(n)]
        self.seen += taken
        return taken

    def finish(self):
        """Waits for the end; returns the status, all of stdout and stderr."""
        self.proc.wait(timeout=clirun.CLI_TIMEOUT)
        err = self.proc.stderr.read()
        self.reader.join(timeout=clirun.harness.WAIT)
        while not self.lines.empty():
            self.seen.append(self.lines.get())
        return self.proc.returncode, "".join(self.seen), err

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()


class PollTest(SimRig):
    def setUp(self):
        self.reset_sim()
        self.before = len(self.requests())

    def test_ctrl_c_stops_with_a_summary(self):
        poller = Poller("--port", self.sim.link, "--period", "50", "--format", "csv")
        self.addCleanup(poller.kill)
        # Each line comes while the polling goes on: the output is flushed.
        self.assertTrue(poller.take(4)[0].startswith("time,"))
        poller.proc.send_signal(signal.SIGINT)
        status, out, err = poller.finish()
        self.assertEqual(status, 0, err)

        lines = err.splitlines()
        polls = int(lines[0].split()[0])
        got = records("csv", out)
        self.assertGreaterEqual(len(got), 3)
        self.assertEqual(len(got), polls)
        self.assertEqual({r["result"] for r in got}, {"correct"})
        self.assertEqual(lines[:2], [f"{polls} polls, {polls} replies", RESULTS.format(polls)])
        self.assertRegex(lines[2], r"^round trip: median \d+\.\d{3} ms, p99 \d+\.\d{3} ms$")
        # Every request the simulator received was answered and reported.
        self.settle()
        self.assertEqual(len(self.requests(self.before)), polls)

    def test_line_lost_while_polling(self):
        poller = Poller("--port", self.sim.link, "--period", "50", "--format", "csv")
        self.addCleanup(poller.kill)
        poller.take(3)
        self.sim.command("close-line")
        self.addCleanup(self.sim.command, "reopen-line")
        status, out, err = poller.finish()
        self.assertEqual(status, 3, err)
        # The next tick finds the port closed: the window's message, then the
        # summary of every request (one may have gone out as the line closed).
        got = records("csv", out)
        replies = sum(r["result"] == "correct" for r in got)
        self.assertGreaterEqual(replies, 2)
        lines = err.splitlines()
        self.assertEqual(lines[:2], ["打开串口出错，请确定串口是否已被占用",
                                     f"{len(got)} polls, {replies} replies"])


if __name__ == "__main__":
    clirun.main()
