"""hygrobench-cli polling at 50 ms beside mbpoll -l 50, each against a
simulated sensor of its own (the same simulator program, the same settings),
the two polling at the same time so that the load of a shared machine weighs
on both alike.

For each program: CPU per request (the process's CPU time, all its threads,
from /proc/PID/task/*/schedstat, over a window of requests after a warm-up,
so start-up is left out), the mean interval between requests and the p99 of
their deviation from the period (the simulator's log, CLOCK_MONOTONIC). Both
print each reading to /dev/null: hygrobench-cli in its text format, mbpoll as
it does.

With --floor, two more programs poll beside them, built here with the
system's compiler and Qt (pkg-config) into the run's temporary folder:
cli_floor.cpp, Qt's event loop with a timer and a socket notifier and nothing
else (the least a Qt command line costs per request), and
cli_floor_serial.cpp, the same through QSerialPort (the least a command line
on Qt's serial-port class costs).

Usage: cli_vs_mbpoll.py [--rounds N] [--requests N] [--floor] [--json FILE]
Needs HYGROBENCH_CLI, HYGROBENCH_SIM and mbpoll on PATH.
"""

import argparse
import glob
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from benchrig import Sim, percentile, require, wait_for

PERIOD_MS = 50
WARM_UP = 20  # requests before the window
PROGRAMS = ["hygrobench-cli", "mbpoll"]
HERE = os.path.dirname(os.path.abspath(__file__))
FLOOR = {}  # the built floor programs' paths by name, with --floor


def cpu_ns(pid):
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError):
            pass
    return total


def build_floor(directory, name, modules):
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", *modules], capture_output=True, text=True,
                           check=True).stdout.split()
    exe = os.path.join(directory, name)
    subprocess.run(["c++", "-std=c++17", "-O2", "-fPIC", os.path.join(HERE, name + ".cpp"), "-o", exe, *flags],
                   check=True)
    return exe


def command(program, link):
    if program in FLOOR:
        return [FLOOR[program], link]
    if program == "hygrobench-cli":
        return [os.environ["HYGROBENCH_CLI"], "poll", "--port", link, "--period", str(PERIOD_MS)]
    # Holding registers 0 and 1 (function 3) of address 1, 9600 8N1, as the tool asks.
    return ["mbpoll", "-m", "rtu", "-a", "1", "-t", "4", "-r", "1", "-c", "2", "-b", "9600", "-P", "none",
            "-l", str(PERIOD_MS), "-o", "1", link]


class Received:
    """The requests a simulator has logged so far, counted from where the
    last look stopped: parsing its whole log at every look would load the
    machine more with every round, and the programs measured with it."""

    def __init__(self, sim):
        self.path = sim.log_path
        self.offset = 0
        self.count = 0

    def __call__(self):
        with open(self.path, "rb") as f:
            f.seek(self.offset)
            data = f.read()
        whole = data[:data.rfind(b"\n") + 1]
        self.offset += len(whole)
        self.count += whole.count(b'"ev": "rx"')
        return self.count


