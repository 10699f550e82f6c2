"""Harness for end-to-end tests of the real hygrobench process.

Sim  runs sensor-sim on a pty linked at a path of ours; command() sends one
     stdin command and waits for its OK; log() reads its JSON-lines log.
App  copies hygrobench into a temporary directory, writes comm.set there,
     starts it offscreen with the probe preloaded and HYGROBENCH_COM4 set, and
     talks to the probe: get/set/click/pick/light/message/ok, key/menu/choose
     (keys, context menus), file_dialog/accept_file, rows (a table's texts),
     select (a table's row), popup (a context menu's entries in full);
     cpu_ticks() and rss_kb() read /proc/<pid>/stat.
Rig  is a unittest.TestCase base that gives each test a fresh Sim and App.
The build tree is found through HYGROBENCH_EXE, HYGROBENCH_PROBE and
HYGROBENCH_SIM (CTest sets them); a test whose needs are missing exits 77.
"""

import json
import os
import queue
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest

SKIP = 77
WAIT = 15.0  # generous: how long any awaited effect may take under load


def need(*variables):
    """Exits 77 (skipped) unless each variable names an existing file."""
    for variable in variables:
        path = os.environ.get(variable, "")
        if not path or not os.path.exists(path):
            print(f"SKIP: {variable} does not name a built file ({path!r})")
            sys.exit(SKIP)


def wait_for(condition, timeout=WAIT, what="condition"):
    """Polls condition() until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = condition()
        if last:
            return last
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}; last value {last!r}")
        time.sleep(0.02)


def crc16(data):
    """CRC-16/MODBUS, written here from its definition for expected frames."""
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return bytes([crc & 0xFF, crc >> 8])


def request_text(frame):
    """Request as txtCommand shows it: each byte, then one space."""
    return "".join(f"{b:02X} " for b in frame)


def reply_text(data):
    """Reply as txtState shows it: one space, then each byte."""
    return "".join(f" {b:02X}" for b in data)


class ScriptedPeer:
    """A peer that answers each 8-byte request with answer(request): a list
    of (seconds to wait, bytes to send). On a pty of its own, or with
    tcp=True a device server on 127.0.0.1 (each new connection replaces the
    last). The program opens .link; the requests it sent are in .requests."""

    def __init__(self, answer, tcp=False):
        self.answer = answer
        self.requests = []
        self._listener = None
        if tcp:
            self._listener = socket.create_server(("127.0.0.1", 0))
            self.link = "tcp://127.0.0.1:%d" % self._listener.getsockname()[1]
            self._line = None
        else:
            self._line, self._slave = os.openpty()
            self.link = os.ttyname(self._slave)  # the slave stays open while the program reopens it
            tty.setraw(self._line)
        self._done = threading.Event()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        pending = b""
        while not self._done.is_set():
            watched = [f for f in (self._listener, self._line) if f is not None]
            ready, _, _ = select.select(watched, [], [], 0.05)
            if self._listener is not None and self._listener in ready:
                if self._line is not None:
                    self._line.close()
                self._line, _ = self._listener.accept()
                pending = b""
                continue
            if not ready:
                continue
            fd = self._line if isinstance(self._line, int) else self._line.fileno()
            try:
                data = os.read(fd, 256)
            except OSError:
                return
            if not data and self._listener is not None:  # the program hung up
                self._line.close()
                self._line = None
                continue
            pending += data
            while len(pending) >= 8:
                request, pending = pending[:8], pending[8:]
                self.requests.append(request.hex(" ").upper())
                for delay, reply in self.answer(request):
                    time.sleep(delay)
                    os.write(fd, reply)

    def close(self):
        self._done.set()
        self._thread.join(timeout=5)
        if self._listener is not None:
            self._listener.close()
            if self._line is not None:
                self._line.close()
        else:
            os.close(self._line)
            os.close(self._slave)


class Sim:
    """A sensor-sim process whose slave side is linked at `link`."""

    def __init__(self, workdir, *args, link=None):
        self.link = link or os.path.join(workdir, "COM4")
        self.log_path = os.path.join(workdir, "sim.log")
        self._lines = queue.Queue()
        self.stderr = open(os.path.join(workdir, "sim.err"), "w")
        self.proc = subprocess.Popen(
            [os.environ["HYGROBENCH_SIM"], "--link", self.link, "--log", self.log_path, *args],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.stderr,
            text=True, bufsize=1)
        threading.Thread(target=self._read, daemon=True).start()
        self.device = self._expect("READY ").split(" ", 1)[1]

    def _read(self):
        for line in self.proc.stdout:
            self._lines.put(line.rstrip("\n"))
        self._lines.put(None)

    def _expect(self, prefix, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self._lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError(f"sensor-sim: no line starting {prefix!r}") from None
            if line is None:
                raise AssertionError(f"sensor-sim ended while waiting for {prefix!r}")
            if line.startswith("ERR "):
                raise AssertionError(f"sensor-sim refused: {line}")
            if line.startswith(prefix):
                return line

    def command(self, text):
        """Sends one stdin command and returns the lines up to its OK."""
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()
        if text.startswith("reopen-line"):
            self.device = self._expect("READY ").split(" ", 1)[1]
        if text == "stats":
            return json.loads(self._expect("{"))
        return self._expect("OK " + text)

    def log(self):
        """Every event the simulator has logged so far."""
        if not os.path.exists(self.log_path):
            return []
        try:
            return self._read_log()
        except ValueError:
            # A read racing the simulator's append has been seen (rarely, on a
            # loaded machine) to meet a line that does not parse; read once
            # more a moment later. A line that still does not parse is an error.
            time.sleep(0.05)
            return self._read_log()

    def _read_log(self):
        events = []
        with open(self.log_path) as log:
            for line in log:
                if line.endswith("\n"):  # a line still being written is skipped
                    events.append(json.loads(line))
        return events

    def events(self, kind):
        return [e for e in self.log() if e.get("ev") == kind]

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write("quit\n")
                self.proc.stdin.flush()
                self.proc.wait(timeout=5)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout, self.stderr):
            try:
                stream.close()
            except OSError:
                pass


def end_process(proc, grace=5):
    """Ends proc: SIGTERM, then SIGKILL after grace seconds. Nothing if it ended."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class ProbeError(Exception):
    pass


