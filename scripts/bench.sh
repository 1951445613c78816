#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo, the project's default build type: -O2 -g, the flags the
# program ships with) into build-bench and runs them, writing the results to standard output:
#   1. Clear, Line and the redraw against memset, a per-pixel loop and SDL's software paths,
#      ending in a table of ratios;
#   2. trisel against minimal_sdl as whole processes on SDL's dummy video driver with the software
#      renderer, and again on a virtual X display when Xvfb is installed; frames and CPU time are
#      counted by the frame probe (tools/frame-probe), preloaded into both;
#   3. on that virtual X display, input latency: a real click to the first changed pixel, for the
#      sketch example against latency_minimal (bench/latency_bench.cpp), 60 clicks each;
#   4. sound against SDL_mixer (bench/audio_bench.cpp, run before the Xvfb part, on SDL's disk
#      audio driver writing to /dev/null): mixing 16 voices, WAV and Ogg load, and the latency
#      from Play to the first sample out, 120 plays each.
# Extra arguments go to the first part (for example --benchmark_filter=Line).
# Usage: scripts/bench.sh [--benchmark_* flags]
set -euo pipefail
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRISEL_TESTS=OFF -DTRISEL_BENCH=ON \
    >/dev/null
cmake --build "$build" -j 2 --target trisel_bench process_bench latency_bench audio_bench

echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
echo "Compiler: $(c++ --version | head -n1); build type RelWithDebInfo"
echo

timeout 300 "$build/bench/trisel_bench" "$@"
echo

timeout 300 "$build/bench/audio_bench"
echo

SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software \
    timeout 120 "$build/bench/process_bench" --seconds 5.5 --rounds 5 --label "dummy/software"
echo

if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is not installed: no run on a virtual X display."
    exit 0
fi
tmp=$(mktemp -d)
cleanup() {
    stop_xvfb
    rm -rf "$tmp"
}
trap cleanup EXIT
if ! XVFB_SCREEN=1600x1200 start_xvfb "$tmp"; then  # room for --scale 2
    echo "Xvfb did not start within 30 s: no run on a virtual X display."
    exit 0
fi
env -u SDL_VIDEODRIVER -u SDL_RENDER_DRIVER -u WAYLAND_DISPLAY DISPLAY="$xvfb_display" \
    timeout 120 "$build/bench/process_bench" --seconds 5.5 --rounds 5 --label "Xvfb, SDL's own choice"
echo

env -u SDL_VIDEODRIVER -u SDL_RENDER_DRIVER -u WAYLAND_DISPLAY DISPLAY="$xvfb_display" \
    timeout 120 "$build/bench/process_bench" --seconds 5.5 --rounds 5 --scale 2 \
    --label "Xvfb, SDL's own choice, --scale 2"
echo

env -u SDL_VIDEODRIVER -u SDL_RENDER_DRIVER -u WAYLAND_DISPLAY DISPLAY="$xvfb_display" \
    timeout 300 "$build/bench/latency_bench" --events 30 --rounds 2
