#!/usr/bin/env bash
# Installs what building, running and testing HygroBench needs (Debian 12).
# Does nothing when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake
    qt6-base-dev qt6-serialport-dev qt6-charts-dev libgl-dev
    fonts-noto-cjk
    socat xvfb xauth x11-apps x11-utils imagemagick
    python3 python3-pymodbus python3-serial-asyncio mbpoll
    clang libclang-rt-14-dev
    libbenchmark-dev libmodbus-dev pkg-config valgrind
    g++-mingw-w64-x86-64-posix desktop-file-utils lintian
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q "${missing[@]}"
