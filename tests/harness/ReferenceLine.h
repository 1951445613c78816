#pragma once

#include "screen/CScreen.h"

// The line rules written the plain way, one pixel and one error decision per step, through
// PutPixel: horizontal, then vertical, then steep, then shallow; the pixel is set before the
// decision and an error of exactly zero takes the minor step. The fast CScreen::Line must set
// exactly these pixels; the benchmarks time it as the textbook baseline.
inline void ReferenceLine(CScreen& s, int x0, int y0, int x1, int y1, CColor c) {
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const int sx = (dx > 0) - (dx < 0);
    const int sy = (dy > 0) - (dy < 0);
    const int adx = dx * sx;
    const int ady = dy * sy;
    if (dy == 0) {
        if (dx == 0) {
            return;  // a single point draws nothing
        }
        for (int i = 0, x = x0; i <= adx; ++i, x += sx) {
            s.PutPixel(x, y0, c);
        }
    } else if (dx == 0) {
        for (int i = 0, y = y0; i <= ady; ++i, y += sy) {
            s.PutPixel(x0, y, c);
        }
    } else {
        // Steep lines step along y, shallow ones along x; the other coordinate takes the minor
        // steps.
        const bool steep = adx < ady;
        const int major = steep ? ady : adx;
        const int minor = steep ? adx : ady;
        int x = x0;
        int y = y0;
        int& along = steep ? y : x;
        int& across = steep ? x : y;
        const int alongStep = steep ? sy : sx;
        const int acrossStep = steep ? sx : sy;
        int err = -major;
        for (int i = 0; i <= major; ++i, along += alongStep) {
            err += 2 * minor;
            s.PutPixel(x, y, c);
            if (err >= 0) {
                across += acrossStep;
                err -= 2 * major;
            }
        }
    }
}
