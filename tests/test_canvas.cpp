// The canvas and its images, in memory: every shape, the clip, the blends and the blits, held to
// small fixtures worked out by hand and to the plain rules of harness/ReferenceShapes.h; the
// memory drawing asks for; and, in the sanitizer build, that a fill past an array's end is seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "draw/CCanvas.h"
#include "draw/Pixels.h"
#include "draw/Sanitizer.h"
#include "harness/Canvas.h"
#include "harness/CountedNew.h"
#include "harness/ReferenceShapes.h"
#include "harness/ShapeKinds.h"
#include "image/CImage.h"
#include "screen/CScreen.h"

#ifdef TRISEL_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

using harness::RefCanvas;

// Paper, ink and solid have different values, so a pixel left alone, one stored as given and one
// drawn wrongly can be told apart by comparing whole colours.
const CColor kPaper(0x12345678u);  // what a canvas holds before a test draws on it
const CColor kInk(0x80FF4020u);    // half transparent: Copy must store it as it is
const CColor kSolid(0xFF2040C0u);  // opaque: Alpha must draw it as Copy does
// Drawn with CBlend::Add over opaque black, one draw adds one to red: red counts the draws.
const CColor kOne(1, 0, 0, 255);
// Add leaves the destination's alpha as it is, so a pixel drawn n times with kOne over this ends
// as (n, 0, 0, 255), which CheckFixture turns into a digit.
const CColor kBlack(0, 0, 0, 255);

// The packed word as eight hex digits, alpha first: CColor(1, 2, 3, 4) gives "04010203". Checks
// that compare these strings print readable colours when they fail.
std::string Hex(CColor c) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(c.Argb()));
    return text;
}

// Both factors are widened before the multiplication, so the product is not formed in int. Neither
// may be negative, since the cast would turn it into a huge size.
std::size_t Size(int w, int h) {
    return static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

// Shapes as data ----------------------------------------------------------------------------------

using harness::ShapeId;
using harness::ShapeKind;

const ShapeKind& KindOf(int id) {
    return *harness::FindShapeKind(id);
}

// A primitive of harness/ShapeKinds.h and its arguments in the order the canvas takes them: the
// points first, then sizes or the radius (a polygon's are all points).
struct Shape {
    const ShapeKind* kind;
    std::vector<int> v;
    int Count() const { return static_cast<int>(v.size()); }
};

std::string Describe(const Shape& s) {
    std::string text = s.kind->name;
    for (std::size_t i = 0; i < s.v.size(); ++i) {
        text += (i == 0 ? "(" : ", ") + std::to_string(s.v[i]);
    }
    return text + (s.v.empty() ? "()" : ")");
}

void Draw(CCanvas& c, const Shape& s, CColor ink) {
    s.kind->draw(c, s.v.data(), s.Count(), ink);
}

// The same shape drawn by the reference, moved by (ox, oy).
void Draw(RefCanvas& r, const Shape& s, CColor ink, long long ox = 0, long long oy = 0) {
    std::vector<long long> v(s.v.begin(), s.v.end());
    const int moved = s.kind->Polygon() ? s.Count() : 2 * s.kind->points;
    for (int i = 0; i < moved; ++i) {
        v[static_cast<std::size_t>(i)] += i % 2 == 0 ? ox : oy;
    }
    s.kind->reference(r, v.data(), s.Count(), ink);
}

// The triangle's vertices in the order'th of their six orders; other shapes as they are.
Shape Reordered(Shape s, int order) {
    static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                     {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    if (s.kind->id != ShapeId::FillTriangle) {
        return s;
    }
    Shape r = s;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto from = static_cast<std::size_t>(orders[order][i]);
        r.v[2 * i] = s.v[2 * from];
        r.v[2 * i + 1] = s.v[2 * from + 1];
    }
    return r;
}

// Fixtures ----------------------------------------------------------------------------------------

struct Clip {
    // The arguments of SetClip as given, before they are cut to the array; they may reach outside
    // it, and w or h may be zero or negative.
    int x, y, w, h;
};

// Shapes drawn in order on a canvas the size of `want`, which gives for every pixel the number of
// times it is drawn ('.' for none). Each is drawn three ways: in half-transparent ink with Copy,
// which must store the ink itself; in opaque ink with Alpha, which must do the same; and with Add
// of one red step over black, which counts the draws.
struct Fixture {
    const char* what;
    std::vector<Shape> shapes;
    std::vector<std::string> want;
    std::optional<Clip> clip = std::nullopt;
};

// Joins the rows into one string so that a failed comparison shows both pictures as grids. The
// leading newline puts the first row on a line of its own, aligned with the rest.
std::string Rows(const std::vector<std::string>& rows) {
    std::string text = "\n";
    for (const std::string& row : rows) {
        text += row + "\n";
    }
    return text;
}

void CheckFixture(const Fixture& f, int order = 0) {
    const int h = static_cast<int>(f.want.size());
    const int w = static_cast<int>(f.want[0].size());
    std::vector<std::string> inked = f.want;
    const auto lit = [](char ch) { return ch != '.'; };
    for (std::string& row : inked) {
        std::replace_if(row.begin(), row.end(), lit, '#');
    }
    struct Pass {
        const char* name;
        CBlend blend;
        CColor ink;
        CColor paper;
    };
    const Pass passes[] = {{"Copy", CBlend::Copy, kInk, kPaper},
                           {"Alpha, opaque ink", CBlend::Alpha, kSolid, kPaper},
                           {"Add, counting draws", CBlend::Add, kOne, kBlack}};
    for (const Pass& pass : passes) {
        std::vector<CColor> memory(Size(w, h), pass.paper);
        CCanvas canvas(memory.data(), w, h);
        canvas.blend = pass.blend;
        if (f.clip) {
            canvas.SetClip(f.clip->x, f.clip->y, f.clip->w, f.clip->h);
        }
        for (const Shape& s : f.shapes) {
            Draw(canvas, Reordered(s, order), pass.ink);
        }
        std::vector<std::string> got(static_cast<std::size_t>(h),
                                     std::string(static_cast<std::size_t>(w), '?'));
        const bool counting = pass.blend == CBlend::Add;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const CColor p = memory[static_cast<std::size_t>(y * w + x)];
                char& ch = got[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                if (p == pass.paper) {
                    ch = '.';
                } else if (!counting && p == pass.ink) {
                    ch = '#';
                } else if (counting && p.g == 0 && p.b == 0 && p.a == 255 && p.r <= 9) {
                    ch = static_cast<char>('0' + p.r);
                }
            }
        }
        EXPECT_EQ(Rows(got), Rows(counting ? f.want : inked))
            << f.what << " (" << pass.name << ", vertex order " << order << ")";
    }
}

void CheckFixtures(const std::vector<Fixture>& fixtures) {
    for (const Fixture& f : fixtures) {
        CheckFixture(f);
    }
}

Shape Put(int x, int y) {
    return {&KindOf(ShapeId::Put), {x, y}};
}
Shape Line(int x0, int y0, int x1, int y1) {
    return {&KindOf(ShapeId::Line), {x0, y0, x1, y1}};
}
Shape FillRect(int x, int y, int w, int h) {
    return {&KindOf(ShapeId::FillRect), {x, y, w, h}};
}
Shape Rect(int x, int y, int w, int h) {
    return {&KindOf(ShapeId::Rect), {x, y, w, h}};
}
Shape FillCircle(int cx, int cy, int r) {
    return {&KindOf(ShapeId::FillCircle), {cx, cy, r}};
}
Shape Circle(int cx, int cy, int r) {
    return {&KindOf(ShapeId::Circle), {cx, cy, r}};
}
Shape FillTriangle(int x0, int y0, int x1, int y1, int x2, int y2) {
    return {&KindOf(ShapeId::FillTriangle), {x0, y0, x1, y1, x2, y2}};
}
Shape Triangle(int x0, int y0, int x1, int y1, int x2, int y2) {
    return {&KindOf(ShapeId::Triangle), {x0, y0, x1, y1, x2, y2}};
}
Shape FillEllipse(int cx, int cy, int rx, int ry) {
    return {&KindOf(ShapeId::FillEllipse), {cx, cy, rx, ry}};
}
Shape Ellipse(int cx, int cy, int rx, int ry) {
    return {&KindOf(ShapeId::Ellipse), {cx, cy, rx, ry}};
}
Shape FillPolygon(std::vector<int> xy) {
    return {&KindOf(ShapeId::FillPolygon), std::move(xy)};
}
Shape ThickLine(int x0, int y0, int x1, int y1, int width) {
    return {&KindOf(ShapeId::ThickLine), {x0, y0, x1, y1, width}};
}
Shape FloodFill(int x, int y) {
    return {&KindOf(ShapeId::FloodFill), {x, y}};
}

// clang-format off
TEST(CanvasFixtures, Put) {
    // Pixels lie row after row, so an unchecked x lands in a neighbouring row: Put(5, 1) on this
    // five-wide canvas would write index 10, which is (0, 2), and Put(-1, 1) index 4, which is (4,
    // 0).
    CheckFixtures({
        {"one pixel inside", {Put(1, 1)}, {".....", ".1...", "....."}},
        {"the four corners", {Put(0, 0), Put(4, 0), Put(0, 2), Put(4, 2)}, {"1...1", ".....", "1...1"}},
        {"one past each edge draws nothing",
         {Put(-1, 1), Put(5, 1), Put(1, -1), Put(1, 3), Put(-1, -1), Put(5, 3)}, {".....", ".....", "....."}},
        {"the same pixel twice goes through the blend twice", {Put(2, 1), Put(2, 1)}, {".....", "..2..", "....."}},
        {"the clip keeps its columns only", {Put(0, 1), Put(1, 1), Put(2, 1), Put(3, 1)},
         {".....", ".11..", "....."}, Clip{1, 0, 2, 3}},
    });
}

TEST(CanvasFixtures, Line) {
    // A line draws both its ends, except that one whose ends coincide draws nothing. Direction
    // matters on ties: walked from (5, 2), the pixel at x = 3 is step 2, where floor(2 / 4 + 1/2)
    // = 1 row is already taken, giving y = 1; walked from (-3, 0) it is step 6 and lies at y = 2.
    CheckFixtures({
        {"horizontal out through both sides", {Line(-2, 1, 6, 1)}, {".....", "11111", "....."}},
        // dx 8, dy 2: pixel i is floor(i / 4 + 1/2) rows down, so i = 2 (x = -1) and i = 6 (x = 3)
        // take their row step on the tie.
        {"shallow, starting off the left edge", {Line(-3, 0, 5, 2)}, {".....", "111..", "...11"}},
        {"its reverse settles the tie at x = 3 the other way", {Line(5, 2, -3, 0)}, {".....", "1111.", "....1"}},
        // dx 4, dy 6: pixel i is floor(2 i / 3 + 1/2) columns right; rows 0 ... 2 are i = 2 ... 4.
        {"steep, from above the top to below the bottom", {Line(0, -2, 4, 4)}, {".1...", "..1..", "...1."}},
        {"cutting the top-left corner", {Line(-1, 2, 2, -1)}, {".1...", "1....", "....."}},
        {"passing the corner outside", {Line(-2, 1, 1, -2)}, {".....", ".....", "....."}},
        {"a single point draws nothing", {Line(2, 1, 2, 1)}, {".....", ".....", "....."}},
        // (0, 0) (1, 1) (2, 1) (3, 2) (4, 2) unclipped.
        {"a clip inside the array cuts both ends", {Line(0, 0, 4, 2)}, {".....", ".11..", "...1."}, Clip{1, 0, 3, 3}},
    });
}

TEST(CanvasFixtures, FillRect) {
    // The rectangle covers columns x to x + w - 1 and rows y to y + h - 1. From (-2, -1) with size
    // 4 x 3 that is columns -2 to 1 and rows -1 to 1, of which a 2 x 2 corner is visible.
    CheckFixtures({
        {"3 x 2 at (1, 1)", {FillRect(1, 1, 3, 2)}, {"......", ".111..", ".111..", "......"}},
        {"zero or negative width or height draws nothing",
         {FillRect(1, 1, 0, 2), FillRect(1, 1, 2, 0), FillRect(1, 1, -3, 2), FillRect(1, 1, 2, -1)},
         {"......", "......", "......", "......"}},
        {"over the top-left corner", {FillRect(-2, -1, 4, 3)}, {"11....", "11....", "......", "......"}},
        {"larger than the canvas", {FillRect(-5, -5, 100, 100)}, {"111111", "111111", "111111", "111111"}},
        {"the last pixel alone", {FillRect(5, 3, 1, 1)}, {"......", "......", "......", ".....1"}},
        {"cut by a clip", {FillRect(0, 0, 6, 4)}, {"......", "..111.", "..111.", "......"}, Clip{2, 1, 3, 2}},
    });
}

TEST(CanvasFixtures, Rect) {
    // A frame one pixel wide or tall has two sides that coincide. The counting pass catches a
    // second draw there, since the grid would then show 2 where 1 is wanted; the four corners,
    // shared by two sides, are covered the same way.
    CheckFixtures({
        {"a 4 x 3 frame", {Rect(1, 1, 4, 3)}, {"......", ".1111.", ".1..1.", ".1111.", "......"}},
        {"2 x 2 is all frame", {Rect(0, 0, 2, 2)}, {"11....", "11....", "......", "......", "......"}},
        {"one column, each pixel once", {Rect(1, 0, 1, 4)}, {".1....", ".1....", ".1....", ".1....", "......"}},
        {"one row, each pixel once", {Rect(0, 4, 5, 1)}, {"......", "......", "......", "......", "11111."}},
        {"one pixel", {Rect(5, 4, 1, 1)}, {"......", "......", "......", "......", ".....1"}},
        {"zero size draws nothing", {Rect(1, 1, 0, 3), Rect(1, 1, 3, -1)},
         {"......", "......", "......", "......", "......"}},
        // The frame is x -1 ... 2, y -1 ... 2: its left and top sides lie off the canvas, and the
        // canvas's edge is no side of it.
        {"half off the top-left: only the far sides", {Rect(-1, -1, 4, 4)},
         {"..1...", "..1...", "111...", "......", "......"}},
        {"cut by a clip, the frame stays where it was", {Rect(1, 1, 4, 3)},
         {"......", ".11...", ".1....", ".11...", "......"}, Clip{0, 0, 3, 5}},
    });
}

// r^2 + r: 0, 2, 6, 12 for r = 0 ... 3. Rows of r = 3 reach dx^2 <= 12, 11, 8, 3: 3, 3, 2, 1.
TEST(CanvasFixtures, FillCircle) {
    // Radius -1 needs a test of its own: r^2 + r is 0 for it as well, so the distance rule alone
    // would draw the centre. In the corner quarter, rows 0 and 1 leave dx^2 <= 6 and 5, so dx
    // reaches 2; row 2 leaves 2, so dx reaches 1.
    CheckFixtures({
        {"r = -1 draws nothing", {FillCircle(4, 4, -1)},
         {".........", ".........", ".........", ".........", ".........", ".........", ".........", ".........", "........."}},
        {"r = 0 is the centre", {FillCircle(4, 4, 0)},
         {".........", ".........", ".........", ".........", "....1....", ".........", ".........", ".........", "........."}},
        {"r = 1 is a 3 x 3 block", {FillCircle(4, 4, 1)},
         {".........", ".........", ".........", "...111...", "...111...", "...111...", ".........", ".........", "........."}},
        {"r = 2 is 5 x 5 less the corners", {FillCircle(4, 4, 2)},
         {".........", ".........", "...111...", "..11111..", "..11111..", "..11111..", "...111...", ".........", "........."}},
        {"r = 3", {FillCircle(4, 4, 3)},
         {".........", "...111...", "..11111..", ".1111111.", ".1111111.", ".1111111.", "..11111..", "...111...", "........."}},
        {"a quarter at the corner", {FillCircle(0, 0, 2)},
         {"111......", "111......", "11.......", ".........", ".........", ".........", ".........", ".........", "........."}},
    });
}

TEST(CanvasFixtures, Circle) {
    // In these pictures the ring is the part of the filled circle that has a pixel above, below,
    // left or right of it outside the circle. For r = 2, (1, 1) from the centre touches the
    // missing corner only diagonally and stays empty. The canvas's edge does not count as outside
    // the circle.
    CheckFixtures({
        {"r = -1 draws nothing", {Circle(4, 4, -1)},
         {".........", ".........", ".........", ".........", ".........", ".........", ".........", ".........", "........."}},
        {"r = 0 is the centre", {Circle(4, 4, 0)},
         {".........", ".........", ".........", ".........", "....1....", ".........", ".........", ".........", "........."}},
        {"r = 1 is the block less its centre", {Circle(4, 4, 1)},
         {".........", ".........", ".........", "...111...", "...1.1...", "...111...", ".........", ".........", "........."}},
        {"r = 2", {Circle(4, 4, 2)},
         {".........", ".........", "...111...", "..1...1..", "..1...1..", "..1...1..", "...111...", ".........", "........."}},
        {"r = 3", {Circle(4, 4, 3)},
         {".........", "...111...", "..1...1..", ".1.....1.", ".1.....1.", ".1.....1.", "..1...1..", "...111...", "........."}},
        {"half off the left edge: no side along the edge", {Circle(0, 4, 3)},
         {".........", "11.......", "..1......", "...1.....", "...1.....", "...1.....", "..1......", "11.......", "........."}},
    });
}

// Every row is also drawn with its vertices in each of their six orders.
TEST(CanvasFixtures, FillTriangle) {
    // A pixel counts as inside by its centre, and a centre exactly on an edge belongs to the
    // triangle only on a top or left edge. In the triangle (1, 3), (3, 1), (5, 3), row 2 runs from
    // x = 2, on the left edge and drawn, to x = 4, on the right edge and not drawn.
    const std::vector<Fixture> fixtures = {
        // Top edge y = 0 and left edge x = 0 drawn, the hypotenuse x + y = 4 not.
        {"hypotenuse at the bottom right is left out", {FillTriangle(0, 0, 4, 0, 0, 4)},
         {"1111..", "111...", "11....", "1.....", "......", "......"}},
        // The hypotenuse is now a left edge, drawn; the bottom y = 4 and right x = 4 edges not.
        {"hypotenuse at the top left is drawn", {FillTriangle(4, 4, 0, 4, 4, 0)},
         {"......", "...1..", "..11..", ".111..", "......", "......"}},
        {"the two halves of a square tile it", {FillTriangle(0, 0, 4, 0, 0, 4), FillTriangle(4, 4, 0, 4, 4, 0)},
         {"1111..", "1111..", "1111..", "1111..", "......", "......"}},
        // (1, 1) lies on the top and the left edge: drawn; (5, 1) on the top and a right edge: not.
        {"centres on a top edge are drawn", {FillTriangle(1, 1, 5, 1, 3, 3)},
         {".......", ".1111..", "..11...", ".......", "......."}},
        {"centres on a bottom edge are not", {FillTriangle(1, 3, 3, 1, 5, 3)},
         {".......", ".......", "..11...", ".......", "......."}},
        {"zero area draws nothing",
         {FillTriangle(0, 0, 2, 2, 5, 5), FillTriangle(1, 1, 1, 1, 1, 1), FillTriangle(0, 2, 3, 2, 6, 2)},
         {".......", ".......", ".......", ".......", "......."}},
        {"vertices far outside cover the canvas", {FillTriangle(-10, -10, 30, -10, -10, 30)},
         {"1111111", "1111111", "1111111", "1111111", "1111111"}},
        {"cut by a clip", {FillTriangle(0, 0, 4, 0, 0, 4)},
         {"..11...", "..1....", ".......", ".......", "......."}, Clip{2, 0, 3, 5}},
    };
    for (const Fixture& f : fixtures) {
        // The six orders contain both turning directions, so a fill that took its top and left
        // edges from the order in which the vertices are given would fail here.
        for (int order = 0; order < 6; ++order) {
            CheckFixture(f, order);
        }
    }
}

// Three lines, so each corner is drawn twice.
TEST(CanvasFixtures, Triangle) {
    // For the flat triangle (0, 2), (4, 2), (2, 2) the first line covers x = 0 to 4, the second 4
    // to 2 and the third 2 to 0. So x = 2 is drawn three times and the other four pixels twice.
    CheckFixtures({
        {"a right triangle", {Triangle(0, 0, 4, 0, 0, 4)}, {"21112", "1..1.", "1.1..", "11...", "2...."}},
        {"zero area is still its three lines", {Triangle(0, 2, 4, 2, 2, 2)},
         {".....", ".....", "22322", ".....", "....."}},
        {"two corners off the canvas", {Triangle(2, 2, 7, 2, 2, 7)},
         {".....", ".....", "..211", "..1..", "..1.."}},
    });
}

// A: 4 dx^2 B^2 + 4 dy^2 A^2 <= A^2 B^2 with A = 2 rx + 1, B = 2 ry + 1. rx 4, ry 2: rows
// dy = 0, 1, 2 reach dx^2 <= 20.25, 17.01, 7.29: 4, 4, 2.
TEST(CanvasFixtures, FillEllipse) {
    CheckFixtures({
        {"rx or ry < 0 draws nothing", {FillEllipse(4, 3, -1, 2), FillEllipse(4, 3, 2, -1)},
         {".........", ".........", ".........", ".........", ".........", ".........", "........."}},
        {"rx = 0 is a column", {FillEllipse(4, 3, 0, 2)},
         {".........", "....1....", "....1....", "....1....", "....1....", "....1....", "........."}},
        {"ry = 0 is a row", {FillEllipse(4, 3, 2, 0)},
         {".........", ".........", ".........", "..11111..", ".........", ".........", "........."}},
        {"rx 3, ry 1", {FillEllipse(4, 3, 3, 1)},
         {".........", ".........", "..11111..", ".1111111.", "..11111..", ".........", "........."}},
        {"rx 4, ry 2", {FillEllipse(4, 3, 4, 2)},
         {".........", "..11111..", "111111111", "111111111", "111111111", "..11111..", "........."}},
        {"half off the left edge", {FillEllipse(0, 3, 4, 2)},
         {".........", "111......", "11111....", "11111....", "11111....", "111......", "........."}},
    });
}

TEST(CanvasFixtures, Ellipse) {
    CheckFixtures({
        {"rx 4, ry 2: the fill's pixels with a 4-neighbour outside", {Ellipse(4, 3, 4, 2)},
         {".........", "..11111..", "11.....11", "1.......1", "11.....11", "..11111..", "........."}},
        {"rx = ry = 1 is Circle r = 1", {Ellipse(4, 3, 1, 1)},
         {".........", ".........", "...111...", "...1.1...", "...111...", ".........", "........."}},
        {"rx 0: the column, each pixel once", {Ellipse(4, 3, 0, 2)},
         {".........", "....1....", "....1....", "....1....", "....1....", "....1....", "........."}},
        {"cut by a clip, the outline stays where it was", {Ellipse(4, 3, 4, 2)},
         {".........", "..111....", "11.......", "1........", "11.......", "..111....", "........."}, Clip{0, 0, 5, 7}},
    });
}

// Width w holds the centres within w / 2 of the segment: 4 d^2 <= w^2, ties included.
TEST(CanvasFixtures, ThickLine) {
    CheckFixtures({
        {"width 0 or less draws nothing", {ThickLine(1, 3, 6, 3, 0), ThickLine(1, 3, 6, 3, -1)},
         {".........", ".........", ".........", ".........", ".........", ".........", "........."}},
        {"a point of width 1 is its pixel, of width 2 a plus, of width 3 FillCircle r = 1",
         {ThickLine(1, 1, 1, 1, 1), ThickLine(4, 3, 4, 3, 2), ThickLine(7, 4, 7, 4, 3)},
         {".........", ".1.......", "....1....", "...111111", "....1.111", "......111", "........."}},
        {"horizontal, width 1: its pixels, both ends", {ThickLine(1, 3, 6, 3, 1)},
         {".........", ".........", ".........", ".111111..", ".........", ".........", "........."}},
        // (7, 2) is sqrt 2 from the end (6, 3), (8, 3) exactly 2, (7, 1) sqrt 5.
        {"horizontal, width 4: round caps, the tie at distance 2 drawn", {ThickLine(1, 3, 6, 3, 4)},
         {".........", ".111111..", "11111111.", "111111111", "11111111.", ".111111..", "........."}},
        // Across the segment |cross| <= 2 of 4 y - 2 x: (1, 0) and (3, 1) too, where Line has one
        // pixel a column.
        {"slope 1/2, width 1: two pixels deep where Line has one", {ThickLine(0, 0, 4, 2, 1)},
         {"11.......", ".111.....", "...11....", ".........", ".........", ".........", "........."}},
        {"diagonal, width 1: the diagonal", {ThickLine(1, 1, 5, 5, 1)},
         {".........", ".1.......", "..1......", "...1.....", "....1....", ".....1...", "........."}},
        {"ends far outside, cut by a clip", {ThickLine(-100000, 3, 100000, 3, 3)},
         {".........", ".........", "..11111..", "..11111..", "..11111..", ".........", "........."}, Clip{2, 0, 5, 7}},
    });
}

TEST(CanvasFixtures, FillPolygon) {
    CheckFixtures({
        {"a rectangle is FillRect: left and top edges drawn, right and bottom not",
         {FillPolygon({1, 1, 5, 1, 5, 4, 1, 4})},
         {"........", ".1111...", ".1111...", ".1111...", "........", "........"}},
        {"three points are FillTriangle", {FillPolygon({0, 0, 4, 0, 0, 4})},
         {"1111....", "111.....", "11......", "1.......", "........", "........"}},
        {"fewer than three points, or no area, draw nothing",
         {FillPolygon({}), FillPolygon({1, 1}), FillPolygon({1, 1, 5, 5}), FillPolygon({0, 0, 3, 3, 6, 6})},
         {"........", "........", "........", "........", "........", "........"}},
        {"a square wound twice is filled once (non-zero, not even-odd)",
         {FillPolygon({1, 1, 5, 1, 5, 4, 1, 4, 1, 1, 5, 1, 5, 4, 1, 4})},
         {"........", ".1111...", ".1111...", ".1111...", "........", "........"}},
        {"an inner loop wound the other way is a hole",
         {FillPolygon({0, 0, 7, 0, 7, 5, 0, 5, 0, 0, 2, 1, 2, 4, 5, 4, 5, 1, 2, 1})},
         {"1111111.", "11...11.", "11...11.", "11...11.", "1111111.", "........"}},
        {"two quads sharing a slanted edge: no gap, no overlap",
         {FillPolygon({0, 0, 3, 0, 2, 4, 0, 4}), FillPolygon({3, 0, 6, 0, 6, 4, 2, 4})},
         {"111111..", "111111..", "111111..", "111111..", "........", "........"}},
        {"vertices far outside cover the canvas",
         {FillPolygon({-100000, -100000, 100000, -100000, 100000, 100000, -100000, 100000})},
         {"11111111", "11111111", "11111111", "11111111", "11111111", "11111111"}},
        {"cut by a clip", {FillPolygon({1, 1, 5, 1, 5, 4, 1, 4})},
         {"........", "........", "..11....", "..11....", "........", "........"}, Clip{2, 2, 2, 3}},
    });
}
// clang-format on

// Clear sets exactly the clip to the colour, whatever the blend.
TEST(CanvasFixtures, ClearIgnoresTheBlendAndKeepsToTheClip) {
    // An empty clip is written as the range 0, 0, 0, 0, which holds no pixel, so the whole array
    // must then keep its paper.
    struct Case {
        const char* what;
        std::optional<Clip> clip;
        int x0, y0, x1, y1;  // the cleared pixels: [x0, x1) x [y0, y1)
    };
    const Case cases[] = {
        {"the whole array", std::nullopt, 0, 0, 5, 4},
        {"a clip inside", Clip{1, 1, 3, 2}, 1, 1, 4, 3},
        {"a clip over the bottom-right corner", Clip{3, 2, 10, 10}, 3, 2, 5, 4},
        {"an empty clip", Clip{2, 2, 0, 1}, 0, 0, 0, 0},
    };
    for (const CBlend blend : {CBlend::Copy, CBlend::Alpha, CBlend::Add}) {
        for (const Case& c : cases) {
            std::vector<CColor> memory(Size(5, 4), kPaper);
            CCanvas canvas(memory.data(), 5, 4);
            canvas.blend = blend;
            if (c.clip) {
                canvas.SetClip(c.clip->x, c.clip->y, c.clip->w, c.clip->h);
            }
            // kInk's alpha of 128 gives a blended clear away: red 255 over the paper's 52 would
            // come out as 154 with Alpha and 180 with Add instead of 255.
            canvas.Clear(kInk);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 5; ++x) {
                    const bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                    EXPECT_EQ(Hex(memory[static_cast<std::size_t>(y * 5 + x)]),
                              Hex(in ? kInk : kPaper))
                        << c.what << ", blend " << static_cast<int>(blend) << ", pixel (" << x
                        << ", " << y << ")";
                }
            }
        }
    }
}

// Against the reference rules --------------------------------------------------------------------

struct Rng {
    std::mt19937 gen;
    // The seed is fixed, so a failing trial comes up again on the next run of the same build. How
    // the distribution maps the generator's numbers is left to the standard library, so another
    // one may try other values.
    explicit Rng(unsigned seed) : gen(seed) {}
    // Both ends are included, so In(0, 5) can index a table of six.
    int In(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
    bool OneIn(int n) { return In(1, n) == 1; }
    CColor Color() {
        // Two colours in three take their alpha from this list, which holds both ends of the
        // range, their neighbours and the two middle values; the rest spread over 0 to 255.
        static const int alphas[] = {0, 1, 127, 128, 254, 255};
        const int a = OneIn(3) ? In(0, 255) : alphas[In(0, 5)];
        return CColor(static_cast<Uint8>(In(0, 255)), static_cast<Uint8>(In(0, 255)),
                      static_cast<Uint8>(In(0, 255)), static_cast<Uint8>(a));
    }
    // Relies on the three blend modes being numbered 0, 1 and 2; a mode added to CBlend is not
    // tried until the upper bound is raised.
    CBlend Blend() { return static_cast<CBlend>(In(0, 2)); }
};

// A shape around a w x h canvas, reaching up to `margin` beyond it; now and then a line with an
// end (or both) 100000 away that still crosses the canvas's neighbourhood.
Shape RandomShape(Rng& r, int w, int h, int margin) {
    const ShapeKind& kind = harness::kShapeKinds[r.In(0, harness::kShapeKindCount - 1)];
    const int points = kind.Polygon() ? r.In(0, harness::kMaxPolygonPoints) : kind.points;
    Shape s{&kind,
            std::vector<int>(static_cast<std::size_t>(kind.Polygon() ? 2 * points : kind.Args(0)))};
    for (int i = 0; i < 2 * points; i += 2) {
        s.v[static_cast<std::size_t>(i)] = r.In(-margin, w + margin);
        s.v[static_cast<std::size_t>(i) + 1] = r.In(-margin, h + margin);
    }
    for (int i = 2 * points; i < s.Count(); ++i) {
        s.v[static_cast<std::size_t>(i)] =
            r.OneIn(2) ? r.In(-2, margin + 4) : r.In(-2, std::max(w, h) + margin);
    }
    if ((kind.id == ShapeId::Line || kind.id == ShapeId::ThickLine) && r.OneIn(6)) {
        const int fx = r.In(-100000, 100000);
        const int fy = r.OneIn(2) ? r.In(-100000, 100000) : s.v[1] + r.In(-3, 3);
        const bool both = r.OneIn(2);  // mirror the far end through the near one
        s.v[2] = both ? 2 * s.v[0] - fx : s.v[0];
        s.v[3] = both ? 2 * s.v[1] - fy : s.v[1];
        s.v[0] = fx;
        s.v[1] = fy;
        if (r.OneIn(2)) {
            std::swap(s.v[0], s.v[2]);
            std::swap(s.v[1], s.v[3]);
        }
    }
    return s;
}

// The clip a canvas should use after SetClip(x, y, w, h) on a width x height array.
struct Box {
    // x1 and y1 are one past the last column and row. An empty clip is held as four zeros, for
    // which Has is false everywhere.
    long long x0, y0, x1, y1;
    bool Has(long long x, long long y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};
Box ExpectedClip(int width, int height, const Clip& c) {
    if (c.w <= 0 || c.h <= 0) {
        return {0, 0, 0, 0};
    }
    // The far edge is summed in long long: x = 3 with w = INT_MAX does not fit in int, yet has to
    // come out as the array's edge.
    Box b{std::max<long long>(c.x, 0), std::max<long long>(c.y, 0),
          std::min<long long>(static_cast<long long>(c.x) + c.w, width),
          std::min<long long>(static_cast<long long>(c.y) + c.h, height)};
    // A clip wholly beside the array crosses over here: x = 12, w = 5 on twelve columns gives x0 =
    // 12 and x1 = 12. It is reported as zeros, as the canvas is expected to report it.
    if (b.x0 >= b.x1 || b.y0 >= b.y1) {
        return {0, 0, 0, 0};
    }
    return b;
}

// The first pixel of the w x h `got` that is not what it should be: inside `clip`, the
// reference's pixel (x + ox, y + oy); outside, what `before` holds. "" when there is none.
std::string FirstDifference(const std::vector<CColor>& got, int w, int h, const Box& clip,
                            RefCanvas& ref, long long ox, long long oy,
                            const std::vector<CColor>& before) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto i = static_cast<std::size_t>(y * w + x);
            // `before` is consulted only outside the clip, so a caller whose box spans the whole
            // array may pass `got` itself for it.
            const CColor want = clip.Has(x, y) ? ref.At(x + ox, y + oy) : before[i];
            if (got[i] != want) {
                return std::string(clip.Has(x, y) ? "inside" : "outside") + " the clip at (" +
                       std::to_string(x) + ", " + std::to_string(y) + "): " + Hex(got[i]) +
                       ", want " + Hex(want);
            }
        }
    }
    return "";
}

// A reference canvas of random pixels, w x h with margin extra pixels on every side.
RefCanvas RandomRef(Rng& r, int w, int h, int margin) {
    RefCanvas ref(w + 2 * margin, h + 2 * margin, kPaper);
    for (CColor& p : ref.pixels) {
        p = r.Color();
    }
    return ref;
}

// The w x h pixels of ref inside its margin, row by row.
std::vector<CColor> Middle(RefCanvas& ref, int w, int h, int margin) {
    std::vector<CColor> memory(Size(w, h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            memory[static_cast<std::size_t>(y * w + x)] = ref.At(x + margin, y + margin);
        }
    }
    return memory;
}

// A canvas with a clip draws exactly what the unclipped shape draws on a larger canvas, inside
// the clip, and nothing outside it: random clips, shapes, colours and blends over random pixels.
TEST(CanvasClip, EveryShapeIsTheUnclippedShapeRestrictedToTheClip) {
    constexpr int kW = 23;
    constexpr int kH = 17;
    constexpr int kMargin = 12;  // the reference canvas's extra pixels on every side
    Rng r(20261216);
    for (int trial = 0; trial < 300; ++trial) {
        RefCanvas ref = RandomRef(r, kW, kH, kMargin);
        std::vector<CColor> memory = Middle(ref, kW, kH, kMargin);
        CCanvas canvas(memory.data(), kW, kH);
        const Clip clip{r.In(-4, kW), r.In(-4, kH), r.In(-1, kW + 4), r.In(-1, kH + 4)};
        canvas.SetClip(clip.x, clip.y, clip.w, clip.h);
        const Box box = ExpectedClip(kW, kH, clip);
        ASSERT_EQ(canvas.ClipX(), box.x0);
        ASSERT_EQ(canvas.ClipY(), box.y0);
        ASSERT_EQ(canvas.ClipW(), box.x1 - box.x0);
        ASSERT_EQ(canvas.ClipH(), box.y1 - box.y0);
        for (int n = 0; n < 8; ++n) {
            const std::vector<CColor> before = memory;
            Shape s = RandomShape(r, kW, kH, kMargin + 4);
            while (s.kind->id == ShapeId::FloodFill) {  // its region depends on the clip
                s = RandomShape(r, kW, kH, kMargin + 4);
            }
            const CColor ink = r.Color();
            canvas.blend = ref.blend = r.Blend();
            Draw(canvas, s, ink);
            Draw(ref, s, ink, kMargin, kMargin);
            const std::string wrong =
                FirstDifference(memory, kW, kH, box, ref, kMargin, kMargin, before);
            ASSERT_EQ(wrong, "") << Describe(s) << " in " << Hex(ink) << ", blend "
                                 << static_cast<int>(canvas.blend) << ", clip (" << clip.x << ", "
                                 << clip.y << ", " << clip.w << ", " << clip.h << ")";
        }
    }
}

CImage RandomImage(Rng& r, int w, int h, CColor key) {
    CImage image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // About one pixel in five is exactly the key, alpha included, so that a keyed blit has
            // something to skip; a random colour would almost never equal it.
            image.PutPixel(x, y, r.OneIn(5) ? key : r.Color());
        }
    }
    return image;
}

std::string Describe(const CBlitOptions& o, int x, int y) {
    // The two flips are printed as adjacent digits: "flip 10" is mirrored left to right only. The
    // key appears only when it is in use.
    return "blit at (" + std::to_string(x) + ", " + std::to_string(y) + ") of (" +
           std::to_string(o.srcX) + ", " + std::to_string(o.srcY) + ", " + std::to_string(o.srcW) +
           ", " + std::to_string(o.srcH) + ") flip " + std::to_string(o.flipX) +
           std::to_string(o.flipY) + " scale " + std::to_string(o.scale) + " tint " + Hex(o.tint) +
           (o.keyed ? " keyed " + Hex(o.key) : "");
}

