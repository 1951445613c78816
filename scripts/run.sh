#!/usr/bin/env bash
# Builds the program and runs it. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}"

cmake -S . -B build -DTRISEL_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target trisel

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: DISPLAY and WAYLAND_DISPLAY are both unset, so there is nowhere to open" >&2
    echo "the window. Run this from a desktop session." >&2
    exit 1
fi
status=0
./build/trisel || status=$?
echo "trisel exited with status $status"
exit "$status"
