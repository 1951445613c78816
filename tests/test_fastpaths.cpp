#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "harness/Canvas.h"
#include "harness/ReferenceLine.h"

// CScreen::Line and CScreen::Clear take shortcuts for speed (runs of pixels with one error test
// each, both ends of a line at once, whole rows filled in one go, the C library's fills). Here they
// are held to references written straight from the rules, one pixel at a time, over many lines and
// buffer shapes.
namespace {

const CColor kBackdrop(0x12345678u);  // Canvas's starting colour
const CColor kInk(0x80FF4020u);

std::string Describe(int x0, int y0, int x1, int y1) {
    return "(" + std::to_string(x0) + "," + std::to_string(y0) + ") -> (" + std::to_string(x1) +
           "," + std::to_string(y1) + ")";
}

// Draws one line both ways and reports the first pixel where they differ.
void ExpectSameLine(int w, int h, int x0, int y0, int x1, int y1) {
    Canvas canvas(w, h, kBackdrop);
    canvas.screen.Line(x0, y0, x1, y1, kInk);
    Canvas reference(w, h, kBackdrop);
    ReferenceLine(reference.screen, x0, y0, x1, y1, kInk);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const CColor got = canvas.screen.GetPixel(x, y);
            const CColor expected = reference.screen.GetPixel(x, y);
            if (got != expected) {
                ADD_FAILURE() << "line " << Describe(x0, y0, x1, y1) << " in " << w << "x" << h
                              << ": pixel (" << x << "," << y << ") is " << std::hex << got.Argb()
                              << ", the rules give " << expected.Argb();
                return;
            }
        }
    }
}

TEST(FastLine, MatchesTheRulesOnSeededRandomLinesInEveryOctant) {
    // Short lines in a small buffer reach every slope and tie often; long ones in a wide buffer
    // exercise long runs and strides.
    struct Field {
        int w, h, count;
    };
    const Field fields[] = {{9, 7, 3000}, {97, 61, 2000}, {640, 480, 300}};
    std::mt19937 rng(20240605);
    int octants[8] = {};
    for (const Field& f : fields) {
        for (int i = 0; i < f.count; ++i) {
            const int x0 = static_cast<int>(rng() % static_cast<unsigned>(f.w));
            const int y0 = static_cast<int>(rng() % static_cast<unsigned>(f.h));
            const int x1 = static_cast<int>(rng() % static_cast<unsigned>(f.w));
            const int y1 = static_cast<int>(rng() % static_cast<unsigned>(f.h));
            ExpectSameLine(f.w, f.h, x0, y0, x1, y1);
            if (HasFailure()) {
                return;  // the first differing line says enough
            }
            const int dx = x1 - x0, dy = y1 - y0;
            if (dx != 0 && dy != 0) {
                ++octants[(dx < 0) * 4 + (dy < 0) * 2 + (std::abs(dx) < std::abs(dy))];
            }
        }
    }
    for (int o = 0; o < 8; ++o) {
        EXPECT_GT(octants[o], 300) << "octant " << o << " was hardly sampled";
    }
}

TEST(FastLine, MatchesTheRulesForEveryRunLengthAndBreakInEveryOctant) {
    // A line of m breaks among `major` steps has runs of q = major / m or q + 1 pixels. Every q
    // from 2 to past the longest drawn by runs, with breaks on the diagonal steps (minor = m)
    // and on the major steps (minor = major - m), with major a multiple of m (every run alike,
    // ties) and not, in all eight directions.
    constexpr int kW = 150, kH = 150;
    const int cx = kW / 2, cy = kH / 2;
    for (int m = 1; m <= 6; ++m) {
        for (int q = 2; q <= 11; ++q) {
            for (const int major : {q * m, q * m + m / 2, q * m + m - 1}) {
                if (major > cy - 1) {
                    continue;
                }
                for (const int minor : {m, major - m}) {
                    for (int octant = 0; octant < 8; ++octant) {
                        const bool steep = octant & 1;
                        const int sx = octant & 2 ? -1 : 1;
                        const int sy = octant & 4 ? -1 : 1;
                        const int dx = sx * (steep ? minor : major);
                        const int dy = sy * (steep ? major : minor);
                        ExpectSameLine(kW, kH, cx - dx / 2, cy - dy / 2, cx - dx / 2 + dx,
                                       cy - dy / 2 + dy);
                        if (HasFailure()) {
                            return;
                        }
                    }
                }
            }
        }
    }
}

