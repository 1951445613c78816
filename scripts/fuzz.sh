#!/usr/bin/env bash
# Builds the five fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz and runs them: the
# rasterizer's (fuzz/RasterizerFuzz.cpp), the canvas's (fuzz/CanvasFuzz.cpp), the PNG decoder's
# (fuzz/PngFuzz.cpp), the input state's (fuzz/InputFuzz.cpp) and the sound loaders'
# (fuzz/SoundFuzz.cpp).
# Usage: scripts/fuzz.sh [seconds]   fuzz all five, the time split evenly between them (default
#                                    240, 48 s each; scripts/reliability.sh without --ci runs 2400)
#        scripts/fuzz.sh --replay    no fuzzing: run every committed input and every input saved in
#                                    build-fuzz/corpus once (the Debian roots, see scripts/roots.sh)
#        scripts/fuzz.sh --seeds     rewrite fuzz/corpus/canvas from the canvas target's seed
#                                    programs (Seeds() in fuzz/CanvasFuzz.cpp), fuzz/corpus/png
#                                    from the PNG target's seed files (WriteSeeds() in
#                                    fuzz/PngFuzz.cpp), fuzz/corpus/input from the input
#                                    target's event sequences (Seeds() in fuzz/InputFuzz.cpp)
#                                    and fuzz/corpus/sound from the sound target's WAV files and
#                                    the Ogg files oggenc makes (WriteSeeds() in
#                                    fuzz/SoundFuzz.cpp; needs vorbis-tools). It removes
#                                    seed-* files only: the found-* ones stay
#        scripts/fuzz.sh --keep      no fuzzing: add to fuzz/corpus/NAME, each as found-<its
#                                    SHA-1> for a commit, the inputs saved in
#                                    build-fuzz/corpus/NAME that add coverage the committed ones
#                                    lack (libFuzzer's -merge=1 into a fresh folder holding the
#                                    committed inputs)
#
# Before fuzzing or replaying, the input target's inputs committed before it had pad steps are
# checked to decode to the steps they did then (fuzz/input-decodes.sha256).
#
# Each target starts from its committed inputs (fuzz/corpus/NAME: the seeds, seed-*, and what
# earlier fuzzing found that adds coverage, found-*) and saves what it finds in
# build-fuzz/corpus/NAME, so the committed ones stay as they are. A failing input is written to
# build-fuzz/ as NAME-crash-<hash> and is replayed with
#   build-fuzz/fuzz/trisel_NAME_fuzz build-fuzz/NAME-crash-<hash>
# and, for the canvas and the input state, shown as the operations or events it decodes to with
#   build-fuzz/fuzz/trisel_canvas_fuzz --print build-fuzz/canvas-crash-<hash>
#   build-fuzz/fuzz/trisel_input_fuzz --print build-fuzz/input-crash-<hash>
set -euo pipefail
source "$(dirname "$0")/common.sh"
need_packages "${BUILD_PACKAGES[@]}" "${RELIABILITY_PACKAGES[@]}"

mode=fuzz
seconds=240
case "${1:-}" in
    --replay) mode=replay ;;
    --seeds) mode=seeds ;;
    --keep) mode=keep ;;
    "") ;;
    *[!0-9]*)
        echo "usage: scripts/fuzz.sh [seconds | --replay | --seeds | --keep]" >&2
        exit 2
        ;;
    *) seconds=$1 ;;
esac
# name:max_len. The canvas's inputs hold up to 8 operations of some 20 bytes each; the PNG seeds
# are files of up to some 750 bytes; the input state's take 1 to 13 bytes an event or call and up
# to 34 a text event, 1 to 6 a pad step (its seeds hold up to some 320 bytes); the sound seeds are WAV files of up to
# some 150 bytes and Ogg files of up to some 7 KB (a Vorbis stream's headers alone take 3.5 KB).
targets=(rasterizer:64 canvas:512 png:2048 input:1024 sound:8192)

build=build-fuzz
# The default clang (the unversioned names), named to CMake so an earlier configure's compiler
# cannot stay in the cache.
cmake -S . -B "$build" -DCMAKE_C_COMPILER="$(command -v clang)" \
    -DCMAKE_CXX_COMPILER="$(command -v clang++)" -DTRISEL_SANITIZE=ON -DTRISEL_FUZZ=ON \
    -DTRISEL_TESTS=OFF -DTRISEL_BENCH=OFF -DTRISEL_WERROR="$werror" >/dev/null
cmake --build "$build" -j 2 --target trisel_rasterizer_fuzz trisel_canvas_fuzz trisel_png_fuzz \
    trisel_input_fuzz trisel_sound_fuzz

