#!/usr/bin/env bash
# Builds everything (the program, the tests and the benchmarks) and runs every test. Installs what
# it needs first.
# Usage: scripts/test.sh [build-dir]   (default: build)
set -euo pipefail
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${E2E_PACKAGES[@]}" \
    "${WAYLAND_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"

build=${1:-build}
# Every option named: a folder that an earlier run configured otherwise (scripts/run.sh turns the
# tests and benchmarks off) is set back to what this script builds.
cmake -S . -B "$build" -DTRISEL_TESTS=ON -DTRISEL_E2E=ON -DTRISEL_BENCH=ON -DTRISEL_SANITIZE=OFF \
    -DTRISEL_FUZZ=OFF -DTRISEL_RELIABILITY_TOOLS=OFF -DTRISEL_WERROR="$werror" >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure
