#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "draw/BlitSpans.h"
#include "harness/Canvas.h"
#include "harness/ReferenceLine.h"
#include "harness/ReferenceShapes.h"
#include "image/CImage.h"

// CScreen::Line and CScreen::Clear take shortcuts for speed (runs of pixels with one error test
// each, both ends of a line at once, whole rows filled in one go, the C library's fills), and so do
// the blits (several pixels per operation, in SSE2 or in 16-bit lanes of plain words). Here they
// are held to references written straight from the rules, one pixel at a time, over many lines,
// buffer shapes, pixels and blit options.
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

// Blits
// --------------------------------------------------------------------------------------------

// Both versions of every row loop: the one the kit draws with (SSE2 where the target has it) and
// the plain one.
struct Version {
    const char* name;
    bool portable;
};
const Version kVersions[] = {{"fastest", false}, {"portable", true}};

// The inks of a blit: every blend, tinted or not, keyed or not.
std::vector<BlitInk> EveryInk(CColor tint, CColor key) {
    std::vector<BlitInk> inks;
    for (const CBlend blend : {CBlend::Copy, CBlend::Alpha, CBlend::Add}) {
        for (const bool tinted : {false, true}) {
            for (const bool keyed : {false, true}) {
                inks.push_back(BlitInk{blend, tinted, tint, keyed, key});
            }
        }
    }
    return inks;
}

std::string Hex(CColor c) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(c.Argb()));
    return text;
}

std::string Describe(const BlitInk& ink) {
    std::string text = "blend " + std::to_string(static_cast<int>(ink.blend));
    if (ink.tinted) {
        text += ", tint " + Hex(ink.tint);
    }
    if (ink.keyed) {
        text += ", key " + Hex(ink.key);
    }
    return text;
}

// s over d as a blit draws it, from the formulas, each channel divided by 255 rounded to nearest.
CColor RefBlitPixel(const BlitInk& ink, CColor s, CColor d) {
    if (ink.keyed && s == ink.key) {
        return d;
    }
    if (ink.tinted) {
        const auto times = [](Uint8 c, Uint8 t) {
            return static_cast<Uint8>((unsigned{c} * t + 127) / 255);
        };
        const CColor t = ink.tint;
        s = CColor(times(s.r, t.r), times(s.g, t.g), times(s.b, t.b), times(s.a, t.a));
    }
    return harness::RefBlend(ink.blend, s, d);
}

// Draws `from` over `to`, and `from` mirrored over `to`, with the version's loop for `ink` and
// reports the first pixel that the formulas do not give ("" when there is none).
std::string FirstWrongSpanPixel(const Version& v, const BlitInk& ink,
                                const std::vector<CColor>& from, const std::vector<CColor>& to) {
    for (const long long step : {1LL, -1LL}) {
        std::vector<CColor> got = to;
        const std::size_t last = from.size() - 1;
        BlitSpanFor(ink, step, v.portable)(got.data(), from.data() + (step > 0 ? 0 : last),
                                           from.size(), ink);
        for (std::size_t i = 0; i < from.size(); ++i) {
            const CColor s = from[step > 0 ? i : last - i];
            const CColor want = RefBlitPixel(ink, s, to[i]);
            if (got[i] != want) {
                return std::string(v.name) + ", " + Describe(ink) + ", step " +
                       std::to_string(step) + ": pixel " + std::to_string(i) + ", s " + Hex(s) +
                       " over d " + Hex(to[i]) + " gave " + Hex(got[i]) + ", want " + Hex(want);
            }
        }
    }
    return "";
}

// Every source alpha over every value of each destination channel, the source's colour channels
// random, then random pixels; every ink. Some of the source pixels are the key, some differ from
// it in alpha alone.
TEST(FastBlit, SpansMatchTheFormulasForEveryAlphaOverEveryDestinationValue) {
    std::mt19937 rng(20270103);
    const auto u = [](auto n) { return static_cast<Uint8>(n); };
    std::vector<CColor> from, to;
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned d = 0; d < 256; ++d) {
            from.emplace_back(u(rng()), u(rng()), u(rng()), u(a));
            to.emplace_back(u(d), u(255 - d), u(d * 7), u(d * 13));  // each channel every value
        }
    }
    for (int i = 0; i < 4096; ++i) {
        from.emplace_back(static_cast<Uint32>(rng()));
        to.emplace_back(static_cast<Uint32>(rng()));
    }
    const CColor key = from[1234];
    const CColor nearKey(key.r, key.g, key.b, static_cast<Uint8>(key.a ^ 1));  // drawn
    for (std::size_t i = 0; i + 3 < from.size(); i += 7) {
        from[i] = key;
        from[i + 3] = nearKey;
    }
    for (const CColor tint : {CColor(128, 255, 127, 128), CColor(0, 1, 254, 255)}) {
        for (const BlitInk& ink : EveryInk(tint, key)) {
            for (const Version& v : kVersions) {
                const std::string wrong = FirstWrongSpanPixel(v, ink, from, to);
                ASSERT_EQ(wrong, "");
            }
        }
    }
}

// Every tint value in every channel times every source value, over random pixels: each of the
// 256 tints below gives its four channels four orderings of 0 ... 255, and the 256 source pixels
// do the same, so every (source, tint) pair of values meets in every channel.
TEST(FastBlit, SpansMatchTheFormulasForEveryTintOfEverySourceValue) {
    std::mt19937 rng(7);
    const auto u = [](auto n) { return static_cast<Uint8>(n); };
    std::vector<CColor> from, to;
    for (unsigned v = 0; v < 256; ++v) {
        from.emplace_back(u(v), u(255 - v), u(v * 5), u(v * 11));
        to.emplace_back(static_cast<Uint32>(rng()));
    }
    for (unsigned t = 0; t < 256; ++t) {
        const CColor tint(u(t), u(t * 3), u(255 - t), u(t * 13));
        for (const BlitInk& ink : EveryInk(tint, from[t])) {
            if (!ink.tinted) {
                continue;
            }
            for (const Version& v : kVersions) {
                const std::string wrong = FirstWrongSpanPixel(v, ink, from, to);
                ASSERT_EQ(wrong, "");
            }
        }
    }
}

// A blit's row: `count` pixels from source pixel from[0] (the source row's last pixel when
// mirrored), each repeated `scale` times, the first for scale - phase pixels.
struct Row {
    long long scale, phase, step;
    std::size_t count;
    // The source pixels it reads: one for each block it begins.
    std::size_t Reads() const {
        return count == 0 ? 0 : static_cast<std::size_t>((phase + count - 1) / scale) + 1;
    }
};

// Draws `source` onto `dest` as `row` says, both at the given byte offsets in memory of their own:
// the source exactly as long as the row reads (a sanitized build reports any read past it), the
// destination with guard bytes on both sides that must stay as they were. Reports the first
// pixel that the pixel-by-pixel walk and the formulas do not give ("" when there is none).
std::string FirstWrongRowPixel(const Version& v, const BlitInk& ink, const Row& row,
                               const std::vector<CColor>& source, const std::vector<CColor>& dest,
                               std::size_t toOffset, std::size_t fromOffset) {
    constexpr std::size_t kPx = sizeof(CColor);
    constexpr std::size_t kGuard = 8;
    std::vector<unsigned char> src(fromOffset + source.size() * kPx);
    if (!source.empty()) {
        std::memcpy(src.data() + fromOffset, source.data(), source.size() * kPx);
    }
    std::vector<unsigned char> dst(toOffset + dest.size() * kPx + kGuard, 0xEE);
    if (!dest.empty()) {
        std::memcpy(dst.data() + toOffset, dest.data(), dest.size() * kPx);
    }
    const auto* first = reinterpret_cast<const CColor*>(src.data() + fromOffset);
    const CColor* from = row.step > 0 || source.empty() ? first : first + (source.size() - 1);
    BlitSpanRow(reinterpret_cast<CColor*>(dst.data() + toOffset), from, row.count, row.step,
                row.scale, row.phase, ink, v.portable);
    const std::string what = std::string(v.name) + ", " + Describe(ink) + ", scale " +
                             std::to_string(row.scale) + ", phase " + std::to_string(row.phase) +
                             ", step " + std::to_string(row.step) + ", count " +
                             std::to_string(row.count) + ", byte offsets " +
                             std::to_string(toOffset) + " and " + std::to_string(fromOffset);
    long long k = row.step > 0 ? 0 : static_cast<long long>(source.size()) - 1;
    long long phase = row.phase;
    for (std::size_t n = 0; n < row.count; ++n) {
        const CColor want = RefBlitPixel(ink, source[static_cast<std::size_t>(k)], dest[n]);
        CColor got;
        std::memcpy(static_cast<void*>(&got), dst.data() + toOffset + n * kPx, kPx);
        if (got != want) {
            return what + ": pixel " + std::to_string(n) + " is " + Hex(got) + ", want " +
                   Hex(want);
        }
        if (++phase == row.scale) {
            phase = 0;
            k += row.step;
        }
    }
    for (std::size_t b = 0; b < dst.size(); ++b) {
        if ((b < toOffset || b >= toOffset + row.count * kPx) && dst[b] != 0xEE) {
            return what + ": byte " + std::to_string(b) + " outside the row written";
        }
    }
    return "";
}

