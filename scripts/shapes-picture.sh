#!/usr/bin/env bash
# Remakes docs/shapes.png, the README's picture of the shapes example, from its real window: builds
# the kit and the example's end-to-end test, then runs that test (with the package tests it needs
# first: the kit installed, the examples built on it). The test starts the example on a virtual X
# display of its own, compares its window pixel by pixel with the model of the picture
# (tests/harness/Shapes.h) and, once they agree, saves what it read back; that file is copied to
# docs/shapes.png. Nothing is copied when the check fails. Installs what it needs first.
# Usage: scripts/shapes-picture.sh [build-dir]   (default: build)
set -euo pipefail
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${E2E_PACKAGES[@]}" \
    "${WAYLAND_PACKAGES[@]}"

build=${1:-build}
cmake -S . -B "$build" -DTRISEL_TESTS=ON -DTRISEL_E2E=ON -DTRISEL_BENCH=OFF -DTRISEL_SANITIZE=OFF \
    -DTRISEL_WERROR="$werror" >/dev/null
cmake --build "$build" -j "$(nproc)" --target trisel e2e_shapes_tests
picture=$build/tests/e2e/pictures/shapes.png
rm -f "$picture"
# The test's own name; CTest brings in the package tests it needs, and the clean-up after them.
ctest --test-dir "$build" -R '^Shapes\.' --output-on-failure
cp "$picture" docs/shapes.png
echo "saved docs/shapes.png"
