#!/usr/bin/env bash
# Builds the Debian package: a release build of what it ships (the programs
# and their files: no simulator, benchmarks or tests) in build/package or
# the folder given, then cpack -G DEB, then lintian, which must find no error
# and no warning. Prints the path of the .deb; install it with
#   sudo apt install ./build/package/hygrobench_<version>-<release>_<arch>.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build/package}")
cd "$root"

scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHYGROBENCH_PROGRAMS_ONLY=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs"
rm -f "$build"/hygrobench_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/hygrobench_*.deb)
lintian --fail-on error,warning "$deb" >&2
echo "$deb"
