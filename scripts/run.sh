#!/usr/bin/env bash
# Builds the program and runs it. Installs what it needs first.
# With no display (neither DISPLAY nor WAYLAND_DISPLAY set) it runs the program on a virtual X
# display instead, saves the window's six pictures in out/ and closes it: see scripts/capture.sh.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running on a virtual X display" >&2
    echo "and saving the window's pictures in out/." >&2
    exec bash scripts/capture.sh
fi

need_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -DTRISEL_TESTS=OFF -DTRISEL_BENCH=OFF -DTRISEL_SANITIZE=OFF \
    -DTRISEL_FUZZ=OFF >/dev/null
cmake --build build -j "$(nproc)" --target trisel
status=0
./build/trisel || status=$?
echo "trisel exited with status $status"
exit "$status"
