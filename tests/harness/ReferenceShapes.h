#pragma once

#include <cstddef>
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

// A plain pixel array with a clip and a blend, drawn into by the reference rules above.
struct RefCanvas {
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
    void Plot(long long x, long long y, CColor c) {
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
