#include "gfx/CScreen.h"

namespace {

int Sign(int v) {
    return (v > 0) - (v < 0);
}
int Abs(int v) {
    return v < 0 ? -v : v;
}

}  // namespace

// Bresenham's algorithm. The pixel is set before the error decides on a minor step, and an error
// of exactly zero takes the step, so the middle pixels depend on the drawing direction.
void CScreen::Line(int x0, int y0, int x1, int y1, CColor c) {
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const int sx = Sign(dx);
    const int sy = Sign(dy);
    const int adx = Abs(dx);
    const int ady = Abs(dy);

    if (dy == 0) {
        if (dx == 0) {
            return;  // a single point draws nothing
        }
        for (int x = x0;; x += sx) {
            PutPixel(x, y0, c);
            if (x == x1) {
                break;
            }
        }
    } else if (dx == 0) {
        for (int y = y0;; y += sy) {
            PutPixel(x0, y, c);
            if (y == y1) {
                break;
            }
        }
    } else if (adx < ady) {
        int x = x0;
        int err = -ady;
        for (int y = y0;; y += sy) {
            err += 2 * adx;
            PutPixel(x, y, c);
            if (err >= 0) {
                x += sx;
                err -= 2 * ady;
            }
            if (y == y1) {
                break;
            }
        }
    } else {
        int y = y0;
        int err = -adx;
        for (int x = x0;; x += sx) {
            err += 2 * ady;
            PutPixel(x, y, c);
            if (err >= 0) {
                y += sy;
                err -= 2 * adx;
            }
            if (x == x1) {
                break;
            }
        }
    }
}
