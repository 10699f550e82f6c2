"""What a production line's scripts pay: hygrobench-cli beside mbpoll, each
program alone on the simulated sensor, in interleaved rounds (the order
turning from round to round), so that no program's work weighs on another's.

(a) One-shot read: `hygrobench-cli read` (text, and --format csv) and
    `mbpoll -1` read the two registers once and end; with them the start-up
    floor of a Qt command line (cli_floor_start.cpp, built here: a
    QCoreApplication made and the program ended, linked to Qt Core alone, and
    the same also linked to Qt Serial Port, and to Qt Serial Port and Qt
    Network as the command line was before Qt Network moved into its module),
    and `cli_floor_serial.cpp --once`, linked as the command line is, which
    opens the port, writes the request, runs the event loop until the reply
    has come, prints a line and ends. CPU is the whole process's, from its start to its end (user and
    system time from wait4, the loading of its libraries included); the
    median of the rounds, and the median of each round's ratio to mbpoll.
(b) Polling at 50 ms: `hygrobench-cli poll --period 50` (text and csv),
    `mbpoll -l 50` and the polling floor (the same cli_floor_serial.cpp
    without --once: a timer, the request written, the reply read and a line
    printed), each alone; CPU per request is the whole process's (all
    its threads, /proc/PID/task/*/schedstat) over --requests requests after
    a warm-up of 20; the median of each round's ratio to mbpoll.

Every program prints its readings to /dev/null. With HYGROBENCH_CLI_BASE
naming another build's hygrobench-cli (main's, for one), its read and its
polls take their turns in the same rounds, as "(base)" rows.

Usage: cli_alone.py [--rounds N] [--requests N] [--reads N] [--json FILE]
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

from benchrig import Sim, require, wait_for
from cli_vs_mbpoll import HERE, Received, cpu_ns

PERIOD_MS = 50
WARM_UP = 20
# The least a Qt command line does for a read: the port opened, one exchange, a line printed.
READ_FLOOR = "floor: a read through Qt Serial Port"
MBPOLL = ["mbpoll", "-m", "rtu", "-a", "1", "-t", "4", "-r", "1", "-c", "2", "-b", "9600", "-P", "none", "-o", "1"]


def build_start_floor(directory, name, modules, source="cli_floor_start.cpp"):
    """cli_floor_start.cpp (or source) built as the command line is linked
    (relro, now), needing each of the modules whether it uses them or not."""
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", *modules], capture_output=True, text=True,
                           check=True).stdout.split()
    exe = os.path.join(directory, name)
    subprocess.run(["c++", "-std=c++17", "-O2", "-fPIC", os.path.join(HERE, source), "-o", exe,
                    "-Wl,-z,relro,-z,now", "-Wl,--no-as-needed", *flags], check=True)
    return exe


def builds():
    """{suffix of the rows' names: the command line}, this build's first."""
    out = {"": os.environ["HYGROBENCH_CLI"]}
    if os.environ.get("HYGROBENCH_CLI_BASE"):
        out[" (base)"] = os.environ["HYGROBENCH_CLI_BASE"]
    return out


def one_shot_commands(link, floors):
    commands = {}
    for suffix, cli in builds().items():
        commands[f"hygrobench-cli read{suffix}"] = [cli, "read", "--port", link]
        commands[f"hygrobench-cli read csv{suffix}"] = [cli, "read", "--port", link, "--format", "csv"]
    return {
        **commands,
        "mbpoll -1": [*MBPOLL, "-1", link],
        **{name: [exe, "--once", link] if name == READ_FLOOR else [exe] for name, exe in floors.items()},
    }


def poll_commands(link, floor):
    commands = {}
    for suffix, cli in builds().items():
        commands[f"hygrobench-cli poll{suffix}"] = [cli, "poll", "--port", link, "--period", str(PERIOD_MS)]
        commands[f"hygrobench-cli poll csv{suffix}"] = [cli, "poll", "--port", link, "--period", str(PERIOD_MS),
                                                        "--format", "csv"]
    return {**commands, "mbpoll -l 50": [*MBPOLL, "-l", str(PERIOD_MS), link],
            "floor: polling through Qt Serial Port": [floor, link]}


def run_once(argv):
    """The CPU of one run to its end, in ms (user and system, wait4)."""
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{argv} ended with status {proc.returncode}")
    return (usage.ru_utime + usage.ru_stime) * 1000


def poll_alone(argv, sim, requests):
    """CPU per request (ms) of a program polling alone, after a warm-up."""
    received = Received(sim)
    base = received()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: received() >= base + WARM_UP, timeout=30, what=f"{argv[0]}'s warm-up")
        start, c0 = received(), cpu_ns(proc.pid)
        wait_for(lambda: received() >= start + requests, timeout=30 + requests * PERIOD_MS / 500,
                 what=f"{requests} requests of {argv[0]}")
        end, c1 = received(), cpu_ns(proc.pid)
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return (c1 - c0) / 1e6 / max(1, end - start)


def rounds_of(commands, rounds, measure):
    """{name: [figure of each round]}, the order turning from round to round."""
    names = list(commands)
    figures = {name: [] for name in names}
    for r in range(rounds):
        turned = names[r % len(names):] + names[:r % len(names)]
        for name in turned:
            figures[name].append(measure(commands[name]))
    return figures


def summary(figures, reference):
    out = {}
    for name, values in figures.items():
        ratios = [v / m for v, m in zip(values, figures[reference])]
        out[name] = {"median_ms": statistics.median(values), "median_ratio": statistics.median(ratios),
                     "rounds": values}
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--reads", type=int, default=10, help="one-shot reads of each program a round")
    parser.add_argument("--requests", type=int, default=600)
    parser.add_argument("--json")
    options = parser.parse_args()
    require("HYGROBENCH_CLI", "HYGROBENCH_SIM")
    if shutil.which("mbpoll") is None:
        sys.exit("mbpoll is not installed")
    workdir = tempfile.mkdtemp(prefix="hygrobench-clialone-")
    sim = None
    try:
        floors = {
            "floor: Qt Core": build_start_floor(workdir, "start_core", ["Qt6Core"]),
            "floor: Qt Core, Serial Port": build_start_floor(workdir, "start_serial", ["Qt6Core", "Qt6SerialPort"]),
            "floor: Qt Core, Serial Port, Network": build_start_floor(
                workdir, "start_all", ["Qt6Core", "Qt6SerialPort", "Qt6Network"]),
            READ_FLOOR: build_start_floor(workdir, "read_serial", ["Qt6Core", "Qt6SerialPort"],
                                          "cli_floor_serial.cpp"),
        }
        sim = Sim(workdir, "--no-drift")
        reads = rounds_of(one_shot_commands(sim.link, floors), options.rounds,
                          lambda argv: statistics.median(run_once(argv) for _ in range(options.reads)))
        one_shot = summary(reads, "mbpoll -1")
        print("one-shot read, CPU of the whole process (median of rounds; ratio to mbpoll -1):")
        for name, s in one_shot.items():
            print(f"  {name:40} {s['median_ms']:7.3f} ms  {s['median_ratio']:5.2f}x", flush=True)
        polls = rounds_of(poll_commands(sim.link, floors[READ_FLOOR]), options.rounds,
                          lambda argv: poll_alone(argv, sim, options.requests))
        polling = summary(polls, "mbpoll -l 50")
        print(f"polling at {PERIOD_MS} ms alone, CPU a request over {options.requests} (ratio to mbpoll):")
        for name, s in polling.items():
            print(f"  {name:40} {s['median_ms']:7.4f} ms  {s['median_ratio']:5.2f}x", flush=True)
        if options.json:
            with open(options.json, "w") as f:
                json.dump({"one_shot": one_shot, "poll": polling, "rounds": options.rounds,
                           "reads_per_round": options.reads, "requests": options.requests}, f, indent=1)
    finally:
        if sim:
            sim.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
