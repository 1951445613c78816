// Text on the canvas: the built-in font's glyphs against pictures of the font file, Print's rules
// against a plain reference (each set font pixel a scale x scale square through the clip and the
// blend), the fast path against the general one, and the shared UTF-8 table.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Utf8Cases.h"
#include "draw/CCanvas.h"
#include "harness/ReferenceShapes.h"
#include "text/Font.h"
#include "text/Utf8.h"

namespace {

using harness::RefCanvas;

const CColor kPaper(0x12345678u);
const CColor kInk(0x80FF4020u);    // half transparent: Copy stores it as it is
const CColor kSolid(0xFF2040C0u);  // opaque: Alpha draws it as Copy does

std::string Hex(CColor c) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(c.Argb()));
    return text;
}

// A canvas over memory of its own, every pixel kPaper.
struct Page {
    std::vector<CColor> memory;
    CCanvas canvas;
    Page(int w, int h)
        : memory(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), kPaper),
          canvas(memory.data(), w, h) {}
};

// The first pixel where `got` and `want` differ, as text; empty when they agree.
std::string FirstDifference(const std::vector<CColor>& got, const std::vector<CColor>& want,
                            int width) {
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            const auto w = static_cast<std::size_t>(width);
            return "pixel (" + std::to_string(i % w) + ", " + std::to_string(i / w) +
                   "): " + Hex(got[i]) + ", want " + Hex(want[i]);
        }
    }
    return "";
}

// The rule the plain way: the glyph of each code point given (the case says which, U+FFFD
// included), cells left to right, '\n' back to x and one cell lower, each set font pixel a
// scale x scale square through the reference's clip and blend.
void RefPrint(RefCanvas& r, long long x, long long y, const std::u32string& codes, CColor c,
              long long scale) {
    long long penX = x;
    long long penY = y;
    for (const char32_t code : codes) {
        if (code == U'\n') {
            penX = x;
            penY += kGlyphHeight * scale;
            continue;
        }
        const unsigned char* rows = FindGlyph(code);
        ASSERT_NE(rows, nullptr) << "the font has no glyph for " << static_cast<unsigned>(code);
        for (int j = 0; j < kGlyphHeight; ++j) {
            for (int i = 0; i < kGlyphWidth; ++i) {
                if ((rows[j] >> (7 - i) & 1) != 0) {
                    r.FillRect(penX + i * scale, penY + j * scale, scale, scale, c);
                }
            }
        }
        penX += kGlyphWidth * scale;
    }
}

// "41,7A" as the code points U+0041, U+007A.
std::u32string Codes(const std::string& hexList) {
    std::u32string codes;
    for (std::size_t at = 0; at < hexList.size();) {
        std::size_t end = hexList.find(',', at);
        end = end == std::string::npos ? hexList.size() : end;
        codes += static_cast<char32_t>(std::stoul(hexList.substr(at, end - at), nullptr, 16));
        at = end + 1;
    }
    return codes;
}

