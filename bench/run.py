"""Runs every benchmark and writes their figures, with the machine's
description and each goal marked met or not, to a Markdown file.

Usage: run.py BUILD_DIR [--quick] [--out FILE]
  BUILD_DIR  a build tree with the benchmark targets (scripts/bench.sh makes
             an optimised one in build/bench)
  --quick    few iterations, so a test run can show that every benchmark
             still runs and produces its figures; the figures then mean little
  --out      where to write the results (default bench/RESULTS.md)

The exit status is not zero when a benchmark could not run or left out a
figure; a goal that is missed is reported, never a failure.
"""

import argparse
import datetime
import json
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from footprint import Xvfb  # noqa: E402
ROOT = os.path.dirname(HERE)
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

# Frames of one measurement: "01 03 00 00 00 02 C4 0B" and a two-register reply.
REQUEST_BYTES = 8
REPLY_BYTES = 9
BITS_PER_CHAR = 10  # 8N1: start bit, 8 data bits, stop bit
RATES = (4800, 9600, 14400, 19200)


class Missing(Exception):
    """A benchmark ran but did not produce a figure it should have."""


def built(build, relative):
    path = os.path.join(build, relative)
    if not os.path.exists(path):
        raise Missing(f"not built: {path}")
    return path


def run(label, argv, log, env=None, timeout=3600):
    """Runs one benchmark, copying its output into the log; returns the output."""
    log.write(f"\n== {label}\n$ {' '.join(os.path.basename(a) if os.sep in a else a for a in argv)}\n")
    log.flush()
    started = time.monotonic()
    proc = subprocess.run(argv, cwd=HERE, env=env, capture_output=True, text=True, timeout=timeout)
    log.write(proc.stdout)
    if proc.stderr.strip():
        log.write("-- stderr\n" + proc.stderr)
    log.write(f"-- exit {proc.returncode} after {time.monotonic() - started:.1f} s\n")
    log.flush()
    print(f"{label}: exit {proc.returncode} in {time.monotonic() - started:.1f} s", flush=True)
    if proc.returncode != 0:
        raise Missing(f"{label} exited with {proc.returncode}: {proc.stderr.strip()[-400:]}")
    return proc.stdout


def load(path, label):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError) as error:
        raise Missing(f"{label} wrote no figures ({error})")


# ---- the machine ----

def first_line(path, prefix):
    try:
        with open(path) as f:
            for line in f:
                if line.startswith(prefix):
                    return line.split(":", 1)[1].strip() if ":" in line else line.split("=", 1)[1]
    except OSError:
        pass
    return "unknown"


def machine():
    os_name = first_line("/etc/os-release", "PRETTY_NAME").strip().strip('"')
    try:
        qt = subprocess.run(["pkg-config", "--modversion", "Qt6Core"], capture_output=True,
                            text=True).stdout.strip() or "unknown"
    except OSError:
        qt = "unknown"
    try:
        commit = subprocess.run(["git", "-C", ROOT, "describe", "--always", "--dirty"],
                                capture_output=True, text=True).stdout.strip() or "unknown"
    except OSError:
        commit = "unknown"
    with open("/proc/loadavg") as f:
        load_average = " ".join(f.read().split()[:3])
    memory = first_line("/proc/meminfo", "MemTotal")
    return {
        "cpu": first_line("/proc/cpuinfo", "model name"),
        "cpus": os.cpu_count(),
        "memory": memory,
        "os": os_name,
        "kernel": platform.release(),
        "qt": qt,
        "commit": commit,
        "load_before": load_average,
        "virtual": "hypervisor" in first_line("/proc/cpuinfo", "flags").split(),
    }


# ---- goals ----

def mark(met):
    return "met" if met else "**not met**"


def wire_time_ms(rate, chars):
    return 1000.0 * chars * BITS_PER_CHAR / rate


def gap_ms(rate):
    # Above 19200 baud Modbus RTU fixes the silence at 1.75 ms.
    return 1.75 if rate > 19200 else wire_time_ms(rate, 3.5)


# ---- the report ----

def ratio(a, b):
    return a / b if b else float("inf")


