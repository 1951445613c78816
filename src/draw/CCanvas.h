#pragma once

#include <string_view>

#include "draw/CColor.h"
#include "draw/CView.h"

// How a drawn pixel s meets the pixel d already there. Every channel is computed exactly and
// rounded to nearest, as (v + 127) / 255 for the integer v in 0 ... 255 * 255 that the formula
// gives in units of 1 / 255 (255 is odd: there are no ties):
//
//   Copy   d = s
//   Alpha  d.rgb = (s.rgb * s.a + d.rgb * (255 - s.a) + 127) / 255
//          d.a   = (s.a * 255 + d.a * (255 - s.a) + 127) / 255
//   Add    d.rgb = min(255, (s.rgb * s.a + 127) / 255 + d.rgb),  d.a unchanged
//
// Alpha is "source over" on straight (not premultiplied) colours, SDL's BLEND; Add is SDL's ADD.
// With s.a = 255 Alpha gives exactly s, as Copy does; with s.a = 0, Alpha and Add change nothing.
enum class CBlend { Copy, Alpha, Add };

// What a blit takes from its source view, and how.
struct CBlitOptions {
    // The part of the view drawn, clipped to the view first; its top-left pixel (after that
    // clipping) lands on the blit's (x, y). A negative width or height reaches the view's right
    // or bottom edge: the default is the whole view.
    int srcX = 0;
    int srcY = 0;
    int srcW = -1;
    int srcH = -1;
    // Mirror the part left to right, top to bottom.
    bool flipX = false;
    bool flipY = false;
    // Every source pixel becomes a scale x scale block (nearest, never smoothed). Below 1 nothing
    // is drawn.
    int scale = 1;
    // Each of the four channels, alpha included, is multiplied by the tint's: s.c = (s.c * t.c +
    // 127) / 255. Opaque white leaves the image as it is.
    CColor tint = CColor(255, 255, 255, 255);
    // With `keyed`, source pixels equal to `key` (all four channels) are skipped.
    bool keyed = false;
    CColor key = CColor(0u);
};

// A view of a width x height pixel array that every drawing operation of the kit goes through:
// the screen's (CScreen::Canvas), an image's (its Canvas()), a part of either (Sub) or any
// caller's memory. Row y starts at pixels + y * pitch; the pitch - width pixels after each row
// are not part of the array and no operation touches them. It owns nothing; the pixels must
// outlive it. A pitch below the width is the caller's mistake: such a canvas has no drawable
// pixel (every operation draws nothing, Get gives CColor(0u), Sub an empty canvas, its clip is
// 0 x 0 and a CView of it has no pixels), so that no two rows can overlap.
//
// Coordinates name pixel centres: pixel (x, y) is the point (x, y). Every operation takes any int
// coordinates and sizes: it writes only inside the clip rectangle (which always lies inside the
// array), never overflows, clips each shape once, and costs what its visible pixels cost, not
// what its length off the canvas would. Every drawn pixel goes through `blend`, once per
// operation (Triangle is three Lines, so its corners take two). Clear alone ignores the blend.
class CCanvas {
public:
    CColor* pixels = nullptr;
    int width = 0;
    int height = 0;
    // In pixels, from the start of one row to the start of the next. A width or height made
    // smaller afterwards narrows the array and leaves the rows where they are.
    int pitch = 0;
    CBlend blend = CBlend::Copy;

    CCanvas() = default;
    // A canvas over `w` x `h` pixels at `p`, the clip the whole array, blend Copy; pitch `w` (no
    // gap between rows) or `rowPitch`.
    CCanvas(CColor* p, int w, int h);
    CCanvas(CColor* p, int w, int h, int rowPitch);

