#pragma once

#include <cstddef>

#include "draw/CCanvas.h"
#include "draw/CColor.h"
#include "harness/ReferenceShapes.h"

// The one list of the canvas's drawing primitives that the tests and the canvas fuzz target draw:
// each with its fixed id, its arguments, the call and its reference rule. A new primitive is one
// entry here (and its rule in ReferenceShapes.h); the fixture tables, the random and extreme
// tests and the fuzz target's model take it from here.
namespace harness {

// Ids are fixed for good: the fuzz target's saved inputs name kinds by them. A new kind takes the
// next free id; 8 ... 13 are the fuzz target's own operations (Clear, Blit, SetClip, ResetClip,
// Resize, Print), which its inputs name the same way.
struct ShapeId {
    enum : int {
        Put = 0,
        Line = 1,
        FillRect = 2,
        Rect = 3,
        FillCircle = 4,
        Circle = 5,
        FillTriangle = 6,
        Triangle = 7,
        FillEllipse = 14,
        Ellipse = 15,
        FillPolygon = 16,
        ThickLine = 17,
        FloodFill = 18,
    };
};

// The most points a polygon of the tests and the fuzz target has.
constexpr int kMaxPolygonPoints = 8;
// The most ints a shape takes: a polygon's coordinates.
constexpr int kMaxShapeArgs = 2 * kMaxPolygonPoints;

struct ShapeKind {
    int id;
    const char* name;
    // The arguments in the order the call takes them: `points` (x, y) pairs, which move with the
    // shape, then `sizes` sizes, radii or widths. points < 0: a polygon, whose every argument is
    // a coordinate and whose count is the call's n.
    int points;
    int sizes;
    // The call on the canvas and its rule on a reference target; v holds `count` ints.
    void (*draw)(CCanvas& canvas, const int* v, int count, CColor c);
    void (*reference)(RefTarget& target, const long long* v, int count, CColor c);

    bool Polygon() const { return points < 0; }
    // How many ints the shape takes (a polygon: as many as it has).
    int Args(int count) const { return Polygon() ? count : 2 * points + sizes; }
};

// clang-format off
inline const ShapeKind kShapeKinds[] = {
    {ShapeId::Put, "Put", 1, 0,
     [](CCanvas& k, const int* v, int, CColor c) { k.Put(v[0], v[1], c); },
     [](RefTarget& t, const long long* v, int, CColor c) { t.Plot(v[0], v[1], c); }},
    {ShapeId::Line, "Line", 2, 0,
     [](CCanvas& k, const int* v, int, CColor c) { k.Line(v[0], v[1], v[2], v[3], c); },
     [](RefTarget& t, const long long* v, int, CColor c) { RefLine(t, v[0], v[1], v[2], v[3], c); }},
    {ShapeId::FillRect, "FillRect", 1, 2,
     [](CCanvas& k, const int* v, int, CColor c) { k.FillRect(v[0], v[1], v[2], v[3], c); },
     [](RefTarget& t, const long long* v, int, CColor c) {
         RefFill(t, [v](long long x, long long y) { return RefInFillRect(x, y, v[0], v[1], v[2], v[3]); }, c);
     }},
    {ShapeId::Rect, "Rect", 1, 2,
     [](CCanvas& k, const int* v, int, CColor c) { k.Rect(v[0], v[1], v[2], v[3], c); },
     [](RefTarget& t, const long long* v, int, CColor c) {
         RefFill(t, [v](long long x, long long y) { return RefInRect(x, y, v[0], v[1], v[2], v[3]); }, c);
     }},
    {ShapeId::FillCircle, "FillCircle", 1, 1,
     [](CCanvas& k, const int* v, int, CColor c) { k.FillCircle(v[0], v[1], v[2], c); },
     [](RefTarget& t, const long long* v, int, CColor c) {
         RefFill(t, [v](long long x, long long y) { return RefInFillCircle(x, y, v[0], v[1], v[2]); }, c);
     }},
    {ShapeId::Circle, "Circle", 1, 1,
     [](CCanvas& k, const int* v, int, CColor c) { k.Circle(v[0], v[1], v[2], c); },
     [](RefTarget& t, const long long* v, int, CColor c) {
         RefFill(t, [v](long long x, long long y) { return RefInCircle(x, y, v[0], v[1], v[2]); }, c);
     }},
    {ShapeId::FillTriangle, "FillTriangle", 3, 0,
     [](CCanvas& k, const int* v, int, CColor c) { k.FillTriangle(v[0], v[1], v[2], v[3], v[4], v[5], c); },
     [](RefTarget& t, const long long* v, int, CColor c) {
         RefFill(t, [v](long long x, long long y) {
             return RefInTriangle(x, y, v[0], v[1], v[2], v[3], v[4], v[5]);
         }, c);
     }},
    {ShapeId::Triangle, "Triangle", 3, 0,
     [](CCanvas& k, const int* v, int, CColor c) { k.Triangle(v[0], v[1], v[2], v[3], v[4], v[5], c); },
     [](RefTarget& t, const long long* v, int, CColor c) {
         RefLine(t, v[0], v[1], v[2], v[3], c);
         RefLine(t, v[2], v[3], v[4], v[5], c);
         RefLine(t, v[4], v[5], v[0], v[1], c);
     }},
    {ShapeId::FillEllipse, "FillEllipse", 1, 2,
     [](CCanvas& k, const int* v, int, CColor c) { k.FillEllipse(v[0], v[1], v[2], v[3], c); },
     [](RefTarget& t, const long long* v, int, CColor c) {
         RefFill(t, [v](long long x, long long y) { return RefInFillEllipse(x, y, v[0], v[1], v[2], v[3]); }, c);
     }},
    {ShapeId::Ellipse, "Ellipse", 1, 2,
     [](CCanvas& k, const int* v, int, CColor c) { k.Ellipse(v[0], v[1], v[2], v[3], c); },
     [](RefTarget& t, const long long* v, int, CColor c) {
         RefFill(t, [v](long long x, long long y) { return RefInEllipse(x, y, v[0], v[1], v[2], v[3]); }, c);
     }},
    {ShapeId::FillPolygon, "FillPolygon", -1, 0,
     [](CCanvas& k, const int* v, int count, CColor c) { k.FillPolygon(v, count / 2, c); },
     [](RefTarget& t, const long long* v, int count, CColor c) {
         RefFill(t, [v, count](long long x, long long y) { return RefInPolygon(x, y, v, count / 2); }, c);
     }},
    {ShapeId::ThickLine, "ThickLine", 2, 1,
     [](CCanvas& k, const int* v, int, CColor c) { k.ThickLine(v[0], v[1], v[2], v[3], v[4], c); },
     [](RefTarget& t, const long long* v, int, CColor c) {
         RefFill(t, [v](long long x, long long y) {
             return RefInThickLine(x, y, v[0], v[1], v[2], v[3], v[4]);
         }, c);
     }},
    {ShapeId::FloodFill, "FloodFill", 1, 0,
     [](CCanvas& k, const int* v, int, CColor c) { k.FloodFill(v[0], v[1], c); },
     [](RefTarget& t, const long long* v, int, CColor c) { RefFloodFill(t, v[0], v[1], c); }},
};
// clang-format on

constexpr int kShapeKindCount = static_cast<int>(sizeof kShapeKinds / sizeof kShapeKinds[0]);

// The kind with this id, or null.
inline const ShapeKind* FindShapeKind(int id) {
    for (const ShapeKind& k : kShapeKinds) {
        if (k.id == id) {
            return &k;
        }
    }
    return nullptr;
}

}  // namespace harness
