"""How long hygrobench-cli scan --all takes over all four rates and 248
probes a rate (the address read, then addresses 1 to 247) against three
simulated sensors (1, 7, 12) on a pty that hear only at one rate
(--check-rate), beside what the wire allows for the same probes:

- wire time: every request (8 bytes) and every reply that came (7 bytes),
  each with its 3.5 characters of silence, 11 bits a character: the least
  the probes take on a line, were every answer immediate;
- the probes' timeouts: each probe waiting its whole timeout (the program's
  figure from the wire time plus 50 ms), which is what the probes nobody
  answers must cost, whatever the program.

Usage: scan_duration.py [--rate 14400] [--json FILE]
Needs HYGROBENCH_CLI and HYGROBENCH_SIM.
"""

import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

from benchrig import Sim, require

RATES = (4800, 9600, 14400, 19200)
ADDRESSES = (1, 7, 12)
PROBES = 248  # the address read and 247 addresses


def probe_timeout_ms(baud):
    # Request, longest reply and the silence after each, 11 bits a character, plus 50 ms.
    return math.ceil((8 + 7 + 2 * 3.5) * 11 * 1000 / baud) + 50


def wire_ms(baud, requests, replies):
    return ((8 + 3.5) * requests + (7 + 3.5) * replies) * 11 * 1000 / baud


def measure(rate, whole_bus=True):
    """The figures of one scan against the three sensors hearing `rate`."""
    workdir = tempfile.mkdtemp(prefix="scan-duration-")
    sim = Sim(workdir, "--no-drift", "--address", ",".join(map(str, ADDRESSES)), "--check-rate",
              "--baud", str(rate))
    try:
        started = time.monotonic()
        done = subprocess.run([os.environ["HYGROBENCH_CLI"], "scan", "--port", sim.link, "--format", "json"]
                              + (["--all"] if whole_bus else []), capture_output=True, text=True, timeout=600)
        seconds = time.monotonic() - started
    finally:
        sim.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    answers = [json.loads(line) for line in done.stdout.splitlines()]
    replies = {r: sum(1 for a in answers if a["rate"] == r) for r in RATES}
    # The three answer the address read at once: one garbled reply on the wire, not counted as an answer.
    wire = sum(wire_ms(r, PROBES, replies[r] + (1 if r == rate else 0)) for r in RATES) / 1000
    timeouts = sum(PROBES * probe_timeout_ms(r) for r in RATES) / 1000
    figures = {
        "status": done.returncode,
        "answers": [(a["rate"], a["address"]) for a in answers],
        "duration_s": round(seconds, 2),
        "wire_time_s": round(wire, 2),
        "probe_timeouts_s": round(timeouts, 2),
        "per_probe_over_timeouts_ms": round((seconds - timeouts) * 1000 / (PROBES * len(RATES)), 2),
    }
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rate", type=int, default=14400, help="the rate the sensors hear")
    parser.add_argument("--json", help="also write the figures here")
    options = parser.parse_args()
    require("HYGROBENCH_CLI", "HYGROBENCH_SIM")
    figures = measure(options.rate)
    done_status = figures["status"]
    print(json.dumps(figures))
    if options.json:
        with open(options.json, "w") as f:
            json.dump(figures, f, indent=1)
    return 0 if done_status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