    // The part of the array inside the columns x ... x + w - 1 and rows y ... y + h - 1, clipped
    // to the array (not to the clip), as a canvas of its own over the same pixels: its (0, 0) is
    // this one's (max(x, 0), max(y, 0)), the same pitch and blend, its clip the whole part. Any
    // int arguments. When nothing is left (w or h <= 0, a rectangle outside the array, a canvas
    // without pixels), an empty canvas: null pixels, 0 x 0, pitch 0, on which nothing is drawn.
    CCanvas Sub(int x, int y, int w, int h) const;
    // Pixel (x, y) of the array, whatever the clip; CColor(0u) (transparent black) when (x, y)
    // lies outside the array or the canvas has no pixels.
    CColor Get(int x, int y) const;
    // The array as a read-only view (its clip plays no part): what Blit takes, and what an
    // image copies.
    operator CView() const { return CView(pixels, width, height, pitch); }

    // Drawing is limited to the columns x ... x + w - 1 and rows y ... y + h - 1 that lie inside
    // the array; w or h <= 0 leaves no pixel drawable. ResetClip makes it the whole array.
    void SetClip(int x, int y, int w, int h);
    void ResetClip();
    // The clip as it is used: within the array, empty as 0 x 0.
    int ClipX() const;
    int ClipY() const;
    int ClipW() const;
    int ClipH() const;

    // Every pixel of the clip set to c, whatever the blend.
    void Clear(CColor c);
    // Pixel (x, y), if it lies in the clip.
    void Put(int x, int y, CColor c);
    // The pixels of the straight line from (x0, y0) to (x1, y1) that lie in the clip: exactly the
    // pixels the unclipped line sets. That line is Bresenham's, integer only, both ends included:
    // pixel i of 0 ... major is i steps from (x0, y0) along the major axis (y where |dy| > |dx|,
    // else x) and minor * i / major steps along the other, rounded to nearest with a half
    // rounded towards the end (major = max(|dx|, |dy|), minor = min(|dx|, |dy|)). So a line and
    // its reverse may differ in their middle pixels. A zero-length line draws nothing.
    void Line(int x0, int y0, int x1, int y1, CColor c);
    // Columns x ... x + w - 1, rows y ... y + h - 1; nothing when w <= 0 or h <= 0.
    void FillRect(int x, int y, int w, int h, CColor c);
    // The pixels of FillRect(x, y, w, h) that have a 4-neighbour outside it: a one-pixel frame.
    void Rect(int x, int y, int w, int h, CColor c);
    // The pixels with (x - cx)^2 + (y - cy)^2 <= r^2 + r: centres within r + 1/2 of the centre,
    // the same in all eight octants. r = 0 is the one pixel (cx, cy); r < 0 draws nothing.
    void FillCircle(int cx, int cy, int r, CColor c);
    // The pixels of FillCircle(cx, cy, r) that have a 4-neighbour outside it.
    void Circle(int cx, int cy, int r, CColor c);
    // The pixels whose centres lie inside the triangle, in any vertex order. A centre exactly on
    // an edge is drawn only when the edge is a top edge (horizontal, the triangle below it; y
    // grows downward) or a left edge (the triangle to its right); a centre on two edges only when
    // both are. So two triangles that share an edge neither overlap nor leave a gap along it, and
    // (x, y), (x + w, y), (x + w, y + h) with (x, y), (x + w, y + h), (x, y + h) fill exactly
    // FillRect(x, y, w, h). Zero area draws nothing.
    void FillTriangle(int x0, int y0, int x1, int y1, int x2, int y2, CColor c);
    // Line(p0, p1), Line(p1, p2), Line(p2, p0).
    void Triangle(int x0, int y0, int x1, int y1, int x2, int y2, CColor c);
    // The pixels with 4 (x - cx)^2 (2 ry + 1)^2 + 4 (y - cy)^2 (2 rx + 1)^2 <= (2 rx + 1)^2
    // (2 ry + 1)^2: (x / (rx + 1/2))^2 + (y / (ry + 1/2))^2 <= 1, centres inside the ellipse whose
    // half axes are rx + 1/2 and ry + 1/2 (never on it: the right side is odd, the left even).
    // With rx == ry == r that is FillCircle(cx, cy, r) exactly. rx = 0 is the column cy - ry ...
    // cy + ry, ry = 0 the row cx - rx ... cx + rx, both 0 the one pixel (cx, cy); rx < 0 or
    // ry < 0 draws nothing.
    void FillEllipse(int cx, int cy, int rx, int ry, CColor c);
    // The pixels of FillEllipse(cx, cy, rx, ry) that have a 4-neighbour outside it; with
    // rx == ry == r exactly Circle(cx, cy, r).
    void Ellipse(int cx, int cy, int rx, int ry, CColor c);
    // The pixels whose centres lie inside the polygon of the n points (xy[0], xy[1]), (xy[2],
    // xy[3]), ... (closed from the last back to the first) by the non-zero winding rule: a centre
    // is inside when the edges wind around it a non-zero number of times, so a self-intersecting
    // polygon fills its loops whichever way they turn. A centre exactly on an edge follows
    // FillTriangle's rule: it counts as lying just right of and just below the edge, so it is
    // drawn where the polygon lies to its right (a left edge) or below it (a top edge), and not
    // on right or bottom edges. So polygons that share edges neither overlap nor leave a gap, a
    // convex polygon fills exactly what the fan of FillTriangles from its first point fills, and
    // three points fill exactly FillTriangle. n < 3 or a null xy draws nothing. It takes memory
    // for n edges (no more, whatever the coordinates); when that memory cannot be had it draws
    // nothing. Costs its visible rows times the edges that cross them, plus n log n.
    void FillPolygon(const int* xy, int n, CColor c);
    // The pixels whose centres lie within thickness / 2 of the segment from (x0, y0) to (x1, y1)
    // (distance to its nearest point, so the ends are round caps), each drawn once. A zero-length
    // segment is the disc of the centres within thickness / 2 of the point: for an odd thickness 2
    // r + 1 exactly FillCircle(x0, y0, r). Thickness 1 holds the centres within 1/2 of the segment:
    // a horizontal or vertical segment gives its own pixels, both ends included, and a slanted one
    // a band that can be two pixels deep where Line takes one (it is not Line). thickness <= 0
    // draws nothing.
    void ThickLine(int x0, int y0, int x1, int y1, int thickness, CColor c);
    // The 4-connected region of pixels equal in all four channels to pixel (x, y), inside the
    // clip (the region never leaves it), each drawn once through the blend. The region is found
    // on the pixels as they were before the call, however the blend changes them. Nothing when
    // (x, y) lies outside the clip. No recursion; it first finds the region, then draws it, in
    // memory of its own: one bit for each pixel of the clip, and a stack of 12 bytes for each
    // run of region pixels waiting to be scanned (each run enters it once; the stack doubles as
    // it grows), freed before it returns. When that memory cannot be had it draws nothing.
    void FloodFill(int x, int y, CColor c);

