// The built-in font's glyphs and the lookup from code point to glyph.
#include "text/Font.h"

#include <cstddef>

namespace {

#include "text/FontTable.inc"

static_assert(sizeof kFontGlyphs == std::size_t{kFontGlyphCount} * kGlyphHeight,
              "13 row bytes per glyph");

// The glyph's number in kFontGlyphs, or -1.
constexpr int GlyphIndex(char32_t code) {
    if (code > 0xFFFF) {
        return -1;
    }
    const unsigned block = kFontPage[code >> 8];
    if (block == 0xFF) {
        return -1;
    }
    const unsigned glyph = kFontBlocks[block][code & 0xFF];
    return glyph == 0xFFFF ? -1 : static_cast<int>(glyph);
}

static_assert(GlyphIndex(0xFFFD) >= 0, "the font has U+FFFD");

}  // namespace

const unsigned char* FindGlyph(char32_t code) {
    const int index = GlyphIndex(code);
    return index >= 0 ? kFontGlyphs + static_cast<std::size_t>(index) * kGlyphHeight : nullptr;
}

int GlyphCount() {
    return kFontGlyphCount;
}