TEST(CanvasClip, BlitsAreTheUnclippedBlitRestrictedToTheClip) {
    constexpr int kW = 19;
    constexpr int kH = 14;
    constexpr int kMargin = 24;
    Rng r(7031);
    for (int trial = 0; trial < 600; ++trial) {
        RefCanvas ref = RandomRef(r, kW, kH, kMargin);
        std::vector<CColor> memory = Middle(ref, kW, kH, kMargin);
        const std::vector<CColor> before = memory;
        CCanvas canvas(memory.data(), kW, kH);
        const Clip clip{r.In(-3, kW), r.In(-3, kH), r.In(0, kW + 3), r.In(0, kH + 3)};
        canvas.SetClip(clip.x, clip.y, clip.w, clip.h);
        canvas.blend = ref.blend = r.Blend();
        CBlitOptions o;
        o.key = r.Color();
        const CImage image = RandomImage(r, r.In(1, 7), r.In(1, 6), o.key);
        if (!r.OneIn(3)) {
            o.srcX = r.In(-3, 7);
            o.srcY = r.In(-3, 6);
            o.srcW = r.In(-2, 8);
            o.srcH = r.In(-2, 7);
        }
        o.flipX = r.OneIn(2);
        o.flipY = r.OneIn(2);
        o.scale = r.OneIn(8) ? r.In(-1, 0) : r.In(1, 4);
        o.keyed = r.OneIn(2);
        if (r.OneIn(2)) {
            o.tint = r.Color();
        }
        const int x = r.In(-20, kW + 2);
        const int y = r.In(-20, kH + 2);
        canvas.Blit(image, x, y, o);
        ref.Blit(image, x + kMargin, y + kMargin, o);
        const std::string wrong = FirstDifference(memory, kW, kH, ExpectedClip(kW, kH, clip), ref,
                                                  kMargin, kMargin, before);
        ASSERT_EQ(wrong, "") << Describe(o, x, y) << " of a " << image.Width() << " x "
                             << image.Height() << " image, blend " << static_cast<int>(canvas.blend)
                             << ", clip (" << clip.x << ", " << clip.y << ", " << clip.w << ", "
                             << clip.h << ")";
    }
}

// Pixels as a set, for comparing lines found two ways.
using PixelSet = std::vector<std::pair<long long, long long>>;

// The far lines below are checked against the line rule in closed form, which must agree with the
// step-by-step walk wherever both can be run.
TEST(CanvasLine, TheClosedFormOfTheRuleAgreesWithTheWalk) {
    Rng r(99);
    for (int n = 0; n < 3000; ++n) {
        const int x0 = r.In(-40, 40), y0 = r.In(-40, 40), x1 = r.In(-40, 40), y1 = r.In(-40, 40);
        PixelSet walked;
        PixelSet banded;
        // Collected in the order the rule produces them. Duplicates are kept, so a pixel given
        // twice by only one of the two ways makes the lists differ.
        harness::RefLinePixels(x0, y0, x1, y1,
                               [&](long long x, long long y) { walked.emplace_back(x, y); });
        // The ends lie within -40 to 40, so the band from -50 to 50 cuts nothing off and the whole
        // line must come back.
        harness::RefLineBand(x0, y0, x1, y1, -50, 50,
                             [&](long long x, long long y) { banded.emplace_back(x, y); });
        // The two ways need not give the pixels in the same order, so both lists are sorted before
        // they are compared.
        std::sort(walked.begin(), walked.end());
        std::sort(banded.begin(), banded.end());
        ASSERT_EQ(walked, banded) << "(" << x0 << ", " << y0 << ") -> (" << x1 << ", " << y1 << ")";
    }
}

// Lines whose ends lie anywhere in the int range, on a 640 x 480 canvas, against the closed form
// over its 640 columns (or 480 rows).
TEST(CanvasLine, FarLinesDrawExactlyTheirVisiblePixels) {
    constexpr int kW = 640;
    constexpr int kH = 480;
    const int k30 = 1 << 30;
    const Shape lines[] = {
        Line(-k30, 5, k30, 7),
        Line(k30, 7, -k30, 5),
        Line(INT_MIN, INT_MIN, INT_MAX, INT_MAX),
        Line(INT_MAX, INT_MIN, INT_MIN, INT_MAX),
        Line(INT_MIN, 0, INT_MAX, 479),
        Line(INT_MIN, -1000, INT_MAX, 1000),
        Line(5, INT_MIN, 600, INT_MAX),
        Line(-k30, -k30 + 1000, k30 + 12345, k30 - 777),
        Line(320, 240, INT_MAX, INT_MAX - 3),
        Line(639, 0, INT_MIN, INT_MAX),
    };
    std::vector<CColor> memory(Size(kW, kH));
    RefCanvas ref(kW, kH, kPaper);
    for (const Shape& s : lines) {
        std::fill(memory.begin(), memory.end(), kPaper);
        std::fill(ref.pixels.begin(), ref.pixels.end(), kPaper);
        CCanvas canvas(memory.data(), kW, kH);
        Draw(canvas, s, kInk);
        Draw(ref, s, kInk);
        const Box all{0, 0, kW, kH};
        EXPECT_EQ(FirstDifference(memory, kW, kH, all, ref, 0, 0, memory), "") << Describe(s);
    }
    // dx = 2^31, dy = 2: column x is step 2^30 + x, so the line has taken
    // floor((4 (2^30 + x) + 2^31) / 2^32) = 1 + floor((4 x + 2^31) / 2^32) = 1 row step across
    // the whole canvas: row 6, every column.
    std::fill(memory.begin(), memory.end(), kPaper);
    CCanvas canvas(memory.data(), kW, kH);
    canvas.Line(-k30, 5, k30, 7, kInk);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            ASSERT_EQ(memory[static_cast<std::size_t>(y * kW + x)], y == 6 ? kInk : kPaper)
                << "(" << x << ", " << y << ")";
        }
    }
}

// A screen's Line draws through its canvas: one end (or both) outside the array leaves exactly the
// in-array pixels of the whole line. The array sits between guard rows of the same width, where
// any pixel written outside it, a wrapped column included, would land.
TEST(ScreenLine, EndsOutsideTheArrayDrawOnlyTheInArrayPixels) {
    constexpr int kW = 20;
    constexpr int kH = 12;
    constexpr int kGuard = 3;  // rows above and below
    struct Case {
        const char* what;
        int x0, y0, x1, y1;
    };
    const Case cases[] = {
        {"start off the left edge", -5, 3, 10, 7},
        {"end off the right edge", 4, 2, 25, 9},
        {"start above the top", 6, -7, 9, 5},
        {"end below the bottom", 3, 4, 15, 30},
        {"end one column past the last, which wraps to the next row", 0, 0, 20, 0},
        {"start one column before the first", -1, 11, 19, 11},
        {"end one row past the last", 5, 0, 5, 12},
        {"both ends off, crossing", -10, -3, 30, 15},
        {"both ends off, touching the corner pixel only", -2, 2, 2, -2},
        {"an end 100000 away", 10, 6, 100000, -99999},
        {"from INT_MIN to INT_MAX", INT_MIN, 3, INT_MAX, 8},
        {"steep, from INT_MIN to INT_MAX", 7, INT_MIN, 9, INT_MAX},
    };
    for (const Case& c : cases) {
        std::vector<CColor> memory(Size(kW, kH + 2 * kGuard), kPaper);
        CScreen screen;
        screen.width = kW;
        screen.height = kH;
        screen.pixels = memory.data() + kGuard * kW;
        screen.Line(c.x0, c.y0, c.x1, c.y1, kInk);

        RefCanvas ref(kW, kH, kPaper);
        Draw(ref, Line(c.x0, c.y0, c.x1, c.y1), kInk);
        int drawn = 0;
        for (int row = 0; row < kH + 2 * kGuard; ++row) {
            for (int x = 0; x < kW; ++x) {
                const int y = row - kGuard;
                const bool inArray = y >= 0 && y < kH;
                const CColor want = inArray ? ref.At(x, y) : kPaper;
                const CColor got = memory[static_cast<std::size_t>(row * kW + x)];
                drawn += got == kInk;
                EXPECT_EQ(Hex(got), Hex(want))
                    << c.what << ": (" << x << ", " << y << ")" << (inArray ? "" : ", a guard row");
            }
        }
        EXPECT_GT(drawn, 0) << c.what << ": every case crosses the array";
    }
}

// Shape s drawn with Add on a w x h canvas of `paper` (within `clip`, if any) counts every pixel it
// draws, and must leave exactly what the reference leaves.
void ExpectAsReference(const Shape& s, const std::optional<Clip>& clip, int w, int h,
                       CColor paper) {
    std::vector<CColor> memory(Size(w, h), paper);
    CCanvas canvas(memory.data(), w, h);
    RefCanvas ref(w, h, paper);
    if (clip) {
        canvas.SetClip(clip->x, clip->y, clip->w, clip->h);
        ref.clipX0 = clip->x;
        ref.clipY0 = clip->y;
        ref.clipX1 = clip->x + clip->w;
        ref.clipY1 = clip->y + clip->h;
    }
    canvas.blend = ref.blend = CBlend::Add;
    Draw(canvas, s, kOne);
    Draw(ref, s, kOne);
    const Box all{0, 0, w, h};
    ASSERT_EQ(FirstDifference(memory, w, h, all, ref, 0, 0, memory), "")
        << Describe(s) << (clip ? " with a clip" : "");
}

// Coordinates, sizes and radii at the ends of the int range: nothing is written outside the clip,
// nothing overflows (the sanitizer build runs this), and every shape is exactly the reference's.
TEST(CanvasExtremes, EveryShapeTakesAnyIntArguments) {
    constexpr int kW = 12;
    constexpr int kH = 9;
    const int values[] = {INT_MIN, INT_MIN + 1, -100000, -3,     -1,          0,      1,
                          4,       8,           11,      100000, INT_MAX - 1, INT_MAX};
    const std::optional<Clip> clips[] = {std::nullopt, Clip{2, 1, 8, 6}};
    Rng r(4242);
    for (const std::optional<Clip>& clip : clips) {
        for (int n = 0; n < 4000; ++n) {
            const ShapeKind& kind = harness::kShapeKinds[n % harness::kShapeKindCount];
            const int count =
                kind.Polygon() ? 2 * r.In(0, harness::kMaxPolygonPoints) : kind.Args(0);
            Shape s{&kind, std::vector<int>(static_cast<std::size_t>(count))};
            for (int& v : s.v) {
                v = r.OneIn(4) ? r.In(-2, 13) : values[r.In(0, 12)];
            }
            ASSERT_NO_FATAL_FAILURE(ExpectAsReference(s, clip, kW, kH, kPaper));
        }
    }
}

// Every line, and every triangle, between points whose coordinates lie at the ends of the int
// range or on the canvas: the lines and edges that are longest, or whose clipped start lies
// furthest along them.
TEST(CanvasExtremes, ShapesBetweenExtremePointsAreExact) {
    constexpr int kW = 12;
    constexpr int kH = 9;
    // 36 points give 36 * 36 = 1296 lines. Triangles take three points, so they use the 16 corners
    // instead: 4096 triples, each filled and outlined, where the 36 points would give 46656.
    std::vector<std::pair<int, int>> points;
    std::vector<std::pair<int, int>> corners;
    for (const int x : {INT_MIN, INT_MIN + 1, 0, 5, INT_MAX - 1, INT_MAX}) {
        for (const int y : {INT_MIN, INT_MIN + 1, 0, 5, INT_MAX - 1, INT_MAX}) {
            points.emplace_back(x, y);
        }
    }
    for (const int x : {INT_MIN, 0, 5, INT_MAX}) {
        for (const int y : {INT_MIN, 0, 5, INT_MAX}) {
            corners.emplace_back(x, y);
        }
    }
    std::vector<Shape> shapes;
    for (const auto& [x0, y0] : points) {
        for (const auto& [x1, y1] : points) {
            // Includes lines whose two points are the same, and both directions of the others; the
            // triangles below likewise include those with equal or collinear corners.
            shapes.push_back(Line(x0, y0, x1, y1));
        }
    }
    for (const auto& [x0, y0] : corners) {
        for (const auto& [x1, y1] : corners) {
            for (const auto& [x2, y2] : corners) {
                shapes.push_back(FillTriangle(x0, y0, x1, y1, x2, y2));
                shapes.push_back(Triangle(x0, y0, x1, y1, x2, y2));
            }
        }
    }
    const std::optional<Clip> clips[] = {std::nullopt, Clip{2, 1, 8, 6}};
    for (const std::optional<Clip>& clip : clips) {
        for (const Shape& s : shapes) {
            // Over black the red channel is the draw count itself, which makes a reported
            // difference easy to read: FF020000 is a pixel drawn twice.
            ASSERT_NO_FATAL_FAILURE(ExpectAsReference(s, clip, kW, kH, kBlack));
        }
    }
}

TEST(CanvasExtremes, SetClipTakesAnyIntArguments) {
    struct Case {
        const char* what;
        Clip clip;
        // What ClipX, ClipY, ClipW and ClipH must report. An empty clip is reported as four zeros
        // wherever it was asked for.
        int x, y, w, h;  // the clip in use
    };
    const Case cases[] = {
        {"INT_MIN corner, INT_MAX size: ends at -1",
         {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
         0,
         0,
         0,
         0},
        {"before the array, INT_MAX size: the whole array",
         {-5, -5, INT_MAX, INT_MAX},
         0,
         0,
         12,
         9},
        {"inside, INT_MAX size: to the far edges", {3, 2, INT_MAX, INT_MAX}, 3, 2, 9, 7},
        {"INT_MAX corner", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, 0, 0, 0, 0},
        {"INT_MIN everything", {INT_MIN, INT_MIN, INT_MIN, INT_MIN}, 0, 0, 0, 0},
        {"zero width", {0, 0, 0, 5}, 0, 0, 0, 0},
        {"the last pixel", {11, 8, 1, 1}, 11, 8, 1, 1},
        {"starting one past the last column", {12, 0, 5, 5}, 0, 0, 0, 0},
        {"over the first pixel", {-1, -1, 2, 2}, 0, 0, 1, 1},
        {"from INT_MIN + 5, INT_MAX wide: up to column 3",
         {INT_MIN + 5, 0, INT_MAX, 3},
         0,
         0,
         4,
         3},
    };
    for (const Case& c : cases) {
        std::vector<CColor> memory(Size(12, 9), kPaper);
        CCanvas canvas(memory.data(), 12, 9);
        canvas.SetClip(c.clip.x, c.clip.y, c.clip.w, c.clip.h);
        EXPECT_EQ(canvas.ClipX(), c.x) << c.what;
        EXPECT_EQ(canvas.ClipY(), c.y) << c.what;
        EXPECT_EQ(canvas.ClipW(), c.w) << c.what;
        EXPECT_EQ(canvas.ClipH(), c.h) << c.what;
        // Drawing covers exactly the clip: a rectangle over everything, then Clear.
        for (const CColor ink : {kInk, kSolid}) {
            if (ink == kInk) {
                // INT_MIN + INT_MAX is -1, the column after the last one covered, so this
                // rectangle stays left of and above the array.
                canvas.FillRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, ink);  // ends at -2: nothing
                // Starting at -1 the same size ends at INT_MAX - 2, far past the array, so the
                // clip alone decides what is filled.
                canvas.FillRect(-1, -1, INT_MAX, INT_MAX, ink);
            } else {
                // The second colour differs from the first, so Clear has to overwrite the whole
                // clip again; pixels it missed would still hold kInk.
                canvas.Clear(ink);
            }
            for (int y = 0; y < 9; ++y) {
                for (int x = 0; x < 12; ++x) {
                    const bool in = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                    ASSERT_EQ(memory[static_cast<std::size_t>(y * 12 + x)], in ? ink : kPaper)
                        << c.what << ": (" << x << ", " << y << ")";
                }
            }
        }
    }
}

// The clip is checked against the array again at each use: a canvas made smaller after its clip
// was set draws inside its new size only, its rows where the pitch puts them.
TEST(CanvasClip, ShrinkingTheArrayAfterSetClipKeepsDrawingInside) {
    for (const int pitch : {12, 5}) {
        std::vector<CColor> memory(Size(12, 9), kPaper);
        CCanvas canvas(memory.data(), 12, 9);
        canvas.width = 5;
        canvas.height = 4;
        canvas.pitch = pitch;
        canvas.FillRect(-10, -10, 100, 100, kInk);
        canvas.Line(-10, 2, 100, 2, kInk);
        canvas.FillCircle(4, 3, 50, kInk);
        EXPECT_EQ(canvas.ClipW(), 5);
        EXPECT_EQ(canvas.ClipH(), 4);
        for (std::size_t i = 0; i < memory.size(); ++i) {
            const std::size_t x = i % static_cast<std::size_t>(pitch);
            const bool inside = x < 5 && i / static_cast<std::size_t>(pitch) < 4;
            EXPECT_EQ(memory[i], inside ? kInk : kPaper)
                << "pixel " << i << " of the old array, pitch " << pitch;
        }
    }
}

// Filled triangles that share edges ---------------------------------------------------------------

// Draw counts over black: each triangle drawn with Add of one red step.
struct Counts {
    static constexpr int kW = 32;
    static constexpr int kH = 32;
    // Declared before `canvas`, which is built from its data pointer; members are initialised in
    // the order they are declared. A copied Counts would have a canvas still drawing into the
    // original's pixels.
    std::vector<CColor> memory = std::vector<CColor>(Size(kW, kH), kBlack);
    CCanvas canvas{memory.data(), kW, kH};
    Counts() { canvas.blend = CBlend::Add; }

    // A random vertex order for each triangle, so neighbours that share an edge often run along it
    // in unrelated directions and must still agree on who owns the pixels.
    void Fill(const Shape& s, Rng& r) { Draw(canvas, Reordered(s, r.In(0, 5)), kOne); }
    // The first pixel drawn more than once, or "".
    std::string Overlap() const {
        for (std::size_t i = 0; i < memory.size(); ++i) {
            // Red counts the draws, so 2 or more means that two triangles both claimed this pixel.
            if (memory[i].r > 1) {
                return "pixel (" + std::to_string(i % kW) + ", " + std::to_string(i / kW) +
                       ") drawn " + std::to_string(memory[i].r) + " times";
            }
        }
        return "";
    }
};

long long Cross(const int* o, const int* a, const int* b) {
    // Twice the signed area of the triangle o, a, b: (0, 0), (4, 0), (0, 4) gives 4 * 4 - 0 * 0 =
    // 16. It is zero when the three lie on one line, and its sign tells which side of o -> a the
    // point b is on.
    return static_cast<long long>(a[0] - o[0]) * (b[1] - o[1]) -
           static_cast<long long>(a[1] - o[1]) * (b[0] - o[0]);
}