    // The view's pixels (or the part and the way `o` says) with its top-left corner at (x, y),
    // each through the blend. The view is any pixels: an image (Blit(image, x, y)), a canvas (the
    // screen's, a Sub of a sprite sheet's), this canvas itself or a part of it, any caller's
    // memory; a view without pixels draws nothing. A view over memory this canvas draws on (an
    // image onto its own canvas, a part of a canvas onto the same canvas, any pitches and
    // offsets) draws what a copy of it taken before the blit would draw, however the pixels
    // overlap. Where the pixels it reads and the pixels it writes share memory, and only there
    // (rows that merely lie between each other's cost nothing), it reads through memory of its
    // own, the one case in which drawing allocates: one row of the part it reads when its rows
    // can be drawn in an order that reads each of them before any is written over (a part moved
    // by any distance on its image's canvas, mirrored left to right or not, or scaled up), else
    // that whole part (a part mirrored top to bottom over itself, say, or rows of another pitch
    // that no order keeps apart); never more than it draws. When that memory cannot be had, the
    // blit draws nothing: no drawing ends the process.
    void Blit(const CView& src, int x, int y);
    void Blit(const CView& src, int x, int y, const CBlitOptions& o);

    // Text in the kit's built-in font: the public-domain misc-fixed 6 x 13 font, the 4,120 glyphs
    // of its 4,121 that can be printed (Latin, Greek, Cyrillic, box drawing and more; the one for
    // U+0000 is never shown), every one in a cell 6 pixels wide and 13 high whose top row lies 11
    // pixels above the baseline.
    //
    // Print draws UTF-8 `utf8` with the top-left corner of its first cell at (x, y), one cell
    // after the other to the right; a line break ("\n", or "\r\n" as one break, as in text read
    // from files) starts a new line at x, 13 * scale pixels lower. Each code point that is not part
    // of a line break takes one cell: a code point the font lacks (a tab among them) shows the
    // font's U+FFFD, and so does each maximal ill-formed part of the UTF-8 (Unicode's rule, as
    // CSystem::ReadChar applies it); a '\r' not followed by '\n' is a code point like any other
    // (the font lacks it: U+FFFD), and a NUL byte shows U+FFFD too. Only the glyphs'
    // set pixels are drawn, each as a scale x scale square (nearest, never smoothed), through the
    // clip and the blend like every other drawing; the cells' other pixels stay as they are. The
    // const char* form reads up to the terminating zero; the string_view form reads all of its
    // bytes and no further. Positions are computed in
    // 64 bits, and a glyph outside the clip costs no drawing. Returns the x just after the last
    // cell of the last line, x + 6 * scale * n for its n code points, held within int: INT_MAX
    // when it lies beyond. That is x + TextWidth of that line alone while the width and the sum
    // both fit in an int; beyond, TextWidth is held on its own, so Print(INT_MIN, y, "ab", c,
    // INT_MAX) returns INT_MAX where INT_MIN + TextWidth("ab", INT_MAX) is -1. A null `utf8`
    // draws nothing and returns x; so does a scale below 1.
    int Print(int x, int y, const char* utf8, CColor c, int scale = 1);
    int Print(int x, int y, std::string_view utf8, CColor c, int scale = 1);
    // The width of the widest line of `utf8` as Print draws it (6 * scale per code point), and
    // the height of all its lines (13 * scale each), with Print's line breaks. "" is one empty
    // line: width 0, height 13 * scale; a text ending in a line break has an empty last line. A
    // null text or a scale below 1 measures 0. Both are held within int (INT_MAX when larger).
    static int TextWidth(const char* utf8, int scale = 1);
    static int TextWidth(std::string_view utf8, int scale = 1);
    static int TextHeight(const char* utf8, int scale = 1);
    static int TextHeight(std::string_view utf8, int scale = 1);