if [ "$mode" = seeds ]; then
    rm -f fuzz/corpus/canvas/seed-*
    mkdir -p fuzz/corpus/canvas
    "$build/fuzz/trisel_canvas_fuzz" --write-seeds fuzz/corpus/canvas
    rm -f fuzz/corpus/png/seed-*
    mkdir -p fuzz/corpus/png
    "$build/fuzz/trisel_png_fuzz" --write-seeds fuzz/corpus/png
    rm -f fuzz/corpus/input/seed-*
    mkdir -p fuzz/corpus/input
    "$build/fuzz/trisel_input_fuzz" --write-seeds fuzz/corpus/input
    need_packages vorbis-tools
    rm -f fuzz/corpus/sound/seed-*
    mkdir -p fuzz/corpus/sound
    "$build/fuzz/trisel_sound_fuzz" --write-seeds fuzz/corpus/sound
    exit 0
fi

if [ "$mode" = keep ]; then
    for target in "${targets[@]}"; do
        name=${target%%:*}
        max_len=${target#*:}
        [ -d "$build/corpus/$name" ] || continue
        # A fresh folder with the committed inputs; the merge adds only inputs with new features.
        merged=$build/keep/$name
        rm -rf "$merged"
        mkdir -p "$merged"
        cp "fuzz/corpus/$name"/* "$merged/"
        if ! "$build/fuzz/trisel_${name}_fuzz" -merge=1 -max_len="$max_len" -timeout=10 \
            "$merged" "$build/corpus/$name" >"$build/keep-$name.log" 2>&1; then
            tail -n 30 "$build/keep-$name.log"
            echo "fuzz: the merge of $name failed (whole log: $build/keep-$name.log)" >&2
            exit 1
        fi
        added=0
        for input in "$merged"/*; do
            file=${input##*/}
            if [ ! -e "fuzz/corpus/$name/$file" ] && [ ! -e "fuzz/corpus/$name/found-$file" ]; then
                cp "$input" "fuzz/corpus/$name/found-$file"
                added=$((added + 1))
            fi
        done
        rm -rf "$merged"
        echo "fuzz: $name: $added inputs added to fuzz/corpus/$name"
    done
    exit 0
fi

# The input target's inputs committed before its pad steps decode to the steps they did then:
# fuzz/input-decodes.sha256 holds, for each, the SHA-256 of what `--print` showed at 49d6dd5.
decoded=0
while read -r hash file; do
    case "$hash" in "#"* | "") continue ;; esac
    [ -e "fuzz/corpus/input/$file" ] || continue
    steps=$("$build/fuzz/trisel_input_fuzz" --print "fuzz/corpus/input/$file" | sha256sum)
    if [ "${steps%% *}" != "$hash" ]; then
        echo "fuzz: fuzz/corpus/input/$file no longer decodes to the steps it did at 49d6dd5" >&2
        "$build/fuzz/trisel_input_fuzz" --print "fuzz/corpus/input/$file" | head -n 40 >&2
        exit 1
    fi
    decoded=$((decoded + 1))
done <fuzz/input-decodes.sha256
echo "fuzz: input: $decoded committed inputs decode to the steps they did at 49d6dd5"

status=0
for target in "${targets[@]}"; do
    name=${target%%:*}
    max_len=${target#*:}
    mkdir -p "$build/corpus/$name"
    log=$build/fuzz-$name.log
    if [ "$mode" = replay ]; then
        # -runs=0: every input of both folders once, then stop.
        args=(-runs=0)
        limit=600
    else
        share=$((seconds / ${#targets[@]}))
        [ "$share" -ge 1 ] || share=1  # 0 would mean no limit to libFuzzer
        args=(-max_total_time="$share")
        limit=$((share + 120))
    fi
    echo "=== fuzz: $name (${args[*]})"
    target_status=0
    (
        cd "$build"
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
            timeout -k 10 "$limit" "fuzz/trisel_${name}_fuzz" "${args[@]}" -max_len="$max_len" \
            -timeout=10 -print_final_stats=1 -artifact_prefix="$name-" \
            "corpus/$name" "../fuzz/corpus/$name"
    ) >"$log" 2>&1 || target_status=$?
    grep -E "^stat::(number_of_executed_units|peak_rss_mb)|Done [0-9]+ runs" "$log" || true
    if [ "$target_status" -ne 0 ]; then
        tail -n 60 "$log"
        echo "fuzz: $name FAIL (status $target_status, whole log: $log)"
        status=1
    fi
done

if [ "$status" -ne 0 ]; then
    echo "fuzz: FAIL"
    exit 1
fi
if [ "$mode" = replay ]; then
    echo "fuzz: PASS (every saved input replayed, no invariant broken, no sanitizer report)"
else
    echo "fuzz: PASS ($seconds s, no invariant broken, no sanitizer report)"
fi
