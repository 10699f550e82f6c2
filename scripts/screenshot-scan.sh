#!/usr/bin/env bash
# Photographs the scan dialog ("搜索设备…") under a virtual X server after a
# full scan of three simulated sensors at 14400 baud, and writes doc/scan.png.
# Usage: scripts/screenshot-scan.sh [build-dir]
# Needs xvfb (xvfb-run) and imagemagick (import).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/screenshot}"

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target hygrobench hygrobench_probe sensor-sim -j6 >/dev/null
build="$(cd "$build" && pwd)" # the tool is started from a folder of its own

HYGROBENCH_EXE="$build/src/hygrobench" \
HYGROBENCH_PROBE="$build/tests/libhygrobench_probe.so" \
HYGROBENCH_SIM="$build/tools/sensor-sim" \
PYTHONDONTWRITEBYTECODE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" \
    python3 "$root/tests/e2e/screenshot.py" --scan "$root/doc/scan.png"