class ProbeClient:
    """The probe's socket in a running program: one JSON line each way.
    Connects once the program listens; fails at once if it ended first."""

    def __init__(self, path, proc, stderr_text):
        def attempt():
            if proc.poll() is not None:
                raise AssertionError(f"hygrobench ended at start-up: {stderr_text()}")
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                s.connect(path)
                return s
            except OSError:
                s.close()
                return None
        self._sock = wait_for(attempt, what="the probe's socket")
        self._sock.settimeout(WAIT)
        self._buffer = b""

    def call(self, op, **args):
        """One probe request; returns its reply, raises ProbeError if refused."""
        request = dict(args, op=op)
        self._sock.sendall(json.dumps(request).encode() + b"\n")
        while b"\n" not in self._buffer:
            chunk = self._sock.recv(65536)
            if not chunk:
                raise ProbeError(f"probe closed the connection during {request}")
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        reply = json.loads(line)
        if not reply.get("ok"):
            raise ProbeError(reply.get("error", "refused"))
        return reply

    def close(self):
        self._sock.close()


def copy_modules(program, directory):
    """The modules built beside program (hygrobench-net, hygrobench-trend),
    copied into directory, where a copy of the program looks for them."""
    here = os.path.dirname(os.path.abspath(program))
    for name in sorted(os.listdir(here)):
        if name.startswith("hygrobench-") and name.endswith((".so", ".dll")):
            shutil.copy2(os.path.join(here, name), os.path.join(directory, name))


