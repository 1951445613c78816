#!/usr/bin/env bash
# Runs the README's two commands as a new user would, in fresh Debian roots: for each suite it
# builds a minimal root from Debian's packages with mmdebstrap, puts a clean clone of this
# repository's current commit (not the working tree) in /root/trisel, and runs, as root with no
# display, scripts/run.sh and then scripts/test.sh there. Every mount and process it makes is
# undone and the root removed at the end, also when a step fails or the script is interrupted.
# Needs root. The roots go under TRISEL_ROOTS_DIR (default /var/tmp); TRISEL_ROOTS_KEEP=1 keeps
# them for a look afterwards (mounts and processes are still cleaned up).
# Usage: scripts/roots.sh SUITE...   (for example: scripts/roots.sh trixie sid)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -eq 0 ]; then
    echo "usage: scripts/roots.sh SUITE..." >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "scripts/roots.sh needs root (mmdebstrap, chroot and mounts)" >&2
    exit 2
fi
source scripts/deps.sh
need_packages mmdebstrap git

repo=$PWD
commit=$(git rev-parse HEAD)
parent=${TRISEL_ROOTS_DIR:-/var/tmp}
step_limit=3600  # seconds for one README command, package downloads included

root=
mounts=()  # mounted by this script, in mount order
cleanup_root() {
    [ -n "$root" ] || return 0
    # Processes still running inside the root (a test's X server, say): by their process id.
    local pass pid left
    for pass in TERM TERM KILL; do
        left=0
        for pid in $(ls /proc | grep -E '^[0-9]+$'); do
            [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] || continue
            left=1
            kill -"$pass" "$pid" 2>/dev/null || true
        done
        [ "$left" -eq 1 ] || break
        sleep 1
    done
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
    done
    mounts=()
    if grep -qF " $root/" /proc/self/mountinfo; then
        echo "roots: something is still mounted under $root; it is left in place" >&2
    elif [ "${TRISEL_ROOTS_KEEP:-}" = 1 ]; then
        echo "roots: kept $root"
    else
        rm -rf --one-file-system "$root"
    fi
    root=
}
trap cleanup_root EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mount_into() {  # mount_into TARGET mount-arguments...
    local target=$1
    shift
    mount "$@" "$target"
    mounts+=("$target")
}

summary=()
failed=0
whole_start=$SECONDS
for suite in "$@"; do
    echo "=== $suite: fresh root"
    start=$SECONDS
    root=$(mktemp -d "$parent/trisel-root-$suite.XXXXXX")
    # The unstable index on a mirror can be older than its validity date; a fresh root must
    # still be made from it, so validity is not checked here (nor in the root's own apt runs).
    if ! mmdebstrap --quiet --variant=apt --aptopt='Acquire::Check-Valid-Until "false"' \
        "$suite" "$root" http://deb.debian.org/debian; then
        summary+=("$suite: FAIL (mmdebstrap)")
        failed=$((failed + 1))
        cleanup_root
        continue
    fi
    created=$((SECONDS - start))
    cp /etc/resolv.conf "$root/etc/resolv.conf"  # apt runs inside, the README commands need it
    git clone --quiet --no-hardlinks "$repo" "$root/root/trisel"
    git -C "$root/root/trisel" checkout --quiet "$commit"

    mount_into "$root/proc" --bind /proc
    mount_into "$root/sys" --bind /sys
    mount_into "$root/dev" --bind /dev
    mount_into "$root/dev/pts" --bind /dev/pts
    mount_into "$root/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev tmpfs

    result="created in ${created} s"
    ok=1
    for command in scripts/run.sh scripts/test.sh; do
        echo "=== $suite: $command"
        step_start=$SECONDS
        status=0
        # A new user's login shell: root's home, no display, nothing from this environment.
        timeout -k 10 "$step_limit" chroot "$root" /usr/bin/env -i HOME=/root USER=root \
            LOGNAME=root SHELL=/bin/bash TERM=dumb LANG=C.UTF-8 \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            /bin/bash -lc "cd /root/trisel && $command" 2>&1 |
            tee "$root/root/$(basename "$command" .sh).log" || status=$?
        result+=", $command $((SECONDS - step_start)) s (status $status)"
        if [ "$status" -ne 0 ]; then
            ok=0
            break
        fi
    done
    sdl=$(chroot "$root" dpkg-query -W -f='${Version}' libsdl2-dev 2>/dev/null || true)
    tests=$(grep -hE "tests passed|tests failed" "$root/root/test.log" 2>/dev/null | tail -n1 || true)
    [ -n "$tests" ] && result+="; $tests"
    result+="; libsdl2-dev ${sdl:-not installed}; $((SECONDS - start)) s in all"
    if [ "$ok" -eq 1 ]; then
        summary+=("$suite: pass ($result)")
    else
        summary+=("$suite: FAIL ($result)")
        failed=$((failed + 1))
    fi
    cleanup_root
done

echo "=== roots summary ($commit, $((SECONDS - whole_start)) s in all)"
printf '  %s\n' "${summary[@]}"
[ "$failed" -eq 0 ]