def write_report(out, mode, info, figures, elapsed):
    poll = figures["poll"]["periods"]
    poll_floor = {p["period_ms"]: p for p in figures["poll"].get("floor", [])}
    rt = figures["roundtrip"]
    rt_off = figures.get("roundtrip_offscreen")
    fp = figures["footprint"]
    fp_off = figures.get("footprint_offscreen")
    prof = figures["profile"]
    prof_hidden = figures["profile_hidden"]
    prof_traffic = figures["profile_traffic"]
    prof_full = figures.get("profile_traffic_full")  # not in a quick run
    prof_floor = figures["profile_floor"]
    start_prof = figures["startup_profile"]
    startup = fp["startup"]
    cpu = fp["cpu"]
    tool_cpu, floor_cpu, stock_cpu = cpu["polling"], cpu["floor_polling"], cpu["stock_floor_polling"]
    prof_stock = figures["profile_stock_floor"]
    legs_h, legs_m = rt["legs_ms"]["hygrobench"], rt["legs_ms"]["libmodbus"]
    tool_s, bare_s = startup["hygrobench"], startup["bare_cjk"]

    goals = []
    cpu_ratio = ratio(tool_cpu["percent"], floor_cpu["percent"])
    goals.append(("CPU while polling at 50 ms, window shown (with the X server's)",
                  "at most 1.1x the floor program",
                  f"{tool_cpu['percent']:.2f} % vs {floor_cpu['percent']:.2f} %: {cpu_ratio:.3f}x; "
                  f"a tick {prof['per_tick']:,} vs {prof_floor['per_tick']:,} instructions "
                  f"({ratio(prof['per_tick'], prof_floor['per_tick']):.2f}x), "
                  f"{tool_cpu['wakeups_per_tick']:.1f} vs {floor_cpu['wakeups_per_tick']:.1f} wake-ups",
                  cpu_ratio <= 1.1))
    stock_ratio = ratio(tool_cpu["percent"], stock_cpu["percent"])
    goals.append(("CPU while polling at 50 ms, window shown (with the X server's)",
                  "at most 1.1x the stock-widget floor",
                  f"{tool_cpu['percent']:.2f} % vs {stock_cpu['percent']:.2f} %: {stock_ratio:.3f}x; "
                  f"a tick {prof['per_tick']:,} vs {prof_stock['per_tick']:,} instructions "
                  f"({ratio(prof['per_tick'], prof_stock['per_tick']):.2f}x)",
                  stock_ratio <= 1.1))
    rt_ratio = rt["ratio_paint_median"]
    goals.append(("Round trip to the values painted, median", "at most 1.03x libmodbus's round trip",
                  f"{rt['hygrobench_to_paint']['median_ms']:.3f} ms vs {rt['libmodbus']['median_ms']:.3f} ms: "
                  f"{rt_ratio:.3f}x", rt_ratio <= 1.03))
    goals.append(("Start-up to first paint, median", "at most 1.1x the bare window on the same fonts",
                  f"{tool_s['median_ms']:.1f} ms vs {bare_s['median_ms']:.1f} ms: "
                  f"{startup['ratio_time_cjk']:.3f}x; first paint {start_prof['hygrobench']['first paint']:,} "
                  f"vs {start_prof['bare_cjk']['first paint']:,} instructions",
                  startup["ratio_time_cjk"] <= 1.1))
    goals.append(("Resident memory 1 s after shown", "at most 1.2x the bare window",
                  f"{tool_s['rss_settled_kb'] / 1024:.1f} MB vs {bare_s['rss_settled_kb'] / 1024:.1f} MB: "
                  f"{startup['ratio_rss_cjk']:.3f}x", startup["ratio_rss_cjk"] <= 1.2))
    goals.append(("Private dirty memory 1 s after shown", "at most 1.2x the bare window",
                  f"{tool_s['private_dirty_settled_kb'] / 1024:.1f} MB vs "
                  f"{bare_s['private_dirty_settled_kb'] / 1024:.1f} MB: {startup['ratio_dirty_cjk']:.3f}x",
                  startup["ratio_dirty_cjk"] <= 1.2))
    for p in poll:
        ok = (abs(p["mean_ratio"] - 1) <= 0.0005 and p["deviation_p99_ms"] < 1.2
              and p["missed"] == 0 and p["doubled"] == 0)
        beside = ""
        if p["period_ms"] in poll_floor:
            f = poll_floor[p["period_ms"]]
            beside = (f" (floor program: mean {100 * (f['mean_ratio'] - 1):+.4f} %, "
                      f"p99 {f['deviation_p99_ms']:.3f} ms)")
        goals.append((f"Poll cadence at {p['period_ms']} ms ({p['intervals']} intervals), window shown",
                      "mean within 0.05 %, p99 deviation < 1.2 ms, none missed or doubled",
                      f"mean {100 * (p['mean_ratio'] - 1):+.4f} %, p99 {p['deviation_p99_ms']:.3f} ms{beside}, "
                      f"missed {p['missed']}, doubled {p['doubled']}", ok))
    idle = max(cpu["closed_idle"]["percent"], cpu["closed_while_polling"]["percent"])
    goals.append(("CPU after the line closes (with the X server's)", "idle (under 0.1 % of one core)",
                  f"{cpu['closed_idle']['percent']:.3f} % not polling, "
                  f"{cpu['closed_while_polling']['percent']:.3f} % when polling as it closed",
                  idle < 0.1))
    traffic_ratio = ratio(prof_traffic["per_tick"], prof["per_tick"])
    goals.append(("A 50 ms tick with the traffic window open", "within 10 % of the tick with it closed",
                  f"{prof_traffic['per_tick']:,} vs {prof['per_tick']:,} instructions: {traffic_ratio:.3f}x",
                  traffic_ratio <= 1.1))
    if prof_full:
        full_ratio = ratio(prof_full["per_tick"], prof["per_tick"])
        goals.append(("A 50 ms tick with the traffic window open, its history full (10,000 rows)",
                      "within 10 % of the tick with it closed",
                      f"{prof_full['per_tick']:,} vs {prof['per_tick']:,} instructions: {full_ratio:.3f}x",
                      full_ratio <= 1.1))
    painted_ms = legs_h["reply_to_paint"]["median_ms"]
    goals.append(("Reply written to the values painted, median", "under 0.1 ms",
                  f"{painted_ms:.3f} ms (libmodbus, written to returned: "
                  f"{legs_m['reply']['median_ms']:.3f} ms)", painted_ms < 0.1))

    w = []
    w.append("# Benchmark results\n")
    w.append("Written by `bench/run.py` (`scripts/bench.sh`); every figure below comes from the run "
             "described here. Ratios are taken within the run, the programs or masters "
             "interleaved, so the load of a shared machine weighs on both alike. Measured as the "
             "technician runs the tool: on the xcb platform under an Xvfb of the benchmark's own, "
             "the window shown, the simulated sensor drifting (the value boxes change), the X "
             "server's CPU counted with the program's, \"shown\" meaning painted and flushed to the "
             "X server. Figures on the offscreen platform are extra rows, labelled so.\n")
    if mode == "quick":
        w.append("**Quick mode:** few iterations, to show that every benchmark runs; these figures "
                 "are not measurements to rely on.\n")
    w.append("## Machine\n")
    w.append(f"- {info['cpu']}, {info['cpus']} CPUs{' (virtual machine)' if info['virtual'] else ''}, "
             f"{info['memory']} memory")
    w.append(f"- {info['os']}, Linux {info['kernel']}, Qt {info['qt']}, Release build")
    w.append(f"- commit {info['commit']}; load average {info['load_before']} before the run, "
             f"{info['load_after']} after; run took {elapsed / 60:.1f} min on "
             f"{datetime.date.today().isoformat()}")
    w.append("- serial lines are pseudo-terminals, which carry bytes without any baud-rate delay\n")

    w.append("## Goals\n")
    w.append("| Goal | Target | Measured | |")
    w.append("|---|---|---|---|")
    for name, target, measured, ok in goals:
        w.append(f"| {name} | {target} | {measured} | {mark(ok)} |")
    w.append("")

    w.append("## 1. Poll cadence\n")
    w.append(f"`poll_timing.py` ({figures['poll']['platform']}, window shown, sensor drifting): the "
             "real `hygrobench` polls the simulated sensor; the intervals between requests come from "
             "the simulator's log (CLOCK_MONOTONIC). A tick is missed when an interval exceeds 1.5 "
             "periods, doubled when it is under half a period. The floor program (section 3) is "
             "timed the same way in the same run.\n")
    w.append("| Program | Period | Intervals | Mean | Mean / period | \\|deviation\\| median | p99 | max | Missed | Doubled |")
    w.append("|---|---|---|---|---|---|---|---|---|---|")
    poll_off = figures.get("poll_offscreen", {}).get("periods", [])
    for who, p in ([("hygrobench", p) for p in poll] + [("floor program", p) for p in poll_floor.values()]
                   + [("offscreen: hygrobench", p) for p in poll_off]):
        w.append(f"| {who} | {p['period_ms']} ms | {p['intervals']} | {p['mean_ms']:.3f} ms | "
                 f"{p['mean_ratio']:.6f} | {p['deviation_median_ms']:.3f} ms | "
                 f"{p['deviation_p99_ms']:.3f} ms | {p['deviation_max_ms']:.3f} ms | "
                 f"{p['missed']} | {p['doubled']} |")
    w.append("\nThe request is written and flushed inside the tick (`QSerialPort::flush`), so it is "
             "on the line before the event loop repaints; the deviation includes the simulator's own "
             "read latency. Around a 300 ms stall of the UI thread (`bench_stall`, in process, "
             "offscreen: it times the timer, not the screen):\n")
    w.append("```\n" + figures["stall"].strip() + "\n```\n")

    w.append("## 2. Round trip beside libmodbus\n")
    w.append(f"`bench_roundtrip` ({rt['platform']}): {rt['count']} single queries from each master, in "
             f"alternating blocks of {rt['block']} (the first of each block a warm-up), against one "
             f"simulator on one pty at {rt['baud']} baud: the real window, its model and serial link "
             "in process, and libmodbus (`modbus_read_registers`, the reference master). The value "
             "boxes are blanked before each query, so every reply repaints them. " + rt["from"] +
             " \"Painted\" is the end of the repaint that drew both value boxes, flushed to the X "
             "server.\n")
    w.append("| Measured | n | Median | p90 | p99 | Min | Max |")
    w.append("|---|---|---|---|---|---|---|")
    rows = [("HygroBench: request at the simulator → values painted", rt["hygrobench_to_paint"]),
            ("libmodbus: request at the simulator → values returned", rt["libmodbus"]),
            ("HygroBench: request at the simulator → values in the boxes (not yet painted)", rt["hygrobench"]),
            ("HygroBench: request left the link → values in the boxes", rt["hygrobench_from_output"]),
            ("HygroBench: click → values in the boxes", rt["hygrobench_from_click"]),
            ("libmodbus: call → return", rt["libmodbus_from_call"]),
            ("HygroBench: reply written by the simulator → values painted", legs_h["reply_to_paint"]),
            ("HygroBench: reply written by the simulator → values in the boxes", legs_h["reply"]),
            ("libmodbus: reply written by the simulator → values returned", legs_m["reply"])]
    if rt_off:
        rows += [("offscreen: HygroBench request at the simulator → values painted",
                  rt_off["hygrobench_to_paint"]),
                 ("offscreen: libmodbus request at the simulator → values returned", rt_off["libmodbus"])]
    for label, s in rows:
        w.append(f"| {label} | {s['n']} | {s['median_ms']:.3f} ms | {s['p90_ms']:.3f} ms | "
                 f"{s['p99_ms']:.3f} ms | {s['min_ms']:.3f} ms | {s['max_ms']:.3f} ms |")
    for label, key in (("reply handler (its start → values in the boxes)", "processing_us"),
                       ("reply handler's start → values painted", "to_paint_us")):
        s = rt[key]
        w.append(f"| HygroBench: {label} | {s['n']} | {s['median_us']:.1f} µs | {s['p90_us']:.1f} µs | "
                 f"{s['p99_us']:.1f} µs | {s['min_us']:.1f} µs | {s['max_us']:.1f} µs |")
    w.append(f"\nRatio of the medians, painted / libmodbus: {rt['ratio_paint_median']:.3f} (values in "
             f"the boxes, not yet painted: {rt['ratio_median']:.3f})"
             + (f"; offscreen: {rt_off['ratio_paint_median']:.3f}" if rt_off else "") +
             f". {rt['rx_stamp']}. Legs (medians): the simulator "
             f"holds each request {legs_h['simulator']['median_ms']:.3f} ms (HygroBench) and "
             f"{legs_m['simulator']['median_ms']:.3f} ms (libmodbus), of which "
             f"{rt['silence_ms']:.3f} ms is the 3.5-character silence that ends a frame; from the "
             f"simulator's write to the values painted {legs_h['reply_to_paint']['median_ms']:.3f} ms "
             f"(HygroBench, of which {legs_h['reply_to_oncomm']['median_ms']:.3f} ms to the receive "
             f"event), to the values returned {legs_m['reply']['median_ms']:.3f} ms (libmodbus).\n")

    w.append("### Physical limit\n")
    w.append(f"One query on a real line, 8N1 ({BITS_PER_CHAR} bits a character): the request "
             f"({REQUEST_BYTES} bytes), the 3.5-character silence that ends it, the reply "
             f"({REPLY_BYTES} bytes) and the silence after it; beside it the time HygroBench itself "
             "adds, as measured above on a pseudo-terminal.\n")
    w.append("| Baud | Request | Reply | 2 × silence | Wire time | HygroBench's own time | Share |")
    w.append("|---|---|---|---|---|---|---|")
    own_ms = legs_h["output_to_simulator"]["median_ms"] + legs_h["reply_to_paint"]["median_ms"]
    for rate in RATES:
        request, reply = wire_time_ms(rate, REQUEST_BYTES), wire_time_ms(rate, REPLY_BYTES)
        total = request + reply + 2 * gap_ms(rate)
        w.append(f"| {rate} | {request:.2f} ms | {reply:.2f} ms | {2 * gap_ms(rate):.2f} ms | "
                 f"{total:.2f} ms | {own_ms:.3f} ms | {100 * own_ms / total:.2f} % |")
    w.append(f"\nHygroBench's own time is what it adds on a pseudo-terminal (medians): from the "
             f"request leaving the link to the simulator reading it, and from the simulator's "
             f"write of the reply to the values painted, pty transfers included. The "
             f"simulator ends a frame after 3.5 characters of 11 bits, as the Modbus rule counts "
             f"a character ({rt['silence_ms']:.3f} ms at {rt['baud']} baud); on an 8N1 line a "
             f"character takes 10 bits, as in the table.\n")

    w.append("## 3. Footprint beside a bare window and the floor program\n")
    w.append(f"`footprint.py` ({fp['platform']}), {fp['runs']} starts of each program after one "
             "uncounted warm-up start each, the order rotating: the real tool (its own copy with "
             "`comm.set`, so start-up opens COM4 on the simulator) and `bare_window`, a window of the "
             "tool's size with a text in each of the tool's three fonts (`bench/ToolFonts.h`: the "
             "9-point text, 18-point unit and 36-point value fonts, each from the first installed "
             "family the tool asks for). A preloaded stamp library notes when the first window has "
             "been exposed, painted and flushed, with the resident size, the private dirty memory "
             "and the font files mapped then; both are read again one second later.\n")
    w.append("| Program | Start → shown, median | min | RSS shown | RSS 1 s later | Private dirty shown | Private dirty 1 s later |")
    w.append("|---|---|---|---|---|---|---|")
    for key, label in (("hygrobench", "hygrobench"), ("bare_cjk", "bare window, \"温湿度传感器\", ℃, 25.62"),
                       ("bare_latin", "bare window, \"Hello\", C, 25.62"),
                       ("bare_designed", "bare window, the designed window's characters (`--designed-texts`)")):
        s = startup[key]
        w.append(f"| {label} | {s['median_ms']:.1f} ms | {s['min_ms']:.1f} ms | "
                 f"{s['rss_shown_kb'] / 1024:.1f} MB | {s['rss_settled_kb'] / 1024:.1f} MB | "
                 f"{s['private_dirty_shown_kb'] / 1024:.1f} MB | {s['private_dirty_settled_kb'] / 1024:.1f} MB |")
    w.append("\nFont files mapped once the window was shown (checked, not assumed):\n")
    for key, label in (("hygrobench", "hygrobench"), ("bare_cjk", "bare window, CJK texts"),
                       ("bare_latin", "bare window, Latin texts")):
        w.append(f"- {label}: " + ", ".join(f"`{f}`" for f in startup[key]["fonts"]))
    w.append(f"\nRatios to the bare window with the CJK texts: time {startup['ratio_time_cjk']:.2f}x, "
             f"resident {startup['ratio_rss_cjk']:.2f}x, private dirty {startup['ratio_dirty_cjk']:.2f}x; "
             f"to the Latin one: {startup['ratio_time_latin']:.2f}x, {startup['ratio_rss_latin']:.2f}x "
             f"and {startup['ratio_dirty_latin']:.2f}x. The designed texts alone (every character the "
             f"tool's window shows at its first paint, in its font, and no control) cost the bare window "
             f"{startup['designed_ratio_time_cjk']:.2f}x its time, {startup['designed_ratio_rss_cjk']:.2f}x its "
             f"resident and {startup['designed_ratio_dirty_cjk']:.2f}x its private dirty memory: the floor "
             f"under the tool's window, which is {startup['ratio_time_designed']:.2f}x, "
             f"{startup['ratio_rss_designed']:.2f}x and {startup['ratio_dirty_designed']:.2f}x of it.")
    if fp_off:
        so = fp_off["startup"]
        w.append(f"Offscreen platform (no X server), extra row: {so['hygrobench']['median_ms']:.1f} ms vs "
                 f"{so['bare_cjk']['median_ms']:.1f} ms ({so['ratio_time_cjk']:.2f}x), resident "
                 f"{so['ratio_rss_cjk']:.2f}x, private dirty {so['ratio_dirty_cjk']:.2f}x.")
    w.append("\nCPU, from `/proc/<pid>/task/*/schedstat` of all the program's threads plus the X "
             "server's (the program is the Xvfb's only client). The floor program "
             "(`bench/floor_window.cpp`) is ours: a window of the tool's size and fonts that polls "
             "its own simulator at 50 ms and paints the two passes the technician must see, the "
             "reply box emptied and the light yellow at the request, the box filled and the light "
             "green at the reply; nothing else. The stock-widget floor is the same program with "
             "`--stock`: stock widgets for everything a tick of the tool changes (the reply box a "
             "`QPlainTextEdit`, the light a `QLabel` with three pixmaps, both counters `QLabel`s, the "
             "two values `QLineEdit`s at 36 points) at the tool's places. Their samples are taken "
             "between the two halves of the tool's. Wake-ups are the program's context switches.\n")
    w.append("| Case | Seconds | CPU of one core | of it the X server | Requests | CPU a request | Wake-ups a request |")
    w.append("|---|---|---|---|---|---|---|")
    for key, label in (("open_idle", "port open, not polling"),
                       ("polling", "polling at 50 ms, window shown"),
                       ("floor_polling", "floor program polling at 50 ms"),
                       ("stock_floor_polling", "stock-widget floor polling at 50 ms"),
                       ("polling_hidden", "polling at 50 ms, window hidden (no painting)"),
                       ("bare_idle", "bare window, idle"),
                       ("closed_idle", "line closed, not polling"),
                       ("closed_while_polling", "line closed while polling (the query's box open)")):
        s = cpu[key]
        ticks = s.get("ticks")
        per = f"{s['us_per_tick']:.0f} µs" if s.get("us_per_tick") else "–"
        wake = f"{s['wakeups_per_tick']:.1f}" if s.get("wakeups_per_tick") else "–"
        w.append(f"| {label} | {s['seconds']:.1f} | {s['percent']:.3f} % | {s['x_percent']:.3f} % | "
                 f"{ticks if ticks is not None else '–'} | {per} | {wake} |")
    if fp_off:
        c = fp_off["cpu"]
        w.append(f"\nOffscreen platform (no X server), extra row: polling {c['polling']['percent']:.2f} %, "
                 f"the floor program {c['floor_polling']['percent']:.2f} %, window hidden "
                 f"{c['polling_hidden']['percent']:.2f} %.")
    w.append("")

    w.append("## 4. Where the time goes\n")
    w.append("Instruction counts from valgrind's callgrind (`profile_poll.py`, `profile_startup.py`), "
             "on xcb under an Xvfb of the run's own: they do not depend on the load of the machine.\n")
    w.append(f"A polling tick at {prof['period_ms']} ms ({prof['ticks']} ticks each; the traffic "
             "window is \"通讯记录\", opened with F2 on the main window):\n")
    columns = [("Window shown", prof), ("Window hidden", prof_hidden), ("Traffic window open", prof_traffic)]
    if prof_full:
        columns.append(("Traffic window open, history full", prof_full))
    columns.append(("Floor program", prof_floor))
    columns.append(("Stock-widget floor", prof_stock))
    w.append("| Part | " + " | ".join(name for name, _ in columns) + " |")
    w.append("|---|" + "---|" * len(columns))
    w.append("| whole tick | " + " | ".join(f"{c['per_tick']:,}" for _, c in columns) + " |")
    for part in prof["parts_per_tick"]:
        w.append(f"| {part.strip()} | "
                 + " | ".join(f"{c['parts_per_tick'].get(part, 0):,}" for _, c in columns) + " |")
    full = (f"; with its history full (10,000 rows) {prof_full['per_tick']:,} "
            f"({ratio(prof_full['per_tick'], prof['per_tick']):.3f}x)") if prof_full else ""
    w.append("\n" + TRAFFIC_NOTE.format(open=prof_traffic["per_tick"], closed=prof["per_tick"], ratio=traffic_ratio,
                                       full=full,
                                       table=prof_traffic["parts_per_tick"]["  of it: the traffic window's table"]))
    w.append(f"\nStart-up, from process start to the window shown ({start_prof['platform']}):\n")
    w.append("| Part | hygrobench | bare window | bare window, designed texts |")
    w.append("|---|---|---|---|")
    for part in start_prof["hygrobench"]:
        w.append(f"| {part} | {start_prof['hygrobench'][part]:,} | {start_prof['bare_cjk'][part]:,} | "
                 f"{start_prof['bare_designed'][part]:,} |")
    w.append("\n(A part under 1 % of the total is not listed by callgrind and reads 0.)\n")

    missed = [g for g in goals if not g[3]]
    if missed:
        w.append("## Goals not met: what costs the time, and what was tried\n")
        names = " / ".join(g[0] for g in missed)
        parts = prof["parts_per_tick"]
        if "CPU while polling" in names:
            w.append(CPU_NOTE.format(
                shown=tool_cpu["percent"], floor=floor_cpu["percent"], ratio=cpu_ratio,
                tool_x=tool_cpu["x_percent"], floor_x=floor_cpu["x_percent"],
                tick_us=tool_cpu["us_per_tick"], floor_us=floor_cpu["us_per_tick"],
                wake=tool_cpu["wakeups_per_tick"], floor_wake=floor_cpu["wakeups_per_tick"],
                hidden_wake=cpu["polling_hidden"]["wakeups_per_tick"],
                hidden=cpu["polling_hidden"]["percent"],
                per_tick=prof["per_tick"], floor_tick=prof_floor["per_tick"],
                hidden_tick=prof_hidden["per_tick"],
                paint=parts["painting and flushing the window"],
                floor_paint=prof_floor["parts_per_tick"]["painting and flushing the window"],
                box=parts["  of it: the reply box"], labels=parts["  of it: labels (light, counters)"],
                edits=parts["  of it: line edits (the value boxes)"],
                handler=parts["reply handler"], fill=parts["  of it: filling the reply box"],
                query=parts["tick and query"]))
        if "Round trip" in names or "Reply written" in names:
            w.append(ROUND_TRIP_NOTE.format(
                silence=rt["silence_ms"], h_paint=legs_h["reply_to_paint"]["median_ms"],
                h_reply=legs_h["reply"]["median_ms"], m_reply=legs_m["reply"]["median_ms"],
                oncomm=legs_h["reply_to_oncomm"]["median_ms"],
                handler=rt["processing_us"]["median_us"] / 1000,
                to_paint=rt["to_paint_us"]["median_us"] / 1000,
                off=(f" On the offscreen platform the same round trip is {rt_off['ratio_paint_median']:.3f}x "
                     "libmodbus's, so the X server accounts for the difference." if rt_off else "")))
        if "Start-up" in names or "memory" in names:
            h, b = start_prof["hygrobench"], start_prof["bare_cjk"]
            w.append(STARTUP_NOTE.format(
                total_h=h["total"], total_b=b["total"], paint_h=h["first paint"],
                paint_b=b["first paint"], glyphs_h=h["glyph rendering (anywhere)"],
                glyphs_b=b["glyph rendering (anywhere)"],
                build=h["building the window (with the font list)"],
                fonts=h["list of installed fonts (wherever first asked)"],
                rss_h=tool_s["rss_settled_kb"] / 1024, rss_b=bare_s["rss_settled_kb"] / 1024,
                dirty_h=tool_s["private_dirty_settled_kb"] / 1024,
                dirty_b=bare_s["private_dirty_settled_kb"] / 1024,
                extra_fonts=", ".join(f"`{os.path.basename(f)}`" for f in tool_s["fonts"]
                                      if f not in bare_s["fonts"]) or "none"))
        if "Poll cadence" in names:
            off = {p["period_ms"]: p for p in poll_off}
            lines = []
            for p in poll:
                if p["deviation_p99_ms"] < 1.2 and abs(p["mean_ratio"] - 1) <= 0.0005:
                    continue
                line = f"At {p['period_ms']} ms the tool's p99 is {p['deviation_p99_ms']:.3f} ms"
                if p["period_ms"] in poll_floor:
                    line += f", the floor program's {poll_floor[p['period_ms']]['deviation_p99_ms']:.3f} ms"
                if p["period_ms"] in off:
                    line += f", the tool's offscreen {off[p['period_ms']]['deviation_p99_ms']:.3f} ms"
                lines.append(line)
            platform = [p for p in poll if p["deviation_p99_ms"] >= 1.2
                        and poll_floor.get(p["period_ms"], {}).get("deviation_p99_ms", 0) >= 1.2
                        and off.get(p["period_ms"], {}).get("deviation_p99_ms", 99) < 1.2]
            why = ("The floor program, a bare precise `QTimer` writing the request, misses alike "
                   "under xcb, and the tool keeps the period offscreen: what moves these ticks is the "
                   "xcb platform's event loop under Qt, not the tool's timer. Not investigated "
                   "further yet." if platform else
                   "The deviation includes the simulator's read latency and the wake-up of a loaded "
                   "machine, which weigh on the floor program alike.")
            w.append("**Poll cadence.** " + "; ".join(lines) + ". " + why + "\n")
        if "line closes" in names:
            w.append("**CPU after the line closes.** See the CPU table in section 3.\n")

    w.append("## Decoding one reply\n")
    w.append("`bench_decode` (Google Benchmark), per call:\n")
    w.append("```\n" + figures["decode"].strip() + "\n```\n")
    with open(out, "w") as f:
        f.write("\n".join(w).rstrip() + "\n")


