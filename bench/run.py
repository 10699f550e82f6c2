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

def write_report(out, mode, info, figures, elapsed):
    poll = figures["poll"]["periods"]
    rt = figures["roundtrip"]
    fp = figures["footprint"]
    fp_off = figures.get("footprint_offscreen")
    prof = figures["profile"]
    prof_hidden = figures["profile_hidden"]
    start_prof = figures["startup_profile"]
    startup = fp["startup"]
    cpu = fp["cpu"]

    goals = []
    for p in poll:
        ok = (abs(p["mean_ratio"] - 1) <= 0.0005 and p["deviation_p99_ms"] < 1.2
              and p["missed"] == 0 and p["doubled"] == 0)
        goals.append((f"Poll cadence at {p['period_ms']} ms ({p['intervals']} intervals)",
                      "mean within 0.05 %, p99 deviation < 1.2 ms, none missed or doubled",
                      f"mean {100 * (p['mean_ratio'] - 1):+.4f} %, p99 {p['deviation_p99_ms']:.3f} ms, "
                      f"missed {p['missed']}, doubled {p['doubled']}", ok))
    goals.append(("Round trip, median", "at most 1.0x libmodbus's",
                  f"{rt['hygrobench']['median_ms']:.3f} ms vs {rt['libmodbus']['median_ms']:.3f} ms: "
                  f"{rt['ratio_median']:.3f}x", rt["ratio_median"] <= 1.0))
    goals.append(("Reply received to values shown (reply handler), median", "under 0.1 ms",
                  f"{rt['processing_us']['median_us'] / 1000:.3f} ms "
                  f"(p99 {rt['processing_us']['p99_us'] / 1000:.3f} ms)",
                  rt["processing_us"]["median_us"] < 100))
    goals.append(("Start-up to window shown, median", "at most 1.1x the bare window",
                  f"{startup['hygrobench']['median_ms']:.1f} ms vs {startup['bare_cjk']['median_ms']:.1f} ms: "
                  f"{startup['ratio_time_cjk']:.2f}x", startup["ratio_time_cjk"] <= 1.1))
    goals.append(("Resident memory once shown", "at most 1.1x the bare window",
                  f"{startup['hygrobench']['rss_settled_kb'] / 1024:.1f} MB vs "
                  f"{startup['bare_cjk']['rss_settled_kb'] / 1024:.1f} MB: {startup['ratio_rss_cjk']:.2f}x",
                  startup["ratio_rss_cjk"] <= 1.1))
    goals.append(("CPU while polling at 50 ms", "under 1 % of one core",
                  f"{cpu['polling']['percent']:.2f} % ({cpu['polling']['us_per_tick']:.0f} µs a tick)",
                  cpu["polling"]["percent"] < 1.0))
    idle = max(cpu["closed_idle"]["percent"], cpu["closed_while_polling"]["percent"])
    goals.append(("CPU after the line closes", "idle (under 0.1 % of one core)",
                  f"{cpu['closed_idle']['percent']:.3f} % not polling, "
                  f"{cpu['closed_while_polling']['percent']:.3f} % when polling as it closed",
                  idle < 0.1))

    w = []
    w.append("# Benchmark results\n")
    w.append("Written by `bench/run.py` (`scripts/bench.sh`); every figure below comes from the run "
             "described here. Ratios are taken within the run, the two programs or masters "
             "interleaved, so the load of a shared machine weighs on both alike.\n")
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
    w.append(f"- window platform: {fp['platform']} (under an Xvfb of the benchmark's own) unless "
             "said otherwise; serial lines are pseudo-terminals, which carry bytes without any "
             "baud-rate delay\n")

    w.append("## Goals\n")
    w.append("| Goal | Target | Measured | |")
    w.append("|---|---|---|---|")
    for name, target, measured, ok in goals:
        w.append(f"| {name} | {target} | {measured} | {mark(ok)} |")
    w.append("")

    w.append("## 1. Poll cadence\n")
    w.append("`poll_timing.py`: the real `hygrobench` polls the simulated sensor; the intervals "
             "between requests come from the simulator's log (CLOCK_MONOTONIC). A tick is missed "
             "when an interval exceeds 1.5 periods, doubled when it is under half a period.\n")
    w.append("| Period | Intervals | Mean | Mean / period | \\|deviation\\| median | p99 | max | Missed | Doubled |")
    w.append("|---|---|---|---|---|---|---|---|---|")
    for p in poll:
        w.append(f"| {p['period_ms']} ms | {p['intervals']} | {p['mean_ms']:.3f} ms | "
                 f"{p['mean_ratio']:.6f} | {p['deviation_median_ms']:.3f} ms | "
                 f"{p['deviation_p99_ms']:.3f} ms | {p['deviation_max_ms']:.3f} ms | "
                 f"{p['missed']} | {p['doubled']} |")
    w.append("\nThe request is written and flushed inside the tick (`QSerialPort::flush`), so it is "
             "on the line before the event loop repaints; the deviation includes the simulator's own "
             "read latency. Around a 300 ms stall of the UI thread (`bench_stall`, in process):\n")
    w.append("```\n" + figures["stall"].strip() + "\n```\n")

    w.append("## 2. Round trip beside libmodbus\n")
    w.append(f"`bench_roundtrip`: {rt['count']} single queries from each master, in alternating "
             f"blocks of {rt['block']} (the first of each block a warm-up), against one simulator "
             f"on one pty at {rt['baud']} baud: the real window, Controller and serial link in process, and "
             "libmodbus (`modbus_read_registers`, the reference master). " + rt["from"] + "\n")
    w.append("| Measured | n | Median | p90 | p99 | Min | Max |")
    w.append("|---|---|---|---|---|---|---|")
    rows = [("HygroBench: request at the simulator → values in the boxes", rt["hygrobench"]),
            ("libmodbus: request at the simulator → values returned", rt["libmodbus"]),
            ("HygroBench: request left the link → values in the boxes", rt["hygrobench_from_output"]),
            ("HygroBench: request at the simulator → value box painted", rt["hygrobench_to_paint"]),
            ("HygroBench: click → values in the boxes", rt["hygrobench_from_click"]),
            ("libmodbus: call → return", rt["libmodbus_from_call"])]
    for label, s in rows:
        w.append(f"| {label} | {s['n']} | {s['median_ms']:.3f} ms | {s['p90_ms']:.3f} ms | "
                 f"{s['p99_ms']:.3f} ms | {s['min_ms']:.3f} ms | {s['max_ms']:.3f} ms |")
    for label, key in (("reply handler (its start → values in the boxes)", "processing_us"),
                       ("receive event → value box painted", "to_paint_us")):
        s = rt[key]
        w.append(f"| HygroBench: {label} | {s['n']} | {s['median_us']:.1f} µs | {s['p90_us']:.1f} µs | "
                 f"{s['p99_us']:.1f} µs | {s['min_us']:.1f} µs | {s['max_us']:.1f} µs |")
    legs_h, legs_m = rt["legs_ms"]["hygrobench"], rt["legs_ms"]["libmodbus"]
    w.append(f"\nRatio of the medians: {rt['ratio_median']:.3f}. {rt['rx_stamp']}. Legs (medians): the simulator "
             f"holds each request {legs_h['simulator']['median_ms']:.3f} ms (HygroBench) and "
             f"{legs_m['simulator']['median_ms']:.3f} ms (libmodbus), of which "
             f"{rt['silence_ms']:.3f} ms is the 3.5-character silence that ends a frame; from the "
             f"simulator's write to the values: {legs_h['reply']['median_ms']:.3f} ms (HygroBench, "
             f"of which {legs_h['reply_to_oncomm']['median_ms']:.3f} ms to the receive event) and "
             f"{legs_m['reply']['median_ms']:.3f} ms (libmodbus).\n")

    w.append("### Physical limit\n")
    w.append(f"One query on a real line, 8N1 ({BITS_PER_CHAR} bits a character): the request "
             f"({REQUEST_BYTES} bytes), the 3.5-character silence that ends it, the reply "
             f"({REPLY_BYTES} bytes) and the silence after it; beside it the time HygroBench itself "
             "adds, as measured above on a pseudo-terminal.\n")
    w.append("| Baud | Request | Reply | 2 × silence | Wire time | HygroBench's own time | Share |")
    w.append("|---|---|---|---|---|---|---|")
    own_ms = legs_h["output_to_simulator"]["median_ms"] + legs_h["reply"]["median_ms"]
    for rate in RATES:
        request, reply = wire_time_ms(rate, REQUEST_BYTES), wire_time_ms(rate, REPLY_BYTES)
        total = request + reply + 2 * gap_ms(rate)
        w.append(f"| {rate} | {request:.2f} ms | {reply:.2f} ms | {2 * gap_ms(rate):.2f} ms | "
                 f"{total:.2f} ms | {own_ms:.3f} ms | {100 * own_ms / total:.2f} % |")
    w.append(f"\nHygroBench's own time is what it adds on a pseudo-terminal (medians): from the "
             f"request leaving the link to the simulator reading it, and from the simulator's "
             f"write of the reply to the values in the boxes, pty transfers included. The "
             f"simulator ends a frame after 3.5 characters of 11 bits, as the Modbus rule counts "
             f"a character ({rt['silence_ms']:.3f} ms at {rt['baud']} baud); on an 8N1 line a "
             f"character takes 10 bits, as in the table.\n")

    w.append("## 3. Footprint beside a bare Qt window\n")
    w.append(f"`footprint.py`, {fp['runs']} starts of each program after one uncounted warm-up "
             "start each, the order rotating: the real tool (its own copy with `comm.set`, so "
             "start-up opens COM4 on the simulator) and `bare_window`, a window with one label. "
             "A preloaded stamp library notes when the first window has been exposed and painted; "
             "resident memory is read then and one second later.\n")
    w.append("| Program | Start → shown, median | min | RSS once shown | RSS 1 s later |")
    w.append("|---|---|---|---|---|")
    for key, label in (("hygrobench", "hygrobench"), ("bare_cjk", "bare window, label \"温湿度传感器\""),
                       ("bare_latin", "bare window, label \"Hello\"")):
        s = startup[key]
        w.append(f"| {label} | {s['median_ms']:.1f} ms | {s['min_ms']:.1f} ms | "
                 f"{s['rss_shown_kb'] / 1024:.1f} MB | {s['rss_settled_kb'] / 1024:.1f} MB |")
    w.append(f"\nRatios to the bare window with the Chinese label (the tool's texts are Chinese, "
             f"so it loads a CJK font too): time {startup['ratio_time_cjk']:.2f}x, memory "
             f"{startup['ratio_rss_cjk']:.2f}x; to the Latin one: {startup['ratio_time_latin']:.2f}x "
             f"and {startup['ratio_rss_latin']:.2f}x.")
    if fp_off:
        so = fp_off["startup"]
        w.append(f"On the offscreen platform (no X server): {so['hygrobench']['median_ms']:.1f} ms vs "
                 f"{so['bare_cjk']['median_ms']:.1f} ms ({so['ratio_time_cjk']:.2f}x), memory "
                 f"{so['ratio_rss_cjk']:.2f}x.")
    w.append("\nCPU of the process (all threads, from `/proc/<pid>/task/*/schedstat`):\n")
    w.append("| Case | Seconds | CPU of one core | Requests | CPU a request |")
    w.append("|---|---|---|---|---|")
    for key, label in (("open_idle", "port open, not polling"),
                       ("polling", "polling at 50 ms"),
                       ("polling_hidden", "polling at 50 ms, window hidden (no painting)"),
                       ("bare_idle", "bare window, idle"),
                       ("closed_idle", "line closed, not polling"),
                       ("closed_while_polling", "line closed while polling (the query's box open)")):
        s = cpu[key]
        ticks = s.get("ticks")
        per = f"{s['us_per_tick']:.0f} µs" if s.get("us_per_tick") else "–"
        w.append(f"| {label} | {s['seconds']:.1f} | {s['percent']:.3f} % | "
                 f"{ticks if ticks is not None else '–'} | {per} |")
    if fp_off:
        w.append(f"\nOn the offscreen platform: polling {fp_off['cpu']['polling']['percent']:.2f} %, "
                 f"window hidden {fp_off['cpu']['polling_hidden']['percent']:.2f} %.")
    w.append("")

    w.append("## 4. Where the time goes\n")
    w.append("Instruction counts from valgrind's callgrind (`profile_poll.py`, `profile_startup.py`): "
             "they do not depend on the load of the machine.\n")
    w.append(f"A polling tick ({prof['ticks']} ticks at {prof['period_ms']} ms, then "
             f"{prof_hidden['ticks']} with the window hidden):\n")
    w.append("| Part | Window shown | Window hidden |")
    w.append("|---|---|---|")
    w.append(f"| whole tick | {prof['per_tick']:,} | {prof_hidden['per_tick']:,} |")
    for part, cost in prof["parts_per_tick"].items():
        w.append(f"| {part.strip()} | {cost:,} | {prof_hidden['parts_per_tick'].get(part, 0):,} |")
    w.append(f"\nStart-up, from process start to the window shown ({start_prof['platform']}):\n")
    w.append("| Part | hygrobench | bare window |")
    w.append("|---|---|---|")
    for part in start_prof["hygrobench"]:
        w.append(f"| {part} | {start_prof['hygrobench'][part]:,} | {start_prof['bare_cjk'][part]:,} |")
    w.append("\n(A part under 1 % of the total is not listed by callgrind and reads 0.)\n")

    missed = [g for g in goals if not g[3]]
    if missed:
        w.append("## Goals not met: what costs the time, and what was tried\n")
        names = {g[0] for g in missed}
        if "Round trip, median" in names:
            w.append(ROUND_TRIP_NOTE.format(
                silence=rt["silence_ms"], share=100 * rt["silence_ms"] / rt["hygrobench"]["median_ms"],
                h_reply=legs_h["reply"]["median_ms"], m_reply=legs_m["reply"]["median_ms"],
                oncomm=legs_h["reply_to_oncomm"]["median_ms"],
                handler=rt["processing_us"]["median_us"] / 1000))
        if any(n.startswith("Reply received") for n in names):
            w.append(HANDLER_NOTE.format(fill=prof["parts_per_tick"]["  of it: filling the reply box"],
                                         handler=prof["parts_per_tick"]["reply handler"]))
        if any(n.startswith("Start-up") or n.startswith("Resident") for n in names):
            h, b = start_prof["hygrobench"], start_prof["bare_cjk"]
            w.append(STARTUP_NOTE.format(
                total_h=h["total"], total_b=b["total"], paint_h=h["first paint"],
                paint_b=b["first paint"], glyphs_h=h["glyph rendering (anywhere)"],
                glyphs_b=b["glyph rendering (anywhere)"],
                build=h["building the window (with the font list)"],
                fonts=h["list of installed fonts (wherever first asked)"]))
        if "CPU while polling at 50 ms" in names:
            w.append(CPU_NOTE.format(
                shown=cpu["polling"]["percent"], hidden=cpu["polling_hidden"]["percent"],
                tick_us=cpu["polling"]["us_per_tick"], hidden_us=cpu["polling_hidden"]["us_per_tick"],
                per_tick=prof["per_tick"], hidden_tick=prof_hidden["per_tick"],
                paint=prof["parts_per_tick"]["painting and flushing the window"],
                box=prof["parts_per_tick"]["  of it: the reply box"],
                labels=prof["parts_per_tick"]["  of it: labels (light, counters)"]))
        if any(n.startswith("Poll cadence") for n in names):
            w.append("Poll cadence: see the table in section 1 for the period that missed; the "
                     "deviation there includes the simulator's read latency on a loaded machine.\n")
        if "CPU after the line closes" in names:
            w.append("CPU after the line closes: see the CPU table in section 3.\n")

    w.append("## Decoding one reply\n")
    w.append("`bench_decode` (Google Benchmark), per call:\n")
    w.append("```\n" + figures["decode"].strip() + "\n```\n")
    with open(out, "w") as f:
        f.write("\n".join(w).rstrip() + "\n")


