#pragma once

// The kit's built-in font (src/text/FontTable.inc, made by scripts/font-table.sh), for
// CCanvas::Print and the tests. Not installed.

// A glyph's cell: 6 columns, 13 rows, the top row 11 pixels above the baseline.
constexpr int kGlyphWidth = 6;
constexpr int kGlyphHeight = 13;

// The glyph of `code` as 13 row bytes from the top, bit 7 the leftmost column; null when the
// font has no glyph for it.
const unsigned char* FindGlyph(char32_t code);
// The number of glyphs in the font.
int GlyphCount();
