"""hygrobench-cli polling at 50 ms beside mbpoll -l 50, against the same
simulated sensor, the two taking turns in one run.

For each program: CPU per request (the process's CPU time, all its threads,
from /proc/PID/task/*/schedstat, over a window of requests after a warm-up,
so start-up is left out), the mean interval between requests and the p99 of
their deviation from the period (the simulator's log, CLOCK_MONOTONIC). Both
print each reading to /dev/null: hygrobench-cli in its text format, mbpoll as
it does.

Usage: cli_vs_mbpoll.py [--rounds N] [--requests N] [--json FILE]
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

from benchrig import Sim, percentile, wait_for

PERIOD_MS = 50
WARM_UP = 20  # requests before the window


def cpu_ns(pid):
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError):
            pass
    return total


def command(program, link):
    if program == "hygrobench-cli":
        return [os.environ["HYGROBENCH_CLI"], "poll", "--port", link, "--period", str(PERIOD_MS)]
    # Holding registers 0 and 1 (function 3) of address 1, 9600 8N1, as the tool asks.
    return ["mbpoll", "-m", "rtu", "-a", "1", "-t", "4", "-r", "1", "-c", "2", "-b", "9600", "-P", "none",
            "-l", str(PERIOD_MS), "-o", "1", link]


def measure(sim, program, requests):
    """One run of the program: CPU per request and the intervals."""
    def received():
        return len(sim.events("rx"))

    base = received()
    proc = subprocess.Popen(command(program, sim.link), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: received() >= base + WARM_UP, timeout=30, what=f"{program}'s warm-up")
        t0, c0 = time.monotonic(), cpu_ns(proc.pid)
        wait_for(lambda: received() >= base + WARM_UP + requests, timeout=30 + requests * PERIOD_MS / 500,
                 what=f"{requests} requests of {program}")
        t1, c1 = time.monotonic(), cpu_ns(proc.pid)
    finally:
        proc.send_signal(signal.SIGINT)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    times = [e["t"] for e in sim.events("rx")[base:]]
    in_window = [t for t in times if t0 <= t <= t1]
    gaps = [(b - a) * 1000 for a, b in zip(times[WARM_UP:], times[WARM_UP + 1:WARM_UP + requests + 1])]
    return {
        "program": program,
        "requests": len(in_window),
        "cpu_ms_per_request": (c1 - c0) / 1e6 / max(1, len(in_window)),
        "mean_period_ms": statistics.fmean(gaps),
        "p99_deviation_ms": percentile([abs(g - PERIOD_MS) for g in gaps], 99),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--requests", type=int, default=400)
    parser.add_argument("--json")
    options = parser.parse_args()
    for variable in ("HYGROBENCH_CLI", "HYGROBENCH_SIM"):
        if not os.path.exists(os.environ.get(variable, "")):
            sys.exit(f"{variable} does not name a built file")
    if shutil.which("mbpoll") is None:
        sys.exit("mbpoll is not installed")

    workdir = tempfile.mkdtemp(prefix="hygrobench-clibench-")
    sim = Sim(workdir, "--no-drift")
    runs = []
    try:
        for r in range(options.rounds):
            order = ["hygrobench-cli", "mbpoll"] if r % 2 == 0 else ["mbpoll", "hygrobench-cli"]
            for program in order:
                run = measure(sim, program, options.requests)
                runs.append(run)
                print(f"{program:15} {run['requests']:4} requests  CPU {run['cpu_ms_per_request']:.4f} ms/request  "
                      f"mean period {run['mean_period_ms']:.3f} ms  p99 deviation {run['p99_deviation_ms']:.3f} ms",
                      flush=True)
    finally:
        sim.stop()
        shutil.rmtree(workdir, ignore_errors=True)

    summary = {}
    for program in ("hygrobench-cli", "mbpoll"):
        mine = [r for r in runs if r["program"] == program]
        summary[program] = {key: statistics.median(r[key] for r in mine)
                            for key in ("cpu_ms_per_request", "mean_period_ms", "p99_deviation_ms")}
    ratio = summary["hygrobench-cli"]["cpu_ms_per_request"] / summary["mbpoll"]["cpu_ms_per_request"]
    print(f"median CPU per request: {summary['hygrobench-cli']['cpu_ms_per_request']:.4f} ms vs "
          f"{summary['mbpoll']['cpu_ms_per_request']:.4f} ms: {ratio:.2f}x")
    if options.json:
        with open(options.json, "w") as f:
            json.dump({"runs": runs, "median": summary, "cpu_ratio": ratio}, f, indent=1)


if __name__ == "__main__":
    main()
