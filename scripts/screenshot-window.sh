#!/usr/bin/env bash
# Photographs the real window at its designed size under a virtual X server
# and writes doc/window.png. Usage: scripts/screenshot-window.sh [build-dir]
# Needs xvfb (xvfb-run), x11-utils (xwininfo) and imagemagick (import).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/screenshot}"
out="$root/doc/window.png"

if [ "${HB_IN_XVFB:-}" != 1 ]; then
    cmake -S "$root" -B "$build" >/dev/null
    cmake --build "$build" --target hygrobench -j6 >/dev/null
    HB_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build"
fi

# A settings directory of its own, so no comm.set of the build is read.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$build/src/hygrobench" "$work/"
"$work/hygrobench" &
app=$!

# Wait until the window is mapped: the top-level of class "hygrobench" that
# has a size (Qt also makes a 1 x 1 helper window of that name).
geometry=""
for _ in $(seq 1 100); do
    id="$(xwininfo -root -children 2>/dev/null | awk '/\("hygrobench" "HygroBench"\)/ && !/ 1x1\+/ {print $1; exit}')"
    if [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
        info="$(xwininfo -id "$id")"
        x="$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")"
        y="$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")"
        w="$(awk '/Width:/ {print $2}' <<<"$info")"
        h="$(awk '/Height:/ {print $2}' <<<"$info")"
        geometry="${w}x${h}+${x}+${y}"
        break
    fi
    sleep 0.1
done
if [ -z "$geometry" ]; then
    kill "$app"
    echo "the window did not appear" >&2
    exit 1
fi
sleep 1   # let the first paint finish
import -window root -crop "$geometry" +repage "$out"
kill "$app"
wait "$app" 2>/dev/null || true
echo "wrote $out ($geometry)"
