"""How fast a scan finds a lone sensor of unknown rate and address, in both
faces, and how close a full sweep of the bus comes to the sum of its probes'
waits, side by side in one run.

- Lone sensor, command line: `hygrobench-cli scan` (no --rate, no comm.set:
  9600 first, then 4800, 14400, 19200) against one simulated sensor that
  hears only its rate (--check-rate), at each of the four rates and at
  addresses 1, 23 and 247; wall time of the whole command.
- Lone sensor, window: the real hygrobench with COM4 open at 9600 on the
  simulator, 搜索设备… and 开始搜索, until the dialog says the lone sensor's
  address; at each rate, address 247 (the end-to-end harness's probe; its
  polling adds a few ms).
- Full sweep: `hygrobench-cli scan --all` against three sensors at 14400
  (the address read garbled), beside the sum of the waits of its 4 x 248
  probes (scan_duration.py).

Usage: scan_reach.py [--json FILE]
Needs HYGROBENCH_CLI, HYGROBENCH_SIM, and for the window HYGROBENCH_EXE and
HYGROBENCH_PROBE.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from benchrig import Sim, require, rig, wait_for
import scan_duration

RATES = (4800, 9600, 14400, 19200)
ADDRESSES = (1, 23, 247)
GOAL_S = 2.0


def cli_lone(rate, address):
    workdir = tempfile.mkdtemp(prefix="scan-reach-")
    sim = Sim(workdir, "--no-drift", "--address", str(address), "--baud", str(rate), "--check-rate")
    try:
        started = time.monotonic()
        done = subprocess.run([os.environ["HYGROBENCH_CLI"], "scan", "--port", sim.link, "--format", "json"],
                              capture_output=True, text=True, timeout=600)
        seconds = time.monotonic() - started
    finally:
        sim.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    found = [json.loads(line) for line in done.stdout.splitlines()]
    return {"face": "command line", "rate": rate, "address": address, "seconds": round(seconds, 3),
            "found": [(f["rate"], f["address"], f["probe"]) for f in found]}


def window_lone(rate, address):
    with rig("--no-drift", "--address", str(address), "--baud", str(rate), "--check-rate") as (sim, app):
        app.get("Combo1")  # start-up over
        app.menu("Label3")
        app.choose("搜索设备…")
        wait_for(lambda: app.call("get", name="dlgScan")["visible"], what="the scan dialog")
        started = time.monotonic()
        app.click("cmdScanStart")
        app.wait_text("lblScanState", f"只有一个传感器：地址 {address}", timeout=60)
        seconds = time.monotonic() - started
    return {"face": "window", "rate": rate, "address": address, "seconds": round(seconds, 3)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--json")
    parser.add_argument("--no-window", action="store_true", help="the command line's rows alone")
    options = parser.parse_args()
    require("HYGROBENCH_CLI", "HYGROBENCH_SIM")
    rows = [cli_lone(rate, address) for rate in RATES for address in ADDRESSES]
    if not options.no_window:
        require()
        rows += [window_lone(rate, 247) for rate in RATES]
    for row in rows:
        print(f"lone sensor, {row['face']:12} at {row['rate']:5} baud, address {row['address']:3}: "
              f"{row['seconds']:.3f} s", flush=True)
    sweep = scan_duration.measure(14400, whole_bus=True)
    ratio = sweep["duration_s"] / sweep["probe_timeouts_s"]
    print(f"full sweep: {sweep['duration_s']:.2f} s against {sweep['probe_timeouts_s']:.2f} s of probe waits: "
          f"{ratio:.4f}x")
    worst = {face: max(r["seconds"] for r in rows if r["face"] == face) for face in {r["face"] for r in rows}}
    for face, seconds in sorted(worst.items()):
        print(f"slowest lone sensor, {face}: {seconds:.3f} s (goal {GOAL_S} s)")
    if options.json:
        with open(options.json, "w") as f:
            json.dump({"lone": rows, "slowest": worst, "sweep": sweep, "sweep_ratio": ratio}, f, indent=1)


if __name__ == "__main__":
    sys.exit(main())
