"""CPU use of the real hygrobench process, from /proc/<pid>/stat.

(a) idle with COM4 open and no polling; (b) polling at 50 ms, for reference;
(c) after the simulator closed the line as a pulled cable does, no polling;
(d) after the line closed while polling at 50 ms (the query's message box open).

Usage: idle_cpu.py [SECONDS]   (default 5 per case)
"""

import os
import sys
import time

from benchrig import holds, rig, wait_for

HZ = os.sysconf("SC_CLK_TCK")


def report(label, app, seconds):
    time.sleep(1.0)  # let what the last step started settle
    before = app.cpu_ticks()
    time.sleep(seconds)
    ticks = app.cpu_ticks() - before
    print(f"{label}: {ticks} ticks in {seconds} s "
          f"({100.0 * ticks / HZ / seconds:.2f} % of one CPU), RSS {app.rss_kb()} kB")


def close_line(sim, app):
    device = sim.device
    sim.command("close-line")
    try:
        wait_for(lambda: not holds(app, device), timeout=5, what="the port to be closed")
    except AssertionError:
        print("  (the tool still holds the device 5 s after the line closed)")


def start_polling(app):
    app.set("txtTimerSet", "50")
    if app.click("cmdOneM"):
        raise SystemExit(f"polling refused: {app.message()}")


def main(args):
    seconds = float(args[0]) if args else 5.0
    print(f"clock ticks of {1000 // HZ} ms")
    with rig("--no-drift") as (sim, app):
        report("(a) port open, not polling", app, seconds)
        start_polling(app)
        report("(b) polling at 50 ms", app, seconds)
        app.click("cmdStopOnce")
        close_line(sim, app)
        report("(c) line closed, not polling", app, seconds)
    with rig("--no-drift") as (sim, app):
        start_polling(app)
        time.sleep(0.5)
        close_line(sim, app)
        box = wait_for(app.message, timeout=5, what="the query's message box")
        report("(d) line closed while polling at 50 ms", app, seconds)
        print(f"  box: {box['text']}; lblCounter {app.get('lblCounter')}")


if __name__ == "__main__":
    main(sys.argv[1:])
