#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan) and runs
# the unit tests, then the end-to-end tests when there are any, in that build.
# Usage: scripts/sanitize.sh
#
# Every sanitizer report goes to a file under build-asan/sanitizer-reports/ rather than to
# standard error: the program's process tests discard the child's standard error and compare its
# standard output exactly, and a report must not vanish with it. Any report fails the run, and
# a report ends the process with status 86, so a test that expects status 0 or 1 fails too.
set -euo pipefail
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${E2E_PACKAGES[@]}" \
    "${WAYLAND_PACKAGES[@]}" "${RELIABILITY_PACKAGES[@]}"

build=build-asan
cmake -S . -B "$build" -DTRISEL_SANITIZE=ON -DTRISEL_TESTS=ON -DTRISEL_BENCH=OFF \
    -DTRISEL_FUZZ=OFF -DTRISEL_WERROR="$werror" >/dev/null
cmake --build "$build" -j 2

reports=$PWD/$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
asan="exitcode=86:log_path=$reports/report:detect_leaks=1:check_initialization_order=1"
asan+=":strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizer-suppressions/lsan.supp"

status=0
echo "== unit, in-process SDL and process tests under ASan, LSan and UBSan"
ASAN_OPTIONS=$asan ctest --test-dir "$build" -LE "e2e|wayland" -j 2 --output-on-failure || status=1

# The end-to-end tests run the program on Xvfb with its OpenGL renderer, and on weston (the
# wayland group). Leak checking is off for them: Mesa's software driver (swrast_dri.so) leaves a few blocks behind and is unloaded by
# dlclose before LeakSanitizer looks, so its leaks show up with an unknown module and no usable
# stack, and no rule by library name can tell them from anything else. Everything else stays on:
# ASan and UBSan see every bad access in the program, Mesa and SDL included. The program's own
# leaks are checked by the tests above (LSan, dummy driver) and by scripts/memcheck.sh.
if ctest --test-dir "$build" -N -L "e2e|wayland" | grep -q "Total Tests: [1-9]"; then
    echo "== end-to-end tests under ASan and UBSan"
    ASAN_OPTIONS="$asan:detect_leaks=0" ctest --test-dir "$build" -L "e2e|wayland" -j 2 \
        --output-on-failure || status=1
else
    echo "== no end-to-end tests in this tree"
fi

if compgen -G "$reports/report*" >/dev/null; then
    echo "Sanitizer reports:"
    for f in "$reports"/report*; do
        echo "--- $f"
        cat "$f"
    done
    status=1
fi

if [ "$status" -eq 0 ]; then
    echo "sanitize: PASS (no ASan, LSan or UBSan report; every test passed)"
else
    echo "sanitize: FAIL"
fi
exit "$status"
