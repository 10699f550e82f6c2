#!/usr/bin/env bash
# Builds the benchmarks (optimised, in build/bench) and runs them all, then
# prints a summary. The figures are indicative; nothing here fails on a
# threshold. Extra time: BENCH_SECONDS (idle CPU, per case, default 5).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/bench"
seconds="${BENCH_SECONDS:-5}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(hygrobench sensor-sim hygrobench_probe bench_stall)
if cmake --build "$build" --target help | grep -q '\bbench_decode\b'; then
    targets+=(bench_decode)
fi
cmake --build "$build" -j6 --target "${targets[@]}" >/dev/null

export QT_QPA_PLATFORM=offscreen PYTHONDONTWRITEBYTECODE=1
export HYGROBENCH_EXE="$build/src/hygrobench"
export HYGROBENCH_PROBE="$build/tests/libhygrobench_probe.so"
export HYGROBENCH_SIM="$build/tools/sensor-sim"

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
section() { echo; echo "== $1"; }

{
    section "Polling period accuracy (real process, simulator's log)"
    /usr/bin/python3 "$root/bench/poll_timing.py"
    section "Ticks around a 300 ms stall (real window, in process)"
    "$build/bench/bench_stall"
    section "CPU of the real process"
    /usr/bin/python3 "$root/bench/idle_cpu.py" "$seconds"
    section "Decoding one reply"
    if [ -x "$build/bench/bench_decode" ]; then
        "$build/bench/bench_decode" --benchmark_min_time=0.2 2>/dev/null
    else
        echo "not built: Google Benchmark (libbenchmark-dev) is not installed"
    fi
} 2>&1 | tee "$log"

echo
echo "== Summary ($(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg); indicative figures)"
grep -E '^period |^(precise|coarse)|across the stall|after the stall|first intervals|first tick due|^\([a-d]\)|^wholeReply|^formatFixed2|^not built' "$log"
