#!/usr/bin/env bash
# Installs what building, running and testing HygroBench needs (Debian 12).
# Every package the build, the tests and the installed programs load is named
# here and installed without its recommendations, so a machine where
# recommendations are off gets the same as one where they are on.
# Does nothing when everything is already there. With --list, prints the
# packages, one a line, and installs nothing (tests/package checks the list).
set -euo pipefail

packages=(
    # build
    build-essential cmake pkg-config
    # Qt modules found by CMake (Charts needs OpenGL's development files),
    # the platform plugins and Qt's own translations (the Chinese locale)
    qt6-base-dev libqt6opengl6-dev qt6-serialport-dev qt6-charts-dev
    qt6-qpa-plugins qt6-translations-l10n libgl-dev
    fonts-noto-cjk
    # test harness: virtual serial pairs, a display, screenshots
    socat xvfb xauth x11-apps x11-utils imagemagick
    # peers no one here wrote
    python3 python3-pymodbus python3-serial-asyncio mbpoll libmodbus-dev
    # sanitizers, fuzzers, benchmarks
    clang libclang-rt-14-dev libbenchmark-dev valgrind
    # Windows compile check, the package and its man pages
    g++-mingw-w64-x86-64-posix desktop-file-utils lintian man-db groff-base
    # a decimal-comma locale for the number parsing tests
    locales
)

if [ "${1:-}" = --list ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

# The locale the tests read numbers in where a comma is the decimal mark.
comma_locale=de_DE.UTF-8

have_locale() { locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; }

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && have_locale && exit 0

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${as_root[@]}" apt-get update -q
    "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if ! have_locale; then
    echo "Making the locale $comma_locale"
    # Named in /etc/locale.gen, so that locale-gen (run again when the
    # package locales is upgraded) keeps it.
    if [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null; then
        grep -qx "$comma_locale UTF-8" /etc/locale.gen \
            || echo "$comma_locale UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
        "${as_root[@]}" locale-gen
    else
        "${as_root[@]}" localedef -i de_DE -c -f UTF-8 "$comma_locale"
    fi
fi
