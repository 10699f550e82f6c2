"""What the reliability tests add to the end-to-end harness.

Bench  a simulator and the real hygrobench in one temporary directory, with
       the timer peek preloaded beside the probe (HYGROBENCH_TIMERPEEK), so a
       test can read Timer2's state; holder() starts a second hygrobench that
       holds the same port.
Also: CPU use over one second, whether the process holds a device open, and
the EventCount that a simulator log implies.
"""

import functools

import json
import os
import shutil
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import harness  # noqa: E402
from harness import App, Sim, crc16, reply_text, wait_for  # noqa: E402,F401

IDLE_TICKS = 5  # CPU clock ticks (of 100 per second) allowed in one idle second


def cpu_ticks_in_one_second(app):
    """User plus system CPU ticks the process spends over one second."""
    before = app.cpu_ticks()
    time.sleep(1.0)
    return app.cpu_ticks() - before


def holds(app, device):
    """True when the process has `device` (a /dev/pts path) open."""
    return pid_holds(app.proc.pid, device)


def pid_holds(pid, device):
    """True when process pid has `device` open."""
    fd_dir = f"/proc/{pid}/fd"
    for fd in os.listdir(fd_dir):
        try:
            if os.readlink(os.path.join(fd_dir, fd)) == device:
                return True
        except OSError:
            pass  # closed while we looked
    return False


def is_exception(data, function=3):
    """True for a whole exception reply to a request of `function`: five
    bytes, the function with its top bit set, and their CRC."""
    return len(data) == 5 and data[1] == function | 0x80 and crc16(data[:3]) == data[3:]


def events_implied(reply, reply_len=9):
    """EventCount rise for one reply as it reached the tool in one piece.

    A whole exception reply counts the event and one corruption; other
    replies of fewer than reply_len bytes raise no event; a reply whose CRC
    over its first reply_len bytes is wrong counts the event and one
    corruption; a valid one counts the event and one per register reading 65535.
    """
    if is_exception(reply):
        return 2
    if len(reply) < reply_len:
        return 0
    head = reply[:reply_len]
    if crc16(head[:-2]) != head[-2:]:
        return 2
    readings = [head[p] * 256 + head[p + 1] for p in range(3, reply_len - 3, 2)]
    return 1 + readings.count(0xFFFF)


@functools.lru_cache(maxsize=None)
def segment_events(segment, reply_len=9):
    """The EventCount rises possible for `segment`, the bytes that reached the
    tool between two requests' discards, as a frozenset.

    An event comes once reply_len bytes are in, or once the bytes in are
    exactly a whole exception reply; it takes what has arrived by then and
    discards what the driver holds besides, so the next event counts from any
    later byte. An exception reply followed closely by more bytes may instead
    be taken with them at the threshold.
    """
    possible = set()
    if is_exception(segment[:5]):
        possible |= {2 + rest for taken in range(5, len(segment) + 1)
                     for rest in segment_events(segment[taken:], reply_len)}
        if len(segment) == 5:
            return frozenset(possible)  # nothing after it: always taken
    if len(segment) < reply_len:
        return frozenset(possible | {0})
    first = events_implied(segment[:reply_len], reply_len)
    possible |= {first + rest for taken in range(reply_len, len(segment) + 1)
                 for rest in segment_events(segment[taken:], reply_len)}
    return frozenset(possible)