// Whole rows of a blit, stretched and mirrored, against the pixel-by-pixel walk: every count
// from 0 to 67 (each tail of the four-pixel steps, several steps) and a few long ones, rows at odd
// byte addresses, every scale from 1 to 5 with every phase, both directions, every ink.
TEST(FastBlit, RowsMatchThePixelWalkForEveryCountAlignmentScaleAndDirection) {
    std::mt19937 rng(20240605);
    const CColor key(0x80FF4020u);
    const std::vector<BlitInk> inks = EveryInk(CColor(200, 100, 50, 160), key);
    struct Offsets {
        std::size_t to, from;  // in bytes
    };
    const Offsets offsets[] = {{0, 0}, {1, 3}, {2, 1}, {3, 2}, {4, 12}};
    // And rows longer than the 256 pixels stretched at a time before they are drawn.
    std::vector<std::size_t> counts = {255, 256, 257, 771, 1000};
    for (std::size_t count = 0; count <= 67; ++count) {
        counts.push_back(count);
    }
    for (long long scale = 1; scale <= 5; ++scale) {
        for (long long phase = 0; phase < scale; ++phase) {
            for (const long long step : {1LL, -1LL}) {
                for (const std::size_t count : counts) {
                    const Row row{scale, phase, step, count};
                    std::vector<CColor> source(row.Reads()), dest(count);
                    for (CColor& s : source) {
                        s = rng() % 3 == 0 ? key : CColor(static_cast<Uint32>(rng()));
                    }
                    for (CColor& d : dest) {
                        d = CColor(static_cast<Uint32>(rng()));
                    }
                    for (const Offsets& at : offsets) {
                        for (const BlitInk& ink : inks) {
                            for (const Version& v : kVersions) {
                                ASSERT_EQ(
                                    FirstWrongRowPixel(v, ink, row, source, dest, at.to, at.from),
                                    "");
                            }
                        }
                    }
                }
            }
        }
    }
}

// Whole blits of a random image, cut by every edge of the canvas, against the reference blit:
// every blend, tint, key, mirroring and scale from 1 to 5.
TEST(FastBlit, BlitsMatchTheReferenceForEveryOption) {
    constexpr int kW = 41, kH = 23;
    std::mt19937 rng(11);
    CImage image(13, 6);
    const CColor key(0x7F102030u);
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            image.PutPixel(x, y, rng() % 4 == 0 ? key : CColor(static_cast<Uint32>(rng())));
        }
    }
    std::vector<CColor> paper(static_cast<std::size_t>(kW * kH));
    for (CColor& p : paper) {
        p = CColor(static_cast<Uint32>(rng()));
    }
    struct Place {
        int x, y;
    };
    const Place places[] = {{3, 2}, {-5, -3}, {30, 17}, {-2, 12}};
    CBlitOptions o;
    o.key = key;
    for (const CBlend blend : {CBlend::Copy, CBlend::Alpha, CBlend::Add}) {
        for (const CColor tint : {CColor(255, 255, 255, 255), CColor(90, 200, 255, 140)}) {
            for (int way = 0; way < 8; ++way) {  // keyed, mirrored left to right, top to bottom
                o.tint = tint;
                o.keyed = (way & 1) != 0;
                o.flipX = (way & 2) != 0;
                o.flipY = (way & 4) != 0;
                for (o.scale = 1; o.scale <= 5; ++o.scale) {
                    for (const Place& at : places) {
                        std::vector<CColor> memory = paper;
                        CCanvas canvas(memory.data(), kW, kH);
                        canvas.blend = blend;
                        canvas.Blit(image, at.x, at.y, o);
                        harness::RefCanvas ref(kW, kH, CColor(0u));
                        ref.pixels = paper;
                        ref.blend = blend;
                        ref.Blit(image, at.x, at.y, o);
                        const auto wrong =
                            std::mismatch(memory.begin(), memory.end(), ref.pixels.begin());
                        if (wrong.first != memory.end()) {
                            const auto i = wrong.first - memory.begin();
                            FAIL()
                                << "blend " << static_cast<int>(blend) << ", tint " << Hex(tint)
                                << ", way " << way << ", scale " << o.scale << ", at (" << at.x
                                << ", " << at.y << "): pixel (" << i % kW << ", " << i / kW
                                << ") is " << Hex(*wrong.first) << ", want " << Hex(*wrong.second);
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
