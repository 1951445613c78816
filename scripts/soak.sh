#!/usr/bin/env bash
# Soak and input storms: runs the real program on a virtual X display of its own (Xvfb) with its
# default renderer for a chosen time while real X input (XTest pointer motion, key presses and
# releases, button presses and releases, wheel notches, focus moves) storms its window, then
# closes it the way a window manager does. Last, the same kind of storm hits the kit's input probe
# (tools/input-probe), which says afterwards what the kit still holds.
# Usage: scripts/soak.sh [seconds] [final-storm-events]   (defaults 600 and 5000)
#
# Fails unless: the program stays alive and keeps presenting frames; its window shows exactly the
# depth-5 picture at every check; its resident memory after the storms is within
# TRISEL_SOAK_RSS_SLACK_KB (default 2048) of what it was after warm-up; a WM_DELETE_WINDOW
# sent right after a last burst of events still ends it with status 0 and no output; and after a
# storm of as many events on the input probe, closed the same way, no key and no button is held.
#
# The program takes every pending event at the end of each frame, so a close sent right after a
# storm must end it within a second or two however many events came first (within 2 s, or the
# run fails); the script reports how long it took and how many events the program took first.
# Storm rounds are sent in bursts and the next one waits until the program has emptied its queue
# (the frame probe shows a poll that found nothing), so the run measures the program, not an
# ever-growing queue.
set -euo pipefail
source "$(dirname "$0")/common.sh"
# libpng-dev too: trisel-xdrive is built on the test harness, which links it.
need_packages "${BUILD_PACKAGES[@]}" "${RELIABILITY_PACKAGES[@]}" libpng-dev

seconds=${1:-600}
final_storm=${2:-5000}
burst=100
rss_slack_kb=${TRISEL_SOAK_RSS_SLACK_KB:-2048}

build=build-rel-check
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRISEL_RELIABILITY_TOOLS=ON \
    -DTRISEL_TESTS=OFF -DTRISEL_BENCH=OFF -DTRISEL_SANITIZE=OFF -DTRISEL_WERROR="$werror" >/dev/null
cmake --build "$build" -j 2 --target trisel trisel_frame_probe trisel-xdrive \
    trisel-input-probe
xdrive=$PWD/$build/tools/soak-driver/trisel-xdrive
probe=$PWD/$build/tools/input-probe/trisel-input-probe

work=$(mktemp -d /tmp/trisel-soak.XXXXXX)
app_pid=    # the timeout wrapper around the program
probe_pid=  # the input probe's
cleanup() {
    for p in $app_pid $probe_pid ${xvfb_pid:-}; do
        if kill -0 "$p" 2>/dev/null; then
            kill -TERM "$p" 2>/dev/null || true
            sleep 0.5
            kill -KILL "$p" 2>/dev/null || true
        fi
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "soak: FAIL ($*)"
    [ -s "$work/stdout" ] && { echo "--- program output"; cat "$work/stdout"; }
    exit 1
}

# The X server ends by itself at the limit, should this script be killed before its clean-up.
limit=$((seconds + 600))
XVFB_LIMIT=$limit start_xvfb "$work" || fail "Xvfb did not start"
export DISPLAY=$xvfb_display
unset WAYLAND_DISPLAY

counts=$work/counts
TRISEL_PROBE_FILE=$counts LD_PRELOAD=$PWD/$build/tools/frame-probe/libtrisel_frame_probe.so \
    timeout -k 5 "$limit" "$build/trisel" >"$work/stdout" 2>"$work/stderr" &
app_pid=$!
pid=
for _ in $(seq 50); do  # timeout forks the program: wait up to 5 s for it to appear
    pid=$(pgrep -P "$app_pid") && break
    sleep 0.1
done
[ -n "$pid" ] || fail "the program did not start"

frames=0 polls=0 events=0
read_counts() {
    [ -s "$counts" ] && read -r _ frames _ polls _ events _ <"$counts"
    return 0
}
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"; }
alive() { kill -0 "$pid" 2>/dev/null || fail "the program died (after $frames frames)"; }

window=$("$xdrive" find "$pid" 20) || fail "no window"

# Warm-up: the whole depth schedule and 50 frames of the held picture.
start=$SECONDS
while read_counts && [ "$frames" -lt 300 ]; do
    alive
    [ $((SECONDS - start)) -lt 60 ] || fail "only $frames frames in 60 s of warm-up"
    sleep 0.2
done
"$xdrive" check "$window" || fail "wrong picture after warm-up"
rss_start=$(rss_kb)
rss_max=$rss_start
echo "warm-up: $frames frames, VmRSS $rss_start kB"

# Waits until the program has taken every queued event: a poll that finds the queue empty.
wait_drained() {
    read_counts
    local empty=$((polls - events)) deadline=$((SECONDS + 120))
    while read_counts && [ $((polls - events)) -lt $((empty + 2)) ]; do
        alive
        [ "$SECONDS" -lt "$deadline" ] || fail "the event queue did not drain within 120 s"
        sleep 0.1
    done
}

