#!/usr/bin/env bash
# Installs what is needed, builds HygroBench and starts it on your display
# against the simulated sensor on a virtual serial pair (see scripts/demo.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
exec scripts/demo.sh "$@"
