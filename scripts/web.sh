#!/usr/bin/env bash
# Builds the program and the examples for the web and proves them in headless Chromium.
#   1. Compiled with Debian's emscripten into build-web/prefix, each from Debian's own source
#      package of the installed version and built in build-web/NAME, all static: SDL2
#      (libsdl2-dev's), only the parts the program and the examples use (sound through Web Audio
#      included); zlib (zlib1g-dev's) and libspng (libspng-dev's) for the kit's PNG load and
#      save, with the pkg-config file spng.pc (not emscripten's own zlib port, which downloads);
#      libogg (libogg-dev's) and libvorbis (libvorbis-dev's) for its Ogg Vorbis sounds, with
#      ogg.pc, vorbis.pc and vorbisfile.pc. Each is rebuilt only when what is recorded beside it
#      in the prefix (sdl2.version, zlib.version, libspng.version, ogg.version, vorbis.version:
#      its own version and emscripten's) is no longer what would be built; a new SDL2 or
#      emscripten starts the prefix afresh, a new zlib version rebuilds libspng too and a new
#      libogg libvorbis.
#   2. The program (build-web/trisel.html, .js, .wasm), the kit installed into build-web/kit and
#      the examples and tools/web/audio_check built on that installed kit (build-web/spokes.html,
#      ..., audio-check.html), each page made from web/page.html, every library found in the
#      prefix only (pkg-config included); and natively: tools/web's judge of the pictures the
#      browser shows, and the desktop program with the frame probe, whose frames are measured
#      beside the browser's.
#   3. tools/web/check.mjs, through puppeteer-core (npm, pinned by tools/web/package-lock.json)
#      driving Debian's chromium headless on a local server: the title, the six depths exact and
#      in order, the pacing against the desktop program's, a quit from the page's close control
#      (status 0); the error line in plain sight on the page when a checked SDL call fails (on a
#      WebGL whose textures are smaller than the program's buffer: status 1); without WebGL, the
#      six depths on SDL's software renderer, drawn through the canvas's 2D context, and a quit;
#      the spokes example under real pointer events, the sketch example under real pointer, wheel
#      and key events, the shapes example's still picture, and the sound: the audio check's
#      device opens on Web Audio and its stream drains at the device's rate; the sound example's
#      note on a key reaches the browser's audio output.
# The server and the browser end with it, by process id, also when a step fails. Installs what it
# needs first; may add a deb-src entry to apt's sources for the source packages.
# Usage: scripts/web.sh          build and check
#        scripts/web.sh serve    serve build-web/ on 127.0.0.1 (after a build) until interrupted
set -euo pipefail
source "$(dirname "$0")/common.sh"

root=$PWD
build=$root/build-web
prefix=$build/prefix
logs=$build/logs
mkdir -p "$build" "$logs"

# The node on the path may not be Debian's own, and then does not look in Debian's module folder,
# where emscripten's optimizer finds acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# emscripten and chromium; node and npm for the browser's driver (a node that brings its own npm,
# as some distributions of it do, needs no Debian npm); the native judge's libraries; a virtual X
# display for the desktop program measured beside the browser; the development packages whose
# versions choose the sources (and build the desktop program), and pkg-config.
WEB_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libspng-dev zlib1g-dev libogg-dev libvorbis-dev
              dpkg-dev emscripten chromium nodejs python3 libpng-dev libx11-dev xvfb
              libgl1-mesa-dri)
need_packages "${WEB_PACKAGES[@]}"
command -v npm >/dev/null || need_packages npm
# The installed SDL2's, zlib's, libspng's, libogg's and libvorbis's versions and their sources
# (after the packages: the development packages say the versions).
source scripts/sdl-source.sh

# --- 1. SDL2, zlib, libspng, libogg and libvorbis for the web, from Debian's sources -------------

emscripten_version=$(dpkg-query -W -f='${Version}' emscripten)
# SDL2 with its sound: a prefix whose SDL2 was built without it is started afresh.
built_with="libsdl2 $sdl_version with audio, emscripten $emscripten_version"
zlib_built="zlib $zlib_version, emscripten $emscripten_version"
spng_built="libspng $spng_version, $zlib_built"
ogg_built="libogg $ogg_version, emscripten $emscripten_version"
vorbis_built="libvorbis $vorbis_version, $ogg_built"

