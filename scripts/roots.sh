#!/usr/bin/env bash
# Runs the README's two commands as a new user would, in fresh Debian roots: for each suite it
# builds a minimal root from Debian's packages with mmdebstrap, puts a clean clone of this
# repository's current commit (not the working tree) in /root/trisel, and runs, as root with no
# display, scripts/run.sh and then scripts/test.sh there. Before that, in a copy of the fresh root
# with nothing but CMake, g++, make, pkg-config, SDL2, libspng, zlib and libvorbisfile installed,
# it checks the README's route without the scripts: a configure with the defaults must stop once,
# naming every test and benchmark tool that is missing, and the program alone (-DTRISEL_TESTS=OFF
# -DTRISEL_BENCH=OFF) must build and run.
# Every mount and process it makes is undone and the roots removed at the end, also when a step
# fails or the script is interrupted.
# Needs root. The roots go under TRISEL_ROOTS_DIR (default /var/tmp); TRISEL_ROOTS_KEEP=1 keeps
# them for a look afterwards (mounts and processes are still cleaned up).
# Usage: scripts/roots.sh [--reliability] SUITE...   (for example: scripts/roots.sh trixie sid)
#   --reliability   also run scripts/reliability.sh --ci --replay --skip sanitizers,soak in each
#                   root after the two commands: memcheck of the real program, and the fuzz targets
#                   under ASan and UBSan, not fuzzed again there but running every committed seed
#                   and every input this machine's last fuzz run saved (build-fuzz/corpus/, copied
#                   into the root's clone when present). The full sanitizer run and the soak are
#                   the main machine's (scripts/reliability.sh --ci, just before in CI).
set -euo pipefail
source "$(dirname "$0")/common.sh"
commands=(scripts/run.sh scripts/test.sh)
if [ "${1:-}" = "--reliability" ]; then
    commands+=("scripts/reliability.sh --ci --replay --skip sanitizers,soak")
    shift
