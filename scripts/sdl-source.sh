# Sourced by the scripts that build SDL2 from Debian's own source package (scripts/windows.sh,
# scripts/web.sh), after scripts/common.sh: the version of libsdl2-dev, and its source fetched
# with apt-get source.

sdl_version=$(dpkg-query -W -f='${source:Version}' libsdl2-dev)
sdl_upstream=${sdl_version%-*}
sdl_upstream=${sdl_upstream#*:}

# apt-get source needs a deb-src entry; Debian's images have none. Every entry apt takes binary
# packages from gets its deb-src twin, with the same options (a Signed-By must match).
deb_src=/etc/apt/sources.list.d/trisel-deb-src
sdl_source_known() {
    apt-cache showsrc libsdl2 2>/dev/null | grep -qx "Version: $sdl_version"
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

# ensure_sdl_source: makes sure apt can fetch the source of the installed SDL2, or exits.
ensure_sdl_source() {
    sdl_source_known || add_deb_src
    sdl_source_known || {
        echo "$(basename "$0"): apt knows no source package libsdl2 $sdl_version" >&2
        exit 1
    }
}

# fetch_sdl_source DIR: unpacks that source into DIR (made afresh); it lands in
# DIR/libsdl2-$sdl_upstream.
fetch_sdl_source() {
    rm -rf "$1" && mkdir -p "$1" && (cd "$1" && apt-get source -qq "libsdl2=$sdl_version")
}
