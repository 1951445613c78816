#include <algorithm>
#include <cstddef>

#include "gfx/CScreen.h"

// Bresenham's algorithm. The pixel is set before the error decides on a minor step, and an error
// of exactly zero takes the step, so the middle pixels depend on the drawing direction.
//
// The line is walked from both ends at once with one error term. After i steps from the start
// the error lies in [-2 * major, 0), and the pixel i steps back from the end is as far from the
// end on the minor axis as pixel i is from the start, except when the error is exactly
// -2 * major: that is a tie the "step on zero" rule settled towards the start, and the pixel at
// the other end then lies one minor step closer to the end. Two pixels per decision halve the
// chain of dependent error updates that bounds a plain Bresenham loop.
void CScreen::Line(int x0, int y0, int x1, int y1, CColor c) {
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const int adx = dx < 0 ? -dx : dx;
    const int ady = dy < 0 ? -dy : dy;
    const std::ptrdiff_t xStep = dx < 0 ? -1 : 1;
    const std::ptrdiff_t yStep = dy < 0 ? -std::ptrdiff_t{width} : std::ptrdiff_t{width};

    if (dy == 0) {
        if (dx != 0) {  // a single point draws nothing
            std::fill_n(pixels + Offset(std::min(x0, x1), y0), adx + 1, c);
        }
        return;
    }
    CColor* front = pixels + Offset(x0, y0);
    if (dx == 0) {
        for (int i = 0; i <= ady; ++i, front += yStep) {
            *front = c;
        }
        return;
    }

    const bool steep = adx < ady;
    const int major = steep ? ady : adx;
    const int minor = steep ? adx : ady;
    const std::ptrdiff_t majorStep = steep ? yStep : xStep;
    const std::ptrdiff_t minorStep = steep ? xStep : yStep;
    const std::ptrdiff_t diagonalStep = majorStep + minorStep;
    CColor* back = pixels + Offset(x1, y1);
    int err = -major;
    int i = 0;      // how far `front` is from the start, in major steps
    int j = major;  // how far `back` is from the start
    for (; i < j; ++i, --j) {
        *front = c;
        back[err == -2 * major ? minorStep : 0] = c;
        const int next = err + 2 * minor;
        const bool stepMinor = next >= 0;
        err = stepMinor ? next - 2 * major : next;
        const std::ptrdiff_t step = stepMinor ? diagonalStep : majorStep;
        front += step;
        back -= step;
    }
    if (i == j) {
        *front = c;  // the middle pixel of a line with an even number of steps
    }
}
