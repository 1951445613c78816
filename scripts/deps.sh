# Sourced by the other scripts: installs Debian packages that are missing.
# need_packages pkg... installs with apt-get, through sudo when not root.

need_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
            "${missing[@]}" >/dev/null
}

# What building the program takes: SDL2, libspng with zlib for the kit's PNG load and save, and
# libvorbisfile (libvorbis-dev) for its Ogg Vorbis sounds.
BUILD_PACKAGES=(cmake make g++ pkg-config libsdl2-dev libspng-dev zlib1g-dev libvorbis-dev)
# What the unit tests add (git: the package test makes a throwaway repository for FetchContent;
# vorbis-tools: the sound tests make their Ogg files with oggenc and check them against oggdec).
TEST_PACKAGES=(googletest libgtest-dev clang-format git vorbis-tools)
# What the end-to-end tests on a virtual X display add: XTest for a press and release sent in one
# flush, setxkbmap (x11-xkb-utils) for a German keyboard layout, openbox, a window manager for the
# fullscreen test; XFixes for reading the mouse cursor back; xclip and xsel, the clipboard's other
# programs, and python3-xlib for the drop test's XDND source (tools/xdnd/drop.py).
E2E_PACKAGES=(xvfb libgl1-mesa-dri libx11-dev libpng-dev xdotool libxtst-dev x11-xkb-utils openbox
              libxfixes-dev xclip xsel python3-xlib)
# What the end-to-end tests on a Wayland compositor add: weston (weston-screenshooter included)
# and the libdecor plugin that draws the window's title bar and close button for SDL.
WAYLAND_PACKAGES=(weston libdecor-0-plugin-1-cairo)
# What the benchmarks add: Google Benchmark; Xlib, XTest and libpng for the input latency
# benchmark (it runs on Xvfb when that is installed); SDL2_image and SDL2_gfx, which only the
# benchmarks compare the kit's PNG and text against; SDL2_mixer, which only the sound benchmark
# compares the kit's mixer and loaders against, and vorbis-tools (oggenc) for its Ogg file.
BENCH_PACKAGES=(libbenchmark-dev libx11-dev libxtst-dev libpng-dev libsdl2-image-dev libsdl2-gfx-dev
                libsdl2-mixer-dev vorbis-tools)
# What the reliability checks (sanitizers, memcheck, fuzzing, soak) add. clang and libclang-rt-dev
# are the release's default clang and its runtimes (libFuzzer, sanitizers), whatever its version.
RELIABILITY_PACKAGES=(clang libclang-rt-dev valgrind xvfb libgl1-mesa-dri libx11-dev libxtst-dev procps)