// A convex polygon of 4 ... 7 integer vertices around the canvas (parts of it off the canvas), in
// order; empty when the random points did not make one.
std::vector<std::array<int, 2>> RandomConvexPolygon(Rng& r) {
    const int n = r.In(4, 7);
    std::vector<std::array<int, 2>> p(static_cast<std::size_t>(n));
    for (auto& q : p) {
        // The canvas is 32 x 32, so vertices from -6 to 37 put parts of many polygons beyond each
        // of its edges.
        q = {r.In(-6, 37), r.In(-6, 37)};
    }
    // Sorted around the centroid, then kept only if every turn is strictly the same way.
    double cx = 0;
    double cy = 0;
    for (const auto& q : p) {
        cx += q[0];
        cy += q[1];
    }
    cx /= n;
    cy /= n;
    std::sort(p.begin(), p.end(), [cx, cy](const auto& a, const auto& b) {
        // Rising angles make a positive Cross the expected turn, which is the sign the check below
        // and the inside test in the tiling test both rely on.
        return std::atan2(a[1] - cy, a[0] - cx) < std::atan2(b[1] - cy, b[0] - cx);
    });
    for (std::size_t i = 0; i < p.size(); ++i) {
        // Zero is refused too, so three vertices on one line or two equal ones reject the polygon.
        // The indices wrap round, so the turns at the last two vertices are also checked.
        if (Cross(p[i].data(), p[(i + 1) % p.size()].data(), p[(i + 2) % p.size()].data()) <= 0) {
            return {};
        }
    }
    return p;
}

Shape Tri(const std::array<int, 2>& a, const std::array<int, 2>& b, const std::array<int, 2>& c) {
    return FillTriangle(a[0], a[1], b[0], b[1], c[0], c[1]);
}

// Two triangulations of one convex polygon, each triangle in a random vertex order: the fan from
// its first vertex and the fan from a point strictly inside it. Neither overlaps itself, and both
// cover the same pixels, so neither leaves a gap the other does not.
TEST(FillTriangleTiling, TwoTriangulationsOfAPolygonCoverTheSamePixelsOnce) {
    Rng r(1234);
    int polygons = 0;
    // Counts only polygons that were really tested: a rejected draw, or one with no inner point
    // found, leads to another try without adding to the 400.
    while (polygons < 400) {
        const auto p = RandomConvexPolygon(r);
        if (p.empty()) {
            continue;
        }
        // A lattice point strictly inside, if there is one near the middle.
        std::array<int, 2> centre{};
        bool found = false;
        for (int tries = 0; tries < 20 && !found; ++tries) {
            const auto& a = p[0];
            // Any vertex but the first, so the candidate lies near the middle of a side or a
            // diagonal. The small random shift moves it off the line when the midpoint itself will
            // not do.
            const auto& b = p[static_cast<std::size_t>(r.In(1, static_cast<int>(p.size()) - 1))];
            centre = {(a[0] + b[0] + r.In(-1, 1)) / 2, (a[1] + b[1] + r.In(-1, 1)) / 2};
            found = true;
            for (std::size_t i = 0; i < p.size(); ++i) {
                // Strictly positive against each side means strictly inside, so no triangle of the
                // fan round the centre has zero area and none reaches outside the polygon.
                found =
                    found && Cross(p[i].data(), p[(i + 1) % p.size()].data(), centre.data()) > 0;
            }
        }
        if (!found) {
            continue;
        }
        ++polygons;
        Counts fromVertex;
        Counts fromCentre;
        std::string shapes;
        // A polygon of n vertices gives n - 2 triangles here, 4 for a hexagon, and n in the fan
        // round the centre, so the two cuts share only the outer sides.
        for (std::size_t i = 1; i + 1 < p.size(); ++i) {
            fromVertex.Fill(Tri(p[0], p[i], p[i + 1]), r);
        }
        for (std::size_t i = 0; i < p.size(); ++i) {
            fromCentre.Fill(Tri(centre, p[i], p[(i + 1) % p.size()]), r);
            shapes += "(" + std::to_string(p[i][0]) + ", " + std::to_string(p[i][1]) + ") ";
        }
        const std::string what = "polygon " + shapes + "centre (" + std::to_string(centre[0]) +
                                 ", " + std::to_string(centre[1]) + ")";
        ASSERT_EQ(fromVertex.Overlap(), "") << "fan from the first vertex of the " << what;
        ASSERT_EQ(fromCentre.Overlap(), "") << "fan from the centre of the " << what;
        for (std::size_t i = 0; i < fromVertex.memory.size(); ++i) {
            // With overlaps ruled out above, the counts are 0 or 1 and this compares the two
            // covered sets. A gap along an inner edge of one fan shows because the other fan has
            // its inner edges elsewhere.
            ASSERT_EQ(fromVertex.memory[i].r, fromCentre.memory[i].r)
                << "pixel (" << i % Counts::kW << ", " << i / Counts::kW << ") of the " << what;
        }
    }
}

// A rectangle cut along either diagonal fills exactly FillRect, every pixel once.
TEST(FillTriangleTiling, ARectangleCutAlongADiagonalIsFillRect) {
    Rng r(55);
    for (int n = 0; n < 500; ++n) {
        // Starting as late as 30 with sizes up to 20, rectangles may hang over the 32 x 32 canvas
        // on any side, so the tiling is also tried where triangles are clipped.
        const int x = r.In(-6, 30), y = r.In(-6, 30), w = r.In(1, 20), h = r.In(1, 20);
        Counts rect;
        rect.canvas.FillRect(x, y, w, h, kOne);
        Counts down;  // cut from (x, y) to (x + w, y + h)
        // The corners are at x + w and y + h, one past the rectangle's last pixel. Right and
        // bottom edges are not drawn, so the two triangles together end at x + w - 1 and y + h -
        // 1, where FillRect ends.
        down.Fill(FillTriangle(x, y, x + w, y, x + w, y + h), r);
        down.Fill(FillTriangle(x, y, x + w, y + h, x, y + h), r);
        Counts up;  // cut from (x + w, y) to (x, y + h)
        up.Fill(FillTriangle(x, y, x + w, y, x, y + h), r);
        up.Fill(FillTriangle(x + w, y, x + w, y + h, x, y + h), r);
        for (std::size_t i = 0; i < rect.memory.size(); ++i) {
            // FillRect draws a pixel at most once, so equality rules out both a gap and a double
            // draw along the diagonal.
            ASSERT_EQ(down.memory[i].r, rect.memory[i].r)
                << "down cut of (" << x << ", " << y << ", " << w << ", " << h << ") at pixel ("
                << i % Counts::kW << ", " << i / Counts::kW << ")";
            ASSERT_EQ(up.memory[i].r, rect.memory[i].r)
                << "up cut of (" << x << ", " << y << ", " << w << ", " << h << ") at pixel ("
                << i % Counts::kW << ", " << i / Counts::kW << ")";
        }
    }
}

// FillCircle and Circle for many radii: the r^2 + r rule pixel by pixel, the same in all eight
// octants, and each pixel drawn once.
std::string CircleError(bool filled, int r) {
    // One spare pixel on each side: for r = 2 the canvas is 7 x 7 with its centre at 3, the circle
    // spans 1 to 5, and a circle one pixel too large would still show.
    const int size = 2 * r + 3;
    const int c = r + 1;  // the centre
    std::vector<CColor> memory(Size(size, size), kBlack);
    CCanvas canvas(memory.data(), size, size);
    canvas.blend = CBlend::Add;
    if (filled) {
        canvas.FillCircle(c, c, r, kOne);
    } else {
        canvas.Circle(c, c, r, kOne);
    }
    const auto at = [&](int x, int y) { return memory[static_cast<std::size_t>(y * size + x)].r; };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::string where = " at (" + std::to_string(x - c) + ", " +
                                      std::to_string(y - c) + ") from the centre";
            const bool want = filled ? harness::RefInFillCircle(x, y, c, c, r)
                                     : harness::RefInCircle(x, y, c, c, r);
            // Exactly one draw is wanted, so a circle that draws the pixels where its octants or
            // spans meet twice fails here as well.
            if (at(x, y) != (want ? 1 : 0)) {
                return std::to_string(at(x, y)) + " draws" + where;
            }
            const int dx = x - c, dy = y - c;
            // Left-right, up-down and the two diagonals. As each pixel is checked against these
            // four, the remaining turns of the eight follow by combining them. The canvas is
            // square about the centre, so the mirrored positions stay inside it.
            const int mirrors[][2] = {{-dx, dy}, {dx, -dy}, {dy, dx}, {-dy, -dx}};
            for (const auto& m : mirrors) {
                if (at(x, y) != at(c + m[0], c + m[1])) {
                    return "a mirror differs" + where;
                }
            }
        }
    }
    return "";
}

TEST(CanvasCircles, FollowTheRuleInAllEightOctants) {
    // Radius 40 needs a canvas of 83 x 83; each radius gets a fresh one in CircleError.
    for (int r = 0; r <= 40; ++r) {
        ASSERT_EQ(CircleError(true, r), "") << "FillCircle r = " << r;
        ASSERT_EQ(CircleError(false, r), "") << "Circle r = " << r;
    }
}

// The new shapes against their rules
// ---------------------------------------------------------------

// FillEllipse with rx == ry is FillCircle, and Ellipse Circle, for every radius up to 300.
TEST(CanvasEllipses, EqualHalfAxesAreTheCircle) {
    for (int r = 0; r <= 300; ++r) {
        const int size = 2 * r + 3;
        for (const bool filled : {true, false}) {
            std::vector<CColor> circle(Size(size, size), kBlack);
            std::vector<CColor> ellipse(Size(size, size), kBlack);
            CCanvas a(circle.data(), size, size);
            CCanvas b(ellipse.data(), size, size);
            a.blend = b.blend = CBlend::Add;
            if (filled) {
                a.FillCircle(r + 1, r + 1, r, kOne);
                b.FillEllipse(r + 1, r + 1, r, r, kOne);
            } else {
                a.Circle(r + 1, r + 1, r, kOne);
                b.Ellipse(r + 1, r + 1, r, r, kOne);
            }
            ASSERT_TRUE(circle == ellipse) << (filled ? "FillEllipse" : "Ellipse") << " r = " << r;
        }
    }
}

// Random ellipses, thick lines and polygons of every size up to the canvas's, whole and cut by
// clips, with Add so that a pixel drawn twice shows.
TEST(CanvasNewShapes, RandomShapesAreTheReference) {
    constexpr int kW = 26;
    constexpr int kH = 19;
    Rng r(2027);
    const int ids[] = {ShapeId::FillEllipse, ShapeId::Ellipse, ShapeId::FillPolygon,
                       ShapeId::ThickLine};
    for (int n = 0; n < 6000; ++n) {
        const ShapeKind& kind = KindOf(ids[n % 4]);
        Shape s{&kind, {}};
        if (kind.Polygon()) {
            const int points = r.In(0, harness::kMaxPolygonPoints);
            for (int i = 0; i < points; ++i) {
                s.v.push_back(r.In(-8, kW + 8));
                s.v.push_back(r.In(-8, kH + 8));
            }
        } else {
            s.v = {r.In(-8, kW + 8), r.In(-8, kH + 8)};
            if (kind.id == ShapeId::ThickLine) {
                s.v.push_back(r.In(-8, kW + 8));
                s.v.push_back(r.In(-8, kH + 8));
                s.v.push_back(r.OneIn(2) ? r.In(-1, 4) : r.In(5, 16));
            } else {
                s.v.push_back(r.In(-1, 16));
                s.v.push_back(r.OneIn(4) ? s.v[2] : r.In(-1, 16));
            }
        }
        std::optional<Clip> clip;
        if (r.OneIn(2)) {
            const int x = r.In(0, kW - 1);
            const int y = r.In(0, kH - 1);
            clip = Clip{x, y, r.In(1, kW - x), r.In(1, kH - y)};
        }
        ASSERT_NO_FATAL_FAILURE(ExpectAsReference(s, clip, kW, kH, kBlack));
    }
}

// Coordinates at +-2^30 and at the int limits: exact, and cheap (the sanitizer build runs this;
// a rasterizer that walked its rows off the canvas would take minutes).
TEST(CanvasNewShapes, HugeCoordinatesDrawTheRightClippedPixels) {
    constexpr int k30 = 1 << 30;
    const std::vector<Shape> shapes = {
        FillEllipse(5, 4, INT_MAX, INT_MAX),
        FillEllipse(5, 4, INT_MAX, 3),
        FillEllipse(-k30 + 7, 4, k30, 2),
        Ellipse(-k30 + 7, 4, k30, 2),
        Ellipse(5, INT_MIN + 4, 6, INT_MAX),
        Ellipse(INT_MAX, INT_MAX, INT_MAX, INT_MAX),
        Ellipse(k30, 5, k30 - 6, k30),
        ThickLine(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 5),
        ThickLine(INT_MIN, 4, INT_MAX, 5, INT_MAX),
        ThickLine(-k30, 3, k30, 6, 3),
        ThickLine(INT_MIN, INT_MAX, INT_MAX, INT_MIN, 2),
        ThickLine(6, 4, 6, 4, INT_MAX),
        ThickLine(INT_MIN + 3, 3, INT_MIN + 3, 3, INT_MAX),
        ThickLine(5, -k30, 7, k30, 1),
        FillPolygon({INT_MIN, INT_MIN, INT_MAX, INT_MIN + 5, 6, INT_MAX}),
        FillPolygon({-k30, -k30, k30, -k30 + 3, k30, k30, -k30, k30 - 9}),
        FillPolygon({INT_MIN, 0, INT_MAX, 8, INT_MIN, 3, INT_MAX, 2, 4, INT_MAX}),
        FillPolygon({INT_MAX, INT_MAX, INT_MIN, INT_MAX, 5, 5}),
        FloodFill(INT_MIN, INT_MAX),
        FloodFill(3, 4),
    };
    const std::optional<Clip> clips[] = {std::nullopt, Clip{2, 1, 8, 6}};
    for (const std::optional<Clip>& clip : clips) {
        for (const Shape& s : shapes) {
            ASSERT_NO_FATAL_FAILURE(ExpectAsReference(s, clip, 12, 9, kBlack));
        }
    }
}

// A grid of quads over shared, randomly moved vertices (some quads not convex) tiles the plane:
// every pixel inside the grid's outline drawn exactly once.
TEST(FillPolygonTiling, AGridOfQuadsSharingVerticesHasNoGapOrOverlap) {
    Rng r(808);
    for (int trial = 0; trial < 60; ++trial) {
        constexpr int kCells = 5;
        int gx[kCells + 1][kCells + 1];
        int gy[kCells + 1][kCells + 1];
        for (int j = 0; j <= kCells; ++j) {
            for (int i = 0; i <= kCells; ++i) {
                const bool edge = i == 0 || j == 0 || i == kCells || j == kCells;
                gx[j][i] = 6 * i + (edge ? 0 : r.In(-2, 2));
                gy[j][i] = 6 * j + (edge ? 0 : r.In(-2, 2));
            }
        }
        Counts counts;
        for (int j = 0; j < kCells; ++j) {
            for (int i = 0; i < kCells; ++i) {
                std::vector<int> quad = {gx[j][i],     gy[j][i],         gx[j][i + 1],
                                         gy[j][i + 1], gx[j + 1][i + 1], gy[j + 1][i + 1],
                                         gx[j + 1][i], gy[j + 1][i]};
                if (r.OneIn(2)) {  // the other way round
                    quad = {quad[6], quad[7], quad[4], quad[5], quad[2], quad[3], quad[0], quad[1]};
                }
                Draw(counts.canvas, FillPolygon(quad), kOne);
            }
        }
        for (int y = 0; y < Counts::kH; ++y) {
            for (int x = 0; x < Counts::kW; ++x) {
                const int want = x < 6 * kCells && y < 6 * kCells ? 1 : 0;
                ASSERT_EQ(counts.memory[static_cast<std::size_t>(y * Counts::kW + x)].r, want)
                    << "trial " << trial << ", pixel (" << x << ", " << y << ")";
            }
        }
    }
}

// A convex polygon fills exactly its fan of FillTriangles, and three points FillTriangle.
TEST(FillPolygonTiling, AConvexPolygonIsItsFanOfTriangles) {
    Rng r(4321);
    int polygons = 0;
    while (polygons < 400) {
        auto p = RandomConvexPolygon(r);
        if (p.empty()) {
            continue;
        }
        ++polygons;
        if (r.OneIn(2)) {
            std::reverse(p.begin(), p.end());
        }
        Counts fan;
        Counts polygon;
        std::vector<int> xy;
        for (std::size_t i = 0; i < p.size(); ++i) {
            xy.push_back(p[i][0]);
            xy.push_back(p[i][1]);
            if (i >= 1 && i + 1 < p.size()) {
                fan.Fill(Tri(p[0], p[i], p[i + 1]), r);
            }
        }
        Draw(polygon.canvas, FillPolygon(xy), kOne);
        ASSERT_TRUE(fan.memory == polygon.memory) << Describe(FillPolygon(xy));
    }
    for (int n = 0; n < 2000; ++n) {
        const Shape t = FillTriangle(r.In(-5, 36), r.In(-5, 36), r.In(-5, 36), r.In(-5, 36),
                                     r.In(-5, 36), r.In(-5, 36));
        Counts triangle;
        Counts polygon;
        triangle.Fill(t, r);
        Draw(polygon.canvas, FillPolygon(t.v), kOne);
        ASSERT_TRUE(triangle.memory == polygon.memory) << Describe(t);
    }
}

// Flood fill -------------------------------------------------------------------------------------

// A maze: '.' one colour, '#' another, '+' a third; `want` marks with '1' the pixels the fill
// draws. Each is filled five ways: Copy of the ink, of the wall's colour (after which the region
// looks like the wall), Alpha of opaque and of half-transparent ink (each pixel blended once from
// what it was) and Add of one red step (which counts the draws).
struct FloodCase {
    const char* what;
    std::vector<std::string> maze;
    int x, y;
    std::vector<std::string> want;
    std::optional<Clip> clip = std::nullopt;
};

void CheckFlood(const FloodCase& f) {
    const int h = static_cast<int>(f.maze.size());
    const int w = static_cast<int>(f.maze[0].size());
    struct Pass {
        const char* name;
        CBlend blend;
        CColor ink;
    };
    const CColor dot = kBlack;
    const CColor wall(0xFF3060A0u);
    const CColor plus(0xFF00FF00u);
    const Pass passes[] = {{"Copy", CBlend::Copy, kInk},
                           {"Copy of the wall's colour", CBlend::Copy, wall},
                           {"Alpha, opaque", CBlend::Alpha, kSolid},
                           {"Alpha, half", CBlend::Alpha, kInk},
                           {"Add, counting", CBlend::Add, kOne}};
    for (const Pass& pass : passes) {
        std::vector<CColor> memory;
        for (const std::string& row : f.maze) {
            for (const char ch : row) {
                memory.push_back(ch == '#' ? wall : ch == '+' ? plus : dot);
            }
        }
        const std::vector<CColor> before = memory;
        CCanvas canvas(memory.data(), w, h);
        canvas.blend = pass.blend;
        if (f.clip) {
            canvas.SetClip(f.clip->x, f.clip->y, f.clip->w, f.clip->h);
        }
        canvas.FloodFill(f.x, f.y, pass.ink);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const auto i = static_cast<std::size_t>(y * w + x);
                const bool drawn =
                    f.want[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '1';
                const CColor want =
                    drawn ? harness::RefBlend(pass.blend, pass.ink, before[i]) : before[i];
                ASSERT_EQ(Hex(memory[i]), Hex(want))
                    << f.what << " (" << pass.name << "), pixel (" << x << ", " << y << ")";
            }
        }
    }
}