sent=0
rounds=0
last_check=$SECONDS
soak_start=$SECONDS
while [ $((SECONDS - soak_start)) -lt "$seconds" ]; do
    n=$("$xdrive" storm "$window" "$burst" 0 "$rounds") || fail "storm round $rounds"
    sent=$((sent + n))
    rounds=$((rounds + 1))
    wait_drained
    if [ $((SECONDS - last_check)) -ge 10 ]; then
        "$xdrive" check "$window" || fail "wrong picture after $sent events"
        rss=$(rss_kb)
        [ "$rss" -gt "$rss_max" ] && rss_max=$rss
        echo "  $((SECONDS - soak_start)) s: $frames frames, $sent X events sent," \
            "$events events taken, VmRSS $rss kB"
        last_check=$SECONDS
    fi
done
"$xdrive" check "$window" || fail "wrong picture at the end of the soak"
rss_end=$(rss_kb)
[ "$rss_end" -gt "$rss_max" ] && rss_max=$rss_end
read_counts
frames_soak=$frames
events_before=$events
echo "soak: $((SECONDS - soak_start)) s, $rounds storm rounds, $sent X events sent," \
    "$events events taken, $frames frames"
echo "VmRSS: $rss_start kB after warm-up, $rss_end kB at the end, $rss_max kB at most"
growth=$((rss_end - rss_start))
[ "$growth" -le "$rss_slack_kb" ] || fail "resident memory grew by $growth kB"

# The last storm, then a close as a window manager sends it; time until the process has ended.
n=$("$xdrive" storm "$window" "$final_storm" 0 4242) || fail "final storm"
sent=$((sent + n))
"$xdrive" close "$window" || fail "could not send WM_DELETE_WINDOW"
close_start=$(date +%s%N)
close_limit_ms=2000
while kill -0 "$pid" 2>/dev/null; do
    [ $((($(date +%s%N) - close_start) / 1000000)) -lt "$close_limit_ms" ] ||
        fail "still running $close_limit_ms ms after the close"
    sleep 0.01
done
status=0
wait "$app_pid" || status=$?
close_ms=$((($(date +%s%N) - close_start) / 1000000))
app_pid=
read_counts
taken=$((events - events_before))
echo "close after a storm of $n X events: $close_ms ms, $taken events taken before the" \
    "program ended, exit status $status"
echo "frames run in all: $frames ($frames_soak before the last storm)"
[ "$status" -eq 0 ] || fail "exit status $status after the close"
[ ! -s "$work/stdout" ] || fail "the program printed on standard output"

# The kit's input state after a storm: the probe prints a line for each frame that saw input and,
# once closed, what is still held. Every press in a storm is followed by its release, and focus
# moves release keys: nothing may be left held.
# (No timeout wrapper, so that its process id is the probe's; it ends with the X server at the
# latest.)
"$probe" >"$work/probe" 2>/dev/null &
probe_pid=$!
for _ in $(seq 200); do # "ready": the window that stays is there (SDL may replace its first one)
    grep -q '^ready$' "$work/probe" && break
    sleep 0.1
done
grep -q '^ready$' "$work/probe" || fail "the input probe did not get ready within 20 s"
probe_window=$("$xdrive" window "$probe_pid" 20) || fail "no input probe window"
# Bursts of 100 a few frames apart, so that the storm spreads over many frames.
n=0
for round in $(seq $((final_storm / burst))); do
    sent=$("$xdrive" storm "$probe_window" "$burst" 0 "$((4343 + round))") ||
        fail "storm round $round on the input probe"
    n=$((n + sent))
    sleep 0.05
done
sleep 1 # some 40 frames: the probe takes what is queued
"$xdrive" close "$probe_window" || fail "could not close the input probe"
for _ in $(seq 50); do
    kill -0 "$probe_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$probe_pid" 2>/dev/null && fail "the input probe still runs 5 s after the close"
status=0
wait "$probe_pid" || status=$?
probe_pid=
[ "$status" -eq 0 ] || fail "the input probe ended with status $status"
presses=$(grep -c 'pressed=[0-9]' "$work/probe" || true)
clicks=$(grep -c 'bpressed=[0-9]' "$work/probe" || true)
wheel=$(grep '^frame' "$work/probe" | grep -vc 'wheel=0,0$' || true)
echo "input probe: a storm of $n X events, then closed; frames with key presses: $presses," \
    "with button presses: $clicks, with wheel motion: $wheel;" \
    "it ended with: $(tail -n 1 "$work/probe")"
[ "$presses" -gt 0 ] && [ "$clicks" -gt 0 ] && [ "$wheel" -gt 0 ] ||
    fail "the storm pressed no key, no button or no wheel"
[ "$(tail -n 1 "$work/probe")" = "end held=- bheld=-" ] || fail "input still held after the storm"
echo "soak: PASS"
