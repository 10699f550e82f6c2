#!/usr/bin/env bash
# Builds the libFuzzer targets in build/fuzz (clang, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each one from its seed corpus.
#
#   scripts/fuzz.sh                 each target for 20 seconds (CI)
#   scripts/fuzz.sh 120             each target for 120 seconds
#   scripts/fuzz.sh --runs 10000000 each target for ten million executions
#   scripts/fuzz.sh ... fuzz_reply  only the targets named
#
# The seeds under fuzz/corpus/<target>/ are only read; what a run discovers
# goes to build/fuzz/corpus/<target>/. An input that fails is saved as
# build/fuzz/findings/<target>/crash-*; copy it to fuzz/regressions/<target>/.
# Every target first replays fuzz/regressions/<target>/, so a fixed fault that
# comes back fails at once. Exits non-zero when any target has a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

limit=(-max_total_time=20)
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) limit=(-runs="$2"); shift 2 ;;
        [0-9]*) limit=(-max_total_time="$1"); shift ;;
        fuzz_*) targets+=("$1"); shift ;;
        *) echo "usage: $0 [seconds|--runs N] [target...]" >&2; exit 2 ;;
    esac
done

build=build/fuzz
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHYGROBENCH_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target all >/dev/null

if [ ${#targets[@]} -eq 0 ]; then
    for src in fuzz/fuzz_*.cpp; do
        t=$(basename "$src" .cpp)
        [ -x "$build/fuzz/$t" ] && targets+=("$t")
    done
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$repo/sanitize/lsan.supp:print_suppressions=0

status=0
summary=()
for t in "${targets[@]}"; do
    exe=$build/fuzz/$t
    corpus=$build/corpus/$t
    findings=$build/findings/$t
    log=$build/$t.log
    mkdir -p "$corpus" "$findings"
    extra=()
    # The reply target's window model lives from one input to the next, so nearly
    # every input frees what the one before it allocated (the texts shown, the
    # exchange, the timers) and libFuzzer would scan for leaks after each one,
    # five times slower. Leaks still fail the run at its exit.
    [ "$t" = fuzz_reply ] && extra=(-detect_leaks=0)

    # Known faults first: each saved input must now pass.
    regressions=(fuzz/regressions/"$t"/*)
    if [ -e "${regressions[0]}" ]; then
        if ! "$exe" "${regressions[@]}" >"$build/$t.regressions.log" 2>&1; then
            echo "$t: a saved regression input fails:"; grep -E "^(fuzz_|SUMMARY|Running)" "$build/$t.regressions.log" | tail -n 4
            summary+=("$t: regression inputs FAIL")
            status=1
            continue
        fi
    fi

    start=$(date +%s)
    set +e
    "$exe" "${limit[@]}" "${extra[@]}" -max_len=512 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$t" >"$log" 2>&1
    rc=$?
    set -e
    secs=$(( $(date +%s) - start ))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    if [ -z "$runs" ]; then
        runs=$(grep -o '#[0-9]*' "$log" | tail -n1 | tr -d '#')
    fi
    found=$(find "$findings" -type f | wc -l)
    if [ "$rc" -ne 0 ]; then
        status=1
        echo "---- $t failed; the end of $log:"
        tail -n 40 "$log"
    fi
    summary+=("$t: ${runs:-?} executions in ${secs} s, $found finding(s) in $findings")
done

echo "---- fuzzing summary"
printf '%s\n' "${summary[@]}"
exit $status
