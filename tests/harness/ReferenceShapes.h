#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "draw/CCanvas.h"
#include "draw/CColor.h"
#include "image/CImage.h"

// The canvas's drawing rules written the plain way: each shape as a test of one pixel, or a walk
// of its pixels with no clipping, and the blend as its formula. CCanvas must draw exactly what
// these say; they cost what the whole shape costs, so the tests keep their shapes small.
namespace harness {

// 128 bits for the predicates' products: a difference of two ints needs 33 bits, a product of two
// differences 66, and the tests draw with coordinates anywhere in the int range.
__extension__ typedef __int128 RefWide;

// v / 255 rounded to nearest for v in 0 ... 255 * 255, the division-free way.
constexpr unsigned RefDiv255(unsigned v) {
    return ((v + 128) + ((v + 128) >> 8)) >> 8;
}

inline CColor RefBlend(CBlend mode, CColor s, CColor d) {
    const auto ch = [](unsigned v) { return static_cast<Uint8>(v); };
    if (mode == CBlend::Alpha) {
        const unsigned a = s.a;
        return CColor(
            ch(RefDiv255(s.r * a + d.r * (255 - a))), ch(RefDiv255(s.g * a + d.g * (255 - a))),
            ch(RefDiv255(s.b * a + d.b * (255 - a))), ch(RefDiv255(a * 255 + d.a * (255 - a))));
    }
    if (mode == CBlend::Add) {
        const auto add = [&](Uint8 sc, Uint8 dc) {
            const unsigned v = RefDiv255(sc * unsigned{s.a}) + dc;
            return ch(v > 255 ? 255 : v);
        };
        return CColor(add(s.r, d.r), add(s.g, d.g), add(s.b, d.b), d.a);
    }
    return s;
}

// Every pixel of the unclipped line, in drawing order: one error decision per step, the pixel
// set before the decision, an error of exactly zero taking the minor step.
template <class Plot>
void RefLinePixels(long long x0, long long y0, long long x1, long long y1, Plot plot) {
    const long long dx = x1 - x0;
    const long long dy = y1 - y0;
    if (dx == 0 && dy == 0) {
        return;
    }
    const long long sx = (dx > 0) - (dx < 0);
    const long long sy = (dy > 0) - (dy < 0);
    const long long adx = dx * sx;
    const long long ady = dy * sy;
    const bool steep = adx < ady;
    const long long major = steep ? ady : adx;
    const long long minor = steep ? adx : ady;
    long long x = x0;
    long long y = y0;
    long long err = -major;
    for (long long i = 0; i <= major; ++i) {
        err += 2 * minor;
        plot(x, y);
        if (err >= 0) {
            (steep ? x : y) += steep ? sx : sy;
            err -= 2 * major;
        }
        (steep ? y : x) += steep ? sy : sx;
    }
}

// The same line's pixels from the rule in closed form, for the major coordinates lo ... hi alone
// (columns for a line with |dx| >= |dy|, rows for a steeper one): pixel i lies i steps from
// (x0, y0) along the major axis and minor * i / major steps along the other, rounded to nearest
// with a half towards the end. It costs the band, not the line: for lines too long to walk.
template <class Plot>
void RefLineBand(long long x0, long long y0, long long x1, long long y1, long long lo, long long hi,
                 Plot plot) {
    const long long dx = x1 - x0;
    const long long dy = y1 - y0;
    if (dx == 0 && dy == 0) {
        return;
    }
    const bool steep = (dx < 0 ? -dx : dx) < (dy < 0 ? -dy : dy);
    const long long dMajor = steep ? dy : dx;
    const long long dMinor = steep ? dx : dy;
    const long long major = dMajor < 0 ? -dMajor : dMajor;
    const long long minor = dMinor < 0 ? -dMinor : dMinor;
    const long long m0 = steep ? y0 : x0;
    const long long n0 = steep ? x0 : y0;
    for (long long m = lo; m <= hi; ++m) {
        const long long i = dMajor < 0 ? m0 - m : m - m0;
        if (i < 0 || i > major) {
            continue;
        }
        // floor(minor * i / major + 1/2), every term non-negative.
        const auto k =
            static_cast<long long>((RefWide{2} * minor * i + major) / (RefWide{2} * major));
        const long long n = dMinor < 0 ? n0 - k : n0 + k;
        plot(steep ? n : m, steep ? m : n);
    }
}

inline bool RefInFillRect(long long x, long long y, long long rx, long long ry, long long w,
                          long long h) {
    return w > 0 && h > 0 && x >= rx && x < rx + w && y >= ry && y < ry + h;
}

inline bool RefInRect(long long x, long long y, long long rx, long long ry, long long w,
                      long long h) {
    const auto in = [&](long long px, long long py) { return RefInFillRect(px, py, rx, ry, w, h); };
    return in(x, y) && !(in(x - 1, y) && in(x + 1, y) && in(x, y - 1) && in(x, y + 1));
}

inline bool RefInFillCircle(long long x, long long y, long long cx, long long cy, long long r) {
    const RefWide dx = x - cx;
    const RefWide dy = y - cy;
    return r >= 0 && dx * dx + dy * dy <= RefWide{r} * r + r;
}

inline bool RefInCircle(long long x, long long y, long long cx, long long cy, long long r) {
    const auto in = [&](long long px, long long py) { return RefInFillCircle(px, py, cx, cy, r); };
    return in(x, y) && !(in(x - 1, y) && in(x + 1, y) && in(x, y - 1) && in(x, y + 1));
}

// Whether the centre (x, y) is drawn by the filled triangle: strictly inside, or on edges that are
// all top or left ones. Written as three half-plane tests of the triangle taken clockwise on the
// screen (y downward), where a top edge runs rightward and a left edge upward.
inline bool RefInTriangle(long long x, long long y, long long x0, long long y0, long long x1,
                          long long y1, long long x2, long long y2) {
    const RefWide area = RefWide{x1 - x0} * (y2 - y0) - RefWide{y1 - y0} * (x2 - x0);
    if (area == 0) {
        return false;
    }
    if (area < 0) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const long long px[3] = {x0, x1, x2};
    const long long py[3] = {y0, y1, y2};
    for (int e = 0; e < 3; ++e) {
        const long long ax = px[e], ay = py[e], bx = px[(e + 1) % 3], by = py[(e + 1) % 3];
        const RefWide side = RefWide{bx - ax} * (y - ay) - RefWide{by - ay} * (x - ax);
        const bool topLeft = (by == ay && bx > ax) || by < ay;
        if (side < 0 || (side == 0 && !topLeft)) {
            return false;
        }
    }
    return true;
}

// FillEllipse's rule: 4 dx^2 (2 ry + 1)^2 + 4 dy^2 (2 rx + 1)^2 <= (2 rx + 1)^2 (2 ry + 1)^2. A
// centre beyond rx or ry is outside (|dx| <= rx + 1/2 follows from the rule), which keeps every
// product below 2^128.
inline bool RefInFillEllipse(long long x, long long y, long long cx, long long cy, long long rx,
                             long long ry) {
    __extension__ typedef unsigned __int128 U;
    const long long dx = x - cx;
    const long long dy = y - cy;
    if (rx < 0 || ry < 0 || dx < -rx || dx > rx || dy < -ry || dy > ry) {
        return false;
    }
    const U a = static_cast<U>(2 * rx + 1);
    const U b = static_cast<U>(2 * ry + 1);
    const U ux = static_cast<U>(dx < 0 ? -dx : dx);
    const U uy = static_cast<U>(dy < 0 ? -dy : dy);
    return 4 * ux * ux * b * b <= a * a * b * b - 4 * uy * uy * a * a;
}

inline bool RefInEllipse(long long x, long long y, long long cx, long long cy, long long rx,
                         long long ry) {
    const auto in = [&](long long px, long long py) {
        return RefInFillEllipse(px, py, cx, cy, rx, ry);
    };
    return in(x, y) && !(in(x - 1, y) && in(x + 1, y) && in(x, y - 1) && in(x, y + 1));
}

// ThickLine's rule: the centre's distance to the nearest point of the segment is at most
// width / 2, compared squared and times 4 (and, across the segment's inside, times its length
// squared) in integers.
inline bool RefInThickLine(long long x, long long y, long long x0, long long y0, long long x1,
                           long long y1, long long width) {
    __extension__ typedef unsigned __int128 U;
    if (width <= 0) {
        return false;
    }
    const RefWide w2 = RefWide{width} * width;
    const auto nearEnd = [&](long long ex, long long ey) {
        const RefWide dx = x - ex;
        const RefWide dy = y - ey;
        return 4 * (dx * dx + dy * dy) <= w2;
    };
    const RefWide dx = x1 - x0;
    const RefWide dy = y1 - y0;
    const RefWide length2 = dx * dx + dy * dy;
    const RefWide t = dx * (x - x0) + dy * (y - y0);
    if (length2 == 0 || t <= 0) {
        return nearEnd(x0, y0);
    }
    if (t >= length2) {
        return nearEnd(x1, y1);
    }
    // The distance to the line is |cross| / length; width^2 length^2 < 2^127.
    const RefWide cross = dx * (y - y0) - dy * (x - x0);
    const U c = static_cast<U>(cross < 0 ? -cross : cross);
    if (c >= (U{1} << 63)) {
        return false;  // 4 c^2 >= 2^128 > width^2 length^2
    }
    return 4 * c * c <= static_cast<U>(w2) * static_cast<U>(length2);
}

// FillPolygon's rule: the winding number of the n points xy around the centre, each edge that is
// not horizontal counting +1 or -1 (by its direction) when it crosses the centre's row (rows from
// its upper end included to its lower end excluded) at or left of the centre.
inline bool RefInPolygon(long long x, long long y, const long long* xy, long long n) {
    long long winding = 0;
    for (long long i = 0; i < n; ++i) {
        const long long j = i + 1 == n ? 0 : i + 1;
        long long ax = xy[2 * i], ay = xy[2 * i + 1], bx = xy[2 * j], by = xy[2 * j + 1];
        long long dir = 1;
        if (ay == by) {
            continue;
        }
        if (ay > by) {
            std::swap(ax, bx);
            std::swap(ay, by);
            dir = -1;
        }
        // Crossing at ax + (y - ay) (bx - ax) / (by - ay), at or left of x.
        if (y >= ay && y < by && RefWide{x - ax} * (by - ay) >= RefWide{y - ay} * (bx - ax)) {
            winding += dir;
        }
    }
    return n >= 3 && winding != 0;
}

// What a reference rule draws on: a clip [x0, x1) x [y0, y1), the pixels there, and a plot through
// the blend that keeps to the clip.
class RefTarget {
public:
    virtual ~RefTarget() = default;
    virtual void Clip(long long& x0, long long& y0, long long& x1, long long& y1) const = 0;
    virtual CColor Get(long long x, long long y) const = 0;  // a pixel of the clip
    virtual void Plot(long long x, long long y, CColor c) = 0;
};

// Every pixel of the target's clip for which in(x, y) holds, through the blend.
template <class In>
void RefFill(RefTarget& t, In in, CColor c) {
    long long x0, y0, x1, y1;
    t.Clip(x0, y0, x1, y1);
    for (long long y = y0; y < y1; ++y) {
        for (long long x = x0; x < x1; ++x) {
            if (in(x, y)) {
                t.Plot(x, y, c);
            }
        }
    }
}

// FloodFill's rule: the pixels of the clip reached from (x, y) by steps left, right, up and down
// through pixels equal to (x, y)'s, found first (breadth first, a visited flag each), then drawn.
inline void RefFloodFill(RefTarget& t, long long x, long long y, CColor c) {
    long long x0, y0, x1, y1;
    t.Clip(x0, y0, x1, y1);
    if (x < x0 || x >= x1 || y < y0 || y >= y1) {
        return;
    }
    const long long w = x1 - x0;
    const CColor seed = t.Get(x, y);
    std::vector<char> seen(static_cast<std::size_t>(w * (y1 - y0)), 0);
    std::vector<std::pair<long long, long long>> queue{{x, y}};
    seen[static_cast<std::size_t>((y - y0) * w + (x - x0))] = 1;
    for (std::size_t k = 0; k < queue.size(); ++k) {
        const auto [px, py] = queue[k];
        const long long steps[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
        for (const auto& q : steps) {
            if (q[0] < x0 || q[0] >= x1 || q[1] < y0 || q[1] >= y1) {
                continue;
            }
            char& s = seen[static_cast<std::size_t>((q[1] - y0) * w + (q[0] - x0))];
            if (s == 0 && t.Get(q[0], q[1]) == seed) {
                s = 1;
                queue.emplace_back(q[0], q[1]);
            }
        }
    }
    for (const auto& [px, py] : queue) {
        t.Plot(px, py, c);
    }
}

// Line's pixels inside the target's clip, from the rule's closed form over the clip's columns or
// rows (any length); a line of up to 4096 steps is also walked, and the two must agree.
inline void RefLine(RefTarget& t, long long x0, long long y0, long long x1, long long y1,
                    CColor c) {
    long long cx0, cy0, cx1, cy1;
    t.Clip(cx0, cy0, cx1, cy1);
    const long long adx = x1 > x0 ? x1 - x0 : x0 - x1;
    const long long ady = y1 > y0 ? y1 - y0 : y0 - y1;
    const bool steep = adx < ady;
    std::vector<std::pair<long long, long long>> band;
    const auto inClip = [&](long long x, long long y) {
        return x >= cx0 && x < cx1 && y >= cy0 && y < cy1;
    };
    RefLineBand(x0, y0, x1, y1, steep ? cy0 : cx0, (steep ? cy1 : cx1) - 1,
                [&](long long x, long long y) {
                    if (inClip(x, y)) {
                        band.emplace_back(x, y);
                    }
                });
    if ((steep ? ady : adx) <= 4096) {
        std::vector<std::pair<long long, long long>> walked;
        RefLinePixels(x0, y0, x1, y1, [&](long long x, long long y) {
            if (inClip(x, y)) {
                walked.emplace_back(x, y);
            }
        });
        std::sort(band.begin(), band.end());
        std::sort(walked.begin(), walked.end());
        if (band != walked) {
            std::fprintf(stderr,
                         "RefLineBand and RefLinePixels disagree on (%lld, %lld) - (%lld, %lld)\n",
                         x0, y0, x1, y1);
            std::abort();
        }
    }
    for (const auto& [x, y] : band) {
        t.Plot(x, y, c);
    }
}

// A plain pixel array with a clip and a blend, drawn into by the reference rules above.
struct RefCanvas : RefTarget {
    int width;
    int height;
    std::vector<CColor> pixels;
    int clipX0 = 0, clipY0 = 0, clipX1, clipY1;  // [x0, x1) x [y0, y1)
    CBlend blend = CBlend::Copy;

    RefCanvas(int w, int h, CColor background)
        : width(w),
          height(h),
          pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), background),
          clipX1(w),
          clipY1(h) {}