// The glyphs, transcribed from /usr/share/fonts/X11/misc/6x13.pcf.gz (xfonts-base 1:1.0.5+nmu1) by
// a one-off run of the font parser's functions (scripts/font-table.py) printing each cell.
TEST(Font, GlyphsAreTheFontFilesPixels) {
    struct Case {
        const char* what;
        const char* utf8;
        const char* rows[kGlyphHeight];
    };
    // clang-format off
    const Case cases[] = {
        {"A", "A", {"......", "......", "..#...", ".#.#..", "#...#.", "#...#.", "#...#.",
                    "#####.", "#...#.", "#...#.", "#...#.", "......", "......"}},
        {"g, its descender in the last two rows", "g",
                   {"......", "......", "......", "......", "......", ".###..", "#...#.",
                    "#...#.", "#...#.", ".####.", "....#.", "#...#.", ".###.."}},
        {"E acute", "\xC3\x89",
                   {"......", "...#..", "..#...", "......", "#####.", "#.....", "#.....",
                    "####..", "#.....", "#.....", "#####.", "......", "......"}},
        {"Greek capital omega", "\xCE\xA9",
                   {"......", "......", ".###..", "#...#.", "#...#.", "#...#.", "#...#.",
                    "#...#.", ".#.#..", ".#.#..", "##.##.", "......", "......"}},
        {"Cyrillic capital zhe", "\xD0\x96",
                   {"......", "......", "#.#.#.", "#.#.#.", "#.#.#.", ".###..", "..#...",
                    ".###..", "#.#.#.", "#.#.#.", "#.#.#.", "......", "......"}},
        {"box drawing cross, edge to edge", "\xE2\x94\xBC",
                   {"..#...", "..#...", "..#...", "..#...", "..#...", "..#...", "######",
                    "..#...", "..#...", "..#...", "..#...", "..#...", "..#..."}},
        {"the replacement character", "\xEF\xBF\xBD",
                   {"......", "......", ".###..", "##.##.", "#.#.#.", "###.#.", "##.##.",
                    "##.##.", "#####.", "##.##.", ".###..", "......", "......"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page(kGlyphWidth + 2, kGlyphHeight + 2);  // a one-pixel margin that stays paper
        EXPECT_EQ(page.canvas.Print(1, 1, c.utf8, kSolid), 1 + kGlyphWidth);
        for (int y = 0; y < kGlyphHeight + 2; ++y) {
            std::string seen;
            std::string want;
            for (int x = 0; x < kGlyphWidth + 2; ++x) {
                const CColor p = page.memory[static_cast<std::size_t>(y * (kGlyphWidth + 2) + x)];
                seen += p == kSolid ? '#' : p == kPaper ? '.' : '?';
                const bool inCell = x >= 1 && x <= kGlyphWidth && y >= 1 && y <= kGlyphHeight;
                want += inCell ? c.rows[y - 1][x - 1] : '.';
            }
            EXPECT_EQ(seen, want) << "row " << y;
        }
    }
}

TEST(Font, HasTheWholeFont) {
    EXPECT_GE(GlyphCount(), 4000);
}

// Print's rules, each case against RefPrint on a small canvas.
TEST(Print, DrawsWhatTheRuleSays) {
    struct Case {
        const char* what;
        int x, y;
        const char* utf8;
        std::u32string codes;  // what RefPrint draws
        int scale;
        CBlend blend;
        CColor ink;
        int clip[4];  // x, y, w, h; w = 0: the whole canvas
        int returns;
    };
    const char32_t R = 0xFFFD;
    // clang-format off
    const Case cases[] = {
        {"one line", 2, 3, "Ag", U"Ag", 1, CBlend::Copy, kInk, {}, 14},
        {"a new line starts at x, one cell lower", 2, 1, "Ab\ncd", U"Ab\ncd", 1, CBlend::Copy, kInk, {}, 14},
        {"an empty last line returns x", 5, 0, "A\n", U"A\n", 1, CBlend::Copy, kInk, {}, 5},
        {"the last line's x, not the widest", 0, 0, "ABC\nD", U"ABC\nD", 1, CBlend::Copy, kInk, {}, 6},
        {"cut by the left edge", -3, 2, "MW", U"MW", 1, CBlend::Copy, kInk, {}, 9},
        {"cut by the right edge", 25, 2, "MW", U"MW", 1, CBlend::Copy, kInk, {}, 37},
        {"cut by the top edge", 1, -6, "Hg", U"Hg", 1, CBlend::Copy, kInk, {}, 13},
        {"cut by the bottom edge", 1, 24, "Hg", U"Hg", 1, CBlend::Copy, kInk, {}, 13},
        {"cut by a clip on every side", 0, 0, "\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88",
         U"\u2588\u2588\u2588", 1, CBlend::Copy, kInk, {3, 2, 10, 7}, 18},
        // A full block whose cell ends one column past the clip: the whole cell is not inside,
        // so its last column stays as it is.
        {"a cell one column past the clip", 1, 0, "\xE2\x96\x88", U"\u2588", 1, CBlend::Copy, kInk,
         {0, 0, 6, 13}, 7},
        {"Alpha blend", 1, 1, "Box", U"Box", 1, CBlend::Alpha, kInk, {}, 19},
        {"Add blend", 1, 1, "Box", U"Box", 1, CBlend::Add, kInk, {}, 19},
        {"scale 2", 1, 0, "Aj", U"Aj", 2, CBlend::Copy, kInk, {}, 25},
        {"scale 3 with a new line, cut by the clip", 2, 0, "a\nZ", U"a\nZ", 3, CBlend::Alpha, kInk,
         {4, 5, 20, 30}, 20},
        {"a code point the font lacks shows U+FFFD", 0, 0, "\xE4\xB8\x80", {R}, 1, CBlend::Copy,
         kInk, {}, 6},
        {"a tab and a character above U+FFFF show U+FFFD", 0, 0, "\t\xF0\x9F\x98\x80", {R, R}, 1,
         CBlend::Copy, kInk, {}, 12},
        {"each maximal ill-formed part is one U+FFFD", 0, 0, "\x80\x80\x80" "a\xE2\x82" "A",
         {R, R, R, U'a', R, U'A'}, 1, CBlend::Copy, kInk, {}, 36},
        {"a truncated sequence before a new line", 0, 0, "\xE2\x82\nx", {R, U'\n', U'x'}, 1,
         CBlend::Copy, kInk, {}, 6},
        {"\"\\r\\n\" is one line break", 2, 1, "Ab\r\ncd", U"Ab\ncd", 1, CBlend::Copy, kInk, {}, 14},
        {"a lone \\r is a code point the font lacks", 0, 0, "a\rb\r", {U'a', R, U'b', R}, 1, CBlend::Copy, kInk, {}, 24},
        {"\\r before \"\\r\\n\", and after \\n", 0, 0, "a\r\r\n\n\rb", {U'a', R, U'\n', U'\n', R, U'b'}, 1,
         CBlend::Copy, kInk, {}, 12},
        {"an empty text", 4, 4, "", U"", 1, CBlend::Copy, kInk, {}, 4},
        {"scale 0 draws nothing", 4, 4, "A", U"", 0, CBlend::Copy, kInk, {}, 4},
        {"a negative scale draws nothing", 4, 4, "A", U"", -2, CBlend::Copy, kInk, {}, 4},
        // Far coordinates: the arithmetic is 64-bit, and only what lies on the canvas is drawn.
        {"from INT_MIN, a huge scale reaching the canvas", INT_MIN, INT_MIN, "\xE2\x96\x88",
         U"\u2588", INT_MAX, CBlend::Copy, kInk, {}, INT_MAX},  // INT_MIN + 6 * INT_MAX, held
        // The pen's exact place, not x + TextWidth: TextWidth("ab", INT_MAX) is held at INT_MAX,
        // and INT_MIN + INT_MAX is -1; here the cells end at INT_MIN + 12 * INT_MAX, held.
        {"from INT_MIN, two cells of a huge scale", INT_MIN, 0, "ab", U"ab", INT_MAX, CBlend::Copy,
         kInk, {}, INT_MAX},
        // One cell 6 * 357913942 = INT_MAX + 5 wide (TextWidth holds it at INT_MAX) ends at 4.
        {"from INT_MIN, one cell wider than INT_MAX", INT_MIN, 0, "\xE2\x96\x88", U"\u2588",
         357913942, CBlend::Copy, kInk, {}, 4},
        {"at INT_MAX: nothing drawn, the result held at INT_MAX", INT_MAX, INT_MAX, "AB\nC",
         U"AB\nC", 1, CBlend::Copy, kInk, {}, INT_MAX},
        {"just left of INT_MAX", INT_MAX - 7, 0, "AB", U"AB", 1, CBlend::Copy, kInk, {}, INT_MAX},
        {"from INT_MIN", INT_MIN, INT_MIN, "AB\nCD", U"AB\nCD", 1, CBlend::Copy, kInk, {}, INT_MIN + 12},
        {"lines below INT_MAX", 0, INT_MAX - 20, "A\nB\nC", U"A\nB\nC", 1, CBlend::Copy, kInk, {}, 6},
    };
    // clang-format on
    const int w = 32;
    const int h = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page(w, h);
        RefCanvas ref(w, h, kPaper);
        if (c.clip[2] != 0) {
            page.canvas.SetClip(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
            ref.clipX0 = c.clip[0];
            ref.clipY0 = c.clip[1];
            // A clip that reaches past the canvas is cut to it, as SetClip does.
            ref.clipX1 = std::min(c.clip[0] + c.clip[2], w);
            ref.clipY1 = std::min(c.clip[1] + c.clip[3], h);
        }
        page.canvas.blend = c.blend;
        ref.blend = c.blend;
        EXPECT_EQ(page.canvas.Print(c.x, c.y, c.utf8, c.ink, c.scale), c.returns);
        RefPrint(ref, c.x, c.y, c.codes, c.ink, c.scale);
        EXPECT_EQ(FirstDifference(page.memory, ref.pixels, w), "");
    }
}

TEST(Print, NullTextDrawsNothingAndReturnsX) {
    Page page(8, 8);
    EXPECT_EQ(page.canvas.Print(3, 2, nullptr, kInk), 3);
    EXPECT_EQ(FirstDifference(page.memory, std::vector<CColor>(64, kPaper), 8), "");
}

TEST(Print, TextWidthAndHeight) {
    struct Case {
        const char* what;
        const char* utf8;
        int scale;
        int width, height;
    };
    // clang-format off
    const Case cases[] = {
        {"no text", nullptr, 1, 0, 0},
        {"an empty text is one empty line", "", 1, 0, 13},
        {"one line", "abc", 1, 18, 13},
        {"the widest line of three", "ab\ncdef\ng", 1, 24, 39},
        {"a final new line adds an empty line", "ab\n", 1, 12, 26},
        {"only new lines", "\n\n", 2, 0, 78},
        {"code points, not bytes", "\xC3\x89\xCE\xA9\xE2\x94\xBC", 1, 18, 13},
        {"each ill-formed part is a cell", "\x80\x80\xE2\x82" "A", 1, 24, 13},
        {"\"\\r\\n\" is one line break", "ab\r\ncdef\r\n", 1, 24, 39},
        {"a lone \\r is a cell", "a\rb\r", 1, 24, 13},
        {"scale 3", "ab\nc", 3, 36, 78},
        {"scale 0", "abc", 0, 0, 0},
        {"a negative scale", "abc", -1, 0, 0},
        {"held at INT_MAX", "ab\ncd", INT_MAX, INT_MAX, INT_MAX},
        {"one line held at INT_MAX", "ab", INT_MAX, INT_MAX, INT_MAX},
        {"one cell held at INT_MAX", "a", 357913942, INT_MAX, INT_MAX},
        {"just within int", "a", INT_MAX / 6, INT_MAX / 6 * 6, INT_MAX},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CCanvas::TextWidth(c.utf8, c.scale), c.width);
        EXPECT_EQ(CCanvas::TextHeight(c.utf8, c.scale), c.height);
        if (c.utf8 != nullptr && std::string(c.utf8).find('\n') == std::string::npos) {
            Page page(1, 1);  // one line: Print ends where its width does
            EXPECT_EQ(page.canvas.Print(0, 5, c.utf8, kInk, c.scale), c.width);
        }
    }
}

// The string_view forms read the view's bytes and no further: not up to a zero, and a NUL byte
// inside the view is a cell of U+FFFD (the font's glyph for U+0000 is never shown).
TEST(Print, AViewIsReadToItsEnd) {
    const char buffer[] = "AB\nCD";
    struct Case {
        const char* what;
        std::string_view text;
        std::u32string codes;
        int returns, width, height;
    };
    const Case cases[] = {
        {"a view that ends before the zero", std::string_view(buffer, 4), U"AB\nC", 7, 12, 26},
        {"an empty view", std::string_view(buffer, 0), U"", 1, 0, 13},
        {"a NUL inside", std::string_view("A\0B", 3), U"A\uFFFDB", 19, 18, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page(24, 30);
        RefCanvas ref(24, 30, kPaper);
        EXPECT_EQ(page.canvas.Print(1, 1, c.text, kInk), c.returns);
        RefPrint(ref, 1, 1, c.codes, kInk, 1);
        EXPECT_EQ(FirstDifference(page.memory, ref.pixels, 24), "");
        EXPECT_EQ(CCanvas::TextWidth(c.text), c.width);
        EXPECT_EQ(CCanvas::TextHeight(c.text), c.height);
    }
    // A std::string goes through the view: its size, not its first zero.
    EXPECT_EQ(CCanvas::TextWidth(std::string("ab\0cd", 5)), 30);
}

// The fast path (scale 1, Copy, the cell inside the clip) and the general one (Alpha with an
// opaque ink, the same pixels by the formula) against the reference, over glyphs anywhere on and
// around a clipped canvas: some whole inside, some cut by the clip or the canvas.
TEST(Print, FastAndGeneralPathsDrawTheSame) {
    const std::u32string pool = U"AgQ@#\u00C9\u03A9\u0416\u253C\u2588\uFFFD|_~";
    const int w = 40;
    const int h = 34;
    std::mt19937 random(7);
    const auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<>(lo, hi)(random);
    };
    for (int round = 0; round < 200; ++round) {
        std::u32string codes;
        std::string utf8;
        for (int n = pick(1, 6); n > 0; --n) {
            const char32_t code =
                pool[static_cast<std::size_t>(pick(0, static_cast<int>(pool.size()) - 1))];
            codes += code;
            if (code < 0x80) {
                utf8 += static_cast<char>(code);
            } else if (code < 0x800) {
                utf8 += static_cast<char>(0xC0 | code >> 6);
                utf8 += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                utf8 += static_cast<char>(0xE0 | code >> 12);
                utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
                utf8 += static_cast<char>(0x80 | (code & 0x3F));
            }
        }
        const int x = pick(-10, w);
        const int y = pick(-15, h);
        const int clip[4] = {pick(0, 6), pick(0, 6), pick(20, w), pick(20, h)};
        SCOPED_TRACE("round " + std::to_string(round) + " at (" + std::to_string(x) + ", " +
                     std::to_string(y) + ")");
        Page fast(w, h);
        Page general(w, h);
        RefCanvas ref(w, h, kPaper);
        for (CCanvas* canvas : {&fast.canvas, &general.canvas}) {
            canvas->SetClip(clip[0], clip[1], clip[2], clip[3]);
        }
        ref.clipX0 = clip[0];
        ref.clipY0 = clip[1];
        ref.clipX1 = std::min(clip[0] + clip[2], w);
        ref.clipY1 = std::min(clip[1] + clip[3], h);
        general.canvas.blend = CBlend::Alpha;
        fast.canvas.Print(x, y, utf8.c_str(), kSolid);
        general.canvas.Print(x, y, utf8.c_str(), kSolid);
        RefPrint(ref, x, y, codes, kSolid, 1);
        ASSERT_EQ(FirstDifference(fast.memory, ref.pixels, w), "") << "Copy";
        ASSERT_EQ(FirstDifference(general.memory, ref.pixels, w), "") << "Alpha";
    }
}

// The shared UTF-8 table: the decoder itself, given the whole text in memory but a smaller size
// (a read past the size then sees the real next byte), and Print and TextWidth, which draw and
// count the same code points as the table says.
TEST(Print, FollowsTheSharedUtf8Table) {
    for (const Utf8Case& c : Utf8Cases()) {
        SCOPED_TRACE(c.what);
        const std::size_t size = c.size < 0 ? c.bytes.size() : static_cast<std::size_t>(c.size);
        std::string decoded;
        for (std::size_t at = 0; at < size && c.bytes[at] != '\0';) {
            const Utf8Char ch = DecodeUtf8(c.bytes.data() + at, size - at);
            decoded += (decoded.empty() ? "" : ",") + [&] {
                char text[16];
                std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(ch.code));
                return std::string(text);
            }();
            at += static_cast<std::size_t>(ch.length);
        }
        EXPECT_EQ(decoded, c.want);
        if (c.size >= 0) {
            continue;  // Print reads up to the terminating zero: no size to cut at
        }
        std::u32string codes;
        for (const char32_t code : Codes(c.want)) {
            codes += FindGlyph(code) != nullptr ? code : char32_t{0xFFFD};
        }
        const int w = 30;
        Page page(w, 15);
        RefCanvas ref(w, 15, kPaper);
        const int width = kGlyphWidth * static_cast<int>(codes.size());
        EXPECT_EQ(page.canvas.Print(1, 1, c.bytes.c_str(), kInk), 1 + width);
        EXPECT_EQ(CCanvas::TextWidth(c.bytes.c_str()), width);
        RefPrint(ref, 1, 1, codes, kInk, 1);
        EXPECT_EQ(FirstDifference(page.memory, ref.pixels, w), "");
    }
}

}  // namespace