ROUND_TRIP_NOTE = """**Round trip.** The simulator's end-of-frame silence ({silence:.3f} ms) is in
both masters' figures and is {share:.0f} % of HygroBench's. What remains is the
reply leg: from the simulator's write to the values, HygroBench takes
{h_reply:.3f} ms against libmodbus's {m_reply:.3f} ms. Of HygroBench's,
{oncomm:.3f} ms is waking the event loop, `QSerialPort`'s read and the
Controller's queued receive event (libmodbus's whole leg is a `select` and a few
`read`s), and {handler:.3f} ms is the reply handler with the window's slots,
which counts the event, fills the reply box and the value boxes and turns the
light green; libmodbus returns two numbers and shows nothing. Tried: flushing
the request at the tick (the request now reaches the simulator about as soon
after leaving the link as libmodbus's does after its call); filling the reply
box through its document instead of `setPlainText` (the handler's median went
from about 0.11 ms to under 0.1 ms); Qt's plain UNIX event dispatcher instead
of glib's (`QT_NO_GLIB=1`: no measurable change). What is left is the work of showing
the reply, which the reference does not do.
"""

HANDLER_NOTE = """**Reply handler.** {handler:,} instructions a reply, {fill:,} of them filling
the reply box (a fresh text document laid out with the CJK font). Tried:
editing the box's document in place through a text cursor (dearer: the cursor
lays the line out again to find its place), and filling it through its
document rather than `setPlainText` (kept: it skips scrolling to the cursor).
"""

