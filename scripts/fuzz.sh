#!/usr/bin/env bash
# Builds the rasterizer fuzz target with clang (libFuzzer, ASan, UBSan) in build-fuzz and runs it
# for a given time, starting from the committed seed corpus.
# Usage: scripts/fuzz.sh [seconds]   (default 60; scripts/reliability.sh without --ci runs 600)
#
# New inputs go to build-fuzz/corpus, so the committed seeds (fuzz/corpus/rasterizer) stay as they
# are; a failing input is written to build-fuzz/ as crash-<hash> and can be replayed with
#   build-fuzz/fuzz/trisel_rasterizer_fuzz build-fuzz/crash-<hash>
set -euo pipefail
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${RELIABILITY_PACKAGES[@]}"

seconds=${1:-60}
build=build-fuzz
# The default clang (the unversioned names), named to CMake so an earlier configure's compiler
# cannot stay in the cache.
cmake -S . -B "$build" -DCMAKE_C_COMPILER="$(command -v clang)" \
    -DCMAKE_CXX_COMPILER="$(command -v clang++)" -DTRISEL_SANITIZE=ON -DTRISEL_FUZZ=ON \
    -DTRISEL_TESTS=OFF -DTRISEL_BENCH=OFF -DTRISEL_WERROR="$werror" >/dev/null
cmake --build "$build" -j 2 --target trisel_rasterizer_fuzz

mkdir -p "$build/corpus"
status=0
(
    cd "$build"
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        timeout -k 10 $((seconds + 120)) fuzz/trisel_rasterizer_fuzz \
        -max_total_time="$seconds" -max_len=64 -timeout=10 -print_final_stats=1 \
        corpus ../fuzz/corpus/rasterizer
) >"$build/fuzz.log" 2>&1 || status=$?

grep -E "^stat::(number_of_executed_units|peak_rss_mb)|Done [0-9]+ runs" "$build/fuzz.log" || true
if [ "$status" -ne 0 ]; then
    tail -n 60 "$build/fuzz.log"
    echo "fuzz: FAIL (status $status)"
    exit 1
fi
echo "fuzz: PASS ($seconds s, no invariant broken, no sanitizer report)"
