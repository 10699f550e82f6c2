#!/usr/bin/env bash
# Photographs the traffic window and the trend under a virtual X server while
# the tool polls the simulated sensor (drifting, with a fault mix), and writes
# doc/traffic.png (after a minute) and doc/trend.png (after five minutes).
# Usage: scripts/screenshot-extras.sh [build-dir] [minutes]
# Needs xvfb (xvfb-run) and imagemagick (import).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/screenshot}"
minutes="${2:-5}"

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target hygrobench hygrobench_probe sensor-sim -j6 >/dev/null

HYGROBENCH_EXE="$build/src/hygrobench" \
HYGROBENCH_PROBE="$build/tests/libhygrobench_probe.so" \
HYGROBENCH_SIM="$build/tools/sensor-sim" \
PYTHONDONTWRITEBYTECODE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    python3 "$root/tests/e2e/screenshot.py" \
        --traffic "$root/doc/traffic.png" --trend "$root/doc/trend.png" --minutes "$minutes"
