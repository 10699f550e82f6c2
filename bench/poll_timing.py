"""Polling period accuracy of the real hygrobench against the simulated sensor.

For each period, starts "循环" and takes the requests' arrival times from the
simulator's log (CLOCK_MONOTONIC), then prints the intervals between them and
their deviation from the period.

Usage: poll_timing.py [PERIOD_MS:INTERVALS ...]   (default 50:400 1000:10)
"""

import statistics
import sys

from benchrig import percentile, rig, wait_for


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
    print(f"period {period} ms: {len(gaps)} intervals, "
          f"mean {statistics.fmean(gaps):.3f} min {min(gaps):.3f} max {max(gaps):.3f} ms; "
          f"|deviation| p50 {percentile(deviation, 50):.3f} p99 {percentile(deviation, 99):.3f} "
          f"max {max(deviation):.3f} ms")


def main(args):
    runs = [tuple(int(x) for x in a.split(":")) for a in args] or [(50, 400), (1000, 10)]
    with rig("--no-drift") as (sim, app):
        for period, intervals in runs:
            measure(sim, app, period, intervals)


if __name__ == "__main__":
    main(sys.argv[1:])
