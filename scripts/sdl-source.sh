# Sourced by the scripts that build libraries from Debian's own source packages (scripts/windows.sh,
# scripts/web.sh), after scripts/common.sh and once the development packages are installed: for
# SDL2, zlib, libspng, libogg and libvorbis, the source package that built the installed
# libsdl2-dev, zlib1g-dev, libspng-dev, libogg-dev and libvorbis-dev, its version, and that source
# fetched with apt-get source.

# debian_source NAME BINARY: sets NAME_package (the source package), NAME_version (its version as
# apt names it, epoch included) and NAME_upstream (the version its unpacked folder carries) for the
# installed BINARY package; exits when BINARY is not installed.
debian_source() {
    local name=$1 binary=$2 fields
    fields=$(dpkg-query -W -f='${source:Package} ${source:Version} ${source:Upstream-Version}' \
        "$binary") || {
        echo "$(basename "$0"): $binary is not installed" >&2
        exit 1
    }
    read -r "${name}_package" "${name}_version" "${name}_upstream" <<<"$fields"
}
debian_source sdl libsdl2-dev
debian_source zlib zlib1g-dev
debian_source spng libspng-dev
debian_source ogg libogg-dev
debian_source vorbis libvorbis-dev

# apt-get source needs a deb-src entry; Debian's images have none. Every entry apt takes binary
# packages from gets its deb-src twin, with the same options (a Signed-By must match).
deb_src=/etc/apt/sources.list.d/trisel-deb-src
source_known() {
    local package=${1}_package version=${1}_version
    # grep reads to the end: a grep that stops early would fail the pipeline (pipefail).
    apt-cache showsrc "${!package}" 2>/dev/null | grep -xF "Version: ${!version}" >/dev/null
}
add_deb_src() {
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ "$file" = "$deb_src.sources" ] || [ ! -f "$file" ] ||
            awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /(^|\n)Types: deb(\n|$)/ { sub(/Types: deb/, "Types: deb-src"); print }' "$file"
    done | "${sudo[@]}" tee "$deb_src.sources" >/dev/null
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ "$file" = "$deb_src.list" ] || [ ! -f "$file" ] || sed -n 's/^deb /deb-src /p' "$file"
    done | "${sudo[@]}" tee "$deb_src.list" >/dev/null
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
}

# ensure_source NAME...: makes sure apt can fetch the source of each named library (sdl, zlib,
# spng, ogg, vorbis), adding the deb-src entries at most once, or exits.
ensure_source() {
    local name
    for name in "$@"; do
        source_known "$name" || {
            add_deb_src
            break
        }
    done
    for name in "$@"; do
        source_known "$name" || {
            local package=${name}_package version=${name}_version
            echo "$(basename "$0"): apt knows no source package ${!package} ${!version}" >&2
            exit 1
        }
    done
}

# fetch_source NAME DIR: unpacks the source of the named library into DIR (made afresh); it lands
# in DIR/NAME_package-NAME_upstream (libsdl2-2.26.5+dfsg, say), which source_dir NAME DIR prints.
fetch_source() {
    local package=${1}_package version=${1}_version
    rm -rf "$2" && mkdir -p "$2" && (cd "$2" && apt-get source -qq "${!package}=${!version}")
}
source_dir() {
    local package=${1}_package upstream=${1}_upstream
    echo "$2/${!package}-${!upstream}"
}

# zlib and libspng as static libraries, for the kit's PNG load and save. Each library's own
# install rule also wants its shared library, which a program here never loads: only the static
# library is built, and it is installed by hand with its headers and a pkg-config file of the names
# the kit looks for (zlib through find_package(ZLIB), libspng through pkg-config's spng).

# build_zlib DIR PREFIX CMAKE...: zlib in DIR, configured by the command CMAKE... (cmake for the
# target, with its toolchain and search paths); installs PREFIX/lib/libz.a, zlib.h, zconf.h (made
# by the configure) and PREFIX/lib/pkgconfig/zlib.pc.
build_zlib() {
    local dir=$1 prefix=$2 src
    shift 2
    src=$(source_dir zlib "$dir")
    fetch_source zlib "$dir" &&
    # Debian's zlib source leaves out win32/, and zlib's CMake lists its resource file among the
    # DLL's sources for every compiler but MinGW's: an empty one lets it configure (the DLL is
    # not built).
    mkdir -p "$src/win32" && touch "$src/win32/zlib1.rc" &&
    "$@" -S "$src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_ARCHIVE_OUTPUT_DIRECTORY="$dir/build/static" &&
    cmake --build "$dir/build" -j "$(nproc)" --target zlibstatic &&
    # libz.a where static libraries are called that, libzlibstatic.a on Windows: libz.a here.
    install_static_library "$dir/build/static" "$prefix/lib/libz.a" &&
    install -D -m 644 -t "$prefix/include" "$src/zlib.h" "$dir/build/zconf.h" &&
    install -D -m 644 -t "$prefix/lib/pkgconfig" "$dir/build/zlib.pc"
}

