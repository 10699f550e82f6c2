"""Polling from the command line: lines flushed as they come; Ctrl+C and the
signals that ask a program to end; a line lost while polling; a sensor slower
than the period; results that cannot be written."""

import array
import fcntl
import os
import queue
import re
import shutil
import signal
import subprocess
import tempfile
import termios
import threading
import time

import clirun
from clirun import SimRig, records, run

RESULTS = ("correct {}, error-reading 0, crc-error 0, exception 0, other-sender 0, incomplete 0, "
           "no-reply 0, echo-mismatch 0, two-answers 0")
FULL = "hygrobench-cli: cannot write the results: No space left on device"


class Poller:
    """hygrobench-cli poll in the background; its stdout lines as they come."""

    def __init__(self, *args, stdout=subprocess.PIPE):
        self.proc = subprocess.Popen([os.environ["HYGROBENCH_CLI"], "poll", *args],
                                     stdout=stdout, stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.seen = []
        self.reader = None
        if stdout is subprocess.PIPE:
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
        if self.reader:
            self.reader.join(timeout=clirun.harness.WAIT)
        while not self.lines.empty():
            self.seen.append(self.lines.get())
        return self.proc.returncode, "".join(self.seen), err

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for stream in (self.proc.stdout, self.proc.stderr):
            if stream:
                stream.close()


class PollTest(SimRig):
    def setUp(self):
        self.reset_sim()
        self.before = len(self.requests())

    def poller(self, *args, **kwargs):
        poller = Poller("--port", self.sim.link, *args, **kwargs)
        self.addCleanup(poller.kill)
        return poller

    def test_signals_stop_with_a_summary(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                self.settle()
                before = len(self.requests())
                poller = self.poller("--period", "50", "--format", "csv")
                # Each line comes while the polling goes on: the output is flushed.
                self.assertTrue(poller.take(4)[0].startswith("time,"))
                lock = os.path.join("/var/lock", "LCK.." + self.sim.link.replace("/", "_"))
                locked = os.path.exists(lock)
                poller.proc.send_signal(sig)
                status, out, err = poller.finish()
                self.assertEqual(status, 0, err)
                if locked:  # the port's lock goes with the port
                    self.assertFalse(os.path.exists(lock))

                lines = err.splitlines()
                polls = int(lines[0].split()[0])
                got = records("csv", out)
                self.assertGreaterEqual(len(got), 3)
                self.assertEqual(len(got), polls)
                self.assertEqual({r["result"] for r in got}, {"correct"})
                self.assertEqual(lines[:2], [f"{polls} polls, {polls} replies, 0 overruns, 0 late bytes",
                                             RESULTS.format(polls)])
                self.assertRegex(lines[2], r"^round trip: median \d+\.\d{3} ms, p99 \d+\.\d{3} ms$")
                # Every request the simulator received was answered and reported.
                self.settle()
                self.assertEqual(len(self.requests(before)), polls)

    def test_line_lost_while_polling(self):
        poller = self.poller("--period", "50", "--format", "csv")
        poller.take(3)
        self.sim.command("close-line")
        self.addCleanup(self.sim.command, "reopen-line")
        status, out, err = poller.finish()
        self.assertEqual(status, 3, err)
        got = records("csv", out)
        replies = sum(r["result"] == "correct" for r in got)
        self.assertGreaterEqual(replies, 2)
        lines = err.splitlines()
        self.assertRegex(lines[0], rf"^hygrobench-cli: the port {re.escape(self.sim.link)} was lost: ")
        self.assertNotIn("打开串口出错", err)
        self.assertEqual(lines[1], f"{len(got)} polls, {replies} replies, 0 overruns, 0 late bytes")

    def test_sensor_slower_than_the_period(self):
        """Each request waits for the answer to the one before: no reply is
        cut off or credited to the next request, and the overruns are counted."""
        self.sim.command("fault delay:150")
        result = run("poll", "--port", self.sim.link, "--period", "100", "--count", "5", "--format", "json")
        self.settle()
        self.assertEqual(result.status, 0, result)
        got = records("json", result.out)
        self.assertEqual([r["result"] for r in got], ["correct"] * 5)
        for row in got:
            self.assertGreaterEqual(row["round_trip_ms"], 150.0, row)
        self.assertEqual(result.err.splitlines()[0], "5 polls, 5 replies, 4 overruns, 0 late bytes")
        # Requests no closer than the answers.
        sent = [e["t"] for e in self.sim.events("rx")][self.before:]
        self.assertEqual(len(sent), 5)
        self.assertGreaterEqual(min(b - a for a, b in zip(sent, sent[1:])), 0.150)

    def test_answer_later_than_the_timeout(self):
        """An answer that comes after its request timed out is late: counted,
        never taken for the reply to the next request."""
        self.sim.command("fault delay:150")
        result = run("poll", "--port", self.sim.link, "--period", "50", "--count", "3", "--timeout", "100",
                     "--format", "csv")
        self.settle()
        self.assertEqual(result.status, 4, result)
        self.assertEqual([r["result"] for r in records("csv", result.out)], ["no-reply"] * 3)
        self.assertRegex(result.err.splitlines()[0], r"^3 polls, 0 replies, \d+ overruns, (9|18|27) late bytes$")

    def test_timeout_beyond_the_period(self):
        self.sim.command("fault delay:300")
        result = run("poll", "--port", self.sim.link, "--period", "100", "--count", "2", "--timeout", "600",
                     "--format", "csv")
        self.settle()
        self.assertEqual(result.status, 0, result)
        self.assertEqual([r["result"] for r in records("csv", result.out)], ["correct"] * 2)

    def test_first_poll_at_once(self):
        started = time.monotonic()
        result = run("poll", "--port", self.sim.link, "--period", "60000", "--count", "1")
        self.assertEqual((result.status, result.out), (0, "25.62 °C  45.50 %\n"), result)
        self.assertLess(time.monotonic() - started, 10)

    def test_results_that_cannot_be_written(self):
        for command in (["read"], ["poll", "--period", "50"], ["check", "--temp", "25", "--tolerance", "1"]):
            with self.subTest(command=command[0]), open("/dev/full", "w") as full:
                result = run(*command, "--port", self.sim.link, stdout=full)
                self.settle()
                self.assertEqual(result.status, 9, result)
                self.assertEqual(result.err.splitlines()[0], FULL)

    def test_a_reader_that_goes_away(self):
        """poll | head -1: the closed pipe is a failed write with its status,
        not a signal that kills the program with the port's lock left."""
        poller = self.poller("--period", "50")
        poller.take(1)
        poller.proc.stdout.close()
        poller.reader.join(timeout=clirun.harness.WAIT)
        poller.proc.wait(timeout=clirun.CLI_TIMEOUT)
        self.settle()
        self.assertEqual(poller.proc.returncode, 9)
        self.assertEqual(poller.proc.stderr.readline(), "hygrobench-cli: cannot write the results: Broken pipe\n")

    def blocked_poller(self, *args):
        """poll into a pipe of one page that this test reads only when it
        says: (the process, the pipe's read end, how many bytes wait in it)."""
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
        proc = subprocess.Popen([os.environ["HYGROBENCH_CLI"], "poll", "--port", self.sim.link, *args],
                                stdout=write_end, stderr=subprocess.PIPE, text=True)
        os.close(write_end)
        reader = os.fdopen(read_end, "r")
        self.addCleanup(reader.close)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))

        def waiting():
            count = array.array("i", [0])
            fcntl.ioctl(read_end, termios.FIONREAD, count)
            return count[0]
        return proc, reader, waiting

    def wait_until_full(self, waiting):
        """Waits until the pipe holds nearly a page and takes no more: the
        program's next write blocks."""
        clirun.harness.wait_for(lambda: waiting() > 3000, what="a full pipe")
        while True:
            before = waiting()
            time.sleep(0.5)
            if waiting() == before:
                return

    def test_rounds_missed_while_the_reader_stops(self):
        """Rounds that could not start while a write to stdout blocked are
        overruns: the summary says how the series was cut."""
        rounds = 40
        proc, reader, waiting = self.blocked_poller("--period", "100", "--count", str(rounds), "--format", "json")
        self.wait_until_full(waiting)
        time.sleep(2.0)  # held up for 20 periods or more
        out = reader.read()
        proc.wait(timeout=clirun.CLI_TIMEOUT)
        err = proc.stderr.read()
        self.settle()
        self.assertEqual(proc.returncode, 0, err)
        self.assertEqual(len(records("json", out)), rounds)
        overruns = int(re.match(rf"^{rounds} polls, {rounds} replies, (\d+) overruns, ", err).group(1))
        # At least the 2 s held up beyond the wait for a full pipe, in 100 ms periods, less a margin.
        self.assertGreaterEqual(overruns, 15, err)

    def test_first_signal_ends_a_blocked_write(self):
        """A reader that never reads: the first SIGTERM ends the run, with
        the summary and the status of results not written."""
        proc, reader, waiting = self.blocked_poller("--period", "50", "--format", "json")
        self.wait_until_full(waiting)
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=clirun.harness.WAIT)
        err = proc.stderr.read().splitlines()
        self.settle()
        self.assertEqual(proc.returncode, 9, err)
        self.assertEqual(err[0], "hygrobench-cli: cannot write the results: Interrupted system call")
        self.assertRegex(err[1], r"^\d+ polls, \d+ replies, \d+ overruns, 0 late bytes$")

    def test_check_ends_with_the_port_failure_as_a_record(self):
        for fmt in ("csv", "json"):
            with self.subTest(format=fmt):
                proc = subprocess.Popen([os.environ["HYGROBENCH_CLI"], "check", "--port", self.sim.link,
                                         "--temp", "25.62", "--tolerance", "1", "-n", "1000", "-l", "50",
                                         "--format", fmt], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
                time.sleep(0.5)
                self.sim.command("close-line")
                out, err = proc.communicate(timeout=clirun.CLI_TIMEOUT)
                self.sim.command("reopen-line")
                self.assertEqual(proc.returncode, 3, err)
                got = records(fmt, out)
                self.assertEqual([(r["address"], r["result"], r.get("reason_code")) for r in got],
                                 [(1, "fail", "interrupted"), (None, "port-failure", "port-failure"),
                                  (None, "totals", None)])
                self.assertRegex(got[1]["reason"], rf"^the port {re.escape(self.sim.link)} was lost: ")
                self.assertEqual((got[2]["passed"], got[2]["failed"], got[2]["absent"]), (0, 1, 0))

    def test_a_full_file_system(self):
        if shutil.which("unshare") is None or os.geteuid() != 0:
            self.skipTest("needs unshare and root to mount a small tmpfs")
        with tempfile.TemporaryDirectory() as mount:
            out = os.path.join(mount, "readings.csv")
            script = (f'mount -t tmpfs -o size=8k tmpfs "{mount}" || exit 77; '
                      f'"$0" poll --port "$1" --period 50 --format csv > "{out}"; s=$?; '
                      f'wc -c < "{out}"; exit $s')
            done = subprocess.run(["unshare", "-m", "sh", "-c", script, os.environ["HYGROBENCH_CLI"],
                                   self.sim.link], capture_output=True, text=True, timeout=120)
            self.settle()
            if done.returncode == 77:
                self.skipTest("cannot mount a tmpfs here")
            self.assertEqual(done.returncode, 9, done)
            self.assertEqual(int(done.stdout), 8192)
            self.assertEqual(done.stderr.splitlines()[0], FULL)


if __name__ == "__main__":
    clirun.main()
