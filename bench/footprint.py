"""Start-up time, memory and CPU of the real hygrobench beside a bare Qt
Widgets window (bench/bare_window.cpp) and the floor program
(bench/floor_window.cpp).

(a) Start-up: the tool and the bare window are started in turn, R times each
    after one warm-up run of each that is not counted; each round takes them
    in an order of its own (shuffled, the same from run to run), so that no
    program always follows the same other one: a program started right after
    another that loads the same libraries starts faster. The tool starts as a
    technician starts it: its own copy of the executable in a temporary
    directory, comm.set "4,9600" beside it, COM4 on a running sensor-sim, so
    start-up opens the port. The bare window shows a text in each of the
    tool's three fonts (bench/ToolFonts.h), Chinese and, for comparison, Latin,
    and a third time with every character the tool's window shows at its first
    paint in the font it is shown in (bare_window --designed-texts): what the
    designed texts alone cost, the floor under the tool's window.
    libhygrobench_showstamp is preloaded into both:
    it stamps the moment the first window has been exposed, painted and
    flushed (CLOCK_MONOTONIC, the clock of time.monotonic_ns(), read right
    before the process is started), VmRSS, the private dirty memory and the
    font files mapped then (the fonts really used, whatever fontconfig chose);
    VmRSS and private dirty are read again 1 s later. Ratios are tool / bare
    window: of the median times, and of the medians 1 s after shown.
(b) CPU: the tool (with the end-to-end probe, to drive it) with COM4 open and
    not polling, then polling at 50 ms in two halves with the floor program
    and the stock-widget floor (floor_window --stock) each polling its own
    simulator between them, then the tool with its window
    hidden (the ticks without any painting); the bare window idle, for
    reference; the tool after the simulator closed the line, first when not
    polling, then when polling as the line closed. The simulators drift, as a
    sensor does. CPU is the time on a CPU of all the process's threads plus
    the X server's (the program is the only client of this Xvfb), from
    /proc/<pid>/task/*/schedstat at the start and the end of each sample, as
    a percent of one core; requests ("ticks") are the simulator's rx events
    within the sample; wake-ups are the program's context switches.

By default on the xcb platform, under an Xvfb started here on a free display
(ended at the end); with --offscreen on the offscreen platform.

With --base EXE another build of the tool (say main's) starts in the same
rounds, as the tool does, and is compared with the same bare window: two
trees measured side by side in one run. --startup-only leaves out (b).

Usage: footprint.py [--offscreen] [--quick] [--runs R] [--seconds S] [--base EXE]
                    [--startup-only] [--json FILE]
       (R 20 and S 20 by default; --quick: R 3, S 3)

Built files from HYGROBENCH_EXE, HYGROBENCH_SIM, HYGROBENCH_PROBE,
HYGROBENCH_BARE (bare_window), HYGROBENCH_FLOOR (floor_window) and
HYGROBENCH_SHOWSTAMP (the stamp library). Figures are reported, never judged;
the exit status is not zero only when the benchmark could not run.
"""

import argparse
import contextlib
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from benchrig import App, Sim, end_process, holds, pid_holds, wait_for
from harness import copy_modules  # noqa: E402 (benchrig puts the harness on the path)

FILES = ("HYGROBENCH_EXE", "HYGROBENCH_SIM", "HYGROBENCH_PROBE",
         "HYGROBENCH_BARE", "HYGROBENCH_FLOOR", "HYGROBENCH_SHOWSTAMP")
CJK_TEXT = "温湿度传感器"
LATIN_TEXT = "Hello"
SHOWN_TIMEOUT = 30.0
HZ = os.sysconf("SC_CLK_TCK")


def require():
    for variable in FILES:
        path = os.environ.get(variable, "")
        if not path or not os.path.exists(path):
            sys.exit(f"{variable} does not name a built file ({path!r})")
        # The programs run in other directories: LD_PRELOAD needs a full path.
        os.environ[variable] = os.path.abspath(path)


