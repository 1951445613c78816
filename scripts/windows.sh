#!/usr/bin/env bash
# Builds the program for 64-bit Windows from Linux and proves it under Wine on a virtual X display.
#   1. Into build-windows/prefix, each from Debian's own source package of the installed version
#      and built in build-windows/NAME: SDL2 (libsdl2-dev's), only the parts the program and its
#      tests use (sound included), as SDL2.dll; zlib (zlib1g-dev's) and libspng (libspng-dev's) as
#      static libraries for the kit's PNG load and save, with the pkg-config file spng.pc; libogg
#      (libogg-dev's) and libvorbis (libvorbis-dev's) as static libraries for its Ogg Vorbis
#      sounds, with ogg.pc, vorbis.pc and vorbisfile.pc; GoogleTest from Debian's googletest
#      sources. Each is rebuilt only when what is recorded beside it in the prefix (sdl2.version,
#      zlib.version, libspng.version, ogg.version, vorbis.version, googletest.version) is no longer
#      what would be built; libspng also when zlib's version changes, libvorbis when libogg's.
#   2. The program and the portable unit tests, with cmake/mingw-w64-x86_64.cmake, finding every
#      library in the prefix only (pkg-config included): build-windows/trisel.exe, with SDL2.dll
#      beside it (MinGW's runtime, zlib, libspng, libogg and libvorbis are linked in).
#   3. Under Wine (its prefix in build-windows/wine, one persistent Wine server for the whole
#      stage) on an Xvfb display of its own: the unit tests through ctest, each test program
#      through tools/wine/run-test.sh, which says how one that fails ended, with Wine's error
#      messages on (the sound tests among them; those that open a real device do it on SDL's
#      disk driver, which writes into a file, since Wine here has no sound device), then
#      tools/wine's trisel-wine-check on the real program (title, size, the
#      six depths exact, a window manager's close ends it with 0, a failing SDL_Init's line and 1).
#      Between the two, the sound end to end: tools/wine/disk_audio, built on the kit installed
#      into build-windows/kit, plays a known sound on SDL's disk driver, and
#      tools/wine/check_disk_audio.py finds exactly its samples in the file the driver wrote.
# Every process it starts (Xvfb, the Wine server and what runs under it) ends with it, by process
# id, also when a step fails. Installs what it needs first; may add a deb-src entry to apt's
# sources for the source packages.
# Usage: scripts/windows.sh
set -euo pipefail
source "$(dirname "$0")/common.sh"
# The cross compilers (posix thread model), Wine with the X and OpenGL libraries its X driver
# loads (only recommended by Debian's wine), Debian's source tools, the development packages whose
# versions choose the sources, pkg-config, the native build of the checker on the test harness, and
# Python for the sound check's reading of the samples. wine64-preloader (only suggested by
# Debian's wine64) reserves the addresses Windows programs need before anything else can take
# them: without it the loader's heap, placed at random in the gigabyte above it, lies over the
# shared user data at 0x7ffe0000 once in some thousands of starts, and that program ends at once
# ("failed to map the shared user data: c0000018", status 1, nothing printed under
# WINEDEBUG=-all).
WINDOWS_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libspng-dev zlib1g-dev libogg-dev
                  libvorbis-dev googletest dpkg-dev
                  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
                  wine wine64 wine64-preloader
                  xvfb libgl1 libgl1-mesa-dri libxcomposite1 libxcursor1 libxfixes3
                  libxi6 libxinerama1 libxrandr2 libxrender1 libxxf86vm1
                  libx11-dev libpng-dev python3)
need_packages "${WINDOWS_PACKAGES[@]}"
# The installed SDL2's, zlib's, libspng's, libogg's and libvorbis's versions and their sources
# (after the packages: the development packages say the versions).
source scripts/sdl-source.sh

root=$PWD
build=$root/build-windows
prefix=$build/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
logs=$build/logs
mkdir -p "$build" "$logs"

# --- 1. SDL2, zlib, libspng, libogg, libvorbis and GoogleTest for MinGW, from Debian's sources ---