def measure(sims, requests):
    """One run of both programs at the same time, each on a simulator of its
    own, so that whatever else the machine does weighs on both alike: CPU per
    request and the intervals, over the same window of time."""
    received = {p: Received(sims[p]) for p in PROGRAMS}
    bases = {p: received[p]() for p in PROGRAMS}
    procs = {p: subprocess.Popen(command(p, sims[p].link), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
             for p in PROGRAMS}
    try:
        for p in PROGRAMS:
            wait_for(lambda: received[p]() >= bases[p] + WARM_UP, timeout=30, what=f"{p}'s warm-up")
        t0 = time.monotonic()
        c0 = {p: cpu_ns(procs[p].pid) for p in PROGRAMS}
        for p in PROGRAMS:
            wait_for(lambda: received[p]() >= bases[p] + WARM_UP + requests,
                     timeout=30 + requests * PERIOD_MS / 500, what=f"{requests} requests of {p}")
        t1 = time.monotonic()
        c1 = {p: cpu_ns(procs[p].pid) for p in PROGRAMS}
    finally:
        for proc in procs.values():
            proc.send_signal(signal.SIGINT)
        for proc in procs.values():
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
    runs = []
    for p in PROGRAMS:
        times = [e["t"] for e in sims[p].events("rx")[bases[p]:]]
        in_window = [t for t in times if t0 <= t <= t1]
        gaps = [(b - a) * 1000 for a, b in zip(times[WARM_UP:], times[WARM_UP + 1:WARM_UP + requests + 1])]
        runs.append({
            "program": p,
            "requests": len(in_window),
            "cpu_ms_per_request": (c1[p] - c0[p]) / 1e6 / max(1, len(in_window)),
            "mean_period_ms": statistics.fmean(gaps),
            "p99_deviation_ms": percentile([abs(g - PERIOD_MS) for g in gaps], 99),
        })
    return runs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--requests", type=int, default=400)
    parser.add_argument("--floor", action="store_true")
    parser.add_argument("--json")
    options = parser.parse_args()
    require("HYGROBENCH_CLI", "HYGROBENCH_SIM")
    if shutil.which("mbpoll") is None:
        sys.exit("mbpoll is not installed")

    workdir = tempfile.mkdtemp(prefix="hygrobench-clibench-")
    sims = {}
    runs = []
    try:
        if options.floor:
            FLOOR["floor"] = build_floor(workdir, "cli_floor", ["Qt6Core"])
            FLOOR["floor-serial"] = build_floor(workdir, "cli_floor_serial", ["Qt6Core", "Qt6SerialPort"])
            PROGRAMS.extend(["floor", "floor-serial"])
        for p in PROGRAMS:
            os.makedirs(os.path.join(workdir, p))
            sims[p] = Sim(os.path.join(workdir, p), "--no-drift")
        for _ in range(options.rounds):
            for run in measure(sims, options.requests):
                runs.append(run)
                print(f"{run['program']:15} {run['requests']:4} requests  CPU {run['cpu_ms_per_request']:.4f} ms/request  "
                      f"mean period {run['mean_period_ms']:.3f} ms  p99 deviation {run['p99_deviation_ms']:.3f} ms",
                      flush=True)
    finally:
        for sim in sims.values():
            sim.stop()
        shutil.rmtree(workdir, ignore_errors=True)

    summary = {}
    for program in PROGRAMS:
        mine = [r for r in runs if r["program"] == program]
        summary[program] = {key: statistics.median(r[key] for r in mine)
                            for key in ("cpu_ms_per_request", "mean_period_ms", "p99_deviation_ms")}
    # The ratio of each round, all measured over the same window; their median.
    per_round = [runs[k:k + len(PROGRAMS)] for k in range(0, len(runs), len(PROGRAMS))]
    ratios = [r[0]["cpu_ms_per_request"] / r[1]["cpu_ms_per_request"] for r in per_round]
    ratio = statistics.median(ratios)
    print(f"median CPU per request: {summary['hygrobench-cli']['cpu_ms_per_request']:.4f} ms vs "
          f"{summary['mbpoll']['cpu_ms_per_request']:.4f} ms; median of the rounds' ratios {ratio:.2f}x")
    result = {"runs": runs, "median": summary, "cpu_ratios": ratios, "cpu_ratio": ratio}
    if options.floor:
        result["floor_ratios"] = [r[2]["cpu_ms_per_request"] / r[1]["cpu_ms_per_request"] for r in per_round]
        result["cli_over_floor"] = [r[0]["cpu_ms_per_request"] / r[2]["cpu_ms_per_request"] for r in per_round]
        result["serial_floor_ratios"] = [r[3]["cpu_ms_per_request"] / r[1]["cpu_ms_per_request"] for r in per_round]
        result["cli_over_serial_floor"] = [r[0]["cpu_ms_per_request"] / r[3]["cpu_ms_per_request"]
                                           for r in per_round]
        print(f"floor over mbpoll: median {statistics.median(result['floor_ratios']):.2f}x; "
              f"hygrobench-cli over the floor: median {statistics.median(result['cli_over_floor']):.2f}x")
        print(f"serial floor over mbpoll: median {statistics.median(result['serial_floor_ratios']):.2f}x; "
              f"hygrobench-cli over the serial floor: median "
              f"{statistics.median(result['cli_over_serial_floor']):.2f}x")
    if options.json:
        with open(options.json, "w") as f:
            json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