class Xvfb:
    """An X server of our own on the first free display from :87."""

    def __init__(self, workdir):
        self._log = open(os.path.join(workdir, "xvfb.log"), "w")
        self.proc = None
        for number in range(87, 160):
            if (os.path.exists(f"/tmp/.X{number}-lock")
                    or os.path.exists(f"/tmp/.X11-unix/X{number}")):
                continue
            proc = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                stdout=self._log, stderr=self._log)
            deadline = time.monotonic() + 10
            while proc.poll() is None and time.monotonic() < deadline:
                if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                    self.proc = proc
                    self.display = f":{number}"
                    return
                time.sleep(0.02)
            end_process(proc)  # taken meanwhile, or too slow: the next one
        self._log.close()
        sys.exit("no free X display for Xvfb between :87 and :159")

    def stop(self):
        if self.proc:
            end_process(self.proc)
        self._log.close()


def vmrss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError(f"no VmRSS for process {pid}")


def private_dirty_kb(pid):
    """Private dirty memory of pid: its own written pages (heap, glyph caches,
    relocated data), which no other process shares."""
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            if line.startswith("Private_Dirty:"):
                return int(line.split()[1])
    raise RuntimeError(f"no Private_Dirty for process {pid}")


def read_stamp(path):
    """{ns, rss_kb, private_dirty_kb, fonts} from the stamp file, or None while
    it has no whole line."""
    try:
        with open(path) as f:
            text = f.read()
    except FileNotFoundError:
        return None
    if not text.endswith("\n"):
        return None
    lines = text.splitlines()
    if len(lines) != 1:
        raise RuntimeError(f"the stamp file holds {len(lines)} lines: {text!r}")
    fields = lines[0].split()
    if len(fields) != 8 or fields[0] != "shown" or fields[2:7:2] != ["rss_kb", "private_dirty_kb", "fonts"]:
        raise RuntimeError(f"not a stamp line: {lines[0]!r}")
    fonts = [] if fields[7] == "-" else fields[7].split(",")
    return {"ns": int(fields[1]), "rss_kb": int(fields[3]), "private_dirty_kb": int(fields[5]),
            "fonts": fonts}


class Launcher:
    """Starts a program with the stamp preloaded on the chosen platform."""

    def __init__(self, workdir, platform, display):
        self.workdir = workdir
        self.stamp = os.path.join(workdir, "shown.txt")
        self.env = dict(os.environ)
        self.env.pop("LD_PRELOAD", None)
        self.env.update({
            "QT_QPA_PLATFORM": platform,
            "LD_PRELOAD": os.environ["HYGROBENCH_SHOWSTAMP"],
            "HB_SHOWSTAMP_OUT": self.stamp,
        })
        if display:
            self.env["DISPLAY"] = display
        self.err_path = os.path.join(workdir, "program.err")

    def start(self, argv, extra_env=None, wrap=None):
        """Starts argv (through wrap(argv, env), if given); returns (process,
        start ns). The stamp file is fresh."""
        if os.path.exists(self.stamp):
            os.remove(self.stamp)
        env = dict(self.env, **(extra_env or {}))
        if wrap:
            argv, env = wrap(argv, env)
        err = open(self.err_path, "w")
        start_ns = time.monotonic_ns()
        proc = subprocess.Popen(argv, cwd=self.workdir, env=env, stdout=err, stderr=err)
        err.close()
        return proc, start_ns

    def wait_shown(self, proc, what):
        def shown():
            stamp = read_stamp(self.stamp)
            if stamp is None and proc.poll() is not None:
                with open(self.err_path) as f:
                    raise RuntimeError(f"{what} ended before its window was shown: {f.read()}")
            return stamp
        return wait_for(shown, timeout=SHOWN_TIMEOUT, what=f"{what}'s window to be shown")

    def run_once(self, argv, what, extra_env=None, check=None):
        """One start: ms to shown, RSS at shown and 1 s later, check(proc)."""
        proc, start_ns = self.start(argv, extra_env)
        try:
            stamp = self.wait_shown(proc, what)
            shown_ns = stamp["ns"]
            time.sleep(max(0.0, (shown_ns + 1_000_000_000 - time.monotonic_ns()) / 1e9))
            rss_settled = vmrss_kb(proc.pid)
            dirty_settled = private_dirty_kb(proc.pid)
            checked = check(proc) if check else None
            read_stamp(self.stamp)  # raises if a second line came meanwhile
            if proc.poll() is not None:
                raise RuntimeError(f"{what} ended within a second of showing its window")
        finally:
            end_process(proc)
        return {"ms": (shown_ns - start_ns) / 1e6, "rss_shown": stamp["rss_kb"],
                "rss_settled": rss_settled, "dirty_shown": stamp["private_dirty_kb"],
                "dirty_settled": dirty_settled, "fonts": stamp["fonts"], "check": checked}