    // What `blend` makes of s drawn over d: the formulas above.
    static CColor Blend(CBlend mode, CColor s, CColor d);

private:
    // The clip as set, inside the array as it was then; intersected with the array again at each
    // use, so that a change of width or height never lets a drawing out.
    int clipX0 = 0;
    int clipY0 = 0;
    int clipX1 = 0;  // one past the last column
    int clipY1 = 0;  // one past the last row

    struct Box {
        int x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
        bool Empty() const { return x0 >= x1 || y0 >= y1; }
    };
    Box Area() const;
    // The first pixel of row y: pixels + y * pitch.
    CColor* Row(int y) const;
    // Sets the pixels x0 ... x1 - 1 of row y, all inside the clip, through the blend.
    void Span(int y, int x0, int x1, CColor c);
    // Span over [x0, x1] given as 64-bit ends, restricted to `area`.
    void ClippedSpan(const Box& area, int y, long long x0, long long x1, CColor c);
    // An outline's row of half width h around cx: the pixels farther than `inner` from cx, or
    // the whole row when inner < 0.
    void RingSpans(const Box& area, int row, long long cx, long long h, long long inner, CColor c);
    // Calls draw(area, row, row - cy, r * r + r) for each row of the disc of radius r around row
    // cy that lies in the clip.
    template <class Draw>
    void CircleRows(int cy, int r, Draw draw);
    // Calls draw(area, row, row - cy) for each row of an ellipse of vertical half axis ry around
    // row cy that lies in the clip.
    template <class Draw>
    void EllipseRows(int cy, int ry, Draw draw);
    // Print's glyph: the 13 row bytes `rows` in the cell at (x, y), through the clip `area`.
    void Glyph(const Box& area, long long x, long long y, const unsigned char* rows, int scale,
               CColor c);
};
