"""Polling period accuracy of the real hygrobench against the simulated sensor.

For each period, starts "循环" and takes the requests' arrival times from the
simulator's log (CLOCK_MONOTONIC), then reports the intervals between them:
the mean as a ratio of the period, the median and p99 of the deviation from
the period, and the ticks missed (an interval over 1.5 periods) or doubled
(under half a period).

Usage: poll_timing.py [--json FILE] [PERIOD_MS:INTERVALS ...]
       (default 50:400 1000:10 25500:3)
"""

import json
import statistics
import sys

from benchrig import percentile, rig, wait_for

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
    times = [e["t"] for e in sim.events("rx")[before:wanted]]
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
    runs = [tuple(int(x) for x in a.split(":")) for a in args] or DEFAULT_RUNS
    results = []
    with rig("--no-drift") as (sim, app):
        for period, intervals in runs:
            results.append(measure(sim, app, period, intervals))
    if out:
        with open(out, "w") as f:
            json.dump({"periods": results}, f, indent=1)


if __name__ == "__main__":
    main(sys.argv[1:])