// clang-format off
TEST(CanvasFixtures, FloodFill) {
    const FloodCase cases[] = {
        {"a closed room", {"..#..", "..#..", "###..", "....."}, 0, 0,
         {"11#..", "11#..", "###..", "....."}},
        {"a gap at a corner only: 4-connected, not 8", {"..#..", "..#..", "##...", "....."}, 0, 0,
         {"11#..", "11#..", "##...", "....."}},
        {"a winding corridor, every pixel once", {".#...", ".#.#.", ".#.#.", "...#."}, 0, 0,
         {"1#111", "1#1#1", "1#1#1", "111#1"}},
        {"a corridor up, down and up again from its middle", {"#.#.#", "#.#.#", "#...#", "#####"}, 2, 2,
         {"#1#1#", "#1#1#", "#111#", "#####"}},
        {"the walls from a wall pixel", {"..#..", "..##.", "+..#.", "....."}, 2, 0,
         {"..1..", "..11.", "+..1.", "....."}},
        {"a third colour is no part of the region", {"..+..", "..+..", "..+..", "....."}, 0, 0,
         {"11+11", "11+11", "11+11", "11111"}},
        {"the region ends at the clip, even where it goes on outside", {"..#..", "..#..", "....."}, 0, 0,
         {"11#..", "11#..", "....."}, Clip{0, 0, 5, 2}},
        {"a seed outside the clip draws nothing", {"..#..", "..#..", "....."}, 0, 2,
         {"..#..", "..#..", "....."}, Clip{0, 0, 5, 2}},
        {"a seed outside the array draws nothing", {"...", "..."}, 3, 0, {"...", "..."}},
    };
    for (const FloodCase& f : cases) {
        CheckFlood(f);
    }
}
// clang-format on

// The clip on the canvas over its whole array and, cut to that array as SetClip cuts it, on the
// reference.
void ClipBoth(CCanvas& canvas, RefCanvas& ref, const Clip& clip) {
    canvas.SetClip(clip.x, clip.y, clip.w, clip.h);
    const Box b = ExpectedClip(canvas.width, canvas.height, clip);
    ref.clipX0 = static_cast<int>(b.x0);
    ref.clipY0 = static_cast<int>(b.y0);
    ref.clipX1 = static_cast<int>(b.x1);
    ref.clipY1 = static_cast<int>(b.y1);
}

// FloodFill(x, y, ink) on the canvas over `memory` and by the reference, the same pictures after.
void ExpectSameFill(CCanvas& canvas, const std::vector<CColor>& memory, RefCanvas& ref, int x,
                    int y, CColor ink, int trial) {
    canvas.FloodFill(x, y, ink);
    harness::RefFloodFill(ref, x, y, ink);
    const Box all{0, 0, canvas.width, canvas.height};
    ASSERT_EQ(FirstDifference(memory, canvas.width, canvas.height, all, ref, 0, 0, memory), "")
        << "FloodFill(" << x << ", " << y << ") in " << Hex(ink) << ", blend "
        << static_cast<int>(canvas.blend) << ", trial " << trial;
}

// Random mazes of two or three colours, random clips and seeds, against the reference, with inks
// whose blend leaves the seed colour as it is (alpha 0, Add of black) and inks that make it
// another maze colour.
TEST(CanvasFloodFill, RandomMazesAreTheReference) {
    constexpr int kW = 23;
    constexpr int kH = 17;
    Rng r(31337);
    for (int trial = 0; trial < 1500; ++trial) {
        const CColor palette[] = {kBlack, CColor(0xFF3060A0u), CColor(0x80FFFFFFu)};
        const int colours = r.In(2, 3);
        const int wallOneIn = r.In(2, 4);
        RefCanvas ref(kW, kH, kBlack);
        for (CColor& p : ref.pixels) {
            p = r.OneIn(wallOneIn) ? palette[r.In(1, colours - 1)] : palette[0];
        }
        std::vector<CColor> memory = ref.pixels;
        CCanvas canvas(memory.data(), kW, kH);
        if (r.OneIn(2)) {
            const Clip clip{r.In(-2, kW - 1), r.In(-2, kH - 1), r.In(0, kW), r.In(0, kH)};
            ClipBoth(canvas, ref, clip);
        }
        CColor ink = r.OneIn(4) ? palette[r.In(0, 2)] : r.Color();
        if (r.OneIn(6)) {
            ink.a = 0;
        }
        canvas.blend = ref.blend = r.Blend();
        const int x = r.In(-1, kW);
        const int y = r.In(-1, kH);
        ASSERT_NO_FATAL_FAILURE(ExpectSameFill(canvas, memory, ref, x, y, ink, trial));
    }
}

// Mazes of long runs, 1 to 160 pixels of one colour along a row, on a canvas wider than two
// words of bits, so that runs start and end at every place within the fill's blocks of pixels
// and words of bits: whole rows, a region in one row, runs that reach the clip's edge.
TEST(CanvasFloodFill, LongRunsAreTheReference) {
    constexpr int kW = 150;
    constexpr int kH = 20;
    Rng r(4242);
    for (int trial = 0; trial < 400; ++trial) {
        const CColor palette[] = {kBlack, CColor(0xFF3060A0u), CColor(0x80FFFFFFu)};
        const int longest = r.OneIn(3) ? 160 : r.In(2, 40);
        RefCanvas ref(kW, kH, kBlack);
        for (int y = 0; y < kH; ++y) {
            CColor colour = palette[r.In(0, 2)];
            for (int x = 0; x < kW;) {
                const int run = r.In(1, longest);
                for (int end = std::min(kW, x + run); x < end; ++x) {
                    ref.At(x, y) = colour;
                }
                colour = colour == kBlack ? palette[r.In(1, 2)] : kBlack;
            }
        }
        std::vector<CColor> memory = ref.pixels;
        CCanvas canvas(memory.data(), kW, kH);
        if (r.OneIn(2)) {
            const Clip clip{r.In(-2, kW - 1), r.In(-2, kH - 1), r.In(0, kW + 2), r.In(0, kH + 2)};
            ClipBoth(canvas, ref, clip);
        }
        const CColor ink = r.OneIn(4) ? palette[r.In(0, 2)] : r.Color();
        canvas.blend = ref.blend = r.Blend();
        const int x = r.In(0, kW - 1);
        const int y = r.In(0, kH - 1);
        ASSERT_NO_FATAL_FAILURE(ExpectSameFill(canvas, memory, ref, x, y, ink, trial));
    }
}

// The new shapes' memory: FillPolygon's edges and FloodFill's bits and runs, and without it they
// draw nothing and end nothing.
TEST(CanvasFloodFill, WithoutMemoryPolygonsAndFillsDrawNothing) {
    std::vector<CColor> memory(Size(40, 30), kPaper);
    memory[5] = kInk;
    const std::vector<CColor> before = memory;
    CCanvas canvas(memory.data(), 40, 30);
    const int quad[] = {1, 1, 30, 2, 25, 25, 3, 20};
    harness::refuseAllocations = true;
    canvas.FillPolygon(quad, 4, kSolid);
    canvas.FloodFill(10, 10, kSolid);
    harness::refuseAllocations = false;
    EXPECT_TRUE(memory == before) << "drew without its memory";
    harness::bytesAllocated = 0;
    harness::largestAllocation = 0;
    canvas.FloodFill(10, 10, kSolid);
    EXPECT_NE(memory, before);
    // A uniform 40 x 30 region: 30 rows of one word of bits, and a run a row at most.
    EXPECT_LE(harness::bytesAllocated.load(), 30 * 8 + 64 * 12) << "bytes for the fill";
    // Ellipses and thick lines ask for none.
    harness::bytesAllocated = 0;
    canvas.FillEllipse(20, 15, 30, 9, kInk);
    canvas.Ellipse(20, 15, 30, 9, kInk);
    canvas.ThickLine(-5, 3, 50, 27, 7, kInk);
    EXPECT_EQ(harness::bytesAllocated.load(), 0);
}

// Blending ----------------------------------------------------------------------------------------

TEST(Blend, HandCheckedRows) {
    struct Case {
        const char* what;
        CBlend mode;
        CColor s, d, want;
    };
    // The two destinations differ only in alpha. For the same source, the Alpha rows give the same
    // red, green and blue over both: the destination's alpha affects only the resulting alpha,
    // which is 255 over the opaque one and the source's own over the clear one.
    const CColor opaque(10, 20, 30, 255);
    const CColor clear(10, 20, 30, 0);
    // s = (200, 100, 0, a); worked out from the formulas with exact fractions, then rounded.
    const auto s = [](int a) { return CColor(200, 100, 0, static_cast<Uint8>(a)); };
    const Case cases[] = {
        {"Copy takes s, alpha 0 included", CBlend::Copy, s(0), opaque, s(0)},
        {"Alpha 0 changes nothing", CBlend::Alpha, s(0), opaque, opaque},
        {"Alpha 0 over transparent changes nothing", CBlend::Alpha, s(0), clear, clear},
        // 200 + 10 * 254 = 2740 / 255 = 10.75; 100 + 5080 = 5180 / 255 = 20.3; 7620 / 255 = 29.9
        {"Alpha 1", CBlend::Alpha, s(1), opaque, CColor(11, 20, 30, 255)},
        {"Alpha 1 over transparent: alpha 1", CBlend::Alpha, s(1), clear, CColor(11, 20, 30, 1)},
        // 25400 + 1280 = 26680 / 255 = 104.6; 12700 + 2560 = 15260 / 255 = 59.8; 3840 / 255 = 15.06
        {"Alpha 127", CBlend::Alpha, s(127), opaque, CColor(105, 60, 15, 255)},
        {"Alpha 127 over transparent", CBlend::Alpha, s(127), clear, CColor(105, 60, 15, 127)},
        // 25600 + 1270 = 26870 / 255 = 105.4; 12800 + 2540 = 15340 / 255 = 60.2; 3810 / 255 = 14.9
        {"Alpha 128", CBlend::Alpha, s(128), opaque, CColor(105, 60, 15, 255)},
        {"Alpha 128 over transparent", CBlend::Alpha, s(128), clear, CColor(105, 60, 15, 128)},
        // 50800 + 10 = 50810 / 255 = 199.3; 25400 + 20 = 25420 / 255 = 99.7; 30 / 255 = 0.1
        {"Alpha 254", CBlend::Alpha, s(254), opaque, CColor(199, 100, 0, 255)},
        {"Alpha 254 over transparent", CBlend::Alpha, s(254), clear, CColor(199, 100, 0, 254)},
        {"Alpha 255 is s", CBlend::Alpha, s(255), clear, s(255)},
        {"Add 0 changes nothing", CBlend::Add, s(0), opaque, opaque},
        // 200 / 255 = 0.78 and 100 / 255 = 0.39
        {"Add 1", CBlend::Add, s(1), opaque, CColor(11, 20, 30, 255)},
        // 25400 / 255 = 99.6 and 12700 / 255 = 49.8
        {"Add 127", CBlend::Add, s(127), opaque, CColor(110, 70, 30, 255)},
        // 25600 / 255 = 100.4 and 12800 / 255 = 50.2
        {"Add 128 keeps the destination's alpha", CBlend::Add, s(128), clear,
         CColor(110, 70, 30, 0)},
        // 50800 / 255 = 199.2 and 25400 / 255 = 99.6
        {"Add 254", CBlend::Add, s(254), opaque, CColor(209, 120, 30, 255)},
        {"Add 255", CBlend::Add, s(255), opaque, CColor(210, 120, 30, 255)},
        {"Add saturates at 255", CBlend::Add, CColor(250, 255, 3, 255), CColor(10, 1, 0, 7),
         CColor(255, 255, 3, 7)},
    };
    for (const Case& c : cases) {
        // First the formula by itself, then the same values through three drawing calls, which
        // shows whether a failure lies in the blend or in the way a shape applies it.
        EXPECT_EQ(Hex(CCanvas::Blend(c.mode, c.s, c.d)), Hex(c.want)) << c.what;
        // And drawn: through Put, a span (FillRect) and a clipped line.
        for (int way = 0; way < 3; ++way) {
            // Three pixels with only the middle one drawn, so the left neighbour shows whether a
            // span or a clipped line started too early.
            std::vector<CColor> memory(Size(3, 1), c.d);
            CCanvas canvas(memory.data(), 3, 1);
            canvas.blend = c.mode;
            if (way == 0) {
                canvas.Put(1, 0, c.s);
            } else if (way == 1) {
                canvas.FillRect(1, 0, 1, 1, c.s);
            } else {
                // The line covers x = 0 to 2 and the clip leaves only x = 1, so this is a line
                // whose start has been cut off.
                canvas.SetClip(1, 0, 1, 1);
                canvas.Line(0, 0, 2, 0, c.s);
            }
            EXPECT_EQ(Hex(memory[1]), Hex(c.want)) << c.what << ", drawn way " << way;
            EXPECT_EQ(memory[0], c.d) << c.what << ", drawn way " << way;
        }
    }
}

// Every alpha with every channel value, against the formulas written the division-free way.
TEST(Blend, EveryAlphaAndChannelValueMatchesTheFormulas) {
    for (int a = 0; a < 256; ++a) {
        for (int v = 0; v < 256; ++v) {
            const auto u = [](int n) { return static_cast<Uint8>(n); };
            // The channels take different values, so swapped channels would show. Multiplying by
            // an odd number modulo 256 runs through all 256 values, which gives blue and alpha of
            // the destination an order unlike that of red and green.
            const CColor s(u(v), u(255 - v), u(v / 2), u(a));
            const CColor d(u(255 - v), u(v), u((v * 7) % 256), u((v * 13) % 256));
            for (const CBlend mode : {CBlend::Copy, CBlend::Alpha, CBlend::Add}) {
                const CColor got = CCanvas::Blend(mode, s, d);
                const CColor want = harness::RefBlend(mode, s, d);
                ASSERT_EQ(got, want)
                    << "mode " << static_cast<int>(mode) << ", s " << Hex(s) << ", d " << Hex(d)
                    << ": " << Hex(got) << ", want " << Hex(want);
            }
            if (a == 255) {
                // Must hold bit for bit, the alpha included, so that opaque drawing leaves no
                // rounding error behind; the same goes for the alpha 0 checks below.
                ASSERT_EQ(CCanvas::Blend(CBlend::Alpha, s, d), s) << "opaque Alpha is Copy";
            }
            if (a == 0) {
                ASSERT_EQ(CCanvas::Blend(CBlend::Alpha, s, d), d) << "alpha 0 changes nothing";
                ASSERT_EQ(CCanvas::Blend(CBlend::Add, s, d), d) << "alpha 0 changes nothing";
            }
        }
    }
}

// The same formulas through a span, which blends a row of pixels in one go: every alpha over
// every destination channel value, for two source colours.
TEST(Blend, SpansMatchTheFormulasForEveryAlphaAndDestination) {
    // One pixel for each destination value: pixel v starts with red and blue v, and green and
    // alpha 255 - v.
    std::vector<CColor> row(256);
    CCanvas canvas(row.data(), 256, 1);
    for (const CBlend mode : {CBlend::Alpha, CBlend::Add}) {
        for (int a = 0; a < 256; ++a) {
            // The alpha of 0 written here is a placeholder; `s` below combines the colour with the
            // alpha being tested.
            for (const CColor ink : {CColor(255, 0, 128, 0), CColor(1, 254, 77, 0)}) {
                const auto u = [](int n) { return static_cast<Uint8>(n); };
                const CColor s(ink.r, ink.g, ink.b, u(a));
                for (int v = 0; v < 256; ++v) {
                    // Refilled before each span, since the span before has blended over the row.
                    row[static_cast<std::size_t>(v)] = CColor(u(v), u(255 - v), u(v), u(255 - v));
                }
                canvas.blend = mode;
                // One call covers the 256 pixels, so the blend for a run of pixels is tested, not
                // 256 single draws.
                canvas.FillRect(0, 0, 256, 1, s);
                for (int v = 0; v < 256; ++v) {
                    // Rebuilt from v, because the row no longer holds the original destination.
                    const CColor d(u(v), u(255 - v), u(v), u(255 - v));
                    const CColor want = harness::RefBlend(mode, s, d);
                    const CColor got = row[static_cast<std::size_t>(v)];
                    ASSERT_EQ(got, want)
                        << "mode " << static_cast<int>(mode) << ", s " << Hex(s) << ", d " << Hex(d)
                        << ": " << Hex(got) << ", want " << Hex(want);
                }
            }
        }
    }
}

// Blits -------------------------------------------------------------------------------------------

// A 3 x 2 image of six opaque colours, named by letter in the grids below:
//   ABC
//   DEF
const CColor kLetters[] = {CColor(200, 10, 10, 255),  CColor(10, 200, 10, 255),
                           CColor(10, 10, 200, 255),  CColor(200, 200, 10, 255),
                           CColor(10, 200, 200, 255), CColor(200, 10, 200, 255)};

CImage LetterImage() {
    CImage image(3, 2);
    for (int i = 0; i < 6; ++i) {
        // Pixel i lies at column i % 3 and row i / 3, so i = 4, the letter E, is at (1, 1).
        image.PutPixel(i % 3, i / 3, kLetters[i]);
    }
    return image;
}

std::vector<std::string> LetterGrid(const std::vector<CColor>& memory, int w, int h) {
    std::vector<std::string> grid(static_cast<std::size_t>(h),
                                  std::string(static_cast<std::size_t>(w), '?'));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const CColor p = memory[static_cast<std::size_t>(y * w + x)];
            char& ch = grid[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            if (p == kPaper) {
                ch = '.';
            }
            for (int i = 0; i < 6; ++i) {
                if (p == kLetters[i]) {
                    ch = static_cast<char>('A' + i);
                }
            }
        }
    }
    return grid;
}

// Blit options, one setting at a time.
struct Opts {
    CBlitOptions o;
    // The setters return the object itself so that calls can be chained on a temporary; ending
    // with .o copies the options out before the temporary is gone.
    Opts& Src(int x, int y, int w, int h) {
        o.srcX = x;
        o.srcY = y;
        o.srcW = w;
        o.srcH = h;
        return *this;
    }
    Opts& Flip(bool x, bool y) {
        o.flipX = x;
        o.flipY = y;
        return *this;
    }
    Opts& Scale(int s) {
        o.scale = s;
        return *this;
    }
    Opts& Key(CColor k) {
        // Sets the flag along with the colour, as the key has no effect while `keyed` is false.
        o.keyed = true;
        o.key = k;
        return *this;
    }
    Opts& Tint(CColor t) {
        o.tint = t;
        return *this;
    }
};

