#pragma once

#include <algorithm>
#include <cstddef>

#include "draw/CColor.h"

// A read-only view of width x height pixels at `pixels`, row by row from the top, `pitch` pixels
// from the start of one row to the start of the next (pitch - width pixels between rows that are
// not part of it). It owns nothing; the pixels must outlive it. What every blit reads: a CImage
// and a CCanvas (the screen's, an image's, a Sub of either) become one where a CView is taken.
//
// A view without pixels (null), with a width or height of 0 or less, or with a pitch below its
// width has no pixels: a blit from it draws nothing, and CImage makes a 0 x 0 image of it.
struct CView {
    const CColor* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;

    CView() = default;
    // w x h pixels at p, pitch w: no gap between rows.
    constexpr CView(const CColor* p, int w, int h) : pixels(p), width(w), height(h), pitch(w) {}
    constexpr CView(const CColor* p, int w, int h, int rowPitch)
        : pixels(p), width(w), height(h), pitch(rowPitch) {}

    // Whether it has pixels: not null, a width and height of at least 1, a pitch of at least the
    // width.
    constexpr bool HasPixels() const {
        return pixels != nullptr && width > 0 && height > 0 && pitch >= width;
    }

    // The part of this view inside the columns x ... x + w - 1 and rows y ... y + h - 1, clipped
    // to it: the same pixels, the same pitch. Any int arguments; when nothing is left (or this
    // view has no pixels), the empty view (null, 0 x 0, pitch 0).
    CView Sub(int x, int y, int w, int h) const {
        if (!HasPixels() || w <= 0 || h <= 0) {
            return CView();
        }
        const long long x0 = std::max<long long>(x, 0);
        const long long y0 = std::max<long long>(y, 0);
        const long long x1 = std::min<long long>(static_cast<long long>(x) + w, width);
        const long long y1 = std::min<long long>(static_cast<long long>(y) + h, height);
        if (x0 >= x1 || y0 >= y1) {
            return CView();
        }
        return CView(pixels + static_cast<std::ptrdiff_t>(y0) * pitch + x0,
                     static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), pitch);
    }
};
