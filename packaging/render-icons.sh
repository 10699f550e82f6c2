#!/usr/bin/env bash
# Renders the PNG sizes of the icon from icons/hygrobench.svg (needs
# rsvg-convert, Debian's librsvg2-bin). Its output is committed; run it again
# after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")/icons"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" --output "hygrobench-$size.png" hygrobench.svg
done
