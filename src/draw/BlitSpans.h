#pragma once

#include <cstddef>

#include "draw/CCanvas.h"
#include "draw/CColor.h"

// The row loops of CCanvas::Blit: a row of source pixels stretched and mirrored, tinted, keyed and
// blended onto a row of the canvas, several pixels per operation, with exactly the results of the
// per-pixel formulas (CBlend's and CBlitOptions's). Not installed.
//
// Each loop has two versions: SSE2 where the target has it (x86-64, MinGW-w64's included), and
// plain C++ that every target builds (WebAssembly, and the tail of each SSE2 row). `portable`
// picks the plain one on any target, so that the tests hold both to the formulas.

// What a blit does with each source pixel s over the pixel d under it: nothing when `keyed` and s
// equals `key` (all four channels); else, with `tinted`, each channel becomes (s.c * t.c + 127) /
// 255, and the result is drawn through `blend`.
struct BlitInk {
    CBlend blend = CBlend::Copy;
    bool tinted = false;
    CColor tint = CColor(255, 255, 255, 255);
    bool keyed = false;
    CColor key = CColor(0u);
};

// Draws from[0], from[step], ... (`count` source pixels; step 1, or -1 mirrored) onto to[0 ...
// count - 1] as `ink` says. The two rows do not overlap; either may start at any byte.
using BlitSpanFn = void (*)(CColor* to, const CColor* from, std::size_t count, const BlitInk& ink);
BlitSpanFn BlitSpanFor(const BlitInk& ink, long long step, bool portable = false);

// Sets `count` pixels from `to` to source pixels, each repeated `scale` times: from[0] for the
// scale - phase pixels left of its block, then from[step], from[2 * step], ... (step 1, or -1
// mirrored) for `scale` pixels each, the last block perhaps cut short. Reads only the source
// pixels it writes; 0 <= phase < scale.
void StretchRow(CColor* to, const CColor* from, std::size_t count, long long step, long long scale,
                long long phase, bool portable = false);

// StretchRow's pixels drawn onto `to` through `ink`: a row of a blit.
void BlitSpanRow(CColor* to, const CColor* from, std::size_t count, long long step, long long scale,
                 long long phase, const BlitInk& ink, bool portable = false);
