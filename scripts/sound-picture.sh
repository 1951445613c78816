#!/usr/bin/env bash
# Remakes docs/sound.png, the README's picture of the sound example, from its real window: builds
# the kit and the example's end-to-end test, then runs that test (with the package tests it needs
# first: the kit installed, the examples built on it). The test starts the example on a virtual X
# display of its own with SDL's disk audio driver, plays its WAV loop with a note over it, grabs
# the window once its status lines show both playing and saves that grab; the file is copied to
# docs/sound.png once the whole test passed, the sound it played checked sample for sample.
# Nothing is copied when the check fails. Installs what it needs first.
# Usage: scripts/sound-picture.sh [build-dir]   (default: build)
set -euo pipefail
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${E2E_PACKAGES[@]}" \
    "${WAYLAND_PACKAGES[@]}"

build=${1:-build}
cmake -S . -B "$build" -DTRISEL_TESTS=ON -DTRISEL_E2E=ON -DTRISEL_BENCH=OFF -DTRISEL_SANITIZE=OFF \
    -DTRISEL_WERROR="$werror" >/dev/null
cmake --build "$build" -j "$(nproc)" --target trisel e2e_sound_tests
picture=$build/tests/e2e/pictures/sound.png
rm -f "$picture"
# The test's own name; CTest brings in the package tests it needs, and the clean-up after them.
ctest --test-dir "$build" -R '^Sound\.PlaysExactly' --output-on-failure
cp "$picture" docs/sound.png
echo "saved docs/sound.png"