TEST(FastLine, MatchesTheRulesOnEveryLineOfASmallBuffer) {
    // Every pair of end points in 7 x 6: all lengths, both parities, every tie.
    constexpr int kW = 7, kH = 6;
    for (int y0 = 0; y0 < kH; ++y0) {
        for (int x0 = 0; x0 < kW; ++x0) {
            for (int y1 = 0; y1 < kH; ++y1) {
                for (int x1 = 0; x1 < kW; ++x1) {
                    ExpectSameLine(kW, kH, x0, y0, x1, y1);
                    if (HasFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

TEST(FastLine, MatchesTheRulesOnTheSpecialCases) {
    constexpr int kW = 640, kH = 480;
    struct Case {
        const char* what;
        int x0, y0, x1, y1;
    };
    // clang-format off
    const Case cases[] = {
        {"horizontal rightward, full top row",     0, 0, 639, 0},
        {"horizontal leftward, full bottom row",   639, 479, 0, 479},
        {"horizontal, two pixels",                 10, 5, 11, 5},
        {"horizontal, the picture's full width",   0, 240, 639, 240},
        {"vertical downward, full left column",    0, 0, 0, 479},
        {"vertical upward, full right column",     639, 479, 639, 0},
        {"vertical, two pixels",                   3, 8, 3, 7},
        {"diagonal down-right from the corner",    0, 0, 479, 479},
        {"diagonal up-left to the corner",         479, 479, 0, 0},
        {"diagonal up-right",                      100, 300, 200, 200},
        {"diagonal down-left",                     200, 200, 100, 300},
        {"single point",                           5, 5, 5, 5},
        {"single point in the last pixel",         639, 479, 639, 479},
        {"corner to opposite corner",              0, 0, 639, 479},
        {"corner to opposite corner, reversed",    639, 479, 0, 0},
        {"other corners",                          0, 479, 639, 0},
        {"other corners, reversed",                639, 0, 0, 479},
        {"top edge to bottom edge, steep",         300, 0, 340, 479},
        {"left edge to right edge, shallow",       0, 200, 639, 260},
        {"one pixel of minor travel, shallow",     0, 10, 639, 11},
        {"one pixel of minor travel, steep",       10, 0, 11, 479},
        {"error exactly zero at the middle",       0, 0, 4, 2},
        {"the same, reversed",                     4, 2, 0, 0},
        {"odd number of steps",                    0, 0, 5, 2},
        {"even number of steps",                   0, 0, 6, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSameLine(kW, kH, c.x0, c.y0, c.x1, c.y1);
    }
}

// Every pixel set to c, one at a time: what Clear must leave.
TEST(FastClear, MatchesAPerPixelFillForColoursAndBufferShapes) {
    struct Shape {
        int w, h;
    };
    const Shape shapes[] = {{1, 1}, {3, 5}, {641, 1}, {1, 17}, {7, 3}, {640, 480}};
    const CColor colours[] = {
        CColor(0, 0, 0, 255),        // the program's background: bytes differ
        CColor(0x80FF4020u),         // four different bytes
        CColor(0xFFFFFFFFu),         // four equal bytes
        CColor(0x00000000u),         // four equal bytes, all zero
        CColor(0x7F7F7F7Fu),         // four equal bytes, neither 0 nor 255
        CColor(0x01000000u),         // equal but for the alpha byte
        CColor(255, 255, 255, 254),  // equal but for the alpha byte, the other way
    };
    for (const Shape& s : shapes) {
        for (const CColor c : colours) {
            Canvas canvas(s.w, s.h, kBackdrop);
            canvas.screen.Clear(c);
            int wrong = 0;
            for (int y = 0; y < s.h; ++y) {
                for (int x = 0; x < s.w; ++x) {
                    wrong += canvas.screen.GetPixel(x, y) != c;
                }
            }
            EXPECT_EQ(wrong, 0) << "Clear(" << std::hex << c.Argb() << std::dec << ") on " << s.w
                                << "x" << s.h << " left " << wrong << " pixels with another value";
        }
    }
}

TEST(FastClear, WritesNothingPastTheBuffer) {
    // The buffer sits inside a larger block; the words just outside it must keep their values.
    for (const int count : {1, 3, 15, 641}) {
        std::vector<CColor> block(static_cast<size_t>(count) + 2, kBackdrop);
        CScreen s;
        s.width = count;
        s.height = 1;
        s.pixels = block.data() + 1;
        s.Clear(CColor(0x80FF4020u));
        EXPECT_EQ(block.front(), kBackdrop) << count << " pixels: the word before was written";
        EXPECT_EQ(block.back(), kBackdrop) << count << " pixels: the word after was written";
        s.Clear(CColor(0xFFFFFFFFu));
        EXPECT_EQ(block.front(), kBackdrop) << count << " pixels, equal bytes: word before";
        EXPECT_EQ(block.back(), kBackdrop) << count << " pixels, equal bytes: word after";
    }
}

// A CColor needs no alignment, so neither may Clear: a caller's buffer can start at any byte.
TEST(FastClear, FillsACallerBufferAtEveryByteOffset) {
    const CColor colours[] = {CColor(0, 0, 0, 255), CColor(0x80FF4020u), CColor(0x7F7F7F7Fu)};
    for (const int count : {1, 5, 1023, 1024, 1025, 3000}) {
        for (std::size_t offset = 0; offset < 4; ++offset) {
            for (const CColor c : colours) {
                const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(CColor);
                std::vector<unsigned char> block(bytes + 8, 0xEE);
                CScreen s;
                s.width = count;
                s.height = 1;
                s.pixels = reinterpret_cast<CColor*>(block.data() + offset);
                s.Clear(c);
                int wrong = 0;
                for (std::size_t i = 0; i < bytes; i += sizeof(CColor)) {
                    CColor got;
                    std::memcpy(static_cast<void*>(&got), block.data() + offset + i, sizeof got);
                    wrong += got != c;
                }
                EXPECT_EQ(wrong, 0) << count << " pixels at byte offset " << offset << ", colour "
                                    << std::hex << c.Argb();
                EXPECT_EQ(block[offset + bytes], 0xEE) << "written past the end";
                EXPECT_TRUE(offset == 0 || block[offset - 1] == 0xEE) << "written before the start";
            }
        }
    }
}

}  // namespace
