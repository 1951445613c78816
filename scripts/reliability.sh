#!/usr/bin/env bash
# Every reliability check in turn: sanitizers, memcheck of the real program, the rasterizer fuzz
# run, then the soak with input storms. Each runs even when an earlier one failed; the summary at
# the end says which passed. See docs/reliability.md.
# Usage: scripts/reliability.sh [--ci]
#   --ci   the short versions CI runs: 60 s of fuzzing and a 60 s soak with a 5000-event last storm
#          (without it: 600 s of fuzzing and the 10-minute soak with a 5000-event last storm)
set -uo pipefail
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${E2E_PACKAGES[@]}" \
    "${WAYLAND_PACKAGES[@]}" "${RELIABILITY_PACKAGES[@]}" || exit 1

fuzz_seconds=600
soak_args=(600 5000)
if [ "${1:-}" = "--ci" ]; then
    fuzz_seconds=60
    soak_args=(60 5000)
elif [ $# -gt 0 ]; then
    echo "usage: scripts/reliability.sh [--ci]" >&2
    exit 2
fi

summary=()
passed=0
failed=0
check() {
    local name=$1
    shift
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
check fuzz scripts/fuzz.sh "$fuzz_seconds"
check soak scripts/soak.sh "${soak_args[@]}"

echo "=== reliability summary"
printf '  %s\n' "${summary[@]}"
echo "reliability: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