CPU_NOTE = """**CPU while polling.** The tool takes {shown:.2f} % of a core ({tick_us:.0f} µs a
request, {tool_x:.2f} % of it the X server's), the floor program {floor:.2f} %
({floor_us:.0f} µs, {floor_x:.2f} % the X server's): {ratio:.2f}x. In instructions a
tick costs {per_tick:,} against the floor's {floor_tick:,}; with the window hidden
the tool's tick is {hidden_tick:,} ({hidden:.2f} % of a core). Painting and flushing
is {paint:,} of the tool's tick ({floor_paint:,} in the floor's), of which {edits:,}
the line edits, nearly all of it the two value boxes in their 36-point font,
repainted whenever a drifting value changes (the floor program shows no values),
{box:,} the reply box (a `QPlainTextEdit`, cleared at the query and filled at the
reply) and {labels:,} the labels (the light and the two counters, which are shaped
again at every paint); the reply handler is {handler:,}, of which {fill:,} filling the
reply box (a fresh text document laid out); the tick and the query {query:,}.
Wake-ups: {wake:.1f} a request against the floor's {floor_wake:.1f} (each paint pass
makes a blocking round trip to the X server; with the window hidden,
{hidden_wake:.1f} a request); where they are the same, the difference in CPU is the instructions,
above all the painting.
Tried, and kept: not setting a request or value text the box already shows;
opaque light images and counters, so raising a light or changing a count no
longer repaints the group frame behind it; drawing a group frame's caption
only when it is in the repainted region; filling the reply box through its
document; setting the value boxes' text colour only when it changes; the request and
reply hex texts written straight into their string instead of a temporary
string per byte (screenshots at start, green, yellow and red the same pixel
for pixel). The effects of these were measured on earlier trees and are not
repeated here; the figures above include them all. Not yet tried: the reply box drawn as a look-alike that lays
its text out once and becomes a real text box when clicked into; counters and
captions drawn from cached layouts; fewer X round trips per paint
(`QT_XCB_NO_MITSHM`); offsets parsed once per edit.
"""

