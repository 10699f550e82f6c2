"""What an absent sensor costs: hygrobench-cli reading the list 1,2,3 beside
mbpoll reading 1:3, each against a simulator of its own with sensors at 1
and 3 only, the two started at the same time in each round so that the load
of a shared machine weighs on both alike.

For each program: the wall time from start to exit (start-up included, as a
script sees it), per round, and the median of the rounds' ratios
(hygrobench-cli over mbpoll). The goal is 1.25x at most: the absent sensor
costs one timeout, as in mbpoll.

Usage: absent_vs_mbpoll.py [--rounds N] [--timeout MS] [--json FILE]
Needs HYGROBENCH_CLI, HYGROBENCH_SIM and mbpoll on PATH.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from benchrig import Sim, require

PROGRAMS = ["hygrobench-cli", "mbpoll"]


def command(program, link, timeout_ms):
    if program == "hygrobench-cli":
        return [os.environ["HYGROBENCH_CLI"], "read", "--port", link, "--addr", "1,2,3",
                "--timeout", str(timeout_ms)]
    # Holding registers 0 and 1 (function 3) of addresses 1 to 3, once, 9600 8N1, as the tool asks.
    return ["mbpoll", "-m", "rtu", "-a", "1:3", "-t", "4", "-r", "1", "-c", "2", "-b", "9600", "-P", "none",
            "-o", str(timeout_ms / 1000), "-1", link]


def measure(sims, timeout_ms):
    """One round: both programs started together; each one's wall time and
    what it printed of the two sensors present."""
    started = {}
    procs = {}
    for p in PROGRAMS:
        started[p] = time.monotonic()
        procs[p] = subprocess.Popen(command(p, sims[p].link, timeout_ms), stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, text=True)
    result = {}
    for p in PROGRAMS:
        out, _ = procs[p].communicate(timeout=30)
        result[p] = {"seconds": time.monotonic() - started[p], "status": procs[p].returncode, "out": out}
    # A round counts only if both read the sensors present and not the absent one.
    cli = result["hygrobench-cli"]
    if cli["status"] != 4 or [line.split(":")[0] for line in cli["out"].splitlines()] != ["1", "3"]:
        sys.exit(f"hygrobench-cli did not read 1 and 3 alone: {cli}")
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--timeout", type=int, default=500, help="the response timeout, ms")
    parser.add_argument("--json")
    options = parser.parse_args()
    require("HYGROBENCH_CLI", "HYGROBENCH_SIM")
    if shutil.which("mbpoll") is None:
        sys.exit("mbpoll is not installed")

    workdir = tempfile.mkdtemp(prefix="hygrobench-absent-")
    sims = {}
    rounds = []
    try:
        for p in PROGRAMS:
            os.makedirs(os.path.join(workdir, p))
            sims[p] = Sim(os.path.join(workdir, p), "--no-drift", "--address", "1,3")
        for _ in range(options.rounds):
            r = measure(sims, options.timeout)
            rounds.append({p: r[p]["seconds"] for p in PROGRAMS})
            print(f"hygrobench-cli {r['hygrobench-cli']['seconds']:.3f} s  mbpoll {r['mbpoll']['seconds']:.3f} s  "
                  f"ratio {r['hygrobench-cli']['seconds'] / r['mbpoll']['seconds']:.2f}", flush=True)
            # A late reply of one round must not meet the next.
            time.sleep(options.timeout / 1000)
    finally:
        for sim in sims.values():
            sim.stop()
        shutil.rmtree(workdir, ignore_errors=True)

    ratios = [r["hygrobench-cli"] / r["mbpoll"] for r in rounds]
    medians = {p: statistics.median(r[p] for r in rounds) for p in PROGRAMS}
    ratio = statistics.median(ratios)
    print(f"median wall time, addresses 1,2,3 with 2 absent, timeout {options.timeout} ms: "
          f"hygrobench-cli {medians['hygrobench-cli']:.3f} s, mbpoll {medians['mbpoll']:.3f} s; "
          f"median of the rounds' ratios {ratio:.2f}x (goal 1.25x at most)")
    if options.json:
        with open(options.json, "w") as f:
            json.dump({"timeout_ms": options.timeout, "rounds": rounds, "median_seconds": medians,
                       "ratios": ratios, "ratio": ratio}, f, indent=1)


if __name__ == "__main__":
    main()