# Every configure for the web after SDL2 looks for libraries in the prefix, besides emscripten's
# own sysroot (the toolchain's), and pkg-config in the prefix only: no .pc file of the host's
# packages can reach a web link. find_package looks only inside those roots, where an SDL2 config
# for emscripten's own (downloading) port could be found: SDL2 is named by its folder instead.
web_env=(env -u PKG_CONFIG_PATH PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig")
web_cmake=("${web_env[@]}" emcmake cmake -DCMAKE_BUILD_TYPE=Release
           -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix"
           -DSDL2_DIR="$prefix/lib/cmake/SDL2")

build_sdl() {
    fetch_source sdl "$build/sdl2" &&
    # What the program and the examples use: video (SDL's emscripten driver), render (WebGL
    # through OpenGL ES 2, and software), events, timers, sound (SDL's Web Audio driver alone:
    # a page has no use for the disk and dummy drivers). Input devices and the rest are left out.
    # Static: a web page links everything into one module.
    emcmake cmake -S "$(source_dir sdl "$build/sdl2")" -B "$build/sdl2/build" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_CCACHE=OFF \
        -DSDL_AUDIO=ON -DSDL_DISKAUDIO=OFF -DSDL_DUMMYAUDIO=OFF \
        -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
        -DSDL_POWER=OFF -DSDL_FILE=OFF -DSDL_FILESYSTEM=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF \
        -DSDL_VULKAN=OFF -DSDL_OFFSCREEN=OFF &&
    cmake --build "$build/sdl2/build" -j "$(nproc)" &&
    cmake --install "$build/sdl2/build"
}

if [ "${1:-}" != serve ] && [ "$(cat "$prefix/sdl2.version" 2>/dev/null)" != "$built_with" ]; then
    rm -rf "$prefix"
    ensure_source sdl
    step sdl2 build_sdl
    echo "$built_with" >"$prefix/sdl2.version"
fi
if [ "${1:-}" != serve ]; then
    rebuild zlib "$zlib_built" zlib build_zlib "$build/zlib" "$prefix" "${web_cmake[@]}"
    # No SIMD code for WebAssembly in this version: said here rather than warned about.
    rebuild libspng "$spng_built" spng build_spng "$build/libspng" "$prefix" "${web_cmake[@]}" \
        -DENABLE_OPT=OFF
    # libogg's configure asks CMake's check_type_size for the sizes of its integer types, which
    # cannot read them from what emscripten links (the answer is in the .wasm, not the .js): it
    # finds none and stops. They are given instead, WebAssembly's (wasm32) sizes.
    wasm32_sizes=()
    for size in INT16_SIZE=2 UINT16_SIZE=2 U_INT16_SIZE=2 INT32_SIZE=4 UINT32_SIZE=4 \
        U_INT32_SIZE=4 INT64_SIZE=8 SHORT_SIZE=2 INT_SIZE=4 LONG_SIZE=4 LONG_LONG_SIZE=8; do
        wasm32_sizes+=(-D"$size" -DHAVE_"${size%=*}"=TRUE)
    done
    rebuild ogg "$ogg_built" ogg build_ogg "$build/libogg" "$prefix" "${web_cmake[@]}" \
        "${wasm32_sizes[@]}"
    rebuild vorbis "$vorbis_built" vorbis build_vorbis "$build/libvorbis" "$prefix" \
        "${web_cmake[@]}"
fi

# --- 2. The program, the installed kit, the examples, the pages; the native judge ---------------

if [ "${1:-}" != serve ]; then
    # One module per page, which fetches nothing else. Its exit status reaches the page
    # (Module.onExit) only when the runtime really exits. The page's close control calls SDL's
    # own SDL_PushEvent, with memory from malloc, written with setValue.
    link_flags="-sENVIRONMENT=web -sEXIT_RUNTIME=1 -sEXPORTED_RUNTIME_METHODS=setValue"
    link_flags+=" -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_SDL_PushEvent"
    # SDL's Web Audio driver calls two of emscripten's JavaScript functions that a link leaves
    # out unless asked for (emscripten's own SDL2 port asks for them the same way; docs/kit.md
    # tells the kit's users). Given here, not as the kit's link option: CMake escapes the '$'
    # twice on the way to emcc there.
    link_flags+=" -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=\$autoResumeAudioContext,\$dynCall"
    # The builds as well as the configures run with web_env: a build that finds the CMake files
    # changed configures again, with the same pkg-config.
    build_program() {
        "${web_cmake[@]}" -S . -B "$build/program" -DCMAKE_INSTALL_PREFIX="$build/kit" \
            -DTRISEL_TESTS=OFF -DTRISEL_BENCH=OFF -DTRISEL_WERROR="$werror" \
            -DCMAKE_EXE_LINKER_FLAGS="$link_flags" &&
        "${web_env[@]}" cmake --build "$build/program" -j "$(nproc)" &&
        rm -rf "$build/kit" &&
        cmake --install "$build/program"
    }
    # The examples, like any project on the kit, through its installed package. Their loops wait
    # with sys.Delay, which only asyncify lets a page do.
    build_examples() {
        "${web_cmake[@]}" -S examples -B "$build/examples" \
            -Dtrisel_DIR="$build/kit/lib/cmake/trisel" \
            -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror" \
            -DCMAKE_EXE_LINKER_FLAGS="$link_flags -sASYNCIFY" &&
        "${web_env[@]}" cmake --build "$build/examples" -j "$(nproc)"
    }
    # The program of the browser's sound check, on the installed kit like the examples; it waits
    # with sys.Delay too, and the device's callback runs while it waits.
    build_audio_check() {
        "${web_cmake[@]}" -S tools/web/audio_check -B "$build/audio-check" \
            -Dtrisel_DIR="$build/kit/lib/cmake/trisel" \
            -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror" \
            -DCMAKE_EXE_LINKER_FLAGS="$link_flags -sASYNCIFY" &&
        "${web_env[@]}" cmake --build "$build/audio-check" -j "$(nproc)"
    }
    # The judge of the pictures, the desktop program and the frame probe, natively.
    build_native() {
        cmake -S . -B "$build/native" -DTRISEL_TESTS=OFF -DTRISEL_BENCH=OFF \
            -DTRISEL_WEB_TOOLS=ON -DTRISEL_WERROR="$werror" &&
        cmake --build "$build/native" -j "$(nproc)" \
            --target trisel trisel-web-judge trisel_frame_probe
    }
    step program build_program
    step examples build_examples
    step audio-check build_audio_check
    step native build_native

    # NAME.html, NAME.js and NAME.wasm side by side at build-web/'s top.
    publish() {
        local from=$1 name=$2
        cp "$from/$name.js" "$from/$name.wasm" "$build/" &&
            sed "s/@NAME@/$name/g" web/page.html >"$build/$name.html"
    }
    publish "$build/program" trisel
    # The examples published as pages: every one that examples/CMakeLists.txt builds and
    # tools/web/check.mjs checks belongs here.
    web_examples=(spokes sketch shapes sound)
    for name in "${web_examples[@]}"; do
        publish "$build/examples" "$name"
    done
    publish "$build/audio-check" audio-check
    for name in trisel "${web_examples[@]}" audio-check; do
        echo "built $build/$name.html: .wasm $(stat -c %s "$build/$name.wasm") bytes" \
            "($(gzip -9c "$build/$name.wasm" | wc -c) gzipped), .js $(stat -c %s "$build/$name.js")" \
            "bytes ($(gzip -9c "$build/$name.js" | wc -c) gzipped)"
    done
fi

# --- 3. Served on 127.0.0.1; checked in headless Chromium ------------------------------------

server_pid=
browser_pid_file=$build/check/browser.pid
check_pid=
desktop_pid=
cleanup() {
    local status=$?
    local pid
    for pid in "$check_pid" "$(cat "$browser_pid_file" 2>/dev/null || true)" "$desktop_pid" \
        "$server_pid"; do
        [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || continue
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    stop_xvfb
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# start_server PORT: serves build-web/ on 127.0.0.1:PORT (0: any free port) and sets server_pid
# and server_url once it listens.
start_server() {
    local log=$logs/server.log
    rm -f "$log"
    python3 -u -m http.server --bind 127.0.0.1 --directory "$build" "$1" >"$log" 2>&1 &
    server_pid=$!
    local _ port=
    for _ in $(seq 100); do
        port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\).*/\1/p' "$log")
        [ -n "$port" ] && break
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$port" ] || {
        cat "$log" >&2
        echo "web.sh: the web server did not start" >&2
        return 1
    }
    server_url=http://127.0.0.1:$port
}

if [ "${1:-}" = serve ]; then
    [ -f "$build/trisel.html" ] || {
        echo "web.sh: nothing built yet; run scripts/web.sh first" >&2
        exit 1
    }
    start_server "${TRISEL_WEB_PORT:-8000}"
    echo "serving $build on $server_url: open $server_url/trisel.html" \
        "(or spokes.html, sketch.html, shapes.html, sound.html, audio-check.html); Ctrl-C ends it"
    wait "$server_pid"
    exit 0
fi

# The desktop program's frame period on this machine, measured now, side by side with the
# browser's: frames counted by the frame probe over 5 s of a run with SDL's video driver DRIVER
# (x11: on a virtual X display) and renderer RENDERER. Sets frame_ms, and cpu_ms: the program's CPU
# time per frame over the same frames (an X server's own is not in it). (Not in a subshell: the
# exit trap must see what it starts.)
measure_desktop_frame() {
    local driver=$1 renderer=$2 counts=$build/desktop-frames
    rm -f "$counts"
    local display=()
    if [ "$driver" = x11 ]; then
        start_xvfb "$build" || return 1
        display=(DISPLAY="$xvfb_display")
    fi
    env "${display[@]}" SDL_VIDEODRIVER="$driver" SDL_RENDER_DRIVER="$renderer" \
        TRISEL_PROBE_FILE="$counts" \
        LD_PRELOAD="$build/native/tools/frame-probe/libtrisel_frame_probe.so" \
        "$build/native/trisel" >"$logs/desktop.log" 2>&1 &
    desktop_pid=$!
    sleep 1
    local t0 f0 c0 t1 f1 c1
    t0=$(date +%s.%N) f0=$(awk '{ print $2 }' "$counts") c0=$(awk '{ print $8 }' "$counts")
    sleep 5
    t1=$(date +%s.%N) f1=$(awk '{ print $2 }' "$counts") c1=$(awk '{ print $8 }' "$counts")
    kill -TERM "$desktop_pid"
    wait "$desktop_pid" || return 1
    desktop_pid=
    stop_xvfb
    frame_ms=$(awk -v t0="$t0" -v t1="$t1" -v f0="$f0" -v f1="$f1" \
        'BEGIN { if (f1 > f0) printf "%.3f\n", (t1 - t0) * 1000 / (f1 - f0); else exit 1 }')
    cpu_ms=$(awk -v c0="$c0" -v c1="$c1" -v f0="$f0" -v f1="$f1" \
        'BEGIN { printf "%.3f\n", (c1 - c0) / 1e6 / (f1 - f0) }')
}
# A frame is the 20 ms wait plus the frame's work, on the desktop as in the browser. What a
# present costs differs: the browser hands its picture to WebGL, which draws it in another
# process, while on a virtual X display the program waits some 3 to 4 ms for the X server (OpenGL
# on Mesa's software rasterizer, or SDL's software renderer's image copy). The pacing is held to
# the desktop program on SDL's dummy driver, whose present costs next to nothing, so that the
# comparison is of the loop's own pacing; the X figures are shown beside it.
for run in "x11 opengl" "x11 software" "dummy software"; do
    measure_desktop_frame $run || {
        echo "web.sh: could not measure the desktop program's frames ($run)" >&2
        exit 1
    }
    echo "desktop ($run): frame period $frame_ms ms, CPU $cpu_ms ms per frame, over 5 s"
done

# puppeteer-core, exactly as tools/web/package-lock.json pins it, installed beside the build.
node_dir=$build/node
if ! cmp -s tools/web/package-lock.json "$node_dir/package-lock.json"; then
    rm -rf "$node_dir" && mkdir -p "$node_dir"
    cp tools/web/package.json tools/web/package-lock.json "$node_dir/"
    step npm npm ci --prefix "$node_dir" --no-audit --no-fund
fi
cp tools/web/check.mjs "$node_dir/"

start_server 0
started=$SECONDS
status=0
timeout -k 10 600 node "$node_dir/check.mjs" "$server_url" "$build/check" \
    "$build/native/tools/web/trisel-web-judge" "$frame_ms" &
check_pid=$!
wait "$check_pid" || status=$?
check_pid=
echo "browser checks: $((SECONDS - started)) s"
[ "$status" -eq 0 ] || echo "web.sh: the browser checks failed (status $status)" >&2
exit "$status"