def summary(runs):
    return {
        "median_ms": round(statistics.median(r["ms"] for r in runs), 3),
        "min_ms": round(min(r["ms"] for r in runs), 3),
        "rss_shown_kb": statistics.median(r["rss_shown"] for r in runs),
        "rss_settled_kb": statistics.median(r["rss_settled"] for r in runs),
        "private_dirty_shown_kb": statistics.median(r["dirty_shown"] for r in runs),
        "private_dirty_settled_kb": statistics.median(r["dirty_settled"] for r in runs),
        # The font files mapped once shown, as most runs had them.
        "fonts": statistics.mode(",".join(r["fonts"]) for r in runs).split(","),
    }


def tool_copy(workdir, built=None, name="tool"):
    """A copy of the tool (HYGROBENCH_EXE, or `built`) in workdir/name with
    its modules, and comm.set for COM4 at 9600 beside it."""
    appdir = os.path.join(workdir, name)
    os.makedirs(appdir)
    source = built or os.environ["HYGROBENCH_EXE"]
    exe = os.path.join(appdir, "hygrobench")
    shutil.copy2(source, exe)
    copy_modules(source, appdir)
    # Written back before it runs: the pages of a file not yet written back
    # count as the process's private dirty memory where it maps them, which
    # the bare window, run from its build tree, does not pay.
    for copied in os.listdir(appdir):
        with open(os.path.join(appdir, copied), "rb") as f:
            os.fsync(f.fileno())
    with open(os.path.join(appdir, "comm.set"), "wb") as f:
        f.write(b"4,9600\r\n")
    return exe


def startup(workdir, platform, display, runs, base=None):
    sim = Sim(workdir)
    try:
        launcher = Launcher(workdir, platform, display)
        bare = os.environ["HYGROBENCH_BARE"]

        def tool(exe, what):
            return lambda: launcher.run_once([exe], what, {"HYGROBENCH_COM4": sim.link},
                                             check=lambda proc: pid_holds(proc.pid, sim.device))
        programs = {"hygrobench": tool(tool_copy(workdir), "hygrobench")}
        if base:
            programs["base"] = tool(tool_copy(workdir, base, "base"), "the base hygrobench")
        programs.update({
            "bare_cjk": lambda: launcher.run_once([bare, CJK_TEXT], "bare_window"),
            "bare_latin": lambda: launcher.run_once([bare, LATIN_TEXT], "bare_window"),
            "bare_designed": lambda: launcher.run_once([bare, "--designed-texts"], "bare_window"),
        })
        names = list(programs)
        for name in names:  # warm-up: page cache, font cache
            programs[name]()
        results = {name: [] for name in names}
        order = random.Random(0)
        for _ in range(runs):
            for name in order.sample(names, len(names)):
                results[name].append(programs[name]())
        return results
    finally:
        sim.stop()


# ---- CPU ----

