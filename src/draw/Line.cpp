#include <algorithm>
#include <cstddef>
#include <utility>

#include "draw/CCanvas.h"
#include "draw/Pixels.h"
#include "draw/Wide.h"

// Bresenham's algorithm. The pixel is set before the error decides on a minor step, and an error
// of exactly zero takes the step, so the middle pixels depend on the drawing direction.
//
// Shallow lines are drawn a run at a time. Between two pixels a line takes one of two steps: the
// major step alone, or the diagonal step (major plus minor). On a line with minor <= major / 2
// the diagonal steps are the isolated ones, on a steeper line the major steps are; call the
// isolated step the break and the other the run step. The pixels then come in runs joined by
// run steps, one break between runs, and every run but the first and the last holds q or q + 1
// pixels, where q = major / a rounded down and a is the number of breaks (minor, or
// major - minor). One error test per run decides between the two lengths, and the q pixels every
// run has are written without a test. q is at least 2. Lines with longer runs, and steep lines,
// whose every pixel lies in another row so that their stores rather than their decisions set the
// pace, are drawn a pixel at a time from both ends.

namespace {

// The longest sure run length drawn by runs; beyond it the runs are long enough for the
// per-pixel loop's branch to be predicted well.
constexpr int kMaxRun = 8;

// A line seen as runs: `run` joins the pixels of a run, `jump` goes from the first pixel of a run
// to the first pixel of the next when the run has q pixels (q - 1 run steps and the break).
// `f` is the decision for the run about to be drawn: negative when it has q + 1 pixels.
struct Runs {
    std::ptrdiff_t run;
    std::ptrdiff_t jump;
    int f;
    int fLonger;  // what a run of q + 1 pixels adds to f, besides fNext
    int fNext;    // what every run adds to f
};

template <std::size_t... I>
void PutAt(CColor* p, const std::ptrdiff_t* offsets, CColor c, std::index_sequence<I...>) {
    ((p[offsets[I]] = c), ...);
}

// Draws `count` runs of Q or Q + 1 pixels from p and returns the first pixel after them.
template <int Q>
CColor* DrawRuns(CColor* p, Runs r, int count, CColor c) {
    std::ptrdiff_t offsets[Q + 1];
    for (int k = 0; k <= Q; ++k) {
        offsets[k] = k * r.run;
    }
    for (; count > 0; --count) {
        PutAt(p, offsets, c, std::make_index_sequence<Q>{});
        if (r.f < 0) {
            p[offsets[Q]] = c;
            p += r.run;
            r.f += r.fLonger;
        }
        p += r.jump;
        r.f += r.fNext;
    }
    return p;
}

template <int... I>
CColor* DrawRunsOf(int q, CColor* p, const Runs& r, int count, CColor c,
                   std::integer_sequence<int, I...>) {
    static_cast<void>(((q == I + 2 && (p = DrawRuns<I + 2>(p, r, count, c), true)) || ...));
    return p;
}

// The line is walked from both ends at once with one error term. After i steps from the start
// the error lies in [-2 * major, 0), and the pixel i steps back from the end is as far from the
// end on the minor axis as pixel i is from the start, except when the error is exactly
// -2 * major: that is a tie the "step on zero" rule settled towards the start, and the pixel at
// the other end then lies one minor step closer to the end. Two pixels per decision halve the
// chain of dependent error updates that bounds a plain Bresenham loop.
void LineByPixels(CColor* front, int major, int minor, std::ptrdiff_t majorStep,
                  std::ptrdiff_t minorStep, CColor* back, CColor c) {
    const std::ptrdiff_t diagonalStep = majorStep + minorStep;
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

// A line whose every pixel lies inside the array at `pixels` whose rows start `pitch` pixels
// apart, set to c.
void DrawInside(CColor* pixels, int pitch, int x0, int y0, int x1, int y1, CColor c) {
    const auto offset = [pitch](int x, int y) { return std::ptrdiff_t{y} * pitch + x; };
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const int adx = dx < 0 ? -dx : dx;
    const int ady = dy < 0 ? -dy : dy;
    const std::ptrdiff_t xStep = dx < 0 ? -1 : 1;
    const std::ptrdiff_t yStep = dy < 0 ? -std::ptrdiff_t{pitch} : std::ptrdiff_t{pitch};

    if (dy == 0) {
        if (dx != 0) {  // a single point draws nothing
            std::fill_n(pixels + offset(std::min(x0, x1), y0), adx + 1, c);
        }
        return;
    }
    CColor* p = pixels + offset(x0, y0);
    if (dx == 0) {
        for (int i = 0; i <= ady; ++i, p += yStep) {
            *p = c;
        }
        return;
    }

    const bool steep = adx < ady;
    const int major = steep ? ady : adx;
    const int minor = steep ? adx : ady;
    const std::ptrdiff_t majorStep = steep ? yStep : xStep;
    const std::ptrdiff_t minorStep = steep ? xStep : yStep;
    const std::ptrdiff_t diagonalStep = majorStep + minorStep;
    CColor* const end = pixels + offset(x1, y1);
    if (steep) {
        LineByPixels(p, major, minor, majorStep, minorStep, end, c);
        return;
    }
    if (minor == major) {
        for (int i = 0; i <= major; ++i, p += diagonalStep) {
            *p = c;
        }
        return;
    }

    // Before pixel i's decision the error is e = 2 * minor * i - major - 2 * major * y, and
    // e + 2 * minor >= 0 takes the diagonal step. As a test on the break, w >= 0 takes it:
    // w = e + 2 * minor when breaks are diagonal steps; when they are major steps,
    // w = -(e + 2 * minor) - 1, which is >= 0 exactly when e + 2 * minor < 0. Either way w grows
    // by 2 * a with every run step and drops by 2 * major - 2 * a at a break.
    const bool diagonalBreaks = 2 * minor <= major;
    const int a = diagonalBreaks ? minor : major - minor;
    int q = 2;
    while (q <= kMaxRun && (q + 1) * a <= major) {
        ++q;
    }
    if (q > kMaxRun) {
        LineByPixels(p, major, minor, majorStep, minorStep, end, c);
        return;
    }
    const std::ptrdiff_t runStep = diagonalBreaks ? majorStep : diagonalStep;
    const std::ptrdiff_t breakStep = diagonalBreaks ? diagonalStep : majorStep;
    int w = diagonalBreaks ? 2 * minor - major : major - 2 * minor - 1;

    // The first run: up to and including the pixel whose step is the first break.
    for (; w < 0; w += 2 * a) {
        *p = c;
        p += runStep;
    }
    *p = c;
    p += breakStep;
    w += 2 * a - 2 * major;

    // The runs between the first break and the last, each ended by a break: a - 1 of them.
    const Runs runs{runStep, (q - 1) * runStep + breakStep, w + 2 * a * (q - 1), 2 * a,
                    2 * a * q - 2 * major};
    p = DrawRunsOf(q, p, runs, a - 1, c, std::make_integer_sequence<int, kMaxRun - 1>{});

    // The last run, after the last break, ends at (x1, y1).
    for (; p != end; p += runStep) {
        *p = c;
    }
    *end = c;
}

// The rest of a clipped line from its first visible pixel at p: `left` more steps, with the error
// before p's decision.
struct ClippedWalk {
    CColor* p;
    long long left;
    long long err;
    long long minor;
    long long major;
    std::ptrdiff_t majorStep;
    std::ptrdiff_t minorStep;

    template <CBlend kMode>
    void Draw(CColor c) const {
        CColor* q = p;
        long long e = err;
        for (long long n = left;; --n) {
            *q = BlendPixel(kMode, c, *q);
            if (n == 0) {
                return;
            }
            e += 2 * minor;
            if (e >= 0) {
                e -= 2 * major;
                q += minorStep;
            }
            q += majorStep;
        }
    }
};

}  // namespace

// A clipped line is the unclipped one restricted to the clip: its pixels from step i0 to step i1,
// found from the closed form of the minor coordinate and its error at i0, so that the walk starts
// at the first visible pixel whatever the length outside.
void CCanvas::Line(int x0, int y0, int x1, int y1, CColor c) {
    const long long dx = Wide(x1) - x0;
    const long long dy = Wide(y1) - y0;
    const Box area = Area();
    if ((dx == 0 && dy == 0) || area.Empty()) {
        return;  // a single point draws nothing
    }
    const auto inside = [&area](int x, int y) {
        return x >= area.x0 && x < area.x1 && y >= area.y0 && y < area.y1;
    };
    const bool copies = blend == CBlend::Copy || (blend == CBlend::Alpha && c.a == 255);
    if (copies && inside(x0, y0) && inside(x1, y1)) {
        DrawInside(pixels, pitch, x0, y0, x1, y1, c);
        return;
    }

    const long long adx = dx < 0 ? -dx : dx;
    const long long ady = dy < 0 ? -dy : dy;
    const bool steep = adx < ady;
    const long long major = steep ? ady : adx;
    const long long minor = steep ? adx : ady;
    const bool majorUp = (steep ? dy : dx) > 0;  // the major coordinate grows along the line
    const bool minorUp = (steep ? dx : dy) > 0;
    const long long m0 = steep ? y0 : x0;
    const long long n0 = steep ? x0 : y0;
    const long long mLo = steep ? area.y0 : area.x0;
    const long long mHi = (steep ? area.y1 : area.x1) - 1;
    const long long nLo = steep ? area.x0 : area.y0;
    const long long nHi = (steep ? area.x1 : area.y1) - 1;

    // Steps i along the major axis whose major coordinate is inside.
    long long i0 = std::max(0LL, majorUp ? mLo - m0 : m0 - mHi);
    long long i1 = std::min(major, majorUp ? mHi - m0 : m0 - mLo);
    // Pixel i has taken k(i) = floor((2 minor i + major) / (2 major)) minor steps, which never
    // decreases: k(i) >= k  <=>  i >= (2 major k - major) / (2 minor), and
    // k(i) <= k  <=>  i <= (2 major (k + 1) - major - 1) / (2 minor).
    const long long kLo = std::max(0LL, minorUp ? nLo - n0 : n0 - nHi);
    const long long kHi = minorUp ? nHi - n0 : n0 - nLo;
    if (kLo > kHi) {
        return;
    }
    if (minor == 0) {
        if (kLo > 0) {
            return;
        }
    } else {
        const Wide128 twiceMajor = Wide128{2} * major;
        const Wide128 first = CeilDiv(twiceMajor * kLo - major, Wide128{2} * minor);
        const Wide128 last = FloorDiv(twiceMajor * (kHi + 1) - major - 1, Wide128{2} * minor);
        if (first > i1) {
            return;  // no step is inside both ways; `first` may not even fit in 64 bits
        }
        i0 = first > i0 ? static_cast<long long>(first) : i0;
        i1 = last < i1 ? static_cast<long long>(last) : i1;
    }
    if (i0 > i1) {
        return;
    }

    const Wide128 reach = Wide128{2} * minor * i0 + major;
    const auto k = static_cast<long long>(FloorDiv(reach, Wide128{2} * major));
    long long err = static_cast<long long>(reach - Wide128{2} * major * k) - 2 * major;
    const long long m = majorUp ? m0 + i0 : m0 - i0;
    const long long n = minorUp ? n0 + k : n0 - k;
    const auto x = static_cast<int>(steep ? n : m);
    const auto y = static_cast<int>(steep ? m : n);
    const std::ptrdiff_t xStep = (steep ? minorUp : majorUp) ? 1 : -1;
    const std::ptrdiff_t yStep = (steep ? majorUp : minorUp) ? pitch : -std::ptrdiff_t{pitch};
    const std::ptrdiff_t majorStep = steep ? yStep : xStep;
    const std::ptrdiff_t minorStep = steep ? xStep : yStep;
    const ClippedWalk walk{Row(y) + x, i1 - i0, err, minor, major, majorStep, minorStep};
    switch (blend) {
        case CBlend::Copy:
            walk.Draw<CBlend::Copy>(c);
            return;
        case CBlend::Alpha:
            walk.Draw<CBlend::Alpha>(c);
            return;
        case CBlend::Add:
            walk.Draw<CBlend::Add>(c);
            return;
    }
}
