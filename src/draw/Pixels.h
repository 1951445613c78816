#pragma once

#include <cstddef>
#include <cstring>

#include <algorithm>

#include "draw/CCanvas.h"
#include "draw/CColor.h"

// The kit's own pixel rules and loops, shared by the screen, the canvas and the line. Not
// installed.

// s drawn over d by `mode`: the formulas of CBlend. Inline, so that a loop over pixels with a
// fixed mode compiles to the one formula.
inline CColor BlendPixel(CBlend mode, CColor s, CColor d) {
    const auto div255 = [](unsigned v) { return static_cast<Uint8>((v + 127) / 255); };
    switch (mode) {
        case CBlend::Copy:
            break;
        case CBlend::Alpha: {
            const unsigned a = s.a;
            const unsigned rest = 255 - a;
            return CColor(div255(s.r * a + d.r * rest), div255(s.g * a + d.g * rest),
                          div255(s.b * a + d.b * rest), div255(a * 255 + d.a * rest));
        }
        case CBlend::Add: {
            const unsigned a = s.a;
            const auto add = [&](Uint8 sc, Uint8 dc) {
                return static_cast<Uint8>(std::min(255u, (sc * a + 127) / 255 + dc));
            };
            return CColor(add(s.r, d.r), add(s.g, d.g), add(s.b, d.b), d.a);
        }
    }
    return s;
}

// The pixel at p as its 32-bit word 0xAARRGGBB, and back: p may lie at any byte.
inline Uint32 LoadPixel(const CColor* p) {
    Uint32 v;
    std::memcpy(&v, static_cast<const void*>(p), sizeof v);
    return v;
}

inline void StorePixel(CColor* p, Uint32 v) {
    std::memcpy(static_cast<void*>(p), &v, sizeof v);
}

// Sets `count` pixels from `to` on to c, at the speed of the C library's fills.
void FillPixels(CColor* to, std::size_t count, CColor c);

// Draws the constant colour s over `count` pixels from `to`, as CBlend::Alpha and CBlend::Add
// define it, several channels per operation.
void AlphaPixels(CColor* to, std::size_t count, CColor s);
void AddPixels(CColor* to, std::size_t count, CColor s);