// A part is cut to the image first and then placed: (-1, 1, 3, 5) becomes D and E, with D at the
// blit's own x, not one further right. Flips mirror the part within its rectangle before the
// canvas cuts it, and a scaled pixel may be cut inside its block: at x = -1 with scale 3, A covers
// -1 to 1 and shows twice.
TEST(Blit, TinyFixtures) {
    struct Case {
        const char* what;
        int x, y;
        CBlitOptions o;
        std::vector<std::string> want;  // the canvas's size too
    };
    // E, at (1, 1), has no other pixel of its colour in the image, so keying it out leaves a
    // single hole.
    const CColor e = kLetters[4];
    // clang-format off
    const Case cases[] = {
        {"at (1, 1)", 1, 1, Opts().o, {"........", ".ABC....", ".DEF....", "........", "........"}},
        {"cut by the left edge", -1, 1, Opts().o, {"........", "BC......", "EF......", "........", "........"}},
        {"cut by the right edge", 6, 0, Opts().o, {"......AB", "......DE", "........", "........", "........"}},
        {"cut by the top edge", 2, -1, Opts().o, {"..DEF...", "........", "........", "........", "........"}},
        {"cut by the bottom edge", 0, 4, Opts().o, {"........", "........", "........", "........", "ABC....."}},
        {"cut on every side", -1, -1, Opts().o, {"E"}},
        {"mirrored left to right", 0, 0, Opts().Flip(true, false).o, {"CBA.", "FED.", "...."}},
        {"mirrored top to bottom", 0, 0, Opts().Flip(false, true).o, {"DEF.", "ABC.", "...."}},
        {"mirrored both ways", 0, 0, Opts().Flip(true, true).o, {"FED.", "CBA.", "...."}},
        {"scaled by 2", 1, 0, Opts().Scale(2).o, {".AABBCC.", ".AABBCC.", ".DDEEFF.", ".DDEEFF.", "........"}},
        {"scaled by 3, cut by the left edge in a block", -1, 0, Opts().Scale(3).o,
         {"AABBBCCC", "AABBBCCC", "AABBBCCC", "DDEEEFFF", "DDEEEFFF"}},
        {"scaled by 2, mirrored, cut by the left edge", -1, 0, Opts().Scale(2).Flip(true, false).o,
         {"CBBAA...", "CBBAA...", "FEEDD...", "FEEDD...", "........"}},
        {"mirrored top to bottom, cut by the top edge", 0, -1, Opts().Flip(false, true).o,
         {"ABC.....", "........", "........", "........", "........"}},
        {"scaled by 2, mirrored top to bottom, cut by the top edge", 0, -1, Opts().Scale(2).Flip(false, true).o,
         {"DDEEFF..", "AABBCC..", "AABBCC..", "........", "........"}},
        {"a part of the image", 0, 0, Opts().Src(1, 0, 2, 2).o, {"BC..", "EF..", "...."}},
        {"a part reaching past the image, cut to it", 2, 2, Opts().Src(-1, 1, 3, 5).o,
         {"......", "......", "..DE..", "......"}},
        {"a negative width reaches the right edge", 0, 0, Opts().Src(1, 0, -1, 1).o, {"BC..", "...."}},
        {"a part outside the image draws nothing", 0, 0, Opts().Src(3, 0, 2, 2).o, {"....", "...."}},
        {"a part below the image draws nothing", 0, 0, Opts().Src(0, 2, 2, 2).o, {"....", "...."}},
        {"a part of zero width draws nothing", 0, 0, Opts().Src(0, 0, 0, 2).o, {"....", "...."}},
        {"scale 0 draws nothing", 0, 0, Opts().Scale(0).o, {"....", "...."}},
        {"scale -1 draws nothing", 0, 0, Opts().Scale(-1).o, {"....", "...."}},
        {"keyed: the key's pixels are skipped", 1, 0, Opts().Key(e).o, {".ABC", ".D.F"}},
        {"keyed: a key that differs in alpha skips nothing", 1, 0,
         Opts().Key(CColor(e.r, e.g, e.b, 254)).o, {".ABC", ".DEF"}},
        {"keyed, scaled and mirrored", 0, 0, Opts().Key(e).Scale(2).Flip(true, true).o,
         {"FF..DD", "FF..DD", "CCBBAA", "CCBBAA"}},
        {"an opaque white tint changes nothing", 0, 0, Opts().Tint(CColor(255, 255, 255, 255)).o,
         {"ABC", "DEF"}},
    };
    // clang-format on
    const CImage image = LetterImage();
    for (const Case& c : cases) {
        // The expected grid sets the canvas's size, so some cases use a canvas just large enough,
        // down to the single pixel of the one cut on all four sides.
        const int h = static_cast<int>(c.want.size());
        const int w = static_cast<int>(c.want[0].size());
        // The image is opaque and the only tint is opaque white, so Alpha has nothing to mix and
        // must give what Copy gives.
        for (const CBlend blend : {CBlend::Copy, CBlend::Alpha}) {  // opaque: the same
            std::vector<CColor> memory(Size(w, h), kPaper);
            CCanvas canvas(memory.data(), w, h);
            canvas.blend = blend;
            canvas.Blit(image, c.x, c.y, c.o);
            EXPECT_EQ(Rows(LetterGrid(memory, w, h)), Rows(c.want))
                << c.what << ", blend " << static_cast<int>(blend);
        }
    }
    // The two-argument form is the default options.
    std::vector<CColor> memory(Size(4, 3), kPaper);
    CCanvas canvas(memory.data(), 4, 3);
    canvas.Blit(image, 1, 1);
    EXPECT_EQ(Rows(LetterGrid(memory, 4, 3)), Rows({"....", ".ABC", ".DEF"}));
}

TEST(Blit, TintMultipliesEveryChannelThenBlends) {
    CImage image(1, 1);
    image.PutPixel(0, 0, CColor(200, 100, 1, 255));
    CBlitOptions o;
    // The tint's alpha scales the image's alpha as its colours scale the colours, so an opaque
    // image becomes half transparent.
    o.tint = CColor(128, 255, 127, 128);
    // 200 * 128 / 255 = 100.4, 100 * 255 / 255 = 100, 1 * 127 / 255 = 0.498, 255 * 128 / 255 = 128.
    std::vector<CColor> memory(1, CColor(10, 20, 30, 255));
    CCanvas canvas(memory.data(), 1, 1);
    // Copy stores the tinted colour as it is, alpha 128 included, which makes the result of the
    // multiplication visible before the blend is involved.
    canvas.Blit(image, 0, 0, o);
    EXPECT_EQ(Hex(memory[0]), Hex(CColor(100, 100, 0, 128))) << "Copy";
    // Then (100, 100, 0, 128) over (10, 20, 30): 12800 + 1270 = 14070 / 255 = 55.2,
    // 12800 + 2540 = 15340 / 255 = 60.2, 3810 / 255 = 14.9.
    memory[0] = CColor(10, 20, 30, 255);
    // The pixel was reset just above, because the Copy pass has replaced the destination that the
    // worked numbers start from.
    canvas.blend = CBlend::Alpha;
    canvas.Blit(image, 0, 0, o);
    EXPECT_EQ(Hex(memory[0]), Hex(CColor(55, 60, 15, 255))) << "Alpha";
}

// An image blitted onto its own pixels draws what a copy of it would, however source and
// destination overlap.
TEST(Blit, OntoItsOwnPixelsDrawsWhatACopyWould) {
    struct Case {
        const char* what;
        int x, y;
        Opts o;
        CBlend blend = CBlend::Copy;
        int offset = 0;  // the canvas starts this many pixels into the image
    };
    const Case cases[] = {
        {"shifted right and down", 4, 3, Opts().Src(2, 2, 6, 5)},
        {"shifted left and up", 2, 1, Opts().Src(4, 3, 6, 5)},
        {"shifted right by one, the whole image", 1, 0, Opts()},
        {"shifted down by one, the whole image", 0, 1, Opts()},
        {"scaled by 2 over itself", 2, 2, Opts().Src(1, 1, 5, 4).Scale(2)},
        {"scaled by 3, shifted left and up", -1, -1, Opts().Src(2, 2, 4, 3).Scale(3)},
        {"mirrored both ways over itself", 1, 1, Opts().Flip(true, true)},
        {"mirrored left to right, shifted left", -2, 0, Opts().Flip(true, false)},
        {"mirrored, scaled, keyed and blended", 3, 2,
         Opts().Src(0, 0, 7, 6).Flip(false, true).Scale(2).Key(CColor(0u)), CBlend::Alpha},
        {"onto a canvas one row further on in the same pixels", 0, 0, Opts(), CBlend::Copy, 12},
        {"onto a canvas one pixel further on", 0, 0, Opts().Flip(true, false), CBlend::Add, 1},
    };
    Rng r(31337);
    for (const Case& c : cases) {
        // Transparent black is the key that one case uses, so the random image holds some pixels
        // for it to skip.
        CImage image = RandomImage(r, 12, 9, CColor(0u));
        const CImage before = image;
        CImage want = image;
        // Each started row of offset costs the canvas one row, so it cannot run past the image's
        // 108 pixels: offset 0 leaves 9 rows, while 1 and 12 both leave 8, and 1 + 96 = 97 still
        // fits.
        const int rows = 9 - (c.offset + 11) / 12;
        CCanvas wantCanvas(want.Pixels() + c.offset, 12, rows);
        wantCanvas.blend = c.blend;
        // The expected picture is blitted from `before`, whose pixels are separate from `want`, so
        // no source pixel can be overwritten before it is read.
        wantCanvas.Blit(before, c.x, c.y, c.o.o);
        CCanvas canvas(image.Pixels() + c.offset, 12, rows);
        canvas.blend = c.blend;
        // Here source and destination are the same memory. A plain pixel-by-pixel copy would read
        // pixels it had already drawn when the destination lies further on.
        canvas.Blit(image, c.x, c.y, c.o.o);
        // Compares the whole image, so pixels before the canvas's start or after its last row must
        // also be unchanged.
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 12; ++x) {
                ASSERT_EQ(Hex(image.GetPixel(x, y)), Hex(want.GetPixel(x, y)))
                    << c.what << ": (" << x << ", " << y << ")";
            }
        }
    }
}

// The same for every blit onto any canvas over the image's memory: starting at any byte of it,
// with rows of any width, through a clip, with every option and blend.
TEST(Blit, OntoAnyCanvasOverItsOwnPixelsDrawsWhatACopyWould) {
    Rng r(8128);
    for (int n = 0; n < 20000; ++n) {
        const int w = r.In(1, 10);
        const int h = r.In(1, 8);
        const CImage before = RandomImage(r, w, h, CColor(0u));
        const int bytes = w * h * static_cast<int>(sizeof(CColor));
        const int offset = r.OneIn(2) ? 0 : r.In(0, bytes - static_cast<int>(sizeof(CColor)));
        const int cw = r.OneIn(2) ? w : r.In(1, w + 3);
        const int ch = (bytes - offset) / static_cast<int>(sizeof(CColor)) / cw;
        Opts o;
        if (r.OneIn(2)) {
            o.Src(r.In(-2, w), r.In(-2, h), r.In(-1, w + 1), r.In(-1, h + 1));
        }
        o.Flip(r.OneIn(2), r.OneIn(2)).Scale(r.OneIn(3) ? r.In(2, 4) : 1);
        if (r.OneIn(3)) {
            o.Tint(r.Color());
        }
        if (r.OneIn(3)) {
            o.Key(before.GetPixel(r.In(0, w - 1), r.In(0, h - 1)));
        }
        const CBlend blend = r.Blend();
        const int x = r.In(-3 * w, cw + 1);
        const int y = r.In(-3 * h, ch + 1);
        const bool clipped = r.OneIn(4);
        const Clip clip{r.In(-1, cw), r.In(-1, ch), r.In(0, cw + 1), r.In(0, ch + 1)};
        const auto draw = [&](CImage& onto, const CImage& from) {
            CCanvas canvas(
                reinterpret_cast<CColor*>(reinterpret_cast<unsigned char*>(onto.Pixels()) + offset),
                cw, ch);
            if (clipped) {
                canvas.SetClip(clip.x, clip.y, clip.w, clip.h);
            }
            canvas.blend = blend;
            canvas.Blit(from, x, y, o.o);
        };
        CImage want = before;
        draw(want, before);
        CImage image = before;
        draw(image, image);
        for (int py = 0; py < h; ++py) {
            for (int px = 0; px < w; ++px) {
                ASSERT_EQ(Hex(image.GetPixel(px, py)), Hex(want.GetPixel(px, py)))
                    << Describe(o.o, x, y) << ", blend " << static_cast<int>(blend) << " onto "
                    << cw << " x " << ch << " from byte " << offset << " of a " << w << " x " << h
                    << " image: (" << px << ", " << py << ")";
            }
        }
    }
}

// A blit onto its own pixels takes memory only where the pixels it reads and the pixels it
// writes overlap, and then no more than it draws: one row of the part it reads where the rows can
// go in an order that reads each one before any is written over it, that whole part otherwise.
TEST(Blit, OntoItsOwnPixelsTakesNoMoreMemoryThanItDraws) {
    // The top-left corner of a large image onto its bottom-right corner: 4 pixels, no overlap.
    {
        CImage image(8192, 8192);
        const CColor corner[] = {kLetters[0], kLetters[1], kLetters[2], kLetters[3]};
        image.PutPixel(0, 0, corner[0]);
        image.PutPixel(1, 0, corner[1]);
        image.PutPixel(0, 1, corner[2]);
        image.PutPixel(1, 1, corner[3]);
        CCanvas canvas = image.Canvas();
        harness::bytesAllocated = 0;
        canvas.Blit(image, 8190, 8190);
        EXPECT_EQ(harness::bytesAllocated.load(), 0) << "bytes asked for";
        EXPECT_EQ(image.GetPixel(8190, 8190), corner[0]);
        EXPECT_EQ(image.GetPixel(8191, 8190), corner[1]);
        EXPECT_EQ(image.GetPixel(8190, 8191), corner[2]);
        EXPECT_EQ(image.GetPixel(8191, 8191), corner[3]);
        EXPECT_EQ(image.GetPixel(8189, 8190), CColor(0, 0, 0, 0));
        EXPECT_EQ(image.GetPixel(8190, 8189), CColor(0, 0, 0, 0));
    }
    constexpr int kW = 300;
    constexpr int kH = 200;
    constexpr long long kRow = kW * sizeof(CColor);
    struct Case {
        const char* what;
        int x, y;
        Opts o;
        long long most;  // bytes
    };
    const Case cases[] = {
        {"apart: a corner onto the opposite corner", 290, 190, Opts().Src(0, 0, 10, 10), 0},
        {"shifted right by one", 1, 0, Opts(), kRow},
        {"shifted left and up by one", -1, -1, Opts(), kRow},
        {"shifted down by one", 0, 1, Opts(), kRow},
        {"shifted up by one, mirrored left to right", 0, -1, Opts().Flip(true, false), kRow},
        {"mirrored left to right over itself", 0, 0, Opts().Flip(true, false), kRow},
        {"scaled by 2 from the top-left", 0, 0, Opts().Scale(2), kRow},
        {"scaled by 3, mirrored left to right, shifted left and up", -5, -7,
         Opts().Scale(3).Flip(true, false), kRow},
        {"mirrored top to bottom over itself: the whole part", 0, 0, Opts().Flip(false, true),
         kRow * kH},
        {"a 10 x 10 part mirrored top to bottom beside itself, its rows touching: a row", 10, 0,
         Opts().Src(0, 0, 10, 10).Flip(false, true), 10 * sizeof(CColor)},
        {"a 10 x 10 part mirrored top to bottom over itself: that part", 5, 5,
         Opts().Src(0, 0, 10, 10).Flip(false, true), 10 * 10 * sizeof(CColor)},
        {"scaled by 2, mirrored top to bottom, cut by the canvas: the part it reads", 0, 0,
         Opts().Scale(2).Flip(false, true), (kW / 2) * (kH / 2) * sizeof(CColor)},
    };
    Rng r(4711);
    const CImage before = RandomImage(r, kW, kH, CColor(0u));
    for (const Case& c : cases) {
        CImage want = before;
        want.Canvas().Blit(before, c.x, c.y, c.o.o);
        CImage image = before;
        CCanvas canvas = image.Canvas();
        harness::bytesAllocated = 0;
        canvas.Blit(image, c.x, c.y, c.o.o);
        EXPECT_LE(harness::bytesAllocated.load(), c.most) << c.what << ": bytes asked for";
        const CColor* got = image.Pixels();
        EXPECT_TRUE(std::equal(got, got + Size(kW, kH), want.Pixels())) << c.what;
    }
}

// With no memory to be had, drawing goes on: nothing but a blit onto its own overlapping pixels
// asks for memory, and such a blit then draws nothing.
TEST(Canvas, WithoutMemoryDrawingGoesOn) {
    Rng r(5);
    const CImage before = RandomImage(r, 40, 30, CColor(0u));
    const CImage sprite = RandomImage(r, 7, 5, CColor(0u));
    CImage image = before;
    CCanvas canvas = image.Canvas();
    harness::refuseAllocations = true;
    canvas.Blit(image, 1, 0);
    canvas.Blit(image, 0, 0, Opts().Flip(false, true).o);
    harness::refuseAllocations = false;
    EXPECT_TRUE(std::equal(image.Pixels(), image.Pixels() + Size(40, 30), before.Pixels()))
        << "a self-blit without its memory drew";

    // Everything else draws as it does with memory, asking for none.
    const auto draw = [&sprite](CCanvas& c, CImage& own) {
        c.SetClip(30, 0, 10, 10);
        c.Clear(kSolid);
        c.ResetClip();
        c.blend = CBlend::Alpha;
        c.Put(3, 4, kInk);
        c.Line(-5, 2, 50, 20, kInk);
        c.FillRect(2, 2, 10, 6, kInk);
        c.Rect(5, 5, 20, 12, kInk);
        c.FillCircle(20, 15, 9, kInk);
        c.Circle(20, 15, 12, kInk);
        c.FillTriangle(0, 0, 39, 5, 10, 29, kInk);
        c.Triangle(0, 0, 39, 5, 10, 29, kInk);
        c.Print(1, 1, "Grüße", kInk, 2);
        c.Blit(sprite, 3, 3, Opts().Scale(2).Flip(true, true).Tint(kInk).o);
        c.Blit(own, 30, 25, Opts().Src(0, 0, 5, 5).o);  // its own pixels, apart
    };
    CImage want = before;
    CCanvas wantCanvas = want.Canvas();
    draw(wantCanvas, want);
    harness::bytesAllocated = 0;
    harness::refuseAllocations = true;
    draw(canvas, image);
    harness::refuseAllocations = false;
    EXPECT_EQ(harness::bytesAllocated.load(), 0) << "bytes asked for";
    EXPECT_TRUE(std::equal(image.Pixels(), image.Pixels() + Size(40, 30), want.Pixels()));
}