ROUND_TRIP_NOTE = """**Round trip and the reply to the paint.** The simulator's end-of-frame
silence ({silence:.3f} ms) is in both masters' figures. What differs is the
reply leg: from the simulator's write to the values painted HygroBench takes
{h_paint:.3f} ms ({h_reply:.3f} ms to the values in the boxes, not yet painted)
against libmodbus's {m_reply:.3f} ms to its return. Of HygroBench's, {oncomm:.3f} ms
is waking the event loop, `QSerialPort`'s read and the window model's queued
receive event (libmodbus's whole leg is a `select` and a few `read`s),
{handler:.3f} ms the reply handler with the window's slots (counting the event,
filling the reply box and the value boxes, the light green), and the rest, to
{to_paint:.3f} ms after the handler's start, the repaint of the window and its
flush to the X server; libmodbus returns two numbers and shows nothing.{off}
Tried: flushing the request at the tick; filling the reply box through its
document instead of `setPlainText`; Qt's plain UNIX event dispatcher instead
of glib's (`QT_NO_GLIB=1`: no measurable change). These were measured on
earlier trees; the figures above include the first two.
"""

STARTUP_NOTE = """**Start-up and memory.** To the window shown the tool runs {total_h:,}
instructions, the bare window on the same fonts {total_b:,}. The first paint
alone is {paint_h:,} against {paint_b:,}: the tool shows some sixty texts in its
three fonts, and rendering their glyphs the first time costs {glyphs_h:,}
instructions (bare window: {glyphs_b:,}). Building the window, {build:,},
includes reading the list of installed fonts ({fonts:,}), which the bare window
pays later, when its labels first ask for a font. Memory 1 s after shown:
resident {rss_h:.1f} MB against {rss_b:.1f} MB, private dirty {dirty_h:.1f} MB against
{dirty_b:.1f} MB; the excess is the pages of the font files the many glyphs come
from, the widgets' code, the glyph caches and the heap of the widgets, models
and text documents. Font files the tool maps beyond the bare window's: {extra_fonts}.
Tried: naming only installed font families, so that Qt no longer asks
fontconfig for the substitutes of each missing designed font (same fonts
chosen, pictures pixel for pixel the same; measured on an earlier tree, and
included in the figures above). Not tried, because they would change what the technician
sees: other fonts, fewer texts, or texts drawn as pictures.
"""