gtest_version=$(dpkg-query -W -f='${Version}' googletest)
# SDL2 with its sound and game controllers: a prefix whose SDL2 was built without them is built
# again.
sdl_built="libsdl2 $sdl_version, with audio and game controllers"
zlib_built="zlib $zlib_version"
spng_built="libspng $spng_version, $zlib_built"
ogg_built="libogg $ogg_version"
vorbis_built="libvorbis $vorbis_version, $ogg_built"
# Every configure for Windows after SDL2 looks for libraries in the prefix, and pkg-config there
# only: no .pc file of the host's Linux packages can reach a Windows link.
cross_env=(env -u PKG_CONFIG_PATH PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig")
cross_cmake=("${cross_env[@]}" cmake --toolchain "$toolchain" -DCMAKE_PREFIX_PATH="$prefix")

build_sdl() {
    fetch_source sdl "$build/sdl2" &&
    # What the program and its tests use: video (windows and the dummy driver), render
    # (Direct3D, OpenGL, software), events, timers, sound (WASAPI, DirectSound and winmm for a
    # real Windows; the disk driver, which writes what it plays into a file, and the dummy one for
    # the tests), game controllers (XInput, DirectInput, raw input and HIDAPI for a real Windows;
    # SDL's virtual joystick, which needs HIDAPI, for the tests), and what those stand on
    # (threads, loadso, cpuinfo, atomics). Haptics and the rest are left out.
    cmake -S "$(source_dir sdl "$build/sdl2")" -B "$build/sdl2/build" --toolchain "$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_CCACHE=OFF \
        -DSDL_AUDIO=ON -DSDL_WASAPI=ON -DSDL_DIRECTX=ON -DSDL_DISKAUDIO=ON -DSDL_DUMMYAUDIO=ON \
        -DSDL_JOYSTICK=ON -DSDL_HIDAPI=ON -DSDL_VIRTUAL_JOYSTICK=ON -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF \
        -DSDL_POWER=OFF -DSDL_FILE=OFF -DSDL_FILESYSTEM=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF \
        -DSDL_VULKAN=OFF -DSDL_OPENGLES=OFF -DSDL_OFFSCREEN=OFF &&
    cmake --build "$build/sdl2/build" -j "$(nproc)" &&
    cmake --install "$build/sdl2/build"
}

build_gtest() {
    cmake -S /usr/src/googletest -B "$build/googletest" --toolchain "$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF &&
    cmake --build "$build/googletest" -j "$(nproc)" &&
    cmake --install "$build/googletest"
}

rebuild sdl2 "$sdl_built" sdl build_sdl
rebuild zlib "$zlib_built" zlib build_zlib "$build/zlib" "$prefix" "${cross_cmake[@]}"
rebuild libspng "$spng_built" spng build_spng "$build/libspng" "$prefix" "${cross_cmake[@]}"
rebuild ogg "$ogg_built" ogg build_ogg "$build/libogg" "$prefix" "${cross_cmake[@]}"
rebuild vorbis "$vorbis_built" vorbis build_vorbis "$build/libvorbis" "$prefix" "${cross_cmake[@]}"
rebuild googletest "$gtest_version" - build_gtest

# --- 2. The program, its unit tests and the checks' helpers ------------------------------------

build_program() {
    # The build as well as the configure: a build that finds the CMake files changed configures
    # again, with the same pkg-config.
    "${cross_cmake[@]}" -S . -B "$build" -DTRISEL_TESTS=ON -DTRISEL_BENCH=OFF \
        -DTRISEL_WERROR="$werror" -DCMAKE_CROSSCOMPILING_EMULATOR="$root/tools/wine/run-test.sh" &&
    "${cross_env[@]}" cmake --build "$build" -j "$(nproc)" &&
    cp "$prefix/bin/SDL2.dll" "$build/" &&
    # The same SDL_Init as the program's, for SDL's own error text under Wine.
    "${cross_cmake[@]}" -S tools/wine/sdl_init_error -B "$build/sdl-init-error" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror" &&
    "${cross_env[@]}" cmake --build "$build/sdl-init-error" &&
    cp "$prefix/bin/SDL2.dll" "$build/sdl-init-error/" &&
    # The kit installed, and the sound check's player built on it as its users' programs are.
    rm -rf "$build/kit" && cmake --install "$build" --prefix "$build/kit" &&
    "${cross_cmake[@]}" -S tools/wine/disk_audio -B "$build/disk-audio" \
        -DCMAKE_BUILD_TYPE=Release -Dtrisel_DIR="$build/kit/lib/cmake/trisel" \
        -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror" &&
    "${cross_env[@]}" cmake --build "$build/disk-audio" &&
    cp "$prefix/bin/SDL2.dll" "$build/disk-audio/" &&
    # The checker runs on Linux.
    cmake -S tools/wine -B "$build/check" -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror" &&
    cmake --build "$build/check" -j "$(nproc)" --target trisel-wine-check
}
step build build_program
echo "built $build/trisel.exe; it loads:"
x86_64-w64-mingw32-objdump -p "$build/trisel.exe" | sed -n 's/^\s*DLL Name: /  /p'

# --- 3. Under Wine on Xvfb ---------------------------------------------------------------------

export WINEPREFIX=$build/wine WINEARCH=win64 WINEDEBUG=-all
# No .NET or HTML engine: Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY SDL_VIDEODRIVER SDL_RENDER_DRIVER

wineserver_pid=
cleanup() {
    local status=$?
    if [ -n "$wineserver_pid" ]; then
        # Ends every process of this prefix's server (all started here), then the server; also
        # a server some Wine program started after this script's had gone.
        timeout 10 wineserver -k >/dev/null 2>&1 || true
        for _ in $(seq 50); do
            kill -0 "$wineserver_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$wineserver_pid" 2>/dev/null || true
        wait "$wineserver_pid" 2>/dev/null || true
    fi
    stop_xvfb
    exit "$status"
}
# Fails, showing the Wine server's own output, unless this script's server still runs.
expect_wineserver() {
    kill -0 "$wineserver_pid" 2>/dev/null && [ -S "/proc/$wineserver_pid/cwd/socket" ] && return 0
    cat "$logs/wineserver.log" >&2
    echo "windows.sh: the Wine server started for $WINEPREFIX is not running $1" >&2
    exit 1
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

XVFB_SCREEN=1600x1200 start_xvfb "$build" -nocursor || {  # room for --scale 2
    echo "windows.sh: Xvfb did not start" >&2
    exit 1
}
export DISPLAY=$xvfb_display

# One Wine server for everything below, kept until the end (-p) instead of one that ends whenever
# no Wine program runs, and ready before the first program starts. A program that finds no
# server starts one of its own, and Debian's wineserver starts that one with -p0: it ends as soon
# as no program runs, and a test program that starts while it shuts down ends at once, printing
# nothing. This script's server, started just before, must have its socket up first: one that
# comes up late finds the other's lock and ends (status 2, silently), and every test then runs on
# the server that comes and goes. It sits in its own folder (its working directory), with the
# socket in it.
mkdir -p "$WINEPREFIX"
wineserver -f -p >"$logs/wineserver.log" 2>&1 &
wineserver_pid=$!
for _ in $(seq 300); do
    [ -S "/proc/$wineserver_pid/cwd/socket" ] && break
    kill -0 "$wineserver_pid" 2>/dev/null || break
    sleep 0.1
done
expect_wineserver "(it did not come up within 30 s, or another server of this prefix runs: \
WINEPREFIX=$WINEPREFIX wineserver -k ends that one)"
step wineboot timeout 180 wineboot -i
expect_wineserver "after wineboot"

started=$SECONDS
# The tests find SDL2.dll through WINEPATH; the program does not get it: its own copy must do.
# Wine's error messages are on for them: a test program that Wine fails to start says why (and
# tools/wine/run-test.sh adds its status and time); ctest shows them only for a test that fails.
if ! WINEPATH=$(winepath -w "$prefix/bin") WINEDEBUG=-all,err+all \
    ctest --test-dir "$build" -j "$(nproc)" --output-on-failure >"$logs/unit-tests.log" 2>&1; then
    cat "$logs/unit-tests.log" >&2
    echo "windows.sh: unit tests under Wine failed" >&2
    exit 1
fi
expect_wineserver "after the unit tests"
tail -n 3 "$logs/unit-tests.log" | sed '/^$/d'
echo "unit tests: $((SECONDS - started)) s"

# The sound end to end: disk-audio.exe plays a known sound through the kit on SDL's disk driver,
# which writes what the device takes into a file (at about the real rate), and the file must hold
# exactly that sound after whole blocks of silence.
started=$SECONDS
raw=$build/disk-audio/played.raw
rm -f "$raw"
if ! (cd "$build/disk-audio" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=played.raw \
        timeout 60 wine disk-audio.exe) >"$logs/disk-audio.log" 2>&1 ||
    ! python3 tools/wine/check_disk_audio.py "$raw" \
        "$(sed -n 's/^disk-audio: rate [0-9]*, buffer \([0-9]*\),.*/\1/p' "$logs/disk-audio.log")" \
        >>"$logs/disk-audio.log" 2>&1; then
    cat "$logs/disk-audio.log" >&2
    echo "windows.sh: the sound check under Wine failed" >&2
    exit 1
fi
sed '/^$/d' "$logs/disk-audio.log"
echo "sound check: $((SECONDS - started)) s"
expect_wineserver "after the sound check"

started=$SECONDS
status=0
(cd "$build" && timeout 600 ./check/trisel-wine-check trisel.exe sdl-init-error/sdl-init-error.exe) ||
    status=$?
echo "program checks: $((SECONDS - started)) s"
if [ "$status" -ne 0 ]; then
    echo "windows.sh: the program's checks under Wine failed (status $status)" >&2
    exit "$status"
fi
expect_wineserver "after the program checks"