def events_range(log, reply_len=9):
    """(lowest, highest, late) EventCount rise that a polling log allows.

    The replies' bytes go out one after the other; the discard before each
    request cuts that stream. A reply whose last byte left before the request
    arrived (its "t_end" before the request's "t") was all in before the
    discard; bytes that left after the request arrived come after it. Of a
    reply still going out when the request arrived (late: "t" before the
    request, "t_end" after it), any first part may have come before the
    discard and been dropped, the rest joins the next reply; so for the polls
    it touches the log allows a range. `late` counts those requests.
    """
    requests, replies, answered = [], [], []
    for n, event in enumerate(log):
        if event["ev"] == "rx":
            requests.append(event["t"])
            withheld = n + 1 < len(log) and log[n + 1]["ev"] == "noreply"
            answered.append(not withheld)  # a withheld reply is logged right after its request
        elif event["ev"] == "tx":
            replies.append((event["t"], event["t_end"], bytes.fromhex(event["hex"])))
    stream = b"".join(reply for _, _, reply in replies)
    ends = [0]
    for _, _, reply in replies:
        ends.append(ends[-1] + len(reply))

    cuts, late = [], 0
    done = owed = 0  # replies all out before the request; replies to earlier requests
    for t, answers in zip(requests, answered):
        while done < len(replies) and replies[done][1] < t:
            done += 1
        low = high = ends[done]
        if done < min(owed, len(replies)):  # an earlier request's reply was still to come
            late += 1
            if replies[done][0] < t:
                high = ends[done + 1] - 1  # its last byte at least came after
        cuts.append((low, high))
        owed += answers
    cuts.append((len(stream), len(stream)))  # no discard after the last reply

    # Lowest and highest count so far for each place of the latest cut.
    totals = {0: (0, 0)}
    for low, high in cuts:
        following = {}
        for at, (least, most) in totals.items():
            for cut in range(max(low, at), high + 1):
                possible = segment_events(stream[at:cut], reply_len)
                was = following.get(cut, (float("inf"), float("-inf")))
                following[cut] = (min(was[0], least + min(possible)),
                                  max(was[1], most + max(possible)))
        totals = following
    return (min(least for least, _ in totals.values()),
            max(most for _, most in totals.values()), late)


class TimerPeek:
    """Client of the timer peek preloaded into the program."""

    def __init__(self, path):
        self._sock = wait_for(lambda: self._connect(path), what="the timer peek's socket")
        self._buffer = b""

    @staticmethod
    def _connect(path):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(path)
            s.settimeout(harness.WAIT)
            return s
        except OSError:
            s.close()
            return None

    def state(self, name="Timer2"):
        self._sock.sendall(name.encode() + b"\n")
        while b"\n" not in self._buffer:
            chunk = self._sock.recv(4096)
            if not chunk:
                raise AssertionError("the timer peek closed its connection")
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return json.loads(line)

    def close(self):
        self._sock.close()


class Bench:
    """A simulator and the tool opened on it; stop() ends both and tidies up."""

    def __init__(self, sim_args=("--no-drift",), comm_set=b"4,9600\r\n", env=None,
                 before_app=None):
        self.workdir = tempfile.mkdtemp(prefix="hygrobench-rel-")
        self._others = []
        self.sim = Sim(self.workdir, *sim_args)
        if before_app:
            before_app(self)
        peek_socket = os.path.join(self.workdir, "timerpeek.sock")
        full_env = {
            "LD_PRELOAD": os.environ["HYGROBENCH_PROBE"] + ":" + os.environ["HYGROBENCH_TIMERPEEK"],
            "HYGROBENCH_TIMERPEEK_SOCKET": peek_socket,
        }
        full_env.update(env or {})
        self.app = App(self.workdir, self.sim.link, comm_set=comm_set, env=full_env)
        self.peek = TimerPeek(peek_socket)
        self.app.get("Combo1")  # answered once start-up is over

    def holder(self):
        """A second hygrobench that opens COM4, the same port, at its start."""
        workdir = tempfile.mkdtemp(prefix="hygrobench-rel-holder-")
        other = App(workdir, self.sim.link)
        self._others.append((other, workdir))
        other.get("Combo1")  # answered once start-up, which opens the port, is over
        return other

    def release(self, holder):
        holder.stop()
        for other, workdir in list(self._others):
            if other is holder:
                shutil.rmtree(workdir, ignore_errors=True)
                self._others.remove((other, workdir))

    def stop(self):
        """Ends everything; returns the tool's output if it had ended by itself."""
        crashed = not self.app.alive()
        self.peek.close()
        self.app.stop()
        output = self.app.stderr_text() if crashed else None
        for other, workdir in self._others:
            other.stop()
            shutil.rmtree(workdir, ignore_errors=True)
        self.sim.stop()
        shutil.rmtree(self.workdir, ignore_errors=True)
        return output


def main(*variables):
    harness.main("HYGROBENCH_SIM", "HYGROBENCH_TIMERPEEK", *variables)
