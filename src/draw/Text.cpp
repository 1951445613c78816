// Text on the canvas in the built-in 6 x 13 font.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "draw/CCanvas.h"
#include "draw/Wide.h"
#include "text/Font.h"
#include "text/Utf8.h"

namespace {

// Where the pen may go at most, far beyond any canvas: a cell (6 * INT_MAX at most) added to
// it cannot overflow, and a glyph there is outside every clip.
constexpr long long kFar = 1LL << 40;

// No code point reaches this far (more than INT_MAX cells; a text held in memory cannot): the
// count of a line is kept below it.
constexpr long long kManyCells = 1LL << 32;

int Clamped(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// cells * cell within int: INT_MAX when beyond. cells >= 0, 1 <= cell <= 13 * INT_MAX.
int Extent(long long cells, long long cell) {
    return cells > INT_MAX / cell ? INT_MAX : static_cast<int>(cells * cell);
}

// The bytes of the line break at `at` ("\n" or "\r\n"), or 0 when none starts there.
std::size_t BreakAt(std::string_view text, std::size_t at) {
    if (text[at] == '\n') {
        return 1;
    }
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 0;
}

// Calls line(cells) for each line of `text` with its number of code points (up to kManyCells).
template <class Line>
void ForEachLine(std::string_view text, Line line) {
    long long cells = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t eol = BreakAt(text, at)) {
            line(cells);
            cells = 0;
            at += eol;
            continue;
        }
        at += static_cast<std::size_t>(DecodeUtf8(text.data() + at, text.size() - at).length);
        cells = std::min(cells + 1, kManyCells);
    }
    line(cells);
}

}  // namespace

int CCanvas::Print(int x, int y, const char* utf8, CColor c, int scale) {
    return utf8 == nullptr ? x : Print(x, y, std::string_view(utf8), c, scale);
}

int CCanvas::Print(int x, int y, std::string_view utf8, CColor c, int scale) {
    if (scale < 1) {
        return x;
    }
    const Box area = Area();
    const unsigned char* const replacement = FindGlyph(0xFFFD);
    const long long cellW = Wide(kGlyphWidth) * scale;
    const long long cellH = Wide(kGlyphHeight) * scale;
    long long penX = x;
    long long penY = y;
    for (std::size_t at = 0; at < utf8.size();) {
        if (const std::size_t eol = BreakAt(utf8, at)) {
            penX = x;
            penY = std::min(penY + cellH, kFar);
            at += eol;
            continue;
        }
        const Utf8Char ch = DecodeUtf8(utf8.data() + at, utf8.size() - at);
        at += static_cast<std::size_t>(ch.length);
        if (penX < area.x1 && penX + cellW > area.x0 && penY < area.y1 && penY + cellH > area.y0) {
            // U+0000 has a glyph in the font, but a NUL byte in text is never a character.
            const unsigned char* rows = ch.code == 0 ? nullptr : FindGlyph(ch.code);
            Glyph(area, penX, penY, rows != nullptr ? rows : replacement, scale, c);
        }
        penX = std::min(penX + cellW, kFar);
    }
    return Clamped(penX);
}

void CCanvas::Glyph(const Box& area, long long x, long long y, const unsigned char* rows, int scale,
                    CColor c) {
    if (scale == 1 && blend == CBlend::Copy && x >= area.x0 && x + kGlyphWidth <= area.x1 &&
        y >= area.y0 && y + kGlyphHeight <= area.y1) {
        // The whole cell is inside: the row bits go straight into the pixels.
        for (int j = 0; j < kGlyphHeight; ++j) {
            unsigned bits = rows[j];
            CColor* p = Row(static_cast<int>(y) + j) + x;
            for (; bits != 0; bits = (bits << 1) & 0xFFu, ++p) {
                if ((bits & 0x80u) != 0) {
                    *p = c;
                }
            }
        }
        return;
    }
    // Each run of set pixels in a glyph row is one span per screen row of its band.
    const long long s = scale;
    for (int j = 0; j < kGlyphHeight; ++j) {
        const unsigned bits = rows[j];
        const long long top = std::max(y + j * s, Wide(area.y0));
        const long long bottom = std::min(y + (j + 1) * s, Wide(area.y1));
        if (bits == 0 || top >= bottom) {
            continue;
        }
        for (int i = 0; i < kGlyphWidth;) {
            if ((bits & (0x80u >> i)) == 0) {
                ++i;
                continue;
            }
            int end = i + 1;
            while (end < kGlyphWidth && (bits & (0x80u >> end)) != 0) {
                ++end;
            }
            for (long long row = top; row < bottom; ++row) {
                ClippedSpan(area, static_cast<int>(row), x + i * s, x + end * s - 1, c);
            }
            i = end;
        }
    }
}

int CCanvas::TextWidth(const char* utf8, int scale) {
    return utf8 == nullptr ? 0 : TextWidth(std::string_view(utf8), scale);
}

int CCanvas::TextWidth(std::string_view utf8, int scale) {
    if (scale < 1) {
        return 0;
    }
    long long widest = 0;
    ForEachLine(utf8, [&](long long cells) { widest = std::max(widest, cells); });
    return Extent(widest, Wide(kGlyphWidth) * scale);
}

int CCanvas::TextHeight(const char* utf8, int scale) {
    return utf8 == nullptr ? 0 : TextHeight(std::string_view(utf8), scale);
}

int CCanvas::TextHeight(std::string_view utf8, int scale) {
    if (scale < 1) {
        return 0;
    }
    long long lines = 0;
    ForEachLine(utf8, [&](long long) { lines = std::min(lines + 1, kManyCells); });
    return Extent(lines, Wide(kGlyphHeight) * scale);
}