    CColor& At(long long x, long long y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
    bool InClip(long long x, long long y) const {
        return x >= clipX0 && x < clipX1 && y >= clipY0 && y < clipY1;
    }
    void Clip(long long& x0, long long& y0, long long& x1, long long& y1) const override {
        x0 = clipX0;
        y0 = clipY0;
        x1 = clipX1;
        y1 = clipY1;
    }
    CColor Get(long long x, long long y) const override {
        return pixels[static_cast<std::size_t>(y * width + x)];
    }
    void Plot(long long x, long long y, CColor c) override {
        if (InClip(x, y)) {
            At(x, y) = RefBlend(blend, c, At(x, y));
        }
    }
    // Every pixel of the clip for which in(x, y) holds, through the blend.
    template <class In>
    void Fill(In in, CColor c) {
        for (long long y = clipY0; y < clipY1; ++y) {
            for (long long x = clipX0; x < clipX1; ++x) {
                if (in(x, y)) {
                    Plot(x, y, c);
                }
            }
        }
    }

    void Line(long long x0, long long y0, long long x1, long long y1, CColor c) {
        RefLinePixels(x0, y0, x1, y1, [&](long long x, long long y) { Plot(x, y, c); });
    }
    // Line's pixels from the closed form, over the clip's columns or rows alone: any length.
    void FarLine(long long x0, long long y0, long long x1, long long y1, CColor c) {
        const long long adx = x1 > x0 ? x1 - x0 : x0 - x1;
        const long long ady = y1 > y0 ? y1 - y0 : y0 - y1;
        const bool steep = adx < ady;
        RefLineBand(x0, y0, x1, y1, steep ? clipY0 : clipX0, (steep ? clipY1 : clipX1) - 1,
                    [&](long long x, long long y) { Plot(x, y, c); });
    }
    void FillRect(long long x, long long y, long long w, long long h, CColor c) {
        Fill([&](long long px, long long py) { return RefInFillRect(px, py, x, y, w, h); }, c);
    }
    void Rect(long long x, long long y, long long w, long long h, CColor c) {
        Fill([&](long long px, long long py) { return RefInRect(px, py, x, y, w, h); }, c);
    }
    void FillCircle(long long cx, long long cy, long long r, CColor c) {
        Fill([&](long long px, long long py) { return RefInFillCircle(px, py, cx, cy, r); }, c);
    }
    void Circle(long long cx, long long cy, long long r, CColor c) {
        Fill([&](long long px, long long py) { return RefInCircle(px, py, cx, cy, r); }, c);
    }
    void FillTriangle(long long x0, long long y0, long long x1, long long y1, long long x2,
                      long long y2, CColor c) {
        Fill([&](long long px,
                 long long py) { return RefInTriangle(px, py, x0, y0, x1, y1, x2, y2); },
             c);
    }
    void Triangle(long long x0, long long y0, long long x1, long long y1, long long x2,
                  long long y2, CColor c) {
        Line(x0, y0, x1, y1, c);
        Line(x1, y1, x2, y2, c);
        Line(x2, y2, x0, y0, c);
    }
    void FarTriangle(long long x0, long long y0, long long x1, long long y1, long long x2,
                     long long y2, CColor c) {
        FarLine(x0, y0, x1, y1, c);
        FarLine(x1, y1, x2, y2, c);
        FarLine(x2, y2, x0, y0, c);
    }

    // The blit walked from the source: each pixel of the (clipped) source part, mirrored, becomes
    // a scale x scale block at its place from (x, y). `src` is read whole before anything is
    // written, as a copy of it would be.
    void Blit(const CImage& image, long long x, long long y, const CBlitOptions& o) {
        const CImage src = image;
        const long long sx0 = o.srcX > 0 ? o.srcX : 0;
        const long long sy0 = o.srcY > 0 ? o.srcY : 0;
        long long sx1 = o.srcW < 0 ? src.Width() : static_cast<long long>(o.srcX) + o.srcW;
        long long sy1 = o.srcH < 0 ? src.Height() : static_cast<long long>(o.srcY) + o.srcH;
        sx1 = sx1 < src.Width() ? sx1 : src.Width();
        sy1 = sy1 < src.Height() ? sy1 : src.Height();
        const long long sw = sx1 - sx0;
        const long long sh = sy1 - sy0;
        if (o.scale < 1 || sw <= 0 || sh <= 0) {
            return;
        }
        for (long long j = 0; j < sh; ++j) {
            for (long long i = 0; i < sw; ++i) {
                CColor s = src.GetPixel(static_cast<int>(sx0 + i), static_cast<int>(sy0 + j));
                if (o.keyed && s == o.key) {
                    continue;
                }
                const auto t = [](Uint8 a, Uint8 b) {
                    return static_cast<Uint8>(RefDiv255(unsigned{a} * b));
                };
                s = CColor(t(s.r, o.tint.r), t(s.g, o.tint.g), t(s.b, o.tint.b), t(s.a, o.tint.a));
                const long long bi = o.flipX ? sw - 1 - i : i;
                const long long bj = o.flipY ? sh - 1 - j : j;
                for (long long b = 0; b < o.scale; ++b) {
                    for (long long a = 0; a < o.scale; ++a) {
                        Plot(x + bi * o.scale + a, y + bj * o.scale + b, s);
                    }
                }
            }
        }
    }
};

}  // namespace harness
