"""The code a request runs through, counted in cache lines: each program
polls one pymodbus Modbus TCP server at 50 ms (the programs and the server of
mbtcp_vs_mbpoll.py) under valgrind's callgrind, collecting over a window of
requests. Per request it prints the instructions run and the distinct 64-byte
lines and 4 KB pages of code run for (nearly) every request, each object file
apart. After 50 ms asleep on a shared machine little of that code is still
in the caches, so the CPU a request follows these lines more closely than
the instruction count. The counts do not depend on the load of the machine.

Usage: code_lines.py [--seconds S] [--json FILE] [--functions N] [PROGRAM ...]
       PROGRAM: hygrobench-cli, floor (cli_floor_tcp.cpp, built here), mbpoll;
       all three by default, one after another
Needs HYGROBENCH_CLI, mbpoll on PATH, valgrind and python3-pymodbus.
"""

import argparse
import collections
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import mbtcp_vs_mbpoll as mbtcp
from benchrig import end_process, require
from cli_vs_mbpoll import build_floor

NAMES = {"hygrobench-cli": "hygrobench-cli", "floor": mbtcp.FLOOR, "mbpoll": "mbpoll"}
START_S = 4.0  # valgrind's start and the connection, uncounted
COST_LINE = re.compile(r"(0x[0-9a-f]+) (\d+)")


def code_of(profile, requests):
    """{object file: (lines, pages)} of the instructions run at least 0.9
    times a request, the instructions run in all, and {(object file,
    function): lines}."""
    lines, pages = collections.defaultdict(set), collections.defaultdict(set)
    by_function = collections.defaultdict(set)
    total = 0
    obj, fn, after_call = "?", "?", False
    with open(profile) as f:
        for text in f:
            if text.startswith("ob="):
                obj = os.path.basename(text[3:].strip())
            elif text.startswith("fn="):
                fn = text[3:].strip()
            elif text.startswith("calls="):
                after_call = True  # the next cost line is the call's, inclusive
            else:
                cost = COST_LINE.match(text)
                if not cost:
                    continue
                if after_call:
                    after_call = False
                    continue
                address, count = int(cost.group(1), 16), int(cost.group(2))
                total += count
                if count >= 0.9 * requests:
                    lines[obj].add(address >> 6)
                    pages[obj].add(address >> 12)
                    by_function[(obj, fn)].add(address >> 6)
    return ({o: (len(lines[o]), len(pages[o])) for o in lines}, total,
            {k: len(v) for k, v in by_function.items()})


def profile(program, port, log, seconds, out):
    proc = subprocess.Popen(["valgrind", "--tool=callgrind", "--instr-atstart=no", "--dump-instr=yes",
                             "--dump-line=no", "--compress-pos=no", "--compress-strings=no",
                             f"--callgrind-out-file={out}"] + mbtcp.command(program, port),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(START_S)
        subprocess.run(["callgrind_control", "-i", "on", str(proc.pid)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        n0 = mbtcp.requests_logged(log)[mbtcp.UNIT[program]]
        time.sleep(seconds)
        subprocess.run(["callgrind_control", "-i", "off", str(proc.pid)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        requests = mbtcp.requests_logged(log)[mbtcp.UNIT[program]] - n0
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=30)
    finally:
        end_process(proc)
    objects, instructions, functions = code_of(out, requests)
    return {"program": program, "requests": requests, "instructions_per_request": instructions / max(1, requests),
            "lines": sum(l for l, _ in objects.values()), "pages": sum(p for _, p in objects.values()),
            "objects": {o: {"lines": l, "pages": p} for o, (l, p) in objects.items()},
            "functions": [{"object": o, "function": f, "lines": n} for (o, f), n in
                          sorted(functions.items(), key=lambda kv: -kv[1])]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=8.0)
    parser.add_argument("--json")
    parser.add_argument("--functions", type=int, default=0, metavar="N",
                        help="also print the N functions with the most lines, each program")
    parser.add_argument("programs", nargs="*", metavar="PROGRAM")
    options = parser.parse_args()
    options.programs = options.programs or list(NAMES)
    unknown = [p for p in options.programs if p not in NAMES]
    if unknown:
        parser.error(f"not a program here: {' '.join(unknown)} (choose from {', '.join(NAMES)})")
    require("HYGROBENCH_CLI")
    for tool in ("mbpoll", "valgrind", "callgrind_control"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is not installed")
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    workdir = tempfile.mkdtemp(prefix="hygrobench-lines-")
    log = os.path.join(workdir, "requests.log")
    if "floor" in options.programs:
        mbtcp.FLOOR_EXE.append(build_floor(workdir, "cli_floor_tcp", ["Qt6Core", "Qt6Network"]))
    server = mbtcp.start_server(port, log)
    results = []
    try:
        for k, name in enumerate(options.programs):
            r = profile(NAMES[name], port, log, options.seconds, os.path.join(workdir, f"callgrind.{k}"))
            results.append(r)
            print(f"{r['program']:22} {r['requests']:4} requests  {r['instructions_per_request']:7.0f} instructions, "
                  f"{r['lines']:4} code lines, {r['pages']:3} pages a request", flush=True)
            for obj, c in sorted(r["objects"].items(), key=lambda kv: -kv[1]["lines"]):
                print(f"    {c['lines']:4} lines {c['pages']:3} pages  {obj}")
            for f in r["functions"][:options.functions]:
                print(f"    {f['lines']:4} lines  {f['object']}  {f['function'][:110]}")
    finally:
        end_process(server)
        shutil.rmtree(workdir, ignore_errors=True)
    if options.json:
        with open(options.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
