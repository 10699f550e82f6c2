"""Where the CPU of a polling tick goes: the real hygrobench under callgrind.

Runs the tool under valgrind's callgrind with collection off, starts polling
against the simulated sensor, collects over a number of ticks, and prints the
instruction count per tick and the functions that cost the most (inclusive),
as callgrind_annotate reports them. Instruction counts do not depend on the
load of the machine. Needs valgrind (callgrind_control, callgrind_annotate).

Usage: profile_poll.py [--hidden] [TICKS] [PERIOD_MS] [OUT_FILE]   (default 40 200)
       --hidden: the window hidden, so the ticks paint nothing
"""

import glob
import os
import subprocess
import sys
import time

from benchrig import harness, rig, wait_for


def callgrind_popen(real_popen, out_file):
    def popen(args, **kwargs):
        if args and os.path.basename(args[0]) == "hygrobench":
            env = dict(kwargs.get("env") or os.environ)
            # valgrind must not be preloaded with the probe; the tool must be.
            preload = env.pop("LD_PRELOAD")
            args = ["valgrind", "--tool=callgrind", "--instr-atstart=no", "--trace-children=yes",
                    f"--callgrind-out-file={out_file}",
                    f"--extra-debuginfo-path=/usr/lib/debug",
                    "env", f"LD_PRELOAD={preload}", *args]
            kwargs["env"] = env
        return real_popen(args, **kwargs)
    return popen


def control(pid, *args):
    subprocess.run(["callgrind_control", *args, str(pid)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main(args):
    hidden = args[:1] == ["--hidden"]
    if hidden:
        args = args[1:]
    ticks = int(args[0]) if args else 40
    period = int(args[1]) if len(args) > 1 else 200
    out_file = os.path.abspath(args[2]) if len(args) > 2 else "/tmp/hygrobench-poll.callgrind"
    for old in glob.glob(out_file + "*"):
        os.remove(old)
    harness.WAIT = 120.0  # everything is some fifty times slower under valgrind
    real_popen = subprocess.Popen
    harness.subprocess.Popen = callgrind_popen(real_popen, out_file)
    try:
        with rig("--no-drift") as (sim, app):
            harness.subprocess.Popen = real_popen
            app.set("txtTimerSet", str(period))
            app.click("cmdOneM")
            if hidden:
                app.show("frmMain", False)
            time.sleep(3 * period / 1000 + 2)  # the first ticks warm caches and fonts
            pid = app.proc.pid
            start = len(sim.events("rx"))
            control(pid, "--instr=on")
            wait_for(lambda: len(sim.events("rx")) >= start + ticks,
                     timeout=60 + ticks * period / 100, what=f"{ticks} ticks")
            control(pid, "--instr=off")
            counted = len(sim.events("rx")) - start
            control(pid, "--dump")
            app.click("cmdStopOnce")
    finally:
        harness.subprocess.Popen = real_popen
    dumps = sorted(glob.glob(out_file + ".*"), key=os.path.getmtime)  # the explicit dump
    if not dumps:
        sys.exit("callgrind wrote no profile")
    report = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=99",
                             dumps[-1]], capture_output=True, text=True).stdout
    total = next((int(line.split()[0].replace(",", "")) for line in report.splitlines()
                  if line.strip().endswith("PROGRAM TOTALS")), 0)
    print(f"ticks {counted}: {total:,} instructions, {total // max(1, counted):,} per tick")
    print(f"profile: {dumps[-1]}")
    shown = 0
    for line in report.splitlines():
        if line.strip() and line.split()[0].replace(",", "").isdigit() and "PROGRAM TOTALS" not in line:
            print(line[:160])
            shown += 1
            if shown >= 40:
                break


if __name__ == "__main__":
    main(sys.argv[1:])
