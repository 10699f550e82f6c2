"""Where the CPU of a polling tick goes: the real hygrobench under callgrind.

Runs the tool under valgrind's callgrind with collection off, starts polling
against the simulated sensor, collects over a number of ticks, and prints the
instruction count per tick and the functions that cost the most (inclusive),
as callgrind_annotate reports them. Instruction counts do not depend on the
load of the machine. Needs valgrind (callgrind_control, callgrind_annotate).

The simulator drifts, as a sensor does, so the value boxes change; in every
mode by the same steps from the same seed, so runs compare.

Usage: profile_poll.py [--json FILE] [--hidden | --traffic | --traffic-full | --floor] [TICKS] [PERIOD_MS] [OUT_FILE]
       (default 40 50)
       --hidden:  the window hidden, so the ticks paint nothing
       --traffic: the traffic window ("通讯记录", F2 on the main window) open beside it
       --traffic-full: the same once its history is full (10,000 rows; some nine minutes
                  of polling at 50 ms first, uncounted)
       --floor:   the floor program (bench/floor_window.cpp, HYGROBENCH_FLOOR) instead of the tool
"""

import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from benchrig import Sim, end_process, harness, rig, wait_for


def under_callgrind(argv, env, out_file, collect=True):
    """(argv, env) that run argv under callgrind, collecting from the start or
    not. The library preloaded into the program is not preloaded into valgrind."""
    env = dict(env)
    preload = env.pop("LD_PRELOAD", None)
    wrapped = ["valgrind", "--tool=callgrind", f"--instr-atstart={'yes' if collect else 'no'}",
               "--trace-children=yes", f"--callgrind-out-file={out_file}",
               "env", f"LD_PRELOAD={preload or ''}", *argv]
    return wrapped, env


