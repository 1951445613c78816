#!/usr/bin/env bash
# Runs the real program under valgrind's memcheck on SDL's dummy video driver with the software
# renderer, through at least 300 frames (the whole depth schedule and 50 frames of the held
# picture), then asks it to quit with SIGTERM, which SDL turns into a quit event.
# Usage: scripts/memcheck.sh [frames]   (default 320)
#
# Frames are counted, not guessed: the frame probe (tools/frame-probe/FrameProbe.cpp, preloaded) writes
# the number of SDL_RenderPresent calls to a file, and SIGTERM goes out only once it shows enough.
# Fails on any invalid read or write, any use of uninitialised memory, and any heap block still
# allocated at exit, reachable or not, except libdbus's own global state and, on SDL 2's
# compatibility layer over SDL 3, libSDL3's (see scripts/sanitizer-suppressions/memcheck.supp).
# A leak therefore fails even when a global still points at it.
#
# Then the pads' tests (tests/test_pad.cpp, built in build-memcheck) under memcheck with the same
# rules: every row of the input frame's rules, the mapping files, and the hot-plug stress test with
# TRISEL_PAD_ROUNDS rounds (default 300 here, where the test alone runs 1000) of pads plugged in
# and out through the kit. SDL's own memory for every virtual pad it has seen (some 12 blocks a
# pad) is given back by SDL_Quit, which each test calls, so no rule is needed for it. The test
# program's own operator new (harness/CountedNew.cpp, on malloc) stays in place under valgrind
# (nouserintercepts), so that the stress test's count of the kit's allocations still holds.
set -euo pipefail
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${RELIABILITY_PACKAGES[@]}"

frames=${1:-320}
build=build-rel-check
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRISEL_RELIABILITY_TOOLS=ON \
    -DTRISEL_TESTS=OFF -DTRISEL_BENCH=OFF -DTRISEL_SANITIZE=OFF -DTRISEL_WERROR="$werror" >/dev/null
cmake --build "$build" -j 2 --target trisel trisel_frame_probe

work=$(mktemp -d /tmp/trisel-memcheck.XXXXXX)
pid=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

counts=$work/counts
log=$work/memcheck.log
limit=600  # seconds for the whole run; valgrind's start-up included
SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software TRISEL_PROBE_FILE=$counts \
    LD_PRELOAD=$PWD/$build/tools/frame-probe/libtrisel_frame_probe.so \
    valgrind --tool=memcheck --error-exitcode=99 --track-origins=yes --num-callers=40 \
    --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all \
    --suppressions=scripts/sanitizer-suppressions/memcheck.supp \
    --log-file="$log" "$build/trisel" >"$work/stdout" 2>&1 &
pid=$!

start=$SECONDS
seen=0
while [ "$seen" -lt "$frames" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "memcheck: FAIL (the program ended by itself after $seen frames)"
        cat "$log" "$work/stdout"
        exit 1
    fi
    if [ $((SECONDS - start)) -ge "$limit" ]; then
        echo "memcheck: FAIL (only $seen of $frames frames within $limit s)"
        exit 1
    fi
    sleep 0.5
    [ -s "$counts" ] && seen=$(awk '{print $2}' "$counts")
done
run_time=$((SECONDS - start))
kill -TERM "$pid"
quit_start=$SECONDS
while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - quit_start)) -lt 60 ]; do
    sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
    echo "memcheck: FAIL (still running 60 s after SIGTERM: the quit request was lost)"
    exit 1
fi
status=0
wait "$pid" || status=$?
pid=
read -r _ frames_run _ polls _ events _ <"$counts"

echo "frames run: $frames_run (polls $polls, events taken $events) in about $run_time s"
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable|suppressed:" \
    "$log" | sed 's/^==[0-9]*== */  /'
if [ "$status" -ne 0 ] || [ -s "$work/stdout" ]; then
    echo "--- valgrind log"
    cat "$log"
    echo "--- program output"
    cat "$work/stdout"
    echo "memcheck: FAIL (exit status $status; 99 means memcheck found errors)"
    exit 1
fi
echo "memcheck: the program: PASS ($frames_run frames and a quit, exit status 0, no memcheck error)"

pad_build=build-memcheck
pad_rounds=${TRISEL_PAD_ROUNDS:-300}
cmake -S . -B "$pad_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRISEL_TESTS=ON -DTRISEL_E2E=OFF \
    -DTRISEL_BENCH=OFF -DTRISEL_SANITIZE=OFF -DTRISEL_WERROR="$werror" >/dev/null
cmake --build "$pad_build" -j 2 --target pad_tests
pad_log=$work/memcheck-pads.log
pad_start=$SECONDS
pad_status=0
SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software TRISEL_PAD_ROUNDS=$pad_rounds \
    timeout -k 10 "$limit" valgrind --tool=memcheck --error-exitcode=99 --track-origins=yes \
    --num-callers=40 --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all \
    --soname-synonyms=somalloc=nouserintercepts \
    --suppressions=scripts/sanitizer-suppressions/memcheck.supp --log-file="$pad_log" \
    "$pad_build/tests/pad_tests" >"$work/pads-stdout" 2>&1 || pad_status=$?
echo "the pads' tests, $pad_rounds hot-plug rounds, in about $((SECONDS - pad_start)) s"
grep -E "ERROR SUMMARY|definitely lost:|indirectly lost:|possibly lost:|still reachable:|suppressed:" \
    "$pad_log" | sed 's/^==[0-9]*== */  /'
if [ "$pad_status" -ne 0 ]; then
    echo "--- valgrind log"
    cat "$pad_log"
    echo "--- test output"
    tail -n 60 "$work/pads-stdout"
    echo "memcheck: FAIL (the pads' tests: exit status $pad_status; 99 means memcheck found errors)"
    exit 1
fi
echo "memcheck: PASS (the program and the pads' tests, no memcheck error)"