# build_spng DIR PREFIX CMAKE...: libspng in DIR on the zlib in PREFIX, configured by CMAKE...,
# which must let find_package(ZLIB) find it there; installs PREFIX/lib/libspng_static.a, spng.h
# and PREFIX/lib/pkgconfig/spng.pc, which links zlib too and defines SPNG_STATIC (without it,
# spng.h declares the functions as imported from a DLL on Windows).
build_spng() {
    local dir=$1 prefix=$2 src
    shift 2
    src=$(source_dir spng "$dir")
    fetch_source spng "$dir" &&
    # SPNG_SHARED=OFF does not configure in this version (the static part names the shared
    # target): the shared library stays configured and is not built.
    "$@" -S "$src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_ARCHIVE_OUTPUT_DIRECTORY="$dir/build/static" -DBUILD_EXAMPLES=OFF &&
    cmake --build "$dir/build" -j "$(nproc)" --target spng_static &&
    install_static_library "$dir/build/static" "$prefix/lib/libspng_static.a" &&
    install -D -m 644 -t "$prefix/include" "$src/spng/spng.h" &&
    mkdir -p "$prefix/lib/pkgconfig" &&
    cat >"$prefix/lib/pkgconfig/spng.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: spng
Description: PNG decoding and encoding, static, with zlib
Version: $spng_upstream
Libs: -L\${libdir} -lspng_static -lz
Cflags: -I\${includedir} -DSPNG_STATIC
PC
}

# libogg and libvorbis as static libraries, for the kit's Ogg Vorbis sounds (CSound through
# libvorbisfile). Both come with a CMake build (quicker than their autotools one, whose configure
# runs the compiler for every check, and the same for MinGW and emscripten). Their pkg-config
# files name a library's dependencies in Requires.private and Libs.private, which only a static
# query reads; the kit's build asks pkg-config plainly, so the files are written here with
# Requires and Libs: `pkg-config --libs vorbisfile` gives -lvorbisfile -lvorbis -lm -logg.

# build_ogg DIR PREFIX CMAKE...: libogg in DIR, configured by CMAKE...; installs
# PREFIX/lib/libogg.a, the headers ogg/ogg.h, ogg/os_types.h and ogg/config_types.h (made by the
# configure) and PREFIX/lib/pkgconfig/ogg.pc.
build_ogg() {
    local dir=$1 prefix=$2 src
    shift 2
    src=$(source_dir ogg "$dir")
    fetch_source ogg "$dir" &&
    "$@" -S "$src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
        -DCMAKE_ARCHIVE_OUTPUT_DIRECTORY="$dir/build/static" &&
    cmake --build "$dir/build" -j "$(nproc)" --target ogg &&
    install_static_library "$dir/build/static" "$prefix/lib/libogg.a" &&
    install -D -m 644 -t "$prefix/include/ogg" "$src/include/ogg/ogg.h" \
        "$src/include/ogg/os_types.h" "$dir/build/include/ogg/config_types.h" &&
    write_pc ogg "$prefix" "$ogg_upstream" "Ogg bitstreams, static" "" "-logg"
}

# build_vorbis DIR PREFIX CMAKE...: libvorbis in DIR on the libogg in PREFIX, configured by
# CMAKE..., which must let libvorbis's FindOgg find it there; installs PREFIX/lib/libvorbis.a and
# libvorbisfile.a, the headers vorbis/codec.h, vorbisfile.h and vorbisenc.h, and
# PREFIX/lib/pkgconfig/vorbis.pc and vorbisfile.pc (libvorbisenc, the encoder, is not built).
build_vorbis() {
    local dir=$1 prefix=$2 src
    shift 2
    src=$(source_dir vorbis "$dir")
    fetch_source vorbis "$dir" &&
    "$@" -S "$src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF &&
    cmake --build "$dir/build" -j "$(nproc)" --target vorbis vorbisfile &&
    install -D -m 644 "$dir/build/lib/libvorbis.a" "$prefix/lib/libvorbis.a" &&
    install -D -m 644 "$dir/build/lib/libvorbisfile.a" "$prefix/lib/libvorbisfile.a" &&
    install -D -m 644 -t "$prefix/include/vorbis" "$src/include/vorbis/codec.h" \
        "$src/include/vorbis/vorbisfile.h" "$src/include/vorbis/vorbisenc.h" &&
    write_pc vorbis "$prefix" "$vorbis_upstream" "Vorbis decoding, static" ogg "-lvorbis -lm" &&
    write_pc vorbisfile "$prefix" "$vorbis_upstream" "Vorbis files, static" vorbis "-lvorbisfile"
}

# write_pc NAME PREFIX VERSION DESCRIPTION REQUIRES LIBS: PREFIX/lib/pkgconfig/NAME.pc, for a
# static library LIBS in PREFIX/lib with its headers in PREFIX/include, on the packages REQUIRES.
write_pc() {
    mkdir -p "$2/lib/pkgconfig" &&
    cat >"$2/lib/pkgconfig/$1.pc" <<PC
prefix=$2
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $4
Version: $3
Requires: $5
Libs: -L\${libdir} $6
Cflags: -I\${includedir}
PC
}

# install_static_library DIR FILE: installs the one static library built into DIR as FILE.
install_static_library() {
    local built=("$1"/*.a)
    [ "${#built[@]}" -eq 1 ] && [ -f "${built[0]}" ] || {
        echo "expected one static library in $1, found: ${built[*]}" >&2
        return 1
    }
    install -D -m 644 "${built[0]}" "$2"
}