// Blit positions, parts and scales at the ends of the int range.
TEST(CanvasExtremes, BlitTakesAnyIntArguments) {
    constexpr int kW = 10;
    constexpr int kH = 7;
    // Opaque letters make any visible pixel traceable to its source, even where one image pixel is
    // enlarged past the size of the canvas.
    const CImage image = LetterImage();
    struct Case {
        const char* what;
        int x, y;
        CBlitOptions o;
        // A letter: it fills the clip from (fromX, fromY) on ('.': nothing). 0: what the
        // reference draws.
        char fill = 0;
        // Where the enlarged pixel begins on the canvas; zero for blocks that start off the top or
        // left and cover the canvas from its first pixel.
        int fromX = 0;
        int fromY = 0;
    };
    const Case cases[] = {
        {"at INT_MAX, 0", INT_MAX, 0, Opts().o},
        {"at INT_MIN, 0", INT_MIN, 0, Opts().o},
        {"at 0, INT_MAX", 0, INT_MAX, Opts().o},
        {"at INT_MIN, INT_MIN", INT_MIN, INT_MIN, Opts().Flip(true, true).o},
        {"at INT_MAX - 1, INT_MAX - 1, scaled", INT_MAX - 1, INT_MAX - 1, Opts().Scale(3).o},
        {"at -2, -1, mirrored", -2, -1, Opts().Flip(true, true).o},
        {"part from INT_MIN, INT_MAX wide: ends at -1", 1, 1, Opts().Src(INT_MIN, 0, INT_MAX, 2).o},
        {"part from INT_MIN, to the right edge", 1, 1, Opts().Src(INT_MIN, INT_MIN, -1, -1).o},
        {"part from INT_MAX", 1, 1, Opts().Src(INT_MAX, INT_MAX, 2, 2).o},
        {"part from 1, INT_MAX wide", 1, 1, Opts().Src(1, 0, INT_MAX, INT_MAX).o},
        {"part from INT_MIN, INT_MIN tall", 1, 1, Opts().Src(0, INT_MIN, 3, INT_MIN).o},
        {"scale INT_MIN", 0, 0, Opts().Scale(INT_MIN).o},
        {"scale INT_MAX at the origin: pixel A", 0, 0, Opts().Scale(INT_MAX).o, 'A'},
        {"scale INT_MAX from 5, 3: pixel A from there", 5, 3, Opts().Scale(INT_MAX).o, 'A', 5, 3},
        // Block 1 of each axis covers -1 ... INT_MAX - 2.
        {"scale INT_MAX from INT_MIN: pixel E", INT_MIN, INT_MIN, Opts().Scale(INT_MAX).o, 'E'},
        {"scale INT_MAX from INT_MIN, mirrored: pixel B", INT_MIN, 0,
         Opts().Scale(INT_MAX).Flip(true, false).o, 'B'},
        {"scale INT_MAX at INT_MAX: nothing", INT_MAX, INT_MAX, Opts().Scale(INT_MAX).o, '.'},
    };
    // The second clip starts at (1, 2), so a block that covers the canvas has to be cut on all
    // four sides.
    const std::optional<Clip> clips[] = {std::nullopt, Clip{1, 2, 7, 4}};
    for (const std::optional<Clip>& clip : clips) {
        for (const Case& c : cases) {
            std::vector<CColor> memory(Size(kW, kH), kPaper);
            CCanvas canvas(memory.data(), kW, kH);
            Box box{0, 0, kW, kH};
            if (clip) {
                canvas.SetClip(clip->x, clip->y, clip->w, clip->h);
                box = ExpectedClip(kW, kH, *clip);
            }
            canvas.Blit(image, c.x, c.y, c.o);
            std::vector<std::string> want;
            // For the largest scale the answer is written down directly: a block INT_MAX wide is
            // larger than the canvas, so one letter, or none, accounts for what is visible.
            if (c.fill != 0) {
                for (int y = 0; y < kH; ++y) {
                    want.emplace_back(kW, '.');
                    for (int x = 0; x < kW; ++x) {
                        // The block has no end within the canvas, so only its start and the clip
                        // bound it.
                        if (x >= c.fromX && y >= c.fromY && box.Has(x, y)) {
                            want.back()[static_cast<std::size_t>(x)] = c.fill;
                        }
                    }
                }
            } else {
                RefCanvas ref(kW, kH, kPaper);
                // The box has already been cut to the canvas, so its values fit in int.
                ref.clipX0 = static_cast<int>(box.x0);
                ref.clipY0 = static_cast<int>(box.y0);
                ref.clipX1 = static_cast<int>(box.x1);
                ref.clipY1 = static_cast<int>(box.y1);
                ref.Blit(image, c.x, c.y, c.o);
                want = LetterGrid(ref.pixels, kW, kH);
            }
            EXPECT_EQ(Rows(LetterGrid(memory, kW, kH)), Rows(want))
                << c.what << (clip ? " with a clip" : "");
        }
    }
}

// Views: pitch, Sub, Get and blits from any pixels
// -------------------------------------------------

const CColor kGuard(
    0x5A0FF1CEu);  // what the pixels outside a view hold: no operation may touch them

// A w x h canvas inside memory of its own whose rows start `pitch` pixels apart, `lead` pixels
// into the memory and with a row of guard pixels after it: every pixel that is not the canvas's
// (the lead, the pitch - w pixels after each row, the row after) holds kGuard.
struct Pitched {
    int w, h, pitch, lead;
    std::vector<CColor> memory;
    Pitched(int width, int height, int rowPitch, int leading)
        : w(width),
          h(height),
          pitch(rowPitch),
          lead(leading),
          memory(static_cast<std::size_t>(leading) + Size(rowPitch, height + 1), kGuard) {}
    CCanvas Canvas() { return CCanvas(memory.data() + lead, w, h, pitch); }
    CColor& At(int x, int y) { return memory[static_cast<std::size_t>(lead + y * pitch + x)]; }
    // The first pixel that is not the canvas's and no longer holds kGuard, or "".
    std::string TouchedGuard() const {
        for (std::size_t i = 0; i < memory.size(); ++i) {
            const long long k = static_cast<long long>(i) - lead;
            const bool own = k >= 0 && k / pitch < h && k % pitch < w;
            if (!own && memory[i] != kGuard) {
                return "guard pixel " + std::to_string(i) + " (" + std::to_string(k % pitch) +
                       ", " + std::to_string(k / pitch) + " from the canvas's corner) is " +
                       Hex(memory[i]);
            }
        }
        return "";
    }
};

// Any bytes for Print: letters, a new line, a character the font lacks, an ill-formed part.
std::string RandomText(Rng& r) {
    static const char* const pieces[] = {"A",  "g",    "#", "\n", "\xC3\x89", "\xE2\x96\x88",
                                         "\t", "\x80", "Wq"};
    std::string text;
    for (int n = r.In(0, 5); n > 0; --n) {
        text += pieces[r.In(0, 8)];
    }
    return text;
}

// A pitched canvas, alone or a Sub of a larger pitched array, drawn on with every operation
// exactly as a plain w x h canvas is (same pixels, clip, blend and drawing), and never touching a
// pixel between its rows or around it.
TEST(CanvasView, EveryOperationOnAPitchedCanvasDrawsWhatAPlainOneDraws) {
    Rng r(5150);
    const CImage sprite = RandomImage(r, 5, 4, CColor(0u));
    for (int trial = 0; trial < 400; ++trial) {
        const int w = r.In(1, 40);
        const int h = r.In(1, 30);
        std::vector<CColor> plain(Size(w, h));
        for (CColor& p : plain) {
            p = r.Color();
        }
        // Either the canvas itself is pitched, or it is the part (sx, sy) of a larger array.
        const bool sub = r.OneIn(2);
        const int sx = sub ? r.In(0, 6) : 0;
        const int sy = sub ? r.In(0, 4) : 0;
        const int aw = w + sx + (sub ? r.In(0, 4) : 0);
        const int ah = h + sy + (sub ? r.In(0, 3) : 0);
        Pitched array(aw, ah, aw + r.In(0, 5), r.In(0, 7));
        CCanvas canvas = array.Canvas();
        if (sub) {
            // Pixels of the array outside the part are guards too.
            array.w = w;
            array.h = h;
            array.lead += sy * array.pitch + sx;
            canvas = canvas.Sub(sx, sy, w, h);
            ASSERT_EQ(canvas.pixels, &array.At(0, 0));
            ASSERT_EQ(canvas.width, w);
            ASSERT_EQ(canvas.height, h);
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                array.At(x, y) = plain[static_cast<std::size_t>(y * w + x)];
            }
        }
        CCanvas want(plain.data(), w, h);
        if (r.OneIn(2)) {
            const Clip clip{r.In(-3, w), r.In(-3, h), r.In(0, w + 3), r.In(0, h + 3)};
            canvas.SetClip(clip.x, clip.y, clip.w, clip.h);
            want.SetClip(clip.x, clip.y, clip.w, clip.h);
        }
        std::string what;
        for (int n = 0; n < 6; ++n) {
            canvas.blend = want.blend = r.Blend();
            const CColor ink = r.OneIn(3) ? kSolid : r.Color();
            const int op = r.In(0, 9);
            if (op < 7) {
                Shape s = RandomShape(r, w, h, 6);
                if (r.OneIn(2) && s.kind->id == ShapeId::Line) {  // both ends inside: the fast path
                    s.v[0] = r.In(0, w - 1);
                    s.v[1] = r.In(0, h - 1);
                    s.v[2] = r.In(0, w - 1);
                    s.v[3] = r.In(0, h - 1);
                }
                Draw(canvas, s, ink);
                Draw(want, s, ink);
                what = Describe(s);
            } else if (op == 7) {
                canvas.Clear(ink);
                want.Clear(ink);
                what = "Clear";
            } else if (op == 8) {
                const std::string text = RandomText(r);
                const int x = r.In(-8, w), y = r.In(-14, h), scale = r.OneIn(3) ? r.In(2, 3) : 1;
                EXPECT_EQ(canvas.Print(x, y, text.c_str(), ink, scale),
                          want.Print(x, y, text.c_str(), ink, scale));
                what = "Print at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            } else {
                Opts o;
                o.Flip(r.OneIn(2), r.OneIn(2)).Scale(r.In(1, 3));
                if (r.OneIn(2)) {
                    o.Src(r.In(-1, 3), r.In(-1, 3), r.In(-1, 5), r.In(-1, 4));
                }
                const int x = r.In(-6, w), y = r.In(-6, h);
                canvas.Blit(sprite, x, y, o.o);
                want.Blit(sprite, x, y, o.o);
                what = Describe(o.o, x, y);
            }
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    ASSERT_EQ(Hex(array.At(x, y)), Hex(plain[static_cast<std::size_t>(y * w + x)]))
                        << what << " at (" << x << ", " << y << ") of a " << w << " x " << h
                        << " canvas, pitch " << array.pitch << (sub ? ", a Sub" : "") << ", blend "
                        << static_cast<int>(canvas.blend);
                }
            }
            ASSERT_EQ(array.TouchedGuard(), "")
                << what << " on a " << w << " x " << h << " canvas, pitch " << array.pitch;
        }
    }
}

// Sub keeps the part of the rectangle inside the array, whatever the clip, and is empty when
// nothing is left; its pixels are the array's there, the pitch and blend the same, its clip the
// whole part.
TEST(CanvasView, SubIsThePartOfTheRectangleInsideTheArray) {
    constexpr int kW = 10;
    constexpr int kH = 8;
    Pitched array(kW, kH, 13, 0);
    CCanvas canvas = array.Canvas();
    canvas.SetClip(2, 2, 3, 3);  // plays no part
    canvas.blend = CBlend::Add;
    struct Case {
        int x, y, w, h;
        int wantX, wantY, wantW, wantH;  // wantW = 0: empty
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, kW, kH, 0, 0, kW, kH},
        {2, 3, 4, 2, 2, 3, 4, 2},
        {-3, -2, 5, 4, 0, 0, 2, 2},
        {7, 6, 10, 10, 7, 6, 3, 2},
        {-5, -5, 100, 100, 0, 0, kW, kH},
        {9, 7, 1, 1, 9, 7, 1, 1},
        {10, 0, 1, 1, 0, 0, 0, 0},
        {0, 8, 1, 1, 0, 0, 0, 0},
        {-1, 0, 1, 5, 0, 0, 0, 0},
        {3, 3, 0, 2, 0, 0, 0, 0},
        {3, 3, 2, -1, 0, 0, 0, 0},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 0, 0},
        {INT_MIN, 0, INT_MAX, 3, 0, 0, 0, 0},
        {-1, -1, INT_MAX, INT_MAX, 0, 0, kW, kH},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0, 0, 0, 0},
        {5, 4, INT_MAX, INT_MAX, 5, 4, 5, 4},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN, 0, 0, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        const CCanvas sub = canvas.Sub(c.x, c.y, c.w, c.h);
        const std::string what = "Sub(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " +
                                 std::to_string(c.w) + ", " + std::to_string(c.h) + ")";
        EXPECT_EQ(sub.blend, CBlend::Add) << what;
        if (c.wantW == 0) {
            EXPECT_EQ(sub.pixels, nullptr) << what;
            EXPECT_EQ(sub.width, 0) << what;
            EXPECT_EQ(sub.height, 0) << what;
            EXPECT_EQ(sub.pitch, 0) << what;
            continue;
        }
        EXPECT_EQ(sub.pixels, &array.At(c.wantX, c.wantY)) << what;
        EXPECT_EQ(sub.width, c.wantW) << what;
        EXPECT_EQ(sub.height, c.wantH) << what;
        EXPECT_EQ(sub.pitch, 13) << what;
        EXPECT_EQ(sub.ClipX(), 0) << what;
        EXPECT_EQ(sub.ClipY(), 0) << what;
        EXPECT_EQ(sub.ClipW(), c.wantW) << what;
        EXPECT_EQ(sub.ClipH(), c.wantH) << what;
    }
    // Drawing on a Sub of a Sub draws on that part of the array alone, and an empty Sub draws
    // nothing.
    CCanvas inner = canvas.Sub(1, 2, 8, 5).Sub(2, -1, 3, 3);
    inner.blend = CBlend::Copy;
    inner.FillRect(-100, -100, 1000, 1000, kInk);
    CCanvas empty = canvas.Sub(20, 0, 5, 5);
    empty.Clear(kInk);
    empty.FillRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, kInk);
    empty.Put(0, 0, kInk);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            EXPECT_EQ(array.At(x, y), x >= 3 && x < 6 && y >= 2 && y < 4 ? kInk : kGuard)
                << "(" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(array.TouchedGuard(), "");
    // A canvas without pixels has no part.
    EXPECT_EQ(CCanvas(nullptr, 5, 5).Sub(0, 0, 2, 2).width, 0);
}

// Get reads the array, clip or not; outside it, and between its rows, it gives transparent
// black.
TEST(CanvasView, GetReadsThePixelInsideTheArrayOnly) {
    Pitched array(6, 4, 9, 2);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            array.At(x, y) = CColor(static_cast<Uint8>(x), static_cast<Uint8>(y), 7, 255);
        }
    }
    CCanvas canvas = array.Canvas();
    canvas.SetClip(1, 1, 1, 1);
    struct Case {
        int x, y;
        bool inside;
    };
    const Case cases[] = {{0, 0, true},       {5, 0, true},        {0, 3, true},
                          {5, 3, true},       {2, 1, true},        {6, 0, false},
                          {0, 4, false},      {-1, 0, false},      {0, -1, false},
                          {6, 3, false},      {INT_MAX, 0, false}, {INT_MIN, INT_MIN, false},
                          {0, INT_MAX, false}};
    for (const Case& c : cases) {
        const CColor want = c.inside
                                ? CColor(static_cast<Uint8>(c.x), static_cast<Uint8>(c.y), 7, 255)
                                : CColor(0u);
        EXPECT_EQ(Hex(canvas.Get(c.x, c.y)), Hex(want)) << "(" << c.x << ", " << c.y << ")";
    }
    EXPECT_EQ(Hex(canvas.Sub(2, 1, 9, 9).Get(3, 2)), Hex(CColor(5, 3, 7, 255)));
    EXPECT_EQ(Hex(canvas.Sub(2, 1, 9, 9).Get(4, 0)), Hex(CColor(0u)));
    EXPECT_EQ(Hex(CCanvas().Get(0, 0)), Hex(CColor(0u)));
}

// A pitch below the width is the caller's mistake: nothing is drawn, read or copied.
TEST(CanvasView, APitchBelowTheWidthHasNoPixels) {
    std::vector<CColor> memory(Size(8, 4), kPaper);
    CCanvas canvas(memory.data(), 8, 4, 7);
    EXPECT_EQ(canvas.ClipW() * canvas.ClipH(), 0);
    const CImage sprite = LetterImage();
    canvas.Clear(kInk);
    canvas.Put(1, 1, kInk);
    canvas.Line(0, 0, 7, 3, kInk);
    canvas.FillRect(0, 0, 8, 4, kInk);
    canvas.Rect(0, 0, 8, 4, kInk);
    canvas.FillCircle(3, 2, 3, kInk);
    canvas.Circle(3, 2, 3, kInk);
    canvas.FillTriangle(0, 0, 7, 0, 0, 3, kInk);
    canvas.Triangle(0, 0, 7, 0, 0, 3, kInk);
    canvas.Print(0, 0, "#", kInk);
    canvas.Blit(sprite, 0, 0);
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](CColor p) { return p == kPaper; }));
    EXPECT_EQ(Hex(canvas.Get(0, 0)), Hex(CColor(0u)));
    EXPECT_EQ(canvas.Sub(0, 0, 2, 2).pixels, nullptr);
    // As a source: nothing drawn, and a 0 x 0 copy.
    std::vector<CColor> other(Size(8, 4), kPaper);
    CCanvas(other.data(), 8, 4).Blit(canvas, 0, 0);
    EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](CColor p) { return p == kPaper; }));
    const CImage copy(canvas);
    EXPECT_EQ(copy.Width() * copy.Height(), 0);
}

