#!/usr/bin/env bash
# Remakes the README's picture of an example, docs/shapes.png or docs/sound.png, from its real
# window: builds the kit and the example's end-to-end test, then runs that test (with the package
# tests it needs first: the kit installed, the examples built on it). The test starts the example
# on a virtual X display of its own and, once its check holds, saves what it read back:
#   shapes  the window compared pixel by pixel with the model of the picture
#           (tests/harness/Shapes.h);
#   sound   the window while its WAV loop plays with a note over it, on SDL's disk audio driver,
#           the sound it played checked sample for sample.
# The picture is copied to docs/ once the whole test passed; nothing is copied when it fails.
# Installs what it needs first.
# Usage: scripts/example-picture.sh shapes|sound [build-dir]   (default build-dir: build)
set -euo pipefail
source "$(dirname "$0")/common.sh"

case "${1:-}" in
    shapes) test='^Shapes\.' ;;
    sound) test='^Sound\.PlaysExactly' ;;
    *)
        echo "usage: scripts/example-picture.sh shapes|sound [build-dir]" >&2
        exit 2
        ;;
esac
name=$1
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${E2E_PACKAGES[@]}" \
    "${WAYLAND_PACKAGES[@]}"

build=${2:-build}
cmake -S . -B "$build" -DTRISEL_TESTS=ON -DTRISEL_E2E=ON -DTRISEL_BENCH=OFF -DTRISEL_SANITIZE=OFF \
    -DTRISEL_WERROR="$werror" >/dev/null
cmake --build "$build" -j "$(nproc)" --target trisel "e2e_${name}_tests"
picture=$build/tests/e2e/pictures/$name.png
rm -f "$picture"
# The test's own name; CTest brings in the package tests it needs, and the clean-up after them.
ctest --test-dir "$build" -R "$test" --output-on-failure
cp "$picture" "docs/$name.png"
echo "saved docs/$name.png"