def task_cpu_ns(pid):
    """Nanoseconds on a CPU of each thread of pid, by thread id."""
    times = {}
    base = f"/proc/{pid}/task"
    for tid in os.listdir(base):
        try:
            with open(f"{base}/{tid}/schedstat") as f:
                times[tid] = int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # the thread ended while we looked
    return times


def task_switches(pid):
    """Context switches of all threads of pid: how often it woke up."""
    total = 0
    base = f"/proc/{pid}/task"
    for tid in os.listdir(base):
        try:
            with open(f"{base}/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total


def clock_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def sample_cpu(pid, seconds, xserver=None):
    """CPU of pid over `seconds`, from its threads' schedstat, and of the X
    server (its pid, if any) over the same time: the tool's window is the only
    client of the benchmark's own Xvfb, so all of that server's work is done
    for it. "percent" counts both."""
    def read():
        x = sum(task_cpu_ns(xserver).values()) if xserver else 0
        return task_cpu_ns(pid), task_switches(pid), clock_ticks(pid), x
    cpu0, switches0, ticks0, x0 = read()
    t0 = time.monotonic()
    time.sleep(seconds)
    cpu1, switches1, ticks1, x1 = read()
    t1 = time.monotonic()
    sample = {
        "t0": t0, "t1": t1, "seconds": t1 - t0,
        "process_ns": sum(ns - cpu0.get(tid, 0) for tid, ns in cpu1.items()),
        "x_ns": x1 - x0, "switches": switches1 - switches0,
        "threads": len(cpu1), "threads_ended": len(set(cpu0) - set(cpu1)),
        "clock_ticks_per_s": (ticks1 - ticks0) / (t1 - t0),
    }
    return derive(sample)


def derive(sample):
    """The figures worked out from a sample's sums (again after merging)."""
    seconds = sample["seconds"]
    sample["cpu_ns"] = sample["process_ns"] + sample["x_ns"]
    sample["percent"] = 100.0 * sample["cpu_ns"] / (seconds * 1e9)
    sample["process_percent"] = 100.0 * sample["process_ns"] / (seconds * 1e9)
    sample["x_percent"] = 100.0 * sample["x_ns"] / (seconds * 1e9)
    sample["wakeups_per_s"] = sample["switches"] / seconds
    ticks = sample.get("ticks")
    if ticks is not None:
        sample["us_per_tick"] = sample["cpu_ns"] / 1000.0 / ticks if ticks else None
        sample["wakeups_per_tick"] = sample["switches"] / ticks if ticks else None
    return sample


def merge(a, b):
    """Two samples of the same case as one."""
    out = dict(a)
    for key in ("seconds", "process_ns", "x_ns", "switches", "ticks", "threads_ended"):
        out[key] = a[key] + b[key]
    return derive(out)


def close_line(sim, app):
    device = sim.device
    sim.command("close-line")
    wait_for(lambda: not holds(app, device), timeout=10, what="the tool to close the port")


def start_polling(app):
    app.set("txtTimerSet", "50")
    if app.click("cmdOneM"):
        raise RuntimeError(f"polling at 50 ms refused: {app.message()}")


@contextlib.contextmanager
def tool_on_sim(workdir, name, env):
    """A fresh simulator (drifting, as a sensor does) and the tool with COM4
    open on it, in workdir/name."""
    where = os.path.join(workdir, name)
    os.makedirs(where)
    sim = Sim(where)
    app = None
    try:
        app = App(where, sim.link, env=env)
        time.sleep(1.0)
        yield sim, app
        if not app.alive():
            raise RuntimeError(f"hygrobench ended during the {name} samples")
    finally:
        if app:
            app.stop()
        sim.stop()


def floor_env(platform, display):
    env = dict(os.environ, QT_QPA_PLATFORM=platform)
    env.pop("LD_PRELOAD", None)
    if display:
        env["DISPLAY"] = display
    return env


@contextlib.contextmanager
def floor_on_sim(workdir, name, platform, display, period=50, stock=False):
    """A fresh simulator and the floor program (its stock-widget face with
    `stock`) polling it every `period` ms."""
    where = os.path.join(workdir, name)
    os.makedirs(where)
    sim = Sim(where)
    proc = None
    try:
        with open(os.path.join(where, "floor.err"), "w") as err:
            proc = subprocess.Popen([os.environ["HYGROBENCH_FLOOR"], *(["--stock"] if stock else []),
                                     sim.link, str(period)], cwd=where,
                                    env=floor_env(platform, display), stdout=err, stderr=err)
        wait_for(lambda: len(sim.events("rx")) >= 3 or proc.poll() is not None,
                 timeout=15, what="the floor program's first requests")
        if proc.poll() is not None:
            raise RuntimeError(f"floor_window ended: status {proc.returncode}")
        yield sim, proc
        if proc.poll() is not None:
            raise RuntimeError(f"floor_window ended during the {name} samples")
    finally:
        if proc:
            end_process(proc)
        sim.stop()


def polling_sample(sim, pid, seconds, xserver):
    sample = sample_cpu(pid, seconds, xserver)
    sample["ticks"] = sum(1 for e in sim.events("rx") if sample["t0"] <= e["t"] <= sample["t1"])
    return derive(sample)


def cpu(workdir, platform, display, seconds, xserver=None):
    """The CPU cases; the floor programs' polling samples are taken between
    the two halves of the tool's, so that a change of the machine's load weighs on
    both alike (never both at once: they would share the X server)."""
    env = {"QT_QPA_PLATFORM": platform}
    if display:
        env["DISPLAY"] = display
    closed_seconds = min(seconds, 5.0)
    out = {}

    with tool_on_sim(workdir, "cpu1", env) as (sim, app):
        out["open_idle"] = sample_cpu(app.proc.pid, closed_seconds, xserver)
        start_polling(app)
        time.sleep(1.0)
        first = polling_sample(sim, app.proc.pid, seconds / 2, xserver)
        app.click("cmdStopOnce")
        with floor_on_sim(workdir, "floor", platform, display) as (floor_sim, floor):
            time.sleep(1.0)
            out["floor_polling"] = polling_sample(floor_sim, floor.pid, seconds, xserver)
        with floor_on_sim(workdir, "stock", platform, display, stock=True) as (floor_sim, floor):
            time.sleep(1.0)
            out["stock_floor_polling"] = polling_sample(floor_sim, floor.pid, seconds, xserver)
        start_polling(app)
        time.sleep(1.0)
        out["polling"] = merge(first, polling_sample(sim, app.proc.pid, seconds / 2, xserver))
        # The same ticks with the window hidden: everything but the painting.
        app.show("frmMain", False)
        time.sleep(1.0)
        out["polling_hidden"] = polling_sample(sim, app.proc.pid, seconds, xserver)
        app.show("frmMain", True)
        app.click("cmdStopOnce")
        close_line(sim, app)
        time.sleep(1.0)
        out["closed_idle"] = sample_cpu(app.proc.pid, closed_seconds, xserver)

    with tool_on_sim(workdir, "cpu2", env) as (sim, app):
        start_polling(app)
        time.sleep(0.5)
        close_line(sim, app)
        box = wait_for(app.message, timeout=10, what="the query's message box")
        time.sleep(1.0)
        sample = sample_cpu(app.proc.pid, closed_seconds, xserver)
        sample["box"] = box["text"]
        out["closed_while_polling"] = sample

    three = os.path.join(workdir, "cpu3")
    os.makedirs(three)
    launcher = Launcher(three, platform, display)
    proc, _ = launcher.start([os.environ["HYGROBENCH_BARE"], CJK_TEXT])
    try:
        launcher.wait_shown(proc, "bare_window")
        time.sleep(1.0)
        out["bare_idle"] = sample_cpu(proc.pid, seconds, xserver)
    finally:
        end_process(proc)
    return out


# ---- report ----

def print_startup(results, runs):
    print(f"start-up, {runs} runs each after one warm-up run (process start to first window "
          "exposed and painted; RSS and private dirty at shown and 1 s later, medians)")
    labels = {"hygrobench": "hygrobench", "base": "base build", "bare_cjk": f"bare {CJK_TEXT}",
              "bare_latin": f"bare {LATIN_TEXT}", "bare_designed": "bare, designed texts"}
    for name, rows in results.items():
        s = summary(rows)
        times = [r["ms"] for r in rows]
        line = (f"  {labels[name]:<20} median {s['median_ms']:8.2f} ms  min {s['min_ms']:8.2f} "
                f"max {max(times):8.2f} ms   RSS {s['rss_shown_kb']:>8} kB shown, "
                f"{s['rss_settled_kb']:>8} kB 1 s later; private dirty {s['private_dirty_shown_kb']:>8} kB "
                f"shown, {s['private_dirty_settled_kb']:>8} kB 1 s later")
        if name in ("hygrobench", "base"):
            opened = sum(1 for r in rows if r["check"])
            line += f"   (COM4 open in {opened} of {len(rows)} runs)"
        print(line)
        print(f"    font files mapped once shown: {', '.join(s['fonts'])}")


def main(argv):
    parser = argparse.ArgumentParser(description="Start-up, memory and CPU beside a bare window")
    parser.add_argument("--offscreen", action="store_true", help="offscreen platform, no Xvfb")
    parser.add_argument("--quick", action="store_true", help="3 runs, 3 s samples")
    parser.add_argument("--runs", type=int, help="start-ups of each program (default 20)")
    parser.add_argument("--seconds", type=float, help="length of the CPU samples (default 20)")
    parser.add_argument("--base", metavar="EXE", help="another build of hygrobench, in the same rounds")
    parser.add_argument("--startup-only", action="store_true", help="no CPU samples")
    parser.add_argument("--json", metavar="FILE", help="also write the figures as one JSON object")
    args = parser.parse_args(argv)
    if args.base and not os.path.exists(args.base):
        sys.exit(f"--base does not name a built file ({args.base!r})")
    runs = args.runs or (3 if args.quick else 20)
    seconds = args.seconds or (3.0 if args.quick else 20.0)
    require()
    platform = "offscreen" if args.offscreen else "xcb"

    workdir = tempfile.mkdtemp(prefix="hygrobench-footprint-")
    xvfb = None
    try:
        display = None
        if platform == "xcb":
            xvfb = Xvfb(workdir)
            display = xvfb.display
            print(f"platform xcb on Xvfb {display} (1280x1024x24)")
        else:
            print("platform offscreen")

        results = startup(workdir, platform, display, runs, args.base)
        print_startup(results, runs)
        figures = {"platform": platform, "runs": runs, "startup": {}}
        bares = (("cjk", "bare_cjk"), ("latin", "bare_latin"), ("designed", "bare_designed"))
        # Each build over each bare window, and the designed texts alone over
        # the bare window: the floor under the tool's.
        pairs = [(top, prefix, key, name) for top, prefix in (("hygrobench", ""), ("base", "base_"))
                 if top in results for key, name in bares]
        pairs.append(("bare_designed", "designed_", "cjk", "bare_cjk"))
        for top_name, prefix, key, name in pairs:
            top, bare = summary(results[top_name]), summary(results[name])
            figures["startup"][top_name] = top
            figures["startup"][name] = bare
            ratio_time = top["median_ms"] / bare["median_ms"]
            ratio_rss = top["rss_settled_kb"] / bare["rss_settled_kb"]
            ratio_rss_shown = top["rss_shown_kb"] / bare["rss_shown_kb"]
            ratio_dirty = top["private_dirty_settled_kb"] / bare["private_dirty_settled_kb"]
            figures["startup"][f"{prefix}ratio_time_{key}"] = round(ratio_time, 3)
            figures["startup"][f"{prefix}ratio_rss_{key}"] = round(ratio_rss, 3)
            figures["startup"][f"{prefix}ratio_dirty_{key}"] = round(ratio_dirty, 3)
            print(f"  {top_name} / {name}: time {ratio_time:.3f}x, RSS 1 s later "
                  f"{ratio_rss:.3f}x (at shown {ratio_rss_shown:.3f}x), private dirty {ratio_dirty:.3f}x")
        if args.startup_only:
            if args.json:
                with open(args.json, "w") as f:
                    json.dump(figures, f, ensure_ascii=False, indent=1)
                    f.write("\n")
            return

        c = cpu(workdir, platform, display, seconds, xvfb.proc.pid if xvfb else None)
        print("CPU: the program's threads" + (" plus the X server's" if xvfb else "") +
              ", as a percent of one core")
        for name, label in (("polling", "polling at 50 ms"),
                            ("floor_polling", "floor program polling at 50 ms"),
                            ("stock_floor_polling", "stock-widget floor polling at 50 ms"),
                            ("polling_hidden", "polling at 50 ms, window hidden")):
            p = c[name]
            us = f"{p['us_per_tick']:.1f}" if p["us_per_tick"] is not None else "-"
            per = f"{p['wakeups_per_tick']:.2f}" if p["wakeups_per_tick"] is not None else "-"
            print(f"CPU {label}: {p['percent']:.3f} % ({p['process_percent']:.3f} % the program, "
                  f"{p['x_percent']:.3f} % the X server) over {p['seconds']:.2f} s, "
                  f"{p['ticks']} requests, {us} µs per request; "
                  f"{p['wakeups_per_s']:.1f} wakeups/s, {per} a request, {p['threads']} threads")
        print(f"  tool / floor: {c['polling']['percent'] / c['floor_polling']['percent']:.3f}x, "
              f"tool / stock-widget floor: {c['polling']['percent'] / c['stock_floor_polling']['percent']:.3f}x")
        for name, label in (("open_idle", "port open, not polling"),
                            ("bare_idle", "bare window idle"),
                            ("closed_idle", "line closed, not polling"),
                            ("closed_while_polling", "line closed while polling")):
            s = c[name]
            print(f"CPU {label}: {s['percent']:.3f} % of one core over {s['seconds']:.2f} s; "
                  f"{s['clock_ticks_per_s']:.2f} clock ticks/s (of {HZ}), "
                  f"{s['wakeups_per_s']:.1f} wakeups/s, {s['threads']} threads")
        print(f"  (the box after the line closed while polling: {c['closed_while_polling']['box']})")
        ended = sum(c[k]["threads_ended"] for k in c)
        if ended:
            print(f"  note: {ended} threads ended within a sample; their time in it is not counted")

        figures["cpu"] = {}
        for name in ("polling", "floor_polling", "stock_floor_polling", "polling_hidden"):
            p = c[name]
            figures["cpu"][name] = {
                "seconds": round(p["seconds"], 3), "percent": round(p["percent"], 4),
                "process_percent": round(p["process_percent"], 4),
                "x_percent": round(p["x_percent"], 4), "ticks": p["ticks"],
                "us_per_tick": round(p["us_per_tick"], 2) if p["us_per_tick"] else None,
                "wakeups_per_tick": round(p["wakeups_per_tick"], 2) if p["wakeups_per_tick"] else None}
        for name in ("open_idle", "bare_idle", "closed_idle", "closed_while_polling"):
            figures["cpu"][name] = {"seconds": round(c[name]["seconds"], 3),
                                    "percent": round(c[name]["percent"], 4),
                                    "x_percent": round(c[name]["x_percent"], 4)}
        if args.json:
            with open(args.json, "w") as f:
                json.dump(figures, f, ensure_ascii=False, indent=1)
                f.write("\n")
    finally:
        if xvfb:
            xvfb.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1:])
