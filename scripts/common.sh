# Sourced by every script after `set -euo pipefail`: moves to the repository's root, brings in the
# package lists and need_packages (scripts/deps.sh), and gives the scripts one build setting, one
# way to start a virtual X display and one way to run the steps of a long build.

cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/deps.sh

# Warnings fail every build the scripts make, on a contributor's machine as in CI.
# TRISEL_WERROR=OFF in the environment turns that off for one run.
werror=${TRISEL_WERROR:-ON}

# start_xvfb DIR [Xvfb option...]
# Starts Xvfb on the first free display number (1024 × 768 unless XVFB_SCREEN names another size,
# 24 bits, no TCP), its output in
# DIR/xvfb.log, and sets xvfb_pid and xvfb_display (":N") once it accepts clients. Returns 1 when
# it has not within 30 s. With XVFB_LIMIT=seconds set, the server ends by itself after that long
# even if nothing else ends it. The caller ends it, by xvfb_pid, in its exit trap (stop_xvfb).
start_xvfb() {
    local dir=$1
    shift
    local wrapper=()
    [ -z "${XVFB_LIMIT:-}" ] || wrapper=(timeout -k 5 "$XVFB_LIMIT")
    rm -f "$dir/xvfb.display"
    "${wrapper[@]}" Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1024x768}x24" -nolisten tcp "$@" \
        3>"$dir/xvfb.display" >"$dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local _
    for _ in $(seq 300); do
        [ -s "$dir/xvfb.display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    [ -s "$dir/xvfb.display" ] || return 1
    xvfb_display=:$(head -n 1 "$dir/xvfb.display")
}

# stop_xvfb: ends the server start_xvfb started, if it did, and waits for it.
stop_xvfb() {
    [ -n "${xvfb_pid:-}" ] || return 0
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
}

# rebuild NAME STAMP SOURCE COMMAND...: one library of a long build's prefix (scripts/windows.sh,
# scripts/web.sh), made again only when $prefix/NAME.version does not hold STAMP, what it was last
# made from: then Debian's source package SOURCE is fetched (ensure_source, scripts/sdl-source.sh;
# "-" for none), COMMAND... runs as the step NAME and STAMP is written. The caller sets prefix and
# logs. A step that fails leaves the stamp as it was and returns 1 (under set -e, the script ends).
rebuild() {
    local name=$1 stamp=$2 source=$3
    shift 3
    [ "$(cat "$prefix/$name.version" 2>/dev/null)" != "$stamp" ] || return 0
    [ "$source" = - ] || ensure_source "$source"
    step "$name" "$@" || return 1
    echo "$stamp" >"$prefix/$name.version"
}

# step NAME COMMAND...: one step of a long build (scripts/windows.sh, scripts/web.sh), its output
# in $logs/NAME.log (the caller sets logs), shown only when it fails; prints the step's time. The
# steps chain their commands with && since set -e does not reach into a function run as a
# condition.
step() {
    local name=$1
    shift
    local started=$SECONDS
    if ! "$@" >"$logs/$name.log" 2>&1; then
        tail -n 60 "$logs/$name.log" >&2
        echo "$(basename "$0"): $name failed (whole log: $logs/$name.log)" >&2
        return 1
    fi
    echo "$name: $((SECONDS - started)) s"
}
