"""Photographs the real windows showing live readings from the simulated sensor.

Run under a virtual X server, with the built files named as for the tests:
  HYGROBENCH_EXE=... HYGROBENCH_PROBE=... HYGROBENCH_SIM=... \
    xvfb-run -a -s "-screen 0 1024x768x24" python3 tests/e2e/screenshot.py doc/readings.png
  ... python3 tests/e2e/screenshot.py --traffic doc/traffic.png --trend doc/trend.png [--minutes 5]
  ... python3 tests/e2e/screenshot.py --scan doc/scan.png

The first form shoots the main window after a few readings. The second polls a
drifting sensor with a fault mix: the traffic window is shot after a minute,
the trend after --minutes (both open from the start; the trend keeps what it
is given once it exists). The third shoots the scan dialog after a full scan
of three sensors at 14400 baud, the tool's port at 9600.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import harness
from harness import App, Sim, wait_for

# Replies that go wrong now and then as on a noisy bench: none of these is decoded.
FAULTS = ("--fault-rate", "0.25", "--fault-mix", "bad-crc,silent,short,exception:2,wrong-address")


def shoot(app, window, out):
    frame = app.call("geometry", name=window)
    crop = f"{frame['width']}x{frame['height']}+{frame['x']}+{frame['y']}"
    subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", out], check=True)
    return crop


def readings(app, out):
    app.click("cmdOneM")  # polling once a second at the default period
    wait_for(lambda: int(app.get("lblCounter")) >= 3 and app.get("txtValue_0") != "0",
             what="a few readings")
    wait_for(lambda: app.get("txtState") and app.light() == "green", what="a shown reply")
    crop = shoot(app, "frmMain", out)
    print(f"{out}: {crop}, showing {app.get('txtValue_0')} ℃ and {app.get('txtValue_1')} %")


def traffic_and_trend(app, traffic_out, trend_out, minutes):
    app.key("frmMain", "F3")
    app.show("frmTrend", False)  # collecting, out of the way of the traffic window
    app.key("frmMain", "F2")
    app.set("txtTimerSet", "500")
    app.click("cmdOneM")
    started = time.monotonic()
    if traffic_out:
        time.sleep(max(0.0, 60 - (time.monotonic() - started)))
        print(f"{traffic_out}: {shoot(app, 'frmTraffic', traffic_out)}, {app.get('lblTrafficSummary')}")
    if trend_out:
        time.sleep(max(0.0, minutes * 60 - (time.monotonic() - started)))
        app.show("frmTraffic", False)
        app.show("frmTrend", True)
        time.sleep(1.0)  # its first drawing
        print(f"{trend_out}: {shoot(app, 'frmTrend', trend_out)} after {minutes} min")
    app.click("cmdStopOnce")


def scan(app, out):
    app.menu("Label3")  # the group 串口设置's menu
    app.choose("搜索设备…")
    wait_for(lambda: app.call("get", name="dlgScan")["visible"], what="the scan dialog")
    started = time.monotonic()
    app.click("cmdScanStart")
    wait_for(lambda: app.get("lblScanState").startswith("搜索完成"), timeout=300, what="the full scan")
    took = time.monotonic() - started
    app.select("tblScan", 1)
    time.sleep(0.5)  # its drawing
    print(f"{out}: {shoot(app, 'dlgScan', out)}, {app.get('lblScanState')} in {took:.1f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out", nargs="?", help="the main window's picture (default readings.png)")
    parser.add_argument("--traffic", help="the traffic window's picture")
    parser.add_argument("--trend", help="the trend's picture")
    parser.add_argument("--minutes", type=float, default=5, help="polling time before the trend is shot")
    parser.add_argument("--scan", help="the scan dialog's picture")
    args = parser.parse_args()
    harness.need("HYGROBENCH_EXE", "HYGROBENCH_PROBE", "HYGROBENCH_SIM")
    if not os.environ.get("DISPLAY"):
        sys.exit("screenshot.py needs an X display (run it under xvfb-run)")
    extras = args.traffic or args.trend
    workdir = tempfile.mkdtemp(prefix="hygrobench-shot-")
    bus = ("--address", "1,7,12", "--baud", "14400", "--check-rate") if args.scan else ()
    sim = Sim(workdir, "--seed", "3", "--temp", "23.46", "--hum", "52.3", *bus, *(FAULTS if extras else ()))
    app = None
    try:
        app = App(workdir, sim.link, env={"QT_QPA_PLATFORM": "xcb"})
        if args.scan:
            scan(app, args.scan)
        elif extras:
            traffic_and_trend(app, args.traffic, args.trend, args.minutes)
        else:
            readings(app, args.out or "readings.png")
    finally:
        if app:
            app.stop()
        sim.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
