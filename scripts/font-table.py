#!/usr/bin/env python3
"""Writes src/text/FontTable.inc, the kit's built-in 6 x 13 font, from a PCF font file.

Usage: font-table.py PCF_GZ OUTPUT PACKAGE_VERSION

Reads the PCF tables the glyphs need (properties, accelerators, metrics, bitmaps, encodings),
honouring each table's format bits (byte order, bit order, glyph padding, scan unit, compressed
metrics), and places every glyph in a 6 x 13 cell by its metrics: the cell's top row is the font's
ascent above the baseline, its left column the glyph origin. Standard library only.
"""

import gzip
import struct
import sys

CELL_W = 6
CELL_H = 13

PCF_PROPERTIES = 1 << 0
PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8

PCF_FORMAT_MASK = 0xFFFFFF00
PCF_DEFAULT_FORMAT = 0x00000000
PCF_ACCEL_W_INKBOUNDS = 0x00000100
PCF_COMPRESSED_METRICS = 0x00000100


class Table:
    """One table: its data from its own format word on, read in the table's byte order."""

    def __init__(self, data, offset, size):
        self.data = data[offset:offset + size]
        (self.format,) = struct.unpack_from("<I", self.data, 0)
        self.big = bool(self.format & (1 << 2))  # PCF_BYTE_MASK: most significant byte first
        self.pos = 4

    def read(self, fmt):
        fmt = (">" if self.big else "<") + fmt
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += struct.calcsize(fmt)
        return values if len(values) > 1 else values[0]

    def kind(self):
        return self.format & PCF_FORMAT_MASK


def tables(data):
    if data[:4] != b"\x01fcp":
        sys.exit("not a PCF file")
    (count,) = struct.unpack_from("<i", data, 4)
    found = {}
    for i in range(count):
        kind, _fmt, size, offset = struct.unpack_from("<iiii", data, 8 + 16 * i)
        found[kind] = Table(data, offset, size)
    return found


def properties(t):
    count = t.read("i")
    entries = [t.read("iBi") for _ in range(count)]
    t.pos += (4 - count % 4) % 4  # padding after the is-string flags
    string_size = t.read("i")
    strings = t.data[t.pos:t.pos + string_size]

    def text(at):
        return strings[at:strings.index(b"\0", at)].decode("latin-1")

    return {text(name): (text(value) if is_string else value)
            for name, is_string, value in entries}


def font_ascent(found):
    t = found.get(PCF_BDF_ACCELERATORS) or found[PCF_ACCELERATORS]
    t.read("8B")  # noOverlap ... padding
    ascent, _descent = t.read("ii")
    return ascent


def metrics(t):
    if t.kind() == PCF_COMPRESSED_METRICS:
        count = t.read("h")
        out = []
        for _ in range(count):
            lsb, rsb, width, ascent, descent = (v - 0x80 for v in t.read("5B"))
            out.append((lsb, rsb, width, ascent, descent))
        return out
    if t.kind() != PCF_DEFAULT_FORMAT:
        sys.exit("unknown metrics format %#x" % t.format)
    count = t.read("i")
    return [t.read("6h")[:5] for _ in range(count)]


