"""Resident memory over hours: the real hygrobench polling at 50 ms against the
simulated sensor with the traffic window (F2), the trend (F3) and a recording
open, on the xcb platform under an Xvfb of its own, the window shown.

VmRSS of the tool is sampled every minute (--every seconds) for --minutes
minutes, each sample printed as it is taken (one JSON line, and all of them
in --json FILE at the end). The traffic window's history is full (10,000
rows) after some 8.5 minutes; the growth reported is from the first sample
after --full-after minutes (10 by default) to the last, and the same as a
rate an hour (a least-squares line through those samples).

With --faults RATE, that share of the replies carries one of the reliability
soak's faults (tests/reliability/test_soak.py).

Build it in a tree of its own that is not rebuilt while it runs (for
example cmake -B build/soak -DCMAKE_BUILD_TYPE=Release): the tool is copied at
the start, but the probe and the simulator are used where they are built.

Usage: soak.py [--minutes M] [--every S] [--full-after M] [--faults RATE] [--json FILE]
Built files from HYGROBENCH_EXE, HYGROBENCH_SIM and HYGROBENCH_PROBE.
"""

import argparse
import json
import os
import shutil
import sys
import tempfile
import time

from benchrig import App, Sim, require, wait_for
from footprint import Xvfb, vmrss_kb
from test_soak import FAULT_MIX  # faults that end within a period



def slope_per_hour(samples):
    """The least-squares growth of (minute, kB) samples, in kB an hour."""
    n = len(samples)
    if n < 2:
        return 0.0
    mx = sum(m for m, _ in samples) / n
    my = sum(k for _, k in samples) / n
    var = sum((m - mx) ** 2 for m, _ in samples)
    return 60 * sum((m - mx) * (k - my) for m, k in samples) / var if var else 0.0


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=float, default=70)
    parser.add_argument("--every", type=float, default=60)
    parser.add_argument("--full-after", type=float, default=10)
    parser.add_argument("--faults", type=float, default=0.0)
    parser.add_argument("--json")
    args = parser.parse_args(argv)
    require()
    for variable in ("HYGROBENCH_EXE", "HYGROBENCH_SIM", "HYGROBENCH_PROBE"):
        os.environ[variable] = os.path.abspath(os.environ[variable])

    workdir = tempfile.mkdtemp(prefix="hygrobench-soak-")
    xvfb = Xvfb(workdir)
    os.environ.update({"DISPLAY": xvfb.display, "QT_QPA_PLATFORM": "xcb"})
    sim = app = None
    samples = []
    try:
        sim_args = ["--drift-step", "0.05"]
        if args.faults:
            sim_args += ["--fault-rate", str(args.faults), "--fault-mix", FAULT_MIX]
        sim = Sim(workdir, *sim_args)
        home = os.path.join(workdir, "home")
        os.makedirs(os.path.join(home, "Documents"))
        app = App(workdir, sim.link, env={"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config")})
        recording = os.path.join(workdir, "readings.csv")
        app.menu("Frame2")
        if not app.choose("开始记录…"):
            sys.exit("the recording's file dialog did not open")
        if app.accept_file(recording):
            sys.exit(f"the recording did not start: {app.message()}")
        wait_for(lambda: os.path.exists(recording), what="the recording's file")
        app.set("txtTimerSet", "50")
        if app.click("cmdOneM"):
            sys.exit(f"polling did not start: {app.message()}")
        for key, window in (("F2", "frmTraffic"), ("F3", "frmTrend")):
            app.key("frmMain", key)
            wait_for(lambda: app.call("get", name=window)["visible"], what=window)
        pid = app.proc.pid
        polls, last_counter = 0, int(app.get("lblCounter"))
        started = time.monotonic()
        print(f"soak: pid {pid}, polling at 50 ms, traffic, trend and recording open, "
              f"{args.minutes} minutes", flush=True)
        while True:
            minute = (time.monotonic() - started) / 60
            if not app.alive():
                sys.exit(f"hygrobench ended at minute {minute:.1f}: {app.stderr_text()[-2000:]}")
            # lblCounter runs 1 to 65,536 and starts again at 1; samples lie
            # far fewer polls apart, so a smaller count than the last has wrapped.
            counter = int(app.get("lblCounter"))
            polls += (counter - last_counter) % 65536
            last_counter = counter
            sample = {"minute": round(minute, 2), "rss_kb": vmrss_kb(pid), "polls": polls,
                      "traffic_rows": len(app.rows("tblTraffic")[1]) if minute > args.minutes - 0.01 else None,
                      "recording_bytes": os.path.getsize(recording)}
            samples.append(sample)
            print(json.dumps(sample), flush=True)
            if minute >= args.minutes:
                break
            time.sleep(max(0.0, started + len(samples) * args.every - time.monotonic()))
        app.click("cmdStopOnce")
        after = [(s["minute"], s["rss_kb"]) for s in samples if s["minute"] >= args.full_after]
        result = {
            "samples": samples,
            "full_after_minutes": args.full_after,
            "growth_after_full_kb": after[-1][1] - after[0][1] if after else None,
            "span_minutes": round(after[-1][0] - after[0][0], 2) if after else None,
            "slope_kb_per_hour": round(slope_per_hour(after), 1),
            "max_after_full_kb": max(k for _, k in after) if after else None,
            "min_after_full_kb": min(k for _, k in after) if after else None,
        }
        print(f"soak: RSS {samples[0]['rss_kb']} kB at minute {samples[0]['minute']}, "
              f"{after[0][1]} kB at {after[0][0]}, {after[-1][1]} kB at {after[-1][0]}: "
              f"{result['growth_after_full_kb']} kB after the history was full, "
              f"a line through those samples {result['slope_kb_per_hour']} kB an hour", flush=True)
        if args.json:
            with open(args.json, "w") as f:
                json.dump(result, f, indent=1)
                f.write("\n")
    finally:
        if app:
            app.stop()
        if sim:
            sim.stop()
        xvfb.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1:])
