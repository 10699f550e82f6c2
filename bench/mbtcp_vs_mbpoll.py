"""hygrobench-cli polling through a Modbus TCP gateway (mbtcp://) at 50 ms
beside mbpoll -m tcp -l 50, both against the same pymodbus Modbus TCP server
(tests/serial/pymodbus_mbap.py: unit 1, holding registers 0 and 1) at the
same time, so that the load of a shared machine and of the server weighs on
both alike. The same method as cli_vs_mbpoll.py's serial rows: CPU per
request (the process's CPU time, all its threads, from
/proc/PID/task/*/schedstat) over a window after a warm-up; here the requests
are the readings each program prints (to a pipe read at once), as the server
keeps no log.

mbpoll's standard output, a pipe, is block-buffered (its C library's
default): it hands its readings over some 4 KB at a time, where
hygrobench-cli writes each reading as it is taken, one write (and one wake-up
of the reader) a request. With --live mbpoll runs under `stdbuf -oL`, line
by line, as a script that reads each reading as it comes needs it. The
programs start in an order that turns from round to round.

With HYGROBENCH_CLI_BASE naming another build's hygrobench-cli (main's, for
one), that one polls beside them in every round, with its own ratio.

Usage: mbtcp_vs_mbpoll.py [--rounds N] [--seconds S] [--live] [--json FILE]
Needs HYGROBENCH_CLI, mbpoll on PATH and python3-pymodbus.
"""

import argparse
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import threading
import time

from benchrig import end_process, require
from cli_vs_mbpoll import cpu_ns

PERIOD_MS = 50
WARM_UP_S = 2.0
BASE = "hygrobench-cli (base)"
PROGRAMS = ["hygrobench-cli", "mbpoll"] + ([BASE] if os.environ.get("HYGROBENCH_CLI_BASE") else [])
HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "tests", "serial", "pymodbus_mbap.py")


def command(program, port, live=False):
    if program in ("hygrobench-cli", BASE):
        cli = os.environ["HYGROBENCH_CLI" if program == "hygrobench-cli" else "HYGROBENCH_CLI_BASE"]
        return [cli, "poll", "--port", f"mbtcp://127.0.0.1:{port}", "--period",
                str(PERIOD_MS)]
    # Holding registers 0 and 1 (function 3) of unit 1, as the tool asks.
    return (["stdbuf", "-oL"] if live else []) + [
        "mbpoll", "-m", "tcp", "-a", "1", "-t", "4", "-r", "1", "-c", "2", "-l", str(PERIOD_MS), "-o", "1",
        "-p", str(port), "127.0.0.1"]


class Readings:
    """The reading lines a program has printed so far."""

    def __init__(self, proc, marker):
        self.count = 0
        self._marker = marker
        self._thread = threading.Thread(target=self._read, args=(proc.stdout,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for line in stream:
            if self._marker in line:
                self.count += 1


def measure(port, seconds, turn, live):
    """One round; the programs start in an order turned by `turn`."""
    order = PROGRAMS[turn % len(PROGRAMS):] + PROGRAMS[:turn % len(PROGRAMS)]
    procs = {p: subprocess.Popen(command(p, port, live), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
             for p in order}
    # hygrobench-cli prints a line a reading; mbpoll a line "[1]: ..." a register.
    readings = {p: Readings(procs[p], "[1]:" if p == "mbpoll" else "°C") for p in PROGRAMS}
    try:
        time.sleep(WARM_UP_S)
        n0 = {p: readings[p].count for p in PROGRAMS}
        c0 = {p: cpu_ns(procs[p].pid) for p in PROGRAMS}
        time.sleep(seconds)
        n1 = {p: readings[p].count for p in PROGRAMS}
        c1 = {p: cpu_ns(procs[p].pid) for p in PROGRAMS}
    finally:
        for proc in procs.values():
            end_process(proc)
    return [{"program": p, "requests": n1[p] - n0[p],
             "cpu_ms_per_request": (c1[p] - c0[p]) / 1e6 / max(1, n1[p] - n0[p])} for p in PROGRAMS]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--live", action="store_true", help="mbpoll's output line-buffered (stdbuf -oL)")
    parser.add_argument("--json")
    options = parser.parse_args()
    require("HYGROBENCH_CLI")
    if shutil.which("mbpoll") is None:
        sys.exit("mbpoll is not installed")
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    server = subprocess.Popen([sys.executable, SERVER, str(port)], stderr=subprocess.DEVNULL)
    runs = []
    try:
        for _ in range(100):
            with socket.socket() as probe:
                if probe.connect_ex(("127.0.0.1", port)) == 0:
                    break
            time.sleep(0.1)
        for turn in range(options.rounds):
            for run in measure(port, options.seconds, turn, options.live):
                runs.append(run)
                print(f"{run['program']:15} {run['requests']:5} requests  CPU {run['cpu_ms_per_request']:.4f} "
                      f"ms/request", flush=True)
    finally:
        end_process(server)
    per_round = [runs[k:k + len(PROGRAMS)] for k in range(0, len(runs), len(PROGRAMS))]
    ratios = [r[0]["cpu_ms_per_request"] / r[1]["cpu_ms_per_request"] for r in per_round]
    result = {"runs": runs, "cpu_ratios": ratios, "cpu_ratio": statistics.median(ratios), "live": options.live}
    print(f"median of the rounds' CPU ratios (hygrobench-cli over mbpoll -m tcp): {result['cpu_ratio']:.2f}x")
    if BASE in PROGRAMS:
        base = [r[2]["cpu_ms_per_request"] / r[1]["cpu_ms_per_request"] for r in per_round]
        result["base_cpu_ratios"] = base
        result["base_cpu_ratio"] = statistics.median(base)
        print(f"median of the rounds' CPU ratios ({BASE} over mbpoll -m tcp): {result['base_cpu_ratio']:.2f}x")
    if options.json:
        with open(options.json, "w") as f:
            json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