// What a blit reads: a Sub of a sprite sheet (a part of an image or of its canvas) is its cell
// alone, the options' part clipped to the cell; a canvas (the screen's, a pitched one) is its
// array. Each draws what a blit of a copy of those pixels draws.
TEST(CanvasView, BlitsReadAnyView) {
    Rng r(2468);
    // A sheet of 4 x 2 cells of 3 x 2 pixels.
    CImage sheet = RandomImage(r, 12, 4, CColor(0u));
    const auto cell = [&sheet](int cx, int cy) {
        CImage copy(3, 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                copy.PutPixel(x, y, sheet.GetPixel(3 * cx + x, 2 * cy + y));
            }
        }
        return copy;
    };
    Pitched pitched(5, 3, 8, 1);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            pitched.At(x, y) = r.Color();
        }
    }
    CImage pitchedCopy(5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            pitchedCopy.PutPixel(x, y, pitched.At(x, y));
        }
    }
    Canvas shot(6, 5);
    for (CColor& p : shot.memory) {
        p = r.Color();
    }
    const CImage screenCopy(6, 5);
    CImage shown = screenCopy;
    std::copy(shot.memory.begin(), shot.memory.end(), shown.Pixels());
    struct Case {
        const char* what;
        CView view;
        const CImage* copy;
        CBlitOptions o;
    };
    const CImage cell21 = cell(2, 1);
    const CImage cell10 = cell(1, 0);
    const Case cases[] = {
        {"a cell of the sheet's image", CView(sheet).Sub(6, 2, 3, 2), &cell21, CBlitOptions{}},
        {"a cell of the sheet's canvas", sheet.Canvas().Sub(3, 0, 3, 2), &cell10, CBlitOptions{}},
        {"a cell, its part reaching past it", CView(sheet).Sub(6, 2, 3, 2), &cell21,
         Opts().Src(-2, -1, 20, 20).o},
        {"a cell, a part of it, mirrored and scaled", CView(sheet).Sub(3, 0, 3, 2), &cell10,
         Opts().Src(1, 0, 5, 1).Flip(true, true).Scale(2).o},
        {"a cell, a part beside it", CView(sheet).Sub(3, 0, 3, 2), &cell10,
         Opts().Src(3, 0, 3, 2).o},
        {"a pitched canvas", pitched.Canvas(), &pitchedCopy, CBlitOptions{}},
        {"a pitched canvas, flipped", pitched.Canvas(), &pitchedCopy, Opts().Flip(true, true).o},
        {"the screen's canvas", shot.screen.Canvas(), &shown, Opts().Scale(2).o},
    };
    for (const Case& c : cases) {
        for (const CBlend blend : {CBlend::Copy, CBlend::Alpha}) {
            std::vector<CColor> got(Size(14, 10), kPaper);
            std::vector<CColor> want = got;
            CCanvas onto(got.data(), 14, 10);
            CCanvas wantOnto(want.data(), 14, 10);
            onto.blend = wantOnto.blend = blend;
            onto.SetClip(1, 0, 12, 9);
            wantOnto.SetClip(1, 0, 12, 9);
            onto.Blit(c.view, 2, 1, c.o);
            wantOnto.Blit(*c.copy, 2, 1, c.o);
            EXPECT_EQ(got, want) << c.what << ", blend " << static_cast<int>(blend);
        }
    }
    // The two-argument form, from a canvas.
    std::vector<CColor> got(Size(14, 10), kPaper);
    std::vector<CColor> want = got;
    CCanvas(got.data(), 14, 10).Blit(shot.screen.Canvas(), 3, 4);
    CCanvas(want.data(), 14, 10).Blit(shown, 3, 4);
    EXPECT_EQ(got, want);
    EXPECT_EQ(pitched.TouchedGuard(), "");
}

// A part of a canvas blitted onto the same canvas, or any view over the memory a canvas draws
// on, whatever the two pitches and where each starts, draws what a copy of the part taken before
// would draw, and touches nothing outside the canvas.
TEST(CanvasView, BlitsOntoTheSameMemoryAtAnyPitchDrawWhatACopyWould) {
    Rng r(1357);
    for (int n = 0; n < 20000; ++n) {
        const int size = r.In(8, 90);
        std::vector<CColor> before(static_cast<std::size_t>(size));
        for (CColor& p : before) {
            p = r.OneIn(6) ? CColor(0u) : r.Color();
        }
        // The target and the source, each somewhere in the memory with a pitch of its own.
        const auto place = [&r, size](int& at, int& w, int& h, int& pitch) {
            at = r.In(0, size - 1);
            w = r.In(1, std::min(9, size - at));
            pitch = r.OneIn(3) ? w : r.In(w, w + 6);
            h = r.In(1, std::max(1, (size - at - w) / pitch + 1));
        };
        int at, w, h, pitch, sat, sw, sh, spitch;
        place(at, w, h, pitch);
        if (r.OneIn(3)) {  // a part of the target itself
            const int px = r.In(0, w - 1), py = r.In(0, h - 1);
            sat = at + py * pitch + px;
            sw = r.In(1, w - px);
            sh = r.In(1, h - py);
            spitch = pitch;
        } else {
            place(sat, sw, sh, spitch);
        }
        Opts o;
        if (r.OneIn(3)) {
            o.Src(r.In(-2, sw), r.In(-2, sh), r.In(-1, sw + 1), r.In(-1, sh + 1));
        }
        o.Flip(r.OneIn(2), r.OneIn(2)).Scale(r.OneIn(3) ? r.In(2, 3) : 1);
        if (r.OneIn(3)) {
            o.Tint(r.Color());
        }
        if (r.OneIn(3)) {
            o.Key(before[static_cast<std::size_t>(sat)]);
        }
        const CBlend blend = r.Blend();
        const int x = r.In(-2 * sw, w + 1);
        const int y = r.In(-2 * sh, h + 1);
        const bool clipped = r.OneIn(4);
        const Clip clip{r.In(-1, w), r.In(-1, h), r.In(0, w + 1), r.In(0, h + 1)};
        // The part as it was, copied by hand.
        CImage copy(sw, sh);
        for (int py = 0; py < sh; ++py) {
            for (int px = 0; px < sw; ++px) {
                copy.PutPixel(px, py, before[static_cast<std::size_t>(sat + py * spitch + px)]);
            }
        }
        const auto draw = [&](std::vector<CColor>& memory, const CView& from) {
            CCanvas canvas(memory.data() + at, w, h, pitch);
            if (clipped) {
                canvas.SetClip(clip.x, clip.y, clip.w, clip.h);
            }
            canvas.blend = blend;
            canvas.Blit(from, x, y, o.o);
        };
        std::vector<CColor> want = before;
        draw(want, copy);
        std::vector<CColor> got = before;
        draw(got, CView(got.data() + sat, sw, sh, spitch));
        for (int i = 0; i < size; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const int rel = i - at;
            const bool own = rel >= 0 && rel / pitch < h && rel % pitch < w;
            ASSERT_EQ(Hex(got[k]), Hex(want[k]))
                << Describe(o.o, x, y) << ", blend " << static_cast<int>(blend) << " onto " << w
                << " x " << h << " pitch " << pitch << " at " << at << " from " << sw << " x " << sh
                << " pitch " << spitch << " at " << sat << ": pixel " << i;
            ASSERT_TRUE(own || got[k] == before[k]) << "pixel " << i << " outside the canvas";
        }
    }
}

// Memory is asked for only where the rows read and the rows written share bytes, not where they
// merely lie between each other's.
TEST(CanvasView, BlitsOntoTheSameMemoryTakeMemoryOnlyWhereRowsMeet) {
    constexpr int kW = 40;
    constexpr int kH = 30;
    Rng r(99);
    const CImage before = RandomImage(r, kW, kH, CColor(0u));
    constexpr long long kPx = sizeof(CColor);
    struct Case {
        const char* what;
        bool sub;  // from a Sub of the canvas rather than the image
        int sx, sy, sw, sh;
        int x, y;
        bool flipY;
        long long most;  // bytes
    };
    const Case cases[] = {
        {"the left half onto the right half", false, 0, 0, 20, 30, 20, 0, false, 0},
        {"the left half onto the right half, mirrored", false, 0, 0, 20, 30, 20, 0, true, 0},
        {"a Sub of the left half onto the right half", true, 0, 0, 20, 30, 20, 0, true, 0},
        {"a Sub beside itself, a row lower", true, 0, 0, 10, 10, 10, 1, false, 0},
        {"a Sub over itself, shifted by one", true, 5, 5, 10, 10, 6, 5, false, 10 * kPx},
        {"a Sub over itself, mirrored", true, 5, 5, 10, 10, 5, 5, true, 100 * kPx},
    };
    for (const Case& c : cases) {
        CImage want = before;
        CImage image = before;
        CCanvas canvas = image.Canvas();
        const CImage part = [&] {
            CImage p(c.sw, c.sh);
            for (int y = 0; y < c.sh; ++y) {
                for (int x = 0; x < c.sw; ++x) {
                    p.PutPixel(x, y, before.GetPixel(c.sx + x, c.sy + y));
                }
            }
            return p;
        }();
        want.Canvas().Blit(part, c.x, c.y, Opts().Flip(false, c.flipY).o);
        harness::bytesAllocated = 0;
        if (c.sub) {
            canvas.Blit(canvas.Sub(c.sx, c.sy, c.sw, c.sh), c.x, c.y,
                        Opts().Flip(false, c.flipY).o);
        } else {
            canvas.Blit(image, c.x, c.y, Opts().Src(c.sx, c.sy, c.sw, c.sh).Flip(false, c.flipY).o);
        }
        EXPECT_LE(harness::bytesAllocated.load(), c.most) << c.what << ": bytes asked for";
        EXPECT_TRUE(std::equal(image.Pixels(), image.Pixels() + Size(kW, kH), want.Pixels()))
            << c.what;
    }
}

// A copy of a pitched view holds its rows, not what lies between them.
TEST(Image, FromAPitchedViewCopiesItsRows) {
    Pitched array(7, 5, 11, 3);
    Rng r(8);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            array.At(x, y) = r.Color();
        }
    }
    struct Case {
        const char* what;
        CView view;
        int x0, y0, w, h;  // the part of the array it holds
    };
    const CCanvas canvas = array.Canvas();
    const Case cases[] = {
        {"the pitched canvas", canvas, 0, 0, 7, 5},
        {"a Sub of it", canvas.Sub(2, 1, 4, 3), 2, 1, 4, 3},
        {"a Sub reaching past it", canvas.Sub(5, 3, 10, 10), 5, 3, 2, 2},
        {"a view of it, cut", CView(canvas).Sub(-1, 4, 3, 1), 0, 4, 2, 1},
    };
    for (const Case& c : cases) {
        const CImage copy(c.view);
        ASSERT_EQ(copy.Width(), c.w) << c.what;
        ASSERT_EQ(copy.Height(), c.h) << c.what;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                EXPECT_EQ(Hex(copy.GetPixel(x, y)), Hex(array.At(c.x0 + x, c.y0 + y)))
                    << c.what << ": (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_EQ(CImage(CView(array.memory.data(), 7, 5, 6)).Width(), 0) << "a pitch below the width";
}

// Images ------------------------------------------------------------------------------------------

bool AllPixels(const CImage& image, CColor c) {
    const CColor* p = image.Pixels();
    // The length is multiplied in a pointer-sized type. An image with no pixels gives an empty
    // range, for which the answer is true.
    return std::all_of(p, p + static_cast<std::ptrdiff_t>(image.Width()) * image.Height(),
                       [c](CColor q) { return q == c; });
}

TEST(Image, ANewImageIsTransparentBlack) {
    const CImage image(5, 3);
    EXPECT_EQ(image.Width(), 5);
    EXPECT_EQ(image.Height(), 3);
    EXPECT_TRUE(AllPixels(image, CColor(0, 0, 0, 0)));
    // A default-made image has no memory at all, which is told from its null pixel pointer as well
    // as its zero size.
    const CImage none;
    EXPECT_EQ(none.Width(), 0);
    EXPECT_EQ(none.Height(), 0);
    EXPECT_EQ(none.Pixels(), nullptr);
}

TEST(Image, PixelsAreRowByRowAndItsCanvasDrawsIntoThem) {
    CImage image(4, 3);
    image.PutPixel(3, 1, kInk);
    // Row 1 starts at index 4, the width, so (3, 1) is index 7.
    EXPECT_EQ(image.Pixels()[1 * 4 + 3], kInk);
    EXPECT_EQ(image.GetPixel(3, 1), kInk);
    CCanvas canvas = image.Canvas();
    // The canvas points into the image and owns nothing, so it must not be used once the image has
    // been destroyed or given other pixels.
    EXPECT_EQ(canvas.pixels, image.Pixels());
    EXPECT_EQ(canvas.width, 4);
    EXPECT_EQ(canvas.height, 3);
    EXPECT_EQ(canvas.blend, CBlend::Copy);
    // A new canvas starts with its clip on the whole array: 4 * 3 = 12 pixels.
    EXPECT_EQ(canvas.ClipW() * canvas.ClipH(), 12);
    canvas.Clear(kSolid);
    EXPECT_TRUE(AllPixels(image, kSolid));
}

TEST(Image, ACopyIsDeepAndAMoveLeavesTheSourceEmpty) {
    CImage a(3, 2);
    a.PutPixel(1, 1, kInk);
    CImage b = a;
    ASSERT_EQ(b.Width(), 3);
    ASSERT_EQ(b.Height(), 2);
    EXPECT_NE(b.Pixels(), a.Pixels());
    EXPECT_EQ(b.GetPixel(1, 1), kInk);
    // Changes the copy after both were compared, on a pixel that was set and on one that was not,
    // to show that the source keeps its own values.
    b.PutPixel(1, 1, kSolid);
    b.PutPixel(0, 0, kSolid);
    EXPECT_EQ(a.GetPixel(1, 1), kInk) << "the copy shares the original's pixels";
    EXPECT_EQ(a.GetPixel(0, 0), CColor(0, 0, 0, 0));

    CImage c(7, 7);
    // The target already holds 49 pixels of its own, so assignment has to replace both the memory
    // and the size.
    c = a;  // copy assignment, to another size
    ASSERT_EQ(c.Width(), 3);
    ASSERT_EQ(c.Height(), 2);
    EXPECT_NE(c.Pixels(), a.Pixels());
    EXPECT_EQ(c.GetPixel(1, 1), kInk);
    // Assigning through a reference gives a self-assignment that compilers do not warn about. An
    // assignment that dropped its old pixels before copying would lose them here.
    const CImage& same = c;
    c = same;  // onto itself
    EXPECT_EQ(c.Width(), 3);
    EXPECT_EQ(c.GetPixel(1, 1), kInk);

    // Kept to compare addresses after the moves: equal values alone would not tell a move from a
    // copy.
    const CColor* pixels = b.Pixels();
    CImage d = std::move(b);
    EXPECT_EQ(d.Pixels(), pixels) << "a move takes the pixels as they are";
    EXPECT_EQ(d.Width(), 3);
    EXPECT_EQ(d.GetPixel(1, 1), kSolid);
    EXPECT_EQ(b.Width(), 0);  // NOLINT(bugprone-use-after-move): moved-from state is the contract
    EXPECT_EQ(b.Height(), 0);
    EXPECT_EQ(b.Pixels(), nullptr);

    CImage e(2, 2);
    // Moving onto an image that already has pixels: it must take over the source's memory and
    // size, and leave the source as empty as the move construction above did.
    e = std::move(d);
    EXPECT_EQ(e.Pixels(), pixels);
    EXPECT_EQ(e.Width(), 3);
    EXPECT_EQ(e.Height(), 2);
    EXPECT_EQ(d.Width(), 0);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(d.Height(), 0);
    EXPECT_EQ(d.Pixels(), nullptr);
}

// A copy of a canvas's whole array, its clip and blend aside; a canvas without pixels (a
// screen's before CreateBuffer among them) copies to a 0 x 0 image, as a canvas of no size does.
TEST(Image, FromACanvasCopiesItsArray) {
    std::vector<CColor> memory(Size(3, 2), kPaper);
    memory[4] = kInk;
    CCanvas canvas(memory.data(), 3, 2);
    canvas.SetClip(1, 1, 1, 1);
    canvas.blend = CBlend::Add;
    const CImage copy(canvas);
    ASSERT_EQ(copy.Width(), 3);
    ASSERT_EQ(copy.Height(), 2);
    EXPECT_NE(copy.Pixels(), memory.data());
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), copy.Pixels()));

    CScreen unbuffered;  // as Open leaves it: a size, no pixel array yet
    unbuffered.width = 4;
    unbuffered.height = 4;
    struct Case {
        const char* what;
        CCanvas canvas;
        int w, h;
    };
    const Case cases[] = {
        {"a screen's before CreateBuffer", unbuffered.Canvas(), 0, 0},
        {"4 x 4 without pixels", CCanvas(nullptr, 4, 4), 0, 0},
        {"a default canvas", CCanvas(), 0, 0},
        {"a negative width over pixels", CCanvas(memory.data(), -3, 2), 0, 2},
    };
    for (const Case& c : cases) {
        const CImage image(c.canvas);
        EXPECT_EQ(image.Width(), c.w) << c.what;
        EXPECT_EQ(image.Height(), c.h) << c.what;
        EXPECT_EQ(image.Pixels(), nullptr) << c.what;
        std::string why;
        EXPECT_FALSE(image.Save("never-written.png", &why)) << c.what;
        EXPECT_EQ(why, "cannot save an empty image") << c.what;
    }
}

// An image with no pixels one way works: its canvas has an empty clip and draws nothing, and
// blitting it draws nothing.
TEST(Image, ZeroByNImagesWork) {
    for (const auto& [w, h] : {std::pair<int, int>{0, 7}, {7, 0}, {0, 0}}) {
        CImage image(w, h);
        EXPECT_EQ(image.Width(), w);
        EXPECT_EQ(image.Height(), h);
        CCanvas canvas = image.Canvas();
        EXPECT_EQ(canvas.ClipW() * canvas.ClipH(), 0);
        canvas.Clear(kInk);
        canvas.FillRect(-5, -5, 20, 20, kInk);
        canvas.Line(-5, -5, 20, 20, kInk);
        canvas.FillTriangle(-5, -5, 20, -5, -5, 20, kInk);
        const CImage copy = image;
        EXPECT_EQ(copy.Width(), w);
        EXPECT_EQ(copy.Height(), h);
        std::vector<CColor> memory(Size(4, 4), kPaper);
        CCanvas other(memory.data(), 4, 4);
        other.Blit(image, 0, 0);
        other.Blit(image, 0, 0, Opts().Scale(2).Flip(true, true).o);
        EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](CColor p) { return p == kPaper; }))
            << w << " x " << h;
    }
}

// The sanitizer build -----------------------------------------------------------------------------

#ifdef TRISEL_ASAN

// Fills `count` pixels of an 8-pixel heap array from `misalign` bytes into it.
void Fill(CColor c, std::size_t count, std::size_t misalign) {
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[8 * sizeof(CColor)]);
    FillPixels(reinterpret_cast<CColor*>(bytes.get() + misalign), count, c);
}

// The same in a death test's child, whose report goes to standard error, where the test reads it
// (the sanitizer script sends reports to files).
void FillReported(CColor c, std::size_t count, std::size_t misalign) {
    __sanitizer_set_report_path("stderr");
    Fill(c, count, misalign);
}

// AddressSanitizer sees every fill of the kit: one pixel past the end of an array is reported
// whatever the colour (four equal bytes take another path than the rest) and wherever the array
// starts.
TEST(SanitizedFill, OnePixelPastTheEndIsReported) {
    struct Case {
        const char* what;
        CColor c;
        std::size_t misalign;
    };
    const Case cases[] = {
        {"red", CColor(255, 0, 0, 255), 0},
        {"grey", CColor(0x80808080u), 0},
        {"red from an odd byte", CColor(255, 0, 0, 255), 1},
    };
    for (const Case& c : cases) {
        const std::size_t fits = 8 - (c.misalign + sizeof(CColor) - 1) / sizeof(CColor);
        Fill(c.c, fits, c.misalign);  // in bounds: no report
        EXPECT_DEATH(FillReported(c.c, fits + 1, c.misalign),
                     "0 bytes to the right of 32-byte region")
            << c.what;
    }
}

#endif  // TRISEL_ASAN

}  // namespace
