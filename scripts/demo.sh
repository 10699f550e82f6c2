#!/usr/bin/env bash
# Demo without hardware: starts the simulated sensor on a virtual serial pair
# and HygroBench on your display with COM4 mapped to it, already open at the
# sensor's rate. Its files (the tool's copy, comm.set, the simulator's log)
# are kept in $XDG_RUNTIME_DIR/hygrobench-demo, or ~/.cache/hygrobench-demo.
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

# comm.set is read beside the executable, so the tool runs from a copy in a
# folder of this user's own: the session's runtime folder, or else the
# user's cache folder.
if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ] && [ -O "$XDG_RUNTIME_DIR" ]; then
    demo=$XDG_RUNTIME_DIR/hygrobench-demo
else
    demo=${XDG_CACHE_HOME:-$HOME/.cache}/hygrobench-demo
fi
mkdir -p "$demo"
chmod 700 "$demo"
[ -O "$demo" ] || { echo "$demo belongs to another user" >&2; exit 1; }
cp "$build/src/hygrobench" "$demo/hygrobench"
cp "$build"/src/hygrobench-*.so "$demo/" # its modules: the network lines, the trend

# The sensor answers only at its own rate (--baud, 9600 unless given), as a
# real one does, and the tool opens COM4 at that rate.
rate=9600
previous=
for arg in "$@"; do
    [ "$previous" = --baud ] && rate=$arg
    previous=$arg
done
printf '4,%s\r\n' "$rate" >"$demo/comm.set"

"$build/tools/sensor-sim" --link "$demo/COM4" --log "$demo/sim.log" --baud "$rate" --check-rate "$@" \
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
