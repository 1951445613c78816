#!/usr/bin/env bash
# Builds everything and runs every test. Installs what it needs first.
# Usage: scripts/test.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${E2E_PACKAGES[@]}" \
    "${WAYLAND_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"

build=${1:-build}
werror=OFF
[ -n "${CI:-}" ] && werror=ON  # warnings fail the build in CI
cmake -S . -B "$build" -DTRISEL_TESTS=ON -DTRISEL_WERROR="$werror" >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure
