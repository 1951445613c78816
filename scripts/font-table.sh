#!/usr/bin/env bash
# Remakes src/text/FontTable.inc, the kit's built-in 6 x 13 font, from Debian's xfonts-base (the
# public-domain misc-fixed 6x13 font) with scripts/font-table.py. Installs what it needs first.
# With --check it writes nothing: it makes the table into a temporary file and fails, showing the
# difference, when that is not the committed table (CI runs this).
# Usage: scripts/font-table.sh [--check]
set -euo pipefail
source "$(dirname "$0")/common.sh"
need_packages xfonts-base python3

font=/usr/share/fonts/X11/misc/6x13.pcf.gz
table=src/text/FontTable.inc
version=$(dpkg-query -W -f='${Version}' xfonts-base)

case "${1:-}" in
    "")
        python3 scripts/font-table.py "$font" "$table" "$version"
        ;;
    --check)
        made=$(mktemp)
        trap 'rm -f "$made" "$made.diff"' EXIT
        python3 scripts/font-table.py "$font" "$made" "$version"
        if ! diff -u "$table" "$made" >"$made.diff"; then
            head -n 40 "$made.diff" >&2
            echo "$(basename "$0"): $table differs from what $font (xfonts-base $version) gives;" \
                "remake it with: bash scripts/font-table.sh" >&2
            exit 1
        fi
        echo "$table matches $font (xfonts-base $version)"
        ;;
    *)
        echo "usage: $(basename "$0") [--check]" >&2
        exit 2
        ;;
esac