def bitmaps(t, glyph_metrics):
    """Each glyph's rows, top first, as lists of 0/1 pixels."""
    count = t.read("i")
    offsets = [t.read("i") for _ in range(count)]
    sizes = [t.read("i") for _ in range(4)]
    pad = 1 << (t.format & 3)
    unit = 1 << ((t.format >> 4) & 3)
    msbit = bool(t.format & (1 << 3))
    msbyte = bool(t.format & (1 << 2))
    data = bytearray(t.data[t.pos:t.pos + sizes[t.format & 3]])
    # Brought to most significant bit and byte first: bits reversed within each byte when the
    # file has the least significant bit first; bytes reversed within each scan unit when the
    # byte order differs from the bit order.
    if not msbit:
        data = bytearray(int("{:08b}".format(b)[::-1], 2) for b in data)
    if msbyte != msbit and unit > 1:
        for at in range(0, len(data) - unit + 1, unit):
            data[at:at + unit] = data[at:at + unit][::-1]
    glyphs = []
    for offset, (lsb, rsb, _width, ascent, descent) in zip(offsets, glyph_metrics):
        w = rsb - lsb
        h = ascent + descent
        stride = (w + 8 * pad - 1) // (8 * pad) * pad
        rows = []
        for row in range(h):
            start = offset + row * stride
            rows.append([(data[start + col // 8] >> (7 - col % 8)) & 1 for col in range(w)])
        glyphs.append(rows)
    return glyphs


def encodings(t):
    """(code point, glyph index) for every encoded glyph, in code point order."""
    min2, max2, min1, max1, _default = t.read("5h")
    out = []
    for b1 in range(min1, max1 + 1):
        for b2 in range(min2, max2 + 1):
            index = t.read("H")
            if index != 0xFFFF:
                out.append((b1 << 8 | b2, index))
    return out


def cell(rows, m, ascent, code):
    """The glyph as CELL_H row bytes, bit 7 the leftmost column."""
    lsb, _rsb, _width, glyph_ascent, _descent = m
    out = [0] * CELL_H
    for j, row in enumerate(rows):
        for i, bit in enumerate(row):
            if not bit:
                continue
            x = lsb + i
            y = ascent - glyph_ascent + j
            if not (0 <= x < CELL_W and 0 <= y < CELL_H):
                sys.exit("U+%04X has a pixel outside the %d x %d cell" % (code, CELL_W, CELL_H))
            out[y] |= 0x80 >> x
    return out


def hex_byte(b):
    return "0x%02X" % b if b else "0"


def main():
    source, output, version = sys.argv[1:4]
    with gzip.open(source, "rb") as f:
        data = f.read()
    found = tables(data)
    props = properties(found[PCF_PROPERTIES])
    ascent = font_ascent(found)
    glyph_metrics = metrics(found[PCF_METRICS])
    glyph_rows = bitmaps(found[PCF_BITMAPS], glyph_metrics)
    encoded = encodings(found[PCF_BDF_ENCODINGS])
    if any(code > 0xFFFF for code, _ in encoded):
        sys.exit("a code point above U+FFFF: the lookup covers the first plane only")
    if 0xFFFD not in {code for code, _ in encoded}:
        sys.exit("the font has no U+FFFD")

    # Glyphs in code point order: glyph n of the table is the n-th encoded code point.
    cells = [cell(glyph_rows[i], glyph_metrics[i], ascent, code) for code, i in encoded]
    # Two-level lookup: the high byte picks a block of 256 entries (or none), the low byte the
    # glyph number in it.
    blocks = []
    page = [0xFF] * 256
    for n, (code, _) in enumerate(encoded):
        hi, lo = code >> 8, code & 0xFF
        if page[hi] == 0xFF:
            page[hi] = len(blocks)
            blocks.append([0xFFFF] * 256)
        blocks[page[hi]][lo] = n
    if len(blocks) >= 0xFF:
        sys.exit("too many blocks for a byte-sized page table")

    licence = props.get("COPYRIGHT", "")
    per_line = 4
    out = []
    out.append("// The kit's built-in font: %d glyphs of %d x %d pixels." %
               (len(cells), CELL_W, CELL_H))
    out.append("// Generated by scripts/font-table.py; do not edit. Remake with: "
               "bash scripts/font-table.sh")
    out.append("// Source: Debian package xfonts-base %s, /usr/share/fonts/X11/misc/6x13.pcf.gz"
               % version)
    out.append("// (%s)." % props.get("FONT", "6x13"))
    out.append('// Its licence, from the font\'s COPYRIGHT property: "%s"' % licence)
    out.append("//")
    out.append("// kFontGlyphs holds 13 bytes per glyph in code point order, %d glyphs a line: the"
               % per_line)
    out.append("// rows of its cell from the top (the top row lies %d pixels above the baseline); bit"
               % ascent)
    out.append("// 7 of a row is its leftmost column, bits 1 and 0 are never set. kFontPage[code >> 8]")
    out.append("// is a block of kFontBlocks or 0xFF; kFontBlocks[block][code & 0xFF] is the glyph's")
    out.append("// number or 0xFFFF.")
    out.append("// clang-format off")
    out.append("constexpr int kFontGlyphCount = %d;" % len(cells))
    out.append("constexpr unsigned char kFontGlyphs[%d * %d] = {" % (len(cells), CELL_H))
    for at in range(0, len(cells), per_line):
        values = [b for rows in cells[at:at + per_line] for b in rows]
        codes = [code for code, _ in encoded[at:at + per_line]]
        out.append("    " + ",".join(hex_byte(b) for b in values) +
                   ",  // U+%04X ... U+%04X" % (codes[0], codes[-1]))
    out.append("};")
    out.append("constexpr unsigned char kFontPage[256] = {")
    for at in range(0, 256, 16):
        out.append("    " + ",".join("0x%02X" % b for b in page[at:at + 16]) + ",")
    out.append("};")
    out.append("constexpr unsigned short kFontBlocks[%d][256] = {" % len(blocks))
    for hi, b in enumerate(page):
        if b == 0xFF:
            continue
        out.append("    {  // U+%02Xxx" % hi)
        block = blocks[b]
        for at in range(0, 256, 16):
            out.append("        " + ",".join("0x%04X" % v for v in block[at:at + 16]) + ",")
        out.append("    },")
    out.append("};")
    out.append("// clang-format on")
    with open(output, "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")
    print("%s: %d glyphs, %d blocks" % (output, len(cells), len(blocks)), file=sys.stderr)


if __name__ == "__main__":
    main()
