#!/usr/bin/env bash
# Builds HygroBench with AddressSanitizer and UndefinedBehaviorSanitizer in
# build/asan and runs the test suite there (all but the soak, see below), leak
# checking on. Any sanitizer report fails the test that raised it; the output
# ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DHYGROBENCH_SANITIZE=ON -DHYGROBENCH_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"

# abort_on_error turns a report into a failing exit; the stack and
# initialization-order checks find more at a modest cost. The end-to-end tests
# start the program with their probe library in LD_PRELOAD, ahead of the ASan
# runtime; verify_asan_link_order=0 lets it start all the same (the probe's
# own memory is then simply not checked). intercept_strndup=0: under the xcb
# platform Qt's connection calls Debian 12's libxkbcommon-x11, whose strndup
# of a keymap name is reported by the strict interceptor (a length beyond the
# reply it names, inside the library); our own code calls no strndup.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:verify_asan_link_order=0:intercept_strndup=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$repo/sanitize/lsan.supp:print_suppressions=0

# The soak compares the program's memory before and after its polls; under
# ASan that figure grows by the allocator's quarantine of freed blocks (about
# 180 MB), not by leaks, so the soak runs only in the normal build. Leaks are
# what LeakSanitizer checks here, at the exit of every test program.
cd build/asan
ctest --output-on-failure -j 2 -E '^reliability_soak$'
