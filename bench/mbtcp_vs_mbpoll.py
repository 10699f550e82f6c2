"""hygrobench-cli polling through a Modbus TCP gateway (mbtcp://) at 50 ms
beside mbpoll -m tcp -l 50, both against the same pymodbus Modbus TCP server
(tests/serial/pymodbus_mbap.py, each program reading holding registers 0 and
1 of a unit of its own) at the same time, so that the load of a shared
machine and of the server weighs on both alike. The same method as
cli_vs_mbpoll.py's serial rows: every program prints to /dev/null, the
requests are counted where they are answered (the server's log, by unit),
and the CPU per request is the process's (all its threads, from
/proc/PID/task/*/schedstat) over a window after a warm-up. The programs
start in an order that turns from round to round.

With --live mbpoll runs under `stdbuf -oL`, writing each reading as it is
taken, as hygrobench-cli does (by default its C library buffers its output
to /dev/null some 4 KB at a time).

With HYGROBENCH_CLI_BASE naming another build's hygrobench-cli (main's, for
one), that one polls beside them in every round, with its own ratio.

With --floor, each round is followed by one of cli_floor_tcp.cpp (built here)
polling beside mbpoll alone: Qt's event loop, a timer and QTcpSocket writing
the request and reading the reply, nothing else, the least a Qt command line
pays a request through a TCP socket.

Usage: mbtcp_vs_mbpoll.py [--rounds N] [--seconds S] [--live] [--floor] [--json FILE]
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
import tempfile
import time

from benchrig import end_process, require
from cli_vs_mbpoll import build_floor, cpu_ns

PERIOD_MS = 50
WARM_UP_S = 2.0
BASE = "hygrobench-cli (base)"
FLOOR = "floor: Qt, QTcpSocket"
PROGRAMS = ["hygrobench-cli", "mbpoll"] + ([BASE] if os.environ.get("HYGROBENCH_CLI_BASE") else [])
FLOOR_EXE = []  # the built floor program, with --floor
HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "tests", "serial", "pymodbus_mbap.py")


# Each program reads a unit of its own, so that the server's log counts its requests.
UNIT = {"hygrobench-cli": 1, "mbpoll": 23, BASE: 247, FLOOR: 247}


def command(program, port, live=False):
    if program == FLOOR:
        return [FLOOR_EXE[0], str(port), str(UNIT[FLOOR])]
    if program in ("hygrobench-cli", BASE):
        cli = os.environ["HYGROBENCH_CLI" if program == "hygrobench-cli" else "HYGROBENCH_CLI_BASE"]
        return [cli, "poll", "--port", f"mbtcp://127.0.0.1:{port}", "--addr", str(UNIT[program]), "--period",
                str(PERIOD_MS)]
    # Holding registers 0 and 1 (function 3), as the tool asks.
    return (["stdbuf", "-oL"] if live else []) + [
        "mbpoll", "-m", "tcp", "-a", str(UNIT[program]), "-t", "4", "-r", "1", "-c", "2", "-l", str(PERIOD_MS),
        "-o", "1", "-p", str(port), "127.0.0.1"]


def requests_logged(log):
    """{unit id: the reads the server has answered so far}."""
    with open(log) as f:
        units = f.read().split()
    return {unit: units.count(str(unit)) for unit in UNIT.values()}


def start_server(port, log):
    """The pymodbus server on 127.0.0.1:port, once it takes connections."""
    server = subprocess.Popen([sys.executable, SERVER, str(port), "--log", log], stderr=subprocess.DEVNULL)
    for _ in range(100):
        with socket.socket() as probe:
            if probe.connect_ex(("127.0.0.1", port)) == 0:
                break
        time.sleep(0.1)
    return server


def measure(programs, port, log, seconds, turn, live):
    """One round of programs; they start in an order turned by `turn`."""
    order = programs[turn % len(programs):] + programs[:turn % len(programs)]
    procs = {p: subprocess.Popen(command(p, port, live), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
             for p in order}
    try:
        time.sleep(WARM_UP_S)
        n0, c0 = requests_logged(log), {p: cpu_ns(procs[p].pid) for p in programs}
        time.sleep(seconds)
        n1, c1 = requests_logged(log), {p: cpu_ns(procs[p].pid) for p in programs}
    finally:
        for proc in procs.values():
            end_process(proc)
    counts = {p: n1[UNIT[p]] - n0[UNIT[p]] for p in programs}
    return [{"program": p, "requests": counts[p],
             "cpu_ms_per_request": (c1[p] - c0[p]) / 1e6 / max(1, counts[p])} for p in programs]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--live", action="store_true", help="mbpoll's output line-buffered (stdbuf -oL)")
    parser.add_argument("--floor", action="store_true", help="a round of cli_floor_tcp.cpp beside mbpoll after each")
    parser.add_argument("--json")
    options = parser.parse_args()
    require("HYGROBENCH_CLI")
    if shutil.which("mbpoll") is None:
        sys.exit("mbpoll is not installed")
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    workdir = tempfile.mkdtemp(prefix="hygrobench-mbtcp-")
    log = os.path.join(workdir, "requests.log")
    if options.floor:
        FLOOR_EXE.append(build_floor(workdir, "cli_floor_tcp", ["Qt6Core", "Qt6Network"]))
    server = start_server(port, log)
    runs, floor_runs = [], []
    try:
        for turn in range(options.rounds):
            # The floor in a round of its own beside mbpoll alone: two Qt
            # programs running together keep Qt's code warm for each other.
            for programs, out in [(PROGRAMS, runs)] + ([([FLOOR, "mbpoll"], floor_runs)] if options.floor else []):
                for run in measure(programs, port, log, options.seconds, turn, options.live):
                    out.append(run)
                    print(f"{run['program']:22} {run['requests']:5} requests  CPU "
                          f"{run['cpu_ms_per_request']:.4f} ms/request", flush=True)
    finally:
        end_process(server)
        shutil.rmtree(workdir, ignore_errors=True)
    per_round = [runs[k:k + len(PROGRAMS)] for k in range(0, len(runs), len(PROGRAMS))]
    ratios = [r[0]["cpu_ms_per_request"] / r[1]["cpu_ms_per_request"] for r in per_round]
    result = {"runs": runs, "cpu_ratios": ratios, "cpu_ratio": statistics.median(ratios), "live": options.live}
    print(f"median of the rounds' CPU ratios (hygrobench-cli over mbpoll -m tcp): {result['cpu_ratio']:.2f}x")
    if BASE in PROGRAMS:
        base = [r[2]["cpu_ms_per_request"] / r[1]["cpu_ms_per_request"] for r in per_round]
        result["base_cpu_ratios"] = base
        result["base_cpu_ratio"] = statistics.median(base)
        print(f"median of the rounds' CPU ratios ({BASE} over mbpoll -m tcp): {result['base_cpu_ratio']:.2f}x")
    if floor_runs:
        floor = [floor_runs[k]["cpu_ms_per_request"] / floor_runs[k + 1]["cpu_ms_per_request"]
                 for k in range(0, len(floor_runs), 2)]
        result.update(floor_runs=floor_runs, floor_cpu_ratios=floor, floor_cpu_ratio=statistics.median(floor))
        print(f"median of the rounds' CPU ratios ({FLOOR} over mbpoll -m tcp, rounds of their own): "
              f"{result['floor_cpu_ratio']:.2f}x")
    if options.json:
        with open(options.json, "w") as f:
            json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
