#!/usr/bin/env bash
# Every reliability check in turn: sanitizers, memcheck of the real program, the fuzz runs (the
# rasterizer's, the canvas's, the PNG decoder's and the input state's), then the soak with input
# storms. Each runs even when an earlier one failed; the summary at the end says which passed. See
# docs/reliability.md.
# Usage: scripts/reliability.sh [--ci] [--replay] [--skip CHECK[,CHECK...]]
#   --ci       the short versions CI runs: 60 s of fuzzing per target and a 60 s soak with a
#              5000-event last storm (without it: 600 s per target and the 10-minute soak with a
#              5000-event last storm)
#   --replay   no fuzzing: the fuzz targets run their saved inputs once (scripts/fuzz.sh --replay).
#              CI's Debian roots use it: the main machine has fuzzed the same code just before.
#   --skip     leaves the named checks out (sanitizers, memcheck, fuzz, soak). CI's Debian roots
#              leave out the sanitizers' full run and the soak, which the main machine has just
#              run on the same code: the fuzz replay there still runs under both sanitizers.
set -uo pipefail
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${E2E_PACKAGES[@]}" \
    "${WAYLAND_PACKAGES[@]}" "${RELIABILITY_PACKAGES[@]}" || exit 1

fuzz_args=(2400)
soak_args=(600 5000)
replay=0
skip=,
while [ $# -gt 0 ]; do
    arg=$1
    shift
    case "$arg" in
        --ci)
            fuzz_args=(240)
            soak_args=(60 5000)
            ;;
        --replay) replay=1 ;;
        --skip)
            [ $# -gt 0 ] || set -- ""
            skip=,$1,
            shift
            ;;
        *)
            echo "usage: scripts/reliability.sh [--ci] [--replay] [--skip CHECK[,CHECK...]]" >&2
            exit 2
            ;;
    esac
done
[ "$replay" -eq 0 ] || fuzz_args=(--replay)
for name in ${skip//,/ }; do
    case "$name" in
        sanitizers | memcheck | fuzz | soak) ;;
        *)
            echo "scripts/reliability.sh: no check named '$name' to skip" >&2
            exit 2
            ;;
    esac
done

summary=()
passed=0
failed=0
check() {
    local name=$1
    shift
    if [[ $skip == *,$name,* ]]; then
        summary+=("$name: left out (--skip)")
        return 0
    fi
    echo "=== $name"
    local start=$SECONDS
    if bash "$@"; then
        summary+=("$name: pass ($((SECONDS - start)) s)")
        passed=$((passed + 1))
    else
        summary+=("$name: FAIL ($((SECONDS - start)) s)")
        failed=$((failed + 1))
    fi
}

check sanitizers scripts/sanitize.sh
check memcheck scripts/memcheck.sh
check fuzz scripts/fuzz.sh "${fuzz_args[@]}"
check soak scripts/soak.sh "${soak_args[@]}"

echo "=== reliability summary"
printf '  %s\n' "${summary[@]}"
echo "reliability: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