class App:
    """The real hygrobench, started from a copy in workdir with its comm.set.

    wrap, if given, turns (argv, env) into the command that is started, e.g.
    the program under a profiler. comm_set=None writes no comm.set: the test
    has put there what it wants, or nothing. modules=False leaves the
    program's modules out of the copy.
    """

    def __init__(self, workdir, device, comm_set=b"4,9600\r\n", port=4, env=None, wrap=None, modules=True):
        self.dir = os.path.join(workdir, "app")
        os.makedirs(self.dir, exist_ok=True)
        exe = os.path.join(self.dir, "hygrobench")
        # A fresh copy under the name: the text of a copy that just ended may
        # still be busy for a moment (ETXTBSY), but its name can be removed.
        if os.path.lexists(exe):
            os.remove(exe)
        shutil.copy2(os.environ["HYGROBENCH_EXE"], exe)
        if modules:
            copy_modules(os.environ["HYGROBENCH_EXE"], self.dir)
        if comm_set is not None:
            with open(os.path.join(self.dir, "comm.set"), "wb") as f:
                f.write(comm_set)
        self.socket_path = os.path.join(workdir, "probe.sock")
        full_env = dict(os.environ)
        full_env.update({
            "QT_QPA_PLATFORM": os.environ.get("QT_QPA_PLATFORM", "offscreen"),
            "LD_PRELOAD": os.environ["HYGROBENCH_PROBE"],
            "HYGROBENCH_PROBE_SOCKET": self.socket_path,
            f"HYGROBENCH_COM{port}": device,
        })
        full_env.update(env or {})
        self.stderr_path = os.path.join(workdir, "app.err")
        self._stderr = open(self.stderr_path, "w")
        argv = [exe]
        if wrap:
            argv, full_env = wrap(argv, full_env)
        self.proc = subprocess.Popen(argv, cwd=workdir, env=full_env,
                                     stdout=self._stderr, stderr=self._stderr)
        self._probe = None
        try:
            self._probe = ProbeClient(self.socket_path, self.proc, self.stderr_text)
        except BaseException:
            self.proc.kill()  # never leave a program behind that no test can reach
            self.proc.wait()
            self._stderr.close()
            raise

    def stderr_text(self):
        with open(self.stderr_path) as f:
            return f.read()

    def call(self, op, **args):
        """One probe request; returns its reply, raises ProbeError if refused."""
        return self._probe.call(op, **args)

    def get(self, name):
        return self.call("get", name=name)["text"]

    def index(self, name):
        return self.call("get", name=name)["index"]

    def set(self, name, text):
        self.call("set", name=name, text=text)

    def click(self, name):
        """Clicks a button; True when the click left a modal box open."""
        return self.call("click", name=name)["modal"]

    def pick(self, name, index):
        return self.call("pick", name=name, index=index)["modal"]

    def light(self):
        return self.call("light")["light"]

    def show(self, name, shown=True):
        """Shows or hides a widget (the window: "frmMain")."""
        self.call("visible", name=name, shown=shown)

    def message(self):
        """The open message box as {text, title, icon}, or None."""
        reply = self.call("message")
        return reply if reply["open"] else None

    def ok(self):
        self.call("ok")

    def key(self, name, keys):
        """Presses keys such as "F2" on a widget; True when a modal box opened."""
        return self.call("key", name=name, keys=keys)["modal"]

    def menu(self, name):
        """Right-clicks the widget; the open context menu's [(text, enabled)], or None."""
        popup = self.call("menu", name=name)["popup"]
        return [(e["text"], e["enabled"]) for e in popup["entries"]] if popup else None

    def popup(self, name):
        """Right-clicks the widget; the open menu's entries as dicts (text,
        enabled, checked for a checkable one), or None."""
        popup = self.call("menu", name=name)["popup"]
        return popup["entries"] if popup else None

    def select(self, name, row):
        """Selects a row of a table view, as a click on it would."""
        self.call("select", name=name, row=row)

    def choose(self, text):
        """Chooses an entry of the open popup menu; True when a modal box or dialog opened."""
        return self.call("menuitem", text=text)["modal"]

    def file_dialog(self):
        """The open file dialog as {title, file, directory}; raises if none is open."""
        return self.call("filedialog")

    def accept_file(self, path):
        """Types path into the open file dialog and accepts it; True when a box opened."""
        return self.call("filedialog", path=path)["modal"]

    def rows(self, name):
        """A table view's header texts and rows (lists of display texts)."""
        reply = self.call("rows", name=name)
        return reply["columns"], reply["rows"]

    def wait_text(self, name, expected, timeout=WAIT):
        wait_for(lambda: self.get(name) == expected, timeout,
                 f"{name} to show {expected!r} (shows {self.get(name)!r})")

    def wait_message(self, timeout=WAIT):
        return wait_for(self.message, timeout, "a message box")

    def _stat(self):
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return fields  # fields[0] is the state, the third field of the file

    def cpu_ticks(self):
        """User plus system CPU time of the process, in clock ticks."""
        fields = self._stat()
        return int(fields[11]) + int(fields[12])

    def rss_kb(self):
        return int(self._stat()[21]) * os.sysconf("SC_PAGE_SIZE") // 1024

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        """Ends the process; returns its exit status (None if it was killed)."""
        if self._probe:
            self._probe.close()
        status = self.proc.poll()
        end_process(self.proc)
        self._stderr.close()
        return status


def stop_checked(test, app):
    """Stops app, failing test if the process had ended by itself (a crash)."""
    crashed = not app.alive()
    app.stop()
    if crashed:
        test.fail(f"hygrobench ended during the test: {app.stderr_text()}")


class Rig(unittest.TestCase):
    """Each test gets a simulator (SIM_ARGS) and the tool opened on it."""

    SIM_ARGS = ("--no-drift",)

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="hygrobench-e2e-")
        self.sim = Sim(self.workdir, *self.SIM_ARGS)
        self.addCleanup(self.sim.stop)
        self.app = App(self.workdir, self.sim.link, env=self.app_env())
        self.addCleanup(self._stop_app)

    def app_env(self):
        """Variables the program gets beyond the harness's own; none here."""
        return None

    def _stop_app(self):
        try:
            stop_checked(self, self.app)
        finally:
            shutil.rmtree(self.workdir, ignore_errors=True)

    def query(self):
        """Clicks 单次 and waits for the simulator's answer to be shown."""
        replies = len(self.sim.events("tx"))
        self.assertFalse(self.app.click("comDoOnce"), self.app.message())
        wait_for(lambda: len(self.sim.events("tx")) > replies, what="the simulator's reply")
        tx = self.sim.events("tx")[-1]
        self.app.wait_text("txtState", " " + tx["hex"])
        return tx


def main(*variables):
    """Runs the calling file's tests once the built files they need exist."""
    need("HYGROBENCH_EXE", "HYGROBENCH_PROBE", *variables)
    unittest.main(verbosity=2)
