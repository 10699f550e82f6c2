#!/usr/bin/env bash
# Builds the benchmarks (optimised, in build/bench), runs them all and writes
# bench/RESULTS.md: the figures, the machine they came from and each goal
# marked met or not. Nothing here fails on a figure.
#   scripts/bench.sh            the full run (about twenty-five minutes)
#   scripts/bench.sh --quick    few iterations, results in build/bench/bench-quick/
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target hygrobench sensor-sim hygrobench_probe \
    bench_stall bench_decode bench_roundtrip bare_window floor_window hygrobench_showstamp >/dev/null

if [ "${1:-}" = "--quick" ]; then
    exec /usr/bin/python3 "$root/bench/run.py" "$build" --quick --out "$build/bench-quick/RESULTS.md"
fi
exec /usr/bin/python3 "$root/bench/run.py" "$build" --out "$root/bench/RESULTS.md"
