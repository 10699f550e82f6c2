#!/usr/bin/env bash
# Installs what is needed, builds HygroBench (compiler warnings as errors) and
# runs every test: the suite in a normal build, a short run of each fuzz
# target, then the suite again with AddressSanitizer,
# UndefinedBehaviorSanitizer and leak checks. Every stage
# runs even when an earlier one fails; the exit status is non-zero if any did,
# and the output ends with CTest's summary of the sanitized run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

status=0
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHYGROBENCH_WERROR=ON
cmake --build build/test -j "$jobs"
(cd build/test && ctest --output-on-failure -j 2) || status=1

scripts/fuzz.sh "${HYGROBENCH_FUZZ_SECONDS:-15}" || status=1

scripts/test-sanitized.sh || status=1
exit "$status"
