#!/usr/bin/env bash
# Compiles every file of src/ for Windows: MinGW-w64's g++ with -fsyntax-only
# against this machine's Qt headers (made for Linux, which is enough to read
# the code). A POSIX call or a Linux-only header in src/ fails here.
# Usage: mingw-syntax.sh COMPILER SRC_DIR FLAGS_FILE, FLAGS_FILE holding the
# -D and -I flags of src/'s targets, one a line. Exits 77 (skipped) when the
# compiler is not installed.
set -uo pipefail
cxx=$1 src=$2 flags_file=$3

if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "SKIP: $cxx is not installed (Debian: g++-mingw-w64-x86-64-posix)"
    exit 77
fi

flags=(-std=c++17 -fsyntax-only -Wno-attributes -DUNICODE -D_UNICODE)
declare -A seen
while IFS= read -r flag; do
    case $flag in
    "" | -I/usr/include | -I/usr/local/include) ;; # Linux's own headers stay out
    *)
        [ -n "${seen[$flag]:-}" ] && continue
        seen[$flag]=1
        flags+=("$flag")
        ;;
    esac
done <"$flags_file"

# The premise: this compiler does not know Linux. Should it take termios.h,
# nothing below would mean anything.
if echo '#include <termios.h>' | "$cxx" "${flags[@]}" -x c++ - 2>/dev/null; then
    echo "FAIL: $cxx compiled <termios.h>: it does not compile for Windows"
    exit 1
fi

checked=0
failed=0
while IFS= read -r -d '' file; do
    checked=$((checked + 1))
    case $file in
    *.h) echo | "$cxx" "${flags[@]}" -x c++ -include "$file" - ;; # a header on its own
    *) "$cxx" "${flags[@]}" "$file" ;;
    esac
    if [ $? -ne 0 ]; then
        echo "FAIL: $file"
        failed=$((failed + 1))
    fi
done < <(find "$src" \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

echo "$checked files of $src compiled for Windows, $failed failed"
[ "$checked" -gt 0 ] && [ "$failed" -eq 0 ]
