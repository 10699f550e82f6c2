#!/usr/bin/env bash
# Demo without hardware: starts the simulated sensor on a virtual serial pair
# and HygroBench on your display with COM4 mapped to it, already open.
# Click "单次" (or "循环") to see live readings. Extra arguments go to the
# simulator, e.g. scripts/demo.sh --temp 18.5 --fault-rate 0.1 --fault-mix bad-crc,silent
# The simulator stops when the tool's window is closed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${HYGROBENCH_BUILD:-build/run}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
fi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake --build "$build" -j "$jobs" --target hygrobench sensor-sim

# comm.set is read beside the executable, so the tool runs from a copy here.
demo=${XDG_RUNTIME_DIR:-/tmp}/hygrobench-demo
mkdir -p "$demo"
cp "$build/src/hygrobench" "$demo/hygrobench"
printf '4,9600\r\n' >"$demo/comm.set"

"$build/tools/sensor-sim" --link "$demo/COM4" --log "$demo/sim.log" "$@" \
    </dev/null >"$demo/sim.out" 2>"$demo/sim.err" &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

for _ in $(seq 100); do
    grep -q '^READY ' "$demo/sim.out" 2>/dev/null && break
    if ! kill -0 "$sim" 2>/dev/null; then
        echo "sensor-sim did not start:" >&2
        cat "$demo/sim.err" >&2
        exit 1
    fi
    sleep 0.1
done
grep -q '^READY ' "$demo/sim.out" || { echo "sensor-sim did not get ready" >&2; exit 1; }
echo "Simulated sensor on $(sed -n 's/^READY //p' "$demo/sim.out"), linked at $demo/COM4 (COM4)"
echo "Its log: $demo/sim.log"

HYGROBENCH_COM4="$demo/COM4" "$demo/hygrobench"
