"""The code a request runs through, counted in cache lines: each program
polls one pymodbus Modbus TCP server at 50 ms (the programs and the server of
mbtcp_vs_mbpoll.py) under valgrind's callgrind, collecting over a window of
requests. Per request it prints the instructions run and the distinct 64-byte
lines and 4 KB pages of code run for (nearly) every request, each object file
apart. After 50 ms asleep on a shared machine little of that code is still
in the caches, so the CPU a request follows these lines more closely than
the instruction count. The counts do not depend on the load of the machine.

With --data, a second pass under valgrind's lackey traces every load and
store and counts the distinct 64-byte lines of data touched in nearly every
request, by mapping (the heap and the stack are anonymous); the requests are
told apart by a call made once each (the socket's write in the Qt programs,
libmodbus's read in mbpoll). Under lackey hygrobench-cli polls at 200 ms, so
that no tick finds the last request still out.

Usage: code_lines.py [--seconds S] [--json FILE] [--functions N] [--data] [PROGRAM ...]
       PROGRAM: hygrobench-cli, floor (cli_floor_tcp.cpp, built here), mbpoll;
       all three by default, one after another
Needs HYGROBENCH_CLI, mbpoll on PATH, valgrind and python3-pymodbus.
"""

import argparse
import bisect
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


# The first instruction of a call made once a request: where each request's
# data accesses start.
REQUEST_MARK = {"mbpoll": ("libmodbus", "modbus_read_registers")}
QT_REQUEST_MARK = ("libQt6Core", "_ZN9QIODevice5writeEPKcx")
ANONYMOUS = "anonymous (heap, stack)"


def data_of(program, port, seconds, out):
    """{mapping: distinct 64-byte lines of data touched in 0.9 of the
    requests or more} and the number of requests, from lackey's trace."""
    command = mbtcp.command(program, port)
    if "--period" in command:
        command[command.index("--period") + 1] = "200"
    proc = subprocess.Popen(["valgrind", "--tool=lackey", "--trace-mem=yes", f"--log-file={out}"] + command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(START_S + seconds)
        with open(f"/proc/{proc.pid}/maps") as f:  # the client's mappings live in valgrind's
            maps = f.read().splitlines()
    finally:
        end_process(proc)
    regions = []
    for text in maps:
        fields = text.split()
        start, end = (int(x, 16) for x in fields[0].split("-"))
        regions.append((start, end, fields[5] if len(fields) > 5 else "", int(fields[2], 16)))
    regions.sort()
    library, symbol = REQUEST_MARK.get(program, QT_REQUEST_MARK)
    mapped = [r for r in regions if library in os.path.basename(r[2])]
    exports = subprocess.run(["nm", "-D", "--defined-only", mapped[0][2]], capture_output=True, text=True,
                             check=True).stdout.split("\n")
    offset = next(int(e.split()[0], 16) for e in exports if e.split()[-1:] and e.split()[-1].split("@")[0] == symbol)
    mark = "I  %08x," % (min(r[0] - r[3] for r in mapped) + offset)
    touched, current, requests = collections.Counter(), set(), 0
    with open(out) as f:
        for text in f:
            if text[0] == " ":  # " L addr,size", " S …", " M …"
                current.add(int(text[3:text.index(",")], 16) >> 6)
            elif text.startswith(mark):
                if requests > 2:  # past the start and the connection
                    touched.update(current)
                requests += 1
                current = set()
    counted = requests - 3  # the one still open at the end is left out too
    starts = [r[0] for r in regions]
    by_mapping = collections.Counter()
    for line, n in touched.items():
        if n < 0.9 * counted:
            continue
        k = bisect.bisect_right(starts, line << 6) - 1
        name = os.path.basename(regions[k][2]) if k >= 0 and (line << 6) < regions[k][1] else ""
        by_mapping[name if name and not name.startswith("[") else ANONYMOUS] += 1
    return dict(by_mapping), counted


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=8.0)
    parser.add_argument("--json")
    parser.add_argument("--functions", type=int, default=0, metavar="N",
                        help="also print the N functions with the most lines, each program")
    parser.add_argument("--data", action="store_true", help="also count the lines of data, under lackey")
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
            if options.data:
                data, counted = data_of(NAMES[name], port, options.seconds, os.path.join(workdir, f"lackey.{k}"))
                r.update(data_lines=sum(data.values()), data_objects=data)
                print(f"{r['program']:22} {counted:4} requests  {r['data_lines']:4} data lines a request "
                      f"(under lackey)", flush=True)
                for obj, n in sorted(data.items(), key=lambda kv: -kv[1]):
                    print(f"    {n:4} lines  {obj}")
    finally:
        end_process(server)
        shutil.rmtree(workdir, ignore_errors=True)
    if options.json:
        with open(options.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
