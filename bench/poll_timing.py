"""Polling period accuracy of the real hygrobench against the simulated sensor.

For each period, starts "循环" and takes the requests' arrival times from the
simulator's log (CLOCK_MONOTONIC), then reports the intervals between them:
the mean as a ratio of the period, the median and p99 of the deviation from
the period, and the ticks missed (an interval over 1.5 periods) or doubled
(under half a period).

The simulator drifts, as a sensor does, so the value boxes change; the
window is shown on whatever platform QT_QPA_PLATFORM names (run.py: xcb on an
Xvfb of its own). With --floor, the floor program (bench/floor_window.cpp,
HYGROBENCH_FLOOR) is timed the same way at each period, beside the tool, so
that a machine or platform that breaks the p99 shows it on both.

Usage: poll_timing.py [--json FILE] [--floor] [PERIOD_MS:INTERVALS ...]
       (default 50:400 1000:10 25500:3)
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from benchrig import Sim, percentile, rig, wait_for

DEFAULT_RUNS = [(50, 400), (1000, 10), (25500, 3)]


def measure(sim, app, period, intervals):
    before = len(sim.events("rx"))
    app.set("txtTimerSet", str(period))
    if app.click("cmdOneM"):
        raise SystemExit(f"polling at {period} ms refused: {app.message()}")
    wanted = before + intervals + 1
    wait_for(lambda: len(sim.events("rx")) >= wanted,
             timeout=15 + 2 * intervals * period / 1000, what=f"{intervals + 1} requests")
    app.click("cmdStopOnce")
    return figures(period, [e["t"] for e in sim.events("rx")[before:wanted]])


def measure_floor(period, intervals):
    """The floor program's requests at `period`, from a simulator of its own."""
    workdir = tempfile.mkdtemp(prefix="hygrobench-floor-")
    sim = Sim(workdir)
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    err = open(os.path.join(workdir, "floor.err"), "w")
    proc = subprocess.Popen([os.environ["HYGROBENCH_FLOOR"], sim.link, str(period)], cwd=workdir,
                            env=env, stdout=err, stderr=err)
    try:
        # The query at start-up is left out: the window may still be painting its first time.
        wait_for(lambda: len(sim.events("rx")) >= intervals + 2 or proc.poll() is not None,
                 timeout=15 + 2 * intervals * period / 1000, what=f"{intervals + 2} requests")
        if proc.poll() is not None:
            raise SystemExit(f"floor_window ended: status {proc.returncode}")
        times = [e["t"] for e in sim.events("rx")[1:intervals + 2]]
    finally:
        proc.terminate()
        proc.wait()
        err.close()
        sim.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    print("floor program, ", end="")
    return figures(period, times)


def figures(period, times):
    gaps = [(b - a) * 1000 for a, b in zip(times, times[1:])]
    deviation = [abs(g - period) for g in gaps]
    result = {
        "period_ms": period,
        "intervals": len(gaps),
        "mean_ms": statistics.fmean(gaps),
        "mean_ratio": statistics.fmean(gaps) / period,
        "min_ms": min(gaps),
        "max_ms": max(gaps),
        "deviation_median_ms": statistics.median(deviation),
        "deviation_p99_ms": percentile(deviation, 99),
        "deviation_max_ms": max(deviation),
        "missed": sum(1 for g in gaps if g > 1.5 * period),
        "doubled": sum(1 for g in gaps if g < 0.5 * period),
    }
    print(f"period {period} ms: {len(gaps)} intervals, mean {result['mean_ms']:.3f} ms "
          f"({100 * (result['mean_ratio'] - 1):+.4f} %), min {result['min_ms']:.3f} "
          f"max {result['max_ms']:.3f} ms; |deviation| median "
          f"{result['deviation_median_ms']:.3f} p99 {result['deviation_p99_ms']:.3f} "
          f"max {result['deviation_max_ms']:.3f} ms; missed {result['missed']}, "
          f"doubled {result['doubled']}")
    return result


def main(args):
    out = None
    if args[:1] == ["--json"]:
        out, args = args[1], args[2:]
    floor = args[:1] == ["--floor"]
    if floor:
        args = args[1:]
    runs = [tuple(int(x) for x in a.split(":")) for a in args] or DEFAULT_RUNS
    results = []
    with rig() as (sim, app):
        for period, intervals in runs:
            results.append(measure(sim, app, period, intervals))
    report = {"periods": results, "platform": os.environ.get("QT_QPA_PLATFORM", "offscreen")}
    if floor:
        report["floor"] = [measure_floor(period, intervals) for period, intervals in runs]
    if out:
        with open(out, "w") as f:
            json.dump(report, f, indent=1)


if __name__ == "__main__":
    main(sys.argv[1:])
