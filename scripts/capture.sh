#!/usr/bin/env bash
# Runs the program on a virtual X display of its own (Xvfb) and saves what its window shows at each
# depth, checked pixel by pixel against the depth's picture first: out/depth-0.png ... out/depth-5.png,
# and the middle bands of the six stacked in FOLDER/depths.png (FOLDER is out/ unless given;
# `scripts/capture.sh docs` remakes the README's picture). Then it closes the window the way a
# window manager does when the user clicks close, and reports the program's exit status.
# Exits with that status; with 2 when a picture was missing or wrong, 3 when the capture itself
# could not run. Installs what it needs first.
# Usage: scripts/capture.sh [FOLDER]
set -euo pipefail
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${E2E_PACKAGES[@]}"

folder=${1:-out}
cmake -S . -B build -DTRISEL_TESTS=OFF -DTRISEL_BENCH=OFF -DTRISEL_SANITIZE=OFF \
    -DTRISEL_FUZZ=OFF >/dev/null
cmake --build build -j "$(nproc)" --target trisel >/dev/null
cmake -S tools/capture -B build/capture >/dev/null
cmake --build build/capture -j "$(nproc)" >/dev/null

mkdir -p "$folder"
status=0
build/capture/trisel-capture build/trisel out "$folder/depths.png" || status=$?
exit "$status"
