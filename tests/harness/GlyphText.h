#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Text as the examples' models draw it, from the glyph table alone: the kit's built-in 6 x 13
// font (src/text/FontTable.inc, read here as data; none of the kit's text code is used). Each set
// bit of a glyph's cell is one pixel, a scale x scale block at a larger scale; a code point the
// font lacks takes U+FFFD's glyph.
namespace harness {

namespace font {
#include "text/FontTable.inc"
}  // namespace font

constexpr int kGlyphW = 6;
constexpr int kGlyphH = 13;

// The code points of a well-formed UTF-8 string. (The models write only well-formed text; a byte
// that starts no sequence here becomes U+FFFD.)
inline std::vector<char32_t> CodePoints(const std::string& utf8) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int more = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : 3;
        char32_t c = more == 0 ? b : more == 1 ? (b & 0x1Fu) : more == 2 ? (b & 0x0Fu) : (b & 7u);
        for (int k = 1; k <= more && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
            c = (c << 6) |
                (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3Fu);
        }
        out.push_back(b >= 0x80 && b < 0xC0 ? U'\uFFFD' : c);
        i += static_cast<std::size_t>(more) + 1;
    }
    return out;
}

// The 13 row bytes of code point c's cell (bit 7 the leftmost column), or U+FFFD's.
inline const unsigned char* GlyphRows(char32_t c) {
    const auto number = [](char32_t code) -> int {
        if (code > 0xFFFF || font::kFontPage[code >> 8] == 0xFF) {
            return -1;
        }
        const unsigned short n = font::kFontBlocks[font::kFontPage[code >> 8]][code & 0xFF];
        return n == 0xFFFF ? -1 : n;
    };
    int n = number(c);
    if (n < 0) {
        n = number(U'\uFFFD');
    }
    return font::kFontGlyphs + n * kGlyphH;
}

// Calls plot(px, py) for every pixel of `utf8` drawn with its first cell's top-left corner at
// (x, y): cells side by side, kGlyphW * scale apart; '\n' starts the next line kGlyphH * scale
// lower at x. Gives the width of the widest line in pixels.
template <class Plot>
int GlyphText(int x, int y, const std::string& utf8, int scale, Plot plot) {
    int column = 0;
    int line = 0;
    int widest = 0;
    for (const char32_t c : CodePoints(utf8)) {
        if (c == U'\n') {
            column = 0;
            ++line;
            continue;
        }
        const unsigned char* rows = GlyphRows(c);
        for (int j = 0; j < kGlyphH; ++j) {
            for (int i = 0; i < kGlyphW; ++i) {
                if ((rows[j] & (0x80 >> i)) == 0) {
                    continue;
                }
                for (int b = 0; b < scale; ++b) {
                    for (int a = 0; a < scale; ++a) {
                        plot(x + (column * kGlyphW + i) * scale + a,
                             y + (line * kGlyphH + j) * scale + b);
                    }
                }
            }
        }
        ++column;
        widest = column * kGlyphW * scale > widest ? column * kGlyphW * scale : widest;
    }
    return widest;
}

// The width GlyphText gives, drawing nothing.
inline int GlyphTextWidth(const std::string& utf8, int scale) {
    return GlyphText(0, 0, utf8, scale, [](int, int) {});
}

}  // namespace harness