STARTUP_NOTE = """**Start-up and memory.** To the window shown the tool runs {total_h:,}
instructions, the bare window {total_b:,}. The first paint alone is {paint_h:,}
against {paint_b:,}: the tool shows some sixty texts in three CJK fonts and
sizes (9, 18 and 36 points), and rendering their glyphs the first time costs
{glyphs_h:,} instructions (bare window: {glyphs_b:,}). Building the window,
{build:,}, includes reading the list of installed fonts ({fonts:,}), which the
bare window pays later, when its label first asks for a font. The extra memory
is the same story: the pages of the CJK font files the glyphs come from (the
value and unit fonts pull in Noto Serif CJK besides Noto Sans Mono CJK), the
widgets' code and the glyph caches. Tried: naming only installed font families,
so that Qt no longer asks fontconfig for the substitutes of each missing
designed font (start-up instructions from about 157 to 147 million; same
fonts chosen, pictures pixel for pixel the same). Not tried, because they
would change what the technician sees: other fonts, fewer texts, or texts
drawn as pictures.
"""

CPU_NOTE = """**CPU while polling.** {shown:.2f} % of a core, {tick_us:.0f} µs a tick; with the
window hidden, so that nothing is painted, the same ticks take {hidden:.2f} %
({hidden_us:.0f} µs): on this machine the floor of a tick without any painting
(a timer wake-up, writing the request, a wake-up for the reply, the handler,
in a virtual machine where each wake-up is dear) is already at the goal. In
instructions a tick costs {per_tick:,} shown and {hidden_tick:,} hidden;
painting and flushing the window is {paint:,} of it, of which {box:,} the reply
box (cleared at the query and filled at the reply, each a paint) and {labels:,}
the light and the two counters. Two repaints a tick are what the operator
sees: the light yellow while waiting with the reply box empty, then green with
the reply. Tried, and kept: not setting a request or value text the box already shows; opaque
light images and counters, so raising a light or changing a count no longer
repaints the group frame behind it; drawing a group frame's caption only when
it is in the repainted region; filling the reply box through its document;
setting the value boxes' text colour only when it changes. Before them a
tick cost about 854,000 instructions with the window shown.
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
            "HYGROBENCH_SHOWSTAMP": built(build, "bench/libhygrobench_showstamp.so"),
        })
        env.pop("DISPLAY", None)  # the X benchmarks start an Xvfb of their own
        j = lambda name: os.path.join(work, name + ".json")  # noqa: E731
        with open(log_path, "w") as log:
            periods = ["50:40", "1000:2", "25500:1"] if quick else ["50:400", "1000:10", "25500:3"]
            run("poll cadence", [PYTHON, "poll_timing.py", "--json", j("poll"), *periods], log, env)
            figures["poll"] = load(j("poll"), "poll_timing.py")
            figures["stall"] = run("stall", [built(build, "bench/bench_stall")] +
                                   (["50", "300", "30"] if quick else []), log, env)
            if "across the stall" not in figures["stall"]:
                raise Missing("bench_stall printed no figures")
            run("round trip", [built(build, "bench/bench_roundtrip"), "--sim", env["HYGROBENCH_SIM"],
                               "--json", j("roundtrip")] + (["--quick"] if quick else []), log, env)
            figures["roundtrip"] = load(j("roundtrip"), "bench_roundtrip")
            fp_args = ["--quick"] if quick else []
            run("footprint", [PYTHON, "footprint.py", "--json", j("footprint"), *fp_args], log, env)
            figures["footprint"] = load(j("footprint"), "footprint.py")
            if not quick:
                run("footprint offscreen", [PYTHON, "footprint.py", "--offscreen", "--runs", "10",
                                            "--seconds", "10", "--json", j("footprint_offscreen")],
                    log, env)
                figures["footprint_offscreen"] = load(j("footprint_offscreen"), "footprint.py")
            ticks = "5" if quick else "40"
            xvfb = Xvfb(work)  # the ticks are profiled on the platform the CPU was measured on
            try:
                x_env = dict(env, DISPLAY=xvfb.display, QT_QPA_PLATFORM="xcb")
                run("tick profile", [PYTHON, "profile_poll.py", "--json", j("profile"), ticks, "200",
                                     os.path.join(work, "tick.cg")], log, x_env)
                run("tick profile, window hidden",
                    [PYTHON, "profile_poll.py", "--json", j("profile_hidden"), "--hidden", ticks,
                     "200", os.path.join(work, "tick-hidden.cg")], log, x_env)
            finally:
                xvfb.stop()
            figures["profile"] = load(j("profile"), "profile_poll.py")
            figures["profile_hidden"] = load(j("profile_hidden"), "profile_poll.py")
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