fi
if [ $# -eq 0 ]; then
    echo "usage: scripts/roots.sh [--reliability] SUITE..." >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "scripts/roots.sh needs root (mmdebstrap, chroot and mounts)" >&2
    exit 2
fi
need_packages mmdebstrap git

repo=$PWD
commit=$(git rev-parse HEAD)
parent=${TRISEL_ROOTS_DIR:-/var/tmp}
step_limit=3600  # seconds for one README command, package downloads included

roots=()   # made by this script, not yet removed
mounts=()  # mounted by this script, in mount order
cleanup_roots() {
    [ ${#roots[@]} -gt 0 ] || return 0
    # Processes still running inside a root (a test's X server, say): by their process id.
    local pass pid left dir r
    for pass in TERM TERM KILL; do
        left=0
        for pid in $(ls /proc | grep -E '^[0-9]+$'); do
            dir=$(readlink "/proc/$pid/root" 2>/dev/null) || continue
            for r in "${roots[@]}"; do
                if [ "$dir" = "$r" ]; then
                    left=1
                    kill -"$pass" "$pid" 2>/dev/null || true
                fi
            done
        done
        [ "$left" -eq 1 ] || break
        sleep 1
    done
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
    done
    mounts=()
    for r in "${roots[@]}"; do
        if grep -qF " $r/" /proc/self/mountinfo; then
            echo "roots: something is still mounted under $r; it is left in place" >&2
        elif [ "${TRISEL_ROOTS_KEEP:-}" = 1 ]; then
            echo "roots: kept $r"
        else
            rm -rf --one-file-system "$r"
        fi
    done
    roots=()
}
trap cleanup_roots EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mount_into() {  # mount_into TARGET mount-arguments...
    local target=$1
    shift
    mount "$@" "$target"
    mounts+=("$target")
}

mount_system() {  # mount_system ROOT: what the programs and tests inside need
    mount_into "$1/proc" --bind /proc
    mount_into "$1/sys" --bind /sys
    mount_into "$1/dev" --bind /dev
    mount_into "$1/dev/pts" --bind /dev/pts
    mount_into "$1/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev tmpfs
}

in_root() {  # in_root ROOT COMMAND: a new user's login shell, root's home, no display
    timeout -k 10 "$step_limit" chroot "$1" /usr/bin/env -i HOME=/root USER=root LOGNAME=root \
        SHELL=/bin/bash TERM=dumb LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -lc "$2"
}

# The route without the scripts, on a root with the build tools and the program's libraries alone
# (SDL2, libspng with zlib for the kit's PNG, and libvorbisfile for its Ogg Vorbis).
plain_route='set -eu
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    cmake make g++ pkg-config libsdl2-dev libspng-dev zlib1g-dev libvorbis-dev >/dev/null
cd /root/trisel
if cmake -B /tmp/everything >/tmp/everything.log 2>&1; then
    echo "plain route: a configure with the defaults passed without the test and benchmark tools"
    exit 1
fi
cat /tmp/everything.log
for pair in googletest:GoogleTest xvfb:Xvfb xdotool:xdotool openbox:openbox libx11-dev:X11 libpng-dev:libpng \
    clang-format:clang-format libbenchmark-dev:"Google Benchmark" libsdl2-image-dev:SDL2_image \
    libsdl2-gfx-dev:SDL2_gfx \
    x:-DTRISEL_TESTS=OFF x:-DTRISEL_E2E=OFF x:-DTRISEL_BENCH=OFF; do
    pkg=${pair%%:*} name=${pair#*:}
    dpkg-query -W -f="\${Status}" "$pkg" 2>/dev/null | grep -q "install ok installed" && continue
    grep -qF -- "$name" /tmp/everything.log ||
        { echo "plain route: the configure did not name $name"; exit 1; }
done
cmake -B /tmp/program -DTRISEL_TESTS=OFF -DTRISEL_BENCH=OFF >/dev/null
cmake --build /tmp/program -j "$(nproc)" >/dev/null
status=0
out=$(SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software timeout --preserve-status -s TERM 3 \
    /tmp/program/trisel 2>/dev/null) || status=$?
[ "$status" -eq 0 ] && [ -z "$out" ] ||
    { echo "plain route: the program ended with $status, printing: $out"; exit 1; }
# The quick loop: with GoogleTest added and nothing else, the tests without the desktop stack.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    googletest libgtest-dev >/dev/null
cmake -B /tmp/quick -DTRISEL_E2E=OFF >/tmp/quick.log 2>&1 ||
    { cat /tmp/quick.log; echo "plain route: the quick loop did not configure"; exit 1; }
cmake --build /tmp/quick -j "$(nproc)" >/dev/null
ctest --test-dir /tmp/quick -L unit -j "$(nproc)" --output-on-failure >/tmp/quick-tests.log 2>&1 ||
    { cat /tmp/quick-tests.log; echo "plain route: the quick loop failed"; exit 1; }
grep "tests passed" /tmp/quick-tests.log
echo "plain route: the configure named every missing tool at once; the program alone built and ran;"
echo "plain route: the quick loop passed with only a compiler, SDL2 and GoogleTest"'

summary=()
failed=0
whole_start=$SECONDS
for suite in "$@"; do
    echo "=== $suite: fresh root"
    start=$SECONDS
    root=$(mktemp -d "$parent/trisel-root-$suite.XXXXXX")
    roots+=("$root")
    # The unstable index on a mirror can be older than its validity date; a fresh root must
    # still be made from it, so validity is not checked here (nor in the root's own apt runs).
    # A root lives for one run: dpkg need not sync every file it unpacks.
    if ! mmdebstrap --quiet --variant=apt --aptopt='Acquire::Check-Valid-Until "false"' \
        --dpkgopt=force-unsafe-io "$suite" "$root" http://deb.debian.org/debian; then
        summary+=("$suite: FAIL (mmdebstrap)")
        failed=$((failed + 1))
        cleanup_roots
        continue
    fi
    created=$((SECONDS - start))
    cp /etc/resolv.conf "$root/etc/resolv.conf"  # apt runs inside, the README commands need it
    git clone --quiet --no-hardlinks "$repo" "$root/root/trisel"
    git -C "$root/root/trisel" checkout --quiet "$commit"
    # What the fuzz targets found here (scripts/fuzz.sh), for the replay in the root.
    for corpus in "$repo"/build-fuzz/corpus/*/; do
        if [ -d "$corpus" ]; then
            mkdir -p "$root/root/trisel/build-fuzz/corpus"
            cp -r "$corpus" "$root/root/trisel/build-fuzz/corpus/"
        fi
    done
    result="created in $created s"
    ok=1

    echo "=== $suite: the route without the scripts, the program's libraries alone installed (a copy of the root)"
    step_start=$SECONDS
    plain=$(mktemp -d "$parent/trisel-root-$suite-plain.XXXXXX")
    roots+=("$plain")
    cp -a "$root/." "$plain/"
    mount_system "$plain"
    status=0
    in_root "$plain" "$plain_route" 2>&1 || status=$?
    result+=", plain route $((SECONDS - step_start)) s (status $status)"
    [ "$status" -eq 0 ] || ok=0

    mount_system "$root"
    for command in "${commands[@]}"; do
        echo "=== $suite: $command"
        step_start=$SECONDS
        status=0
        in_root "$root" "cd /root/trisel && $command" 2>&1 |
            tee "$root/root/$(basename "${command%% *}" .sh).log" || status=$?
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
    cleanup_roots
done

echo "=== roots summary ($commit, $((SECONDS - whole_start)) s in all)"
printf '  %s\n' "${summary[@]}"
[ "$failed" -eq 0 ]