def control(pid, *args):
    subprocess.run(["callgrind_control", *args, str(pid)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main(args):
    out_json = None
    if args[:1] == ["--json"]:
        out_json, args = args[1], args[2:]
    mode = args[0][2:] if args[:1] in (["--hidden"], ["--traffic"], ["--traffic-full"], ["--floor"]) else "shown"
    if mode != "shown":
        args = args[1:]
    hidden = mode == "hidden"
    ticks = int(args[0]) if args else 40
    period = int(args[1]) if len(args) > 1 else 50
    out_file = os.path.abspath(args[2]) if len(args) > 2 else "/tmp/hygrobench-poll.callgrind"
    for old in glob.glob(out_file + "*"):
        os.remove(old)
    harness.WAIT = 120.0  # everything is some fifty times slower under valgrind
    wrap = lambda argv, env: under_callgrind(argv, env, out_file, collect=False)  # noqa: E731
    if mode == "floor":
        counted = profile_floor(ticks, period, wrap)
    else:
        # One series of readings for every mode (one seed, drifting by the
        # period per reading whatever the timer's jitter), and the count
        # starts at the same poll: the value boxes, whose digits weigh on the
        # painting, then show the same readings in each run.
        with rig("--seed", "1", "--drift-step", str(period / 1000), wrap=wrap) as (sim, app):
            base = 0
            if mode == "traffic-full":
                # The history filled first, the window hidden and the traffic
                # window closed: the exchanges wait, the newest 10,000, and
                # become rows when it opens.
                app.show("frmMain", False)
                app.set("txtTimerSet", "50")
                app.click("cmdOneM")
                wait_for(lambda: len(sim.events("rx")) >= FULL_HISTORY, timeout=120 + FULL_HISTORY * 0.1,
                         what=f"{FULL_HISTORY} polls to fill the history")
                app.click("cmdStopOnce")
                time.sleep(0.5)  # the last reply served
                # The readings start again from the seed, so the counted ticks
                # show those of the other modes.
                sim.command("reseed 1")
                app.show("frmMain", True)
                base = len(sim.events("rx"))
            app.set("txtTimerSet", str(period))
            app.click("cmdOneM")
            if hidden:
                app.show("frmMain", False)
            if mode in ("traffic", "traffic-full"):
                app.key("frmMain", "F2")
                wait_for(lambda: app.call("get", name="frmTraffic")["visible"], timeout=60,
                         what="the traffic window")
            # The first ticks warm caches and fonts (and lay out the traffic window).
            warm = base + 3 + 5000 // period
            wait_for(lambda: len(sim.events("rx")) >= warm, timeout=60 + warm * period / 100,
                     what=f"{warm} polls before counting")
            counted = collect(app.proc.pid, sim, ticks, period)
            app.click("cmdStopOnce")
    dumps = sorted(glob.glob(out_file + ".*"), key=os.path.getmtime)  # the explicit dump
    if not dumps:
        sys.exit("callgrind wrote no profile")
    costs = inclusive_costs(dumps[-1])
    total = costs.get("PROGRAM TOTALS", 0)
    per_tick = total // max(1, counted)
    what = {"shown": "", "hidden": " (window hidden)", "traffic": " (traffic window open)",
            "traffic-full": " (traffic window open, its history full)", "floor": " (the floor program)"}[mode]
    print(f"ticks {counted} at {period} ms{what}: {total:,} instructions, {per_tick:,} per tick")
    print(f"profile: {dumps[-1]}")
    parts = {}
    for label, function in PARTS:
        cost = next((c for name, c in costs.items() if function in name), 0)
        parts[label] = cost // max(1, counted)
        print(f"  {label:<44} {parts[label]:>9,} per tick ({100 * cost / max(1, total):5.1f} %)")
    if out_json:
        with open(out_json, "w") as f:
            json.dump({"mode": mode, "hidden": hidden, "period_ms": period, "ticks": counted,
                       "instructions": total, "per_tick": per_tick, "parts_per_tick": parts},
                      f, indent=1)


def collect(pid, sim, ticks, period):
    """Collects over `ticks` requests and dumps the profile; the requests counted."""
    start = len(sim.events("rx"))
    control(pid, "--instr=on")
    wait_for(lambda: len(sim.events("rx")) >= start + ticks,
             timeout=60 + ticks * period / 100, what=f"{ticks} ticks")
    control(pid, "--instr=off")
    counted = len(sim.events("rx")) - start
    control(pid, "--dump")
    return counted


def profile_floor(ticks, period, wrap):
    """The floor program polling a simulator of its own, profiled as the tool is."""
    workdir = tempfile.mkdtemp(prefix="hygrobench-floorprof-")
    sim = Sim(workdir, "--seed", "1", "--drift-step", str(period / 1000))
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    argv, env = wrap([os.environ["HYGROBENCH_FLOOR"], sim.link, str(period)], env)
    err = open(os.path.join(workdir, "floor.err"), "w")
    proc = subprocess.Popen(argv, cwd=workdir, env=env, stdout=err, stderr=err)
    try:
        wait_for(lambda: len(sim.events("rx")) >= 3 or proc.poll() is not None, timeout=120,
                 what="the floor program's first requests under valgrind")
        if proc.poll() is not None:
            sys.exit(f"floor_window ended under valgrind: status {proc.returncode}")
        time.sleep(3 * period / 1000 + 2)
        return collect(proc.pid, sim, ticks, period)
    finally:
        end_process(proc, grace=30)
        err.close()
        sim.stop()
        shutil.rmtree(workdir, ignore_errors=True)


# Polls before the traffic window's history is full (10,000 rows), with some to spare.
FULL_HISTORY = 10200

# The parts of a tick worth naming, as (label, function whose inclusive cost it is).
PARTS = [
    ("painting and flushing the window", "QWidgetRepaintManager::paintAndFlush()"),
    ("  of it: the reply box", "QPlainTextEdit::paintEvent("),
    ("  of it: labels (light, counters)", "QLabel::paintEvent("),
    ("  of it: line edits (the value boxes)", "QLineEdit::paintEvent("),
    ("  of it: the traffic window's table", "QAbstractItemView::viewportEvent("),
    ("reply handler", "WindowModel::deliverReceiveEvent()"),
    ("  of it: filling the reply box", "QTextDocument::setPlainText("),
    ("tick and query", "WindowModel::onPollTick()"),
    ("text shaping (anywhere)", "QTextEngine::shape(int)"),
]


def inclusive_costs(profile):
    """Function name -> inclusive instruction count of a callgrind profile, as
    callgrind_annotate lists them (down to 1 % of the total)."""
    report = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=99", profile],
                            capture_output=True, text=True).stdout
    costs = {}
    for line in report.splitlines():
        fields = line.split(None, 2)
        if len(fields) >= 2 and fields[0].replace(",", "").isdigit():
            name = line.split(")", 1)[1].strip() if "%)" in line else fields[-1]
            costs.setdefault(name, int(fields[0].replace(",", "")))
    return costs


if __name__ == "__main__":
    main(sys.argv[1:])
