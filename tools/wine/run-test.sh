#!/usr/bin/env bash
# The emulator that the Windows build's tests run through (CMAKE_CROSSCOMPILING_EMULATOR, set by
# scripts/windows.sh): runs the Windows program and its arguments under wine, and when it fails,
# says on standard error, after whatever the program and Wine printed, how it ended: the exit
# status (a Windows exit code reaches here as its low 8 bits; above 128 it may also be a signal
# that ended wine) and how long it ran. A program that Wine could not start fails in a few
# hundredths of a second with nothing of its own printed; with Wine's error messages on
# (WINEDEBUG=-all,err+all, as scripts/windows.sh runs the tests) Wine's own line says why.
# Usage: tools/wine/run-test.sh PROGRAM.exe [ARGUMENT...]
set -u
started=$EPOCHREALTIME
status=0
wine "$@" || status=$?
if [ "$status" -ne 0 ]; then
    ended=$EPOCHREALTIME
    took=$(((10#${ended/[.,]/} - 10#${started/[.,]/}) / 1000))  # in ms
    how="status $status"
    [ "$status" -le 128 ] || how+=" (signal $((status - 128)) if one ended wine)"
    printf 'run-test.sh: %s ended with %s after %d.%03d s\n' "$*" "$how" $((took / 1000)) \
        $((took % 1000)) >&2
fi
exit "$status"