TRAFFIC_NOTE = """**Traffic window open.** A 50 ms tick costs {open:,} instructions with the
traffic window open against {closed:,} with it closed ({ratio:.3f}x){full}; of them
the traffic window's table paints for {table:,}. At 50 ms polling every visible row is
new within a second, so each batch of rows draws about 17 rows of new text. What
keeps that cheap, all of it in the figures above: the table takes new rows once a
second, and only while its window is shown; it paints its rows itself, without
the style's item panels, an item delegate or the view's own grid (drawn in one
pass); its texts are put together from pictures of their words (a hex byte, a
result) and of the digits after their last point (a time's milliseconds, a
round trip's hundredths), each made once per font and colours and then copied,
so a new row is not laid out, shaped or blended; once full, the table moves its rows up instead of removing
the oldest (a removal costs the view work in proportion to all its rows); the
summary's median and 99th percentile come from counts per round trip kept with
the rows, not from sorting up to 10,000 round trips each batch; and the
summary line is drawn and measured from the same pictures.
"""


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--out", default=os.path.join(HERE, "RESULTS.md"))
    args = parser.parse_args(argv)
    build = os.path.abspath(args.build)
    quick = args.quick
    started = time.monotonic()
    info = machine()
    work = tempfile.mkdtemp(prefix="hygrobench-results-")
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    log_path = os.path.splitext(args.out)[0] + ".log"
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1", QT_QPA_PLATFORM="offscreen")
    figures = {}
    try:
        env.update({
            "HYGROBENCH_EXE": built(build, "src/hygrobench"),
            "HYGROBENCH_SIM": built(build, "tools/sensor-sim"),
            "HYGROBENCH_PROBE": built(build, "tests/libhygrobench_probe.so"),
            "HYGROBENCH_BARE": built(build, "bench/bare_window"),
            "HYGROBENCH_FLOOR": built(build, "bench/floor_window"),
            "HYGROBENCH_SHOWSTAMP": built(build, "bench/libhygrobench_showstamp.so"),
        })
        env.pop("DISPLAY", None)  # the X benchmarks start an Xvfb of their own
        j = lambda name: os.path.join(work, name + ".json")  # noqa: E731
        with open(log_path, "w") as log:
            periods = ["50:40", "1000:2", "25500:1"] if quick else ["50:400", "1000:10", "25500:3"]
            # One X server of the run's own for everything but footprint.py,
            # which starts its own: the tool is shown as a technician sees it.
            xvfb = Xvfb(work)
            try:
                x_env = dict(env, DISPLAY=xvfb.display, QT_QPA_PLATFORM="xcb")
                run("poll cadence", [PYTHON, "poll_timing.py", "--json", j("poll"), "--floor", *periods],
                    log, x_env)
                figures["poll"] = load(j("poll"), "poll_timing.py")
                if not quick:
                    run("poll cadence offscreen", [PYTHON, "poll_timing.py", "--json", j("poll_offscreen"),
                                                   *periods], log, env)
                    figures["poll_offscreen"] = load(j("poll_offscreen"), "poll_timing.py")
                figures["stall"] = run("stall", [built(build, "bench/bench_stall")] +
                                       (["50", "300", "30"] if quick else []), log, env)
                if "across the stall" not in figures["stall"]:
                    raise Missing("bench_stall printed no figures")
                rt_args = [built(build, "bench/bench_roundtrip"), "--sim", env["HYGROBENCH_SIM"]] + \
                    (["--quick"] if quick else [])
                run("round trip", rt_args + ["--json", j("roundtrip")], log, x_env)
                figures["roundtrip"] = load(j("roundtrip"), "bench_roundtrip")
                if not quick:
                    run("round trip offscreen", rt_args + ["--json", j("roundtrip_offscreen")], log, env)
                    figures["roundtrip_offscreen"] = load(j("roundtrip_offscreen"), "bench_roundtrip")
                ticks = "5" if quick else "200"
                profiles = [("profile", []), ("profile_hidden", ["--hidden"]), ("profile_traffic", ["--traffic"]),
                            ("profile_floor", ["--floor"]), ("profile_stock_floor", ["--stock-floor"])]
                if not quick:  # some nine minutes of polling fill the history first
                    profiles.insert(3, ("profile_traffic_full", ["--traffic-full"]))
                for key, flags in profiles:
                    run(f"tick profile{' ' + flags[0][2:] if flags else ''}",
                        [PYTHON, "profile_poll.py", "--json", j(key), *flags, ticks, "50",
                         os.path.join(work, key + ".cg")], log, x_env)
                    figures[key] = load(j(key), "profile_poll.py")
            finally:
                xvfb.stop()
            fp_args = ["--quick"] if quick else []
            run("footprint", [PYTHON, "footprint.py", "--json", j("footprint"), *fp_args], log, env)
            figures["footprint"] = load(j("footprint"), "footprint.py")
            if not quick:
                run("footprint offscreen", [PYTHON, "footprint.py", "--offscreen", "--runs", "10",
                                            "--seconds", "10", "--json", j("footprint_offscreen")],
                    log, env)
                figures["footprint_offscreen"] = load(j("footprint_offscreen"), "footprint.py")
            run("start-up profile", [PYTHON, "profile_startup.py", "--json", j("startup_profile")],
                log, env)
            figures["startup_profile"] = load(j("startup_profile"), "profile_startup.py")
            figures["decode"] = run("decode", [built(build, "bench/bench_decode"),
                                               f"--benchmark_min_time={0.01 if quick else 0.2}"],
                                    log, env)
            if "wholeReply" not in figures["decode"]:
                raise Missing("bench_decode printed no figures")
        with open("/proc/loadavg") as f:
            info["load_after"] = " ".join(f.read().split()[:3])
        try:
            write_report(args.out, "quick" if quick else "full", info, figures,
                         time.monotonic() - started)
        except (KeyError, TypeError) as error:
            raise Missing(f"a figure is missing from a benchmark's output: {error!r}")
    except (Missing, subprocess.TimeoutExpired) as error:
        print(f"run.py: {error} (output of the benchmarks: {log_path})", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"results: {args.out} (output of the benchmarks: {log_path})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
