// The canvas's ellipses, polygons, thick lines and flood fill: see CCanvas.h for their rules.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "draw/CCanvas.h"
#include "draw/Pixels.h"
#include "draw/Wide.h"

namespace {

__extension__ typedef unsigned __int128 Unsigned128;

// The largest s with s * s <= n.
std::uint64_t SquareRoot128(Unsigned128 n) {
    if (n == 0) {
        return 0;
    }
    const double d = std::sqrt(static_cast<double>(n));
    std::uint64_t s = d >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(d);
    if (s == 0) {
        s = 1;
    }
    // One Newton step from the estimate lands within one of the root; then it is settled exactly.
    const Unsigned128 step = (Unsigned128{s} + n / s) / 2;
    s = step > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(step);
    while (Unsigned128{s} * s > n) {
        --s;
    }
    while (s < UINT64_MAX && Unsigned128{s + 1} * (s + 1) <= n) {
        ++s;
    }
    return s;
}

// Half the width of FillEllipse's row dy from the centre (the row holds cx - h ... cx + h), or -1
// when the row holds no pixel: the largest h <= rx with 4 h^2 B^2 <= A^2 (B^2 - 4 dy^2), where
// A = 2 rx + 1 and B = 2 ry + 1. Every product stays below 2^128.
long long EllipseHalfWidth(long long rx, long long ry, long long dy) {
    if (dy < -ry || dy > ry) {
        return -1;
    }
    const Unsigned128 a = static_cast<Unsigned128>(2 * rx + 1);
    const Unsigned128 b = static_cast<Unsigned128>(2 * ry + 1);
    const auto up = static_cast<Unsigned128>(dy < 0 ? -dy : dy);
    const Unsigned128 rest = b * b - 4 * up * up;
    const Unsigned128 limit = a * a * rest;
    const auto fits = [&](long long h) {
        const Unsigned128 t = static_cast<Unsigned128>(2 * h) * b;
        return t * t <= limit;
    };
    const double estimate = static_cast<double>(a) * std::sqrt(static_cast<double>(rest)) /
                            (2.0 * static_cast<double>(b));
    long long h = estimate >= static_cast<double>(rx) ? rx : static_cast<long long>(estimate);
    while (h > 0 && !fits(h)) {
        --h;
    }
    while (h < rx && fits(h + 1)) {
        ++h;
    }
    return h;
}

// The columns [from, to] of a row, narrowed by constraints a * x + b >= 0.
struct Columns {
    long long from, to;
    bool Empty() const { return from > to; }
    void Keep(Wide128 a, Wide128 b) {
        if (a == 0) {
            if (b < 0) {
                from = 1;
                to = 0;
            }
        } else if (a > 0) {  // x >= -b / a
            const Wide128 least = CeilDiv(-b, a);
            from = least > from ? static_cast<long long>(least) : from;
        } else {  // x <= b / -a
            const Wide128 most = FloorDiv(b, -a);
            to = most < to ? static_cast<long long>(most) : to;
        }
    }
};

// A polygon's edge taken downward: rows top ... bottom - 1 cross it, at x = ax + (y - ay) dx / dy
// (dy > 0); dir is +1 where the polygon's edge runs down, -1 where it runs up.
struct PolygonEdge {
    long long top, bottom;
    long long ax, ay, dx, dy;
    int dir;
};

// An edge crossing the current row: pixels from x on lie right of it.
struct Crossing {
    long long x;
    int dir;
    int edge;
};

// Frees what ::operator new gave.
struct FreeBlock {
    void operator()(void* p) const { ::operator delete(p); }
};

template <class T>
std::unique_ptr<T[], FreeBlock> TakeArray(std::size_t count) {
    if (count == 0 || count > SIZE_MAX / sizeof(T)) {
        return nullptr;
    }
    return std::unique_ptr<T[], FreeBlock>(
        static_cast<T*>(::operator new(count * sizeof(T), std::nothrow)));
}

// Flood fill's rows, compared 16 pixels at a time as four vectors of four 32-bit pixels. GCC's and
// Clang's vector extension: SSE2 on x86-64, and on a target without vectors (WebAssembly without
// SIMD) plain 32-bit words, with the same results.
typedef std::uint32_t PixelLanes __attribute__((vector_size(16)));
constexpr long long kBlock = 16;

PixelLanes LoadLanes(const CColor* p) {
    PixelLanes v;
    std::memcpy(&v, static_cast<const void*>(p), sizeof v);
    return v;
}

// Whether any lane of a vector is not zero.
template <class Vector>
bool AnyLane(Vector v) {
    std::uint64_t half[2];
    static_assert(sizeof v == sizeof half, "a vector of 16 bytes");
    std::memcpy(half, &v, sizeof half);
    return (half[0] | half[1]) != 0;
}

// Whether all of p[0 ... 15] are `seed`, and whether any of them is.
bool BlockAllSeed(const CColor* p, PixelLanes s) {
    return !AnyLane((LoadLanes(p) ^ s) | (LoadLanes(p + 4) ^ s) | (LoadLanes(p + 8) ^ s) |
                    (LoadLanes(p + 12) ^ s));
}

bool BlockAnySeed(const CColor* p, PixelLanes s) {
    return AnyLane((LoadLanes(p) == s) | (LoadLanes(p + 4) == s) | (LoadLanes(p + 8) == s) |
                   (LoadLanes(p + 12) == s));
}

PixelLanes Lanes(Uint32 seed) {
    return PixelLanes{seed, seed, seed, seed};
}

// The first i in [from, to) with p[i] == seed, or to.
long long FirstSeed(const CColor* p, long long from, long long to, Uint32 seed) {
    long long i = from;
    if (i < to && LoadPixel(p + i) == seed) {
        return i;
    }
    const PixelLanes s = Lanes(seed);
    while (i + kBlock <= to && !BlockAnySeed(p + i, s)) {
        i += kBlock;
    }
    while (i < to && LoadPixel(p + i) != seed) {
        ++i;
    }
    return i;
}

// The first i in [from, to) with p[i] != seed, or to: one past the end of a run. The fill starts it
// at the run's first pixel it knows, so that a run from the start of a row reads the row in whole
// blocks from there.
long long RunEnd(const CColor* p, long long from, long long to, Uint32 seed) {
    long long i = from;
    const PixelLanes s = Lanes(seed);
    while (i + kBlock <= to && BlockAllSeed(p + i, s)) {
        i += kBlock;
    }
    while (i < to && LoadPixel(p + i) == seed) {
        ++i;
    }
    return i;
}

// The least i0 <= i with p[i0 ... i] all seed, p[i] being seed: the start of its run at 0 or after.
long long RunStart(const CColor* p, long long i, Uint32 seed) {
    const PixelLanes s = Lanes(seed);
    while (i >= kBlock && BlockAllSeed(p + i - kBlock, s)) {
        i -= kBlock;
    }
    while (i > 0 && LoadPixel(p + i - 1) == seed) {
        --i;
    }
    return i;
}

// The first i in [from, n) whose bit is `set`, or n; bits past n in n's word are clear.
long long NextBit(const std::uint64_t* b, long long from, long long n, bool set) {
    if (from >= n) {
        return n;
    }
    const std::uint64_t flip = set ? 0 : ~std::uint64_t{0};
    long long k = from >> 6;
    std::uint64_t word = (b[k] ^ flip) >> (from & 63);
    if (word != 0) {
        return std::min(n, from + __builtin_ctzll(word));
    }
    const long long words = (n + 63) >> 6;
    for (++k; k < words; ++k) {
        word = b[k] ^ flip;
        if (word != 0) {
            return std::min(n, k * 64 + __builtin_ctzll(word));
        }
    }
    return n;
}

// Sets bits [i0, i1), i0 < i1.
void MarkBits(std::uint64_t* b, long long i0, long long i1) {
    const std::uint64_t all = ~std::uint64_t{0};
    const long long k0 = i0 >> 6;
    const long long k1 = (i1 - 1) >> 6;
    const std::uint64_t head = all << (i0 & 63);
    const std::uint64_t tail = all >> (63 - ((i1 - 1) & 63));
    if (k0 == k1) {
        b[k0] |= head & tail;
        return;
    }
    b[k0] |= head;
    for (long long k = k0 + 1; k < k1; ++k) {
        b[k] = all;
    }
    b[k1] |= tail;
}

}  // namespace

// Ellipses ----------------------------------------------------------------------------------------

template <class Draw>
void CCanvas::EllipseRows(int cy, int ry, Draw draw) {
    const Box area = Area();
    const long long y0 = std::max<long long>(Wide(cy) - ry, area.y0);
    const long long y1 = std::min<long long>(Wide(cy) + ry, area.y1 - 1);
    for (long long y = y0; y <= y1; ++y) {
        draw(area, static_cast<int>(y), y - cy);
    }
}

void CCanvas::FillEllipse(int cx, int cy, int rx, int ry, CColor c) {
    if (rx < 0 || ry < 0) {
        return;
    }
    EllipseRows(cy, ry, [&](const Box& area, int row, long long dy) {
        const long long h = EllipseHalfWidth(rx, ry, dy);
        ClippedSpan(area, row, cx - h, cx + h, c);
    });
}

void CCanvas::Ellipse(int cx, int cy, int rx, int ry, CColor c) {
    if (rx < 0 || ry < 0) {
        return;
    }
    EllipseRows(cy, ry, [&](const Box& area, int row, long long dy) {
        const long long h = EllipseHalfWidth(rx, ry, dy);
        // As Circle: outside the narrower neighbour row's half width, or the row's ends.
        RingSpans(
            area, row, cx, h,
            std::min({EllipseHalfWidth(rx, ry, dy - 1), EllipseHalfWidth(rx, ry, dy + 1), h - 1}),
            c);
    });
}

// Thick lines -------------------------------------------------------------------------------------

void CCanvas::ThickLine(int x0, int y0, int x1, int y1, int thickness, CColor c) {
    if (thickness <= 0) {
        return;
    }
    const Box area = Area();
    const long long reach = thickness / 2;  // no centre lies further from the segment
    const long long top = std::max<long long>(std::min(y0, y1) - reach, area.y0);
    const long long bottom = std::min<long long>(std::max(y0, y1) + reach, area.y1 - 1);
    if (area.Empty() || top > bottom) {
        return;
    }
    const long long dx = Wide(x1) - x0;
    const long long dy = Wide(y1) - y0;
    const Wide128 length2 = Wide128{dx} * dx + Wide128{dy} * dy;  // below 2^66
    const Wide128 width2 = Wide128{thickness} * thickness;
    // A centre within width / 2 of the segment's inside: 4 cross^2 <= width^2 length^2, that is
    // |2 cross| <= q, q the root rounded down (2 cross is an integer).
    const auto q = static_cast<Wide128>(
        SquareRoot128(static_cast<Unsigned128>(width2) * static_cast<Unsigned128>(length2)));
    for (long long y = top; y <= bottom; ++y) {
        // The row of the stadium is one run: the hull of the row's parts of the two end discs
        // and of the band between them.
        long long from = LLONG_MAX;
        long long to = LLONG_MIN;
        const auto take = [&](Columns part) {
            if (!part.Empty()) {
                from = std::min(from, part.from);
                to = std::max(to, part.to);
            }
        };
        const long long ends[2][2] = {{x0, y0}, {x1, y1}};
        for (const auto& end : ends) {
            const Wide128 up = y - end[1];
            const Wide128 rest = width2 - 4 * up * up;  // 4 (x - ex)^2 <= rest
            if (rest >= 0) {
                const auto h =
                    static_cast<long long>(SquareRoot128(static_cast<Unsigned128>(rest)) / 2);
                Columns part{std::max<long long>(end[0] - h, area.x0),
                             std::min<long long>(end[0] + h, area.x1 - 1)};
                take(part);
            }
        }
        if (length2 != 0) {
            Columns part{area.x0, area.x1 - 1};
            // 0 <= t <= length^2, t = dx (x - x0) + dy (y - y0): between the ends.
            const Wide128 t0 = Wide128{dy} * (y - y0) - Wide128{dx} * x0;  // t = dx x + t0
            part.Keep(dx, t0);
            part.Keep(-Wide128{dx}, length2 - t0);
            // cross = dx (y - y0) - dy (x - x0) = -dy x + k; -q <= 2 cross <= q.
            const Wide128 k = Wide128{dx} * (y - y0) + Wide128{dy} * x0;
            part.Keep(2 * Wide128{dy}, q - 2 * k);
            part.Keep(-2 * Wide128{dy}, q + 2 * k);
            take(part);
        }
        if (from <= to) {
            Span(static_cast<int>(y), static_cast<int>(from), static_cast<int>(to) + 1, c);
        }
    }
}

// Polygons ----------------------------------------------------------------------------------------

void CCanvas::FillPolygon(const int* xy, int n, CColor c) {
    if (xy == nullptr || n < 3) {
        return;
    }
    const Box area = Area();
    if (area.Empty()) {
        return;
    }
    const auto count = static_cast<std::size_t>(n);
    auto edges = TakeArray<PolygonEdge>(count);
    auto active = TakeArray<Crossing>(count);
    if (edges == nullptr || active == nullptr) {
        return;
    }
    std::size_t m = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t j = i + 1 == count ? 0 : i + 1;
        long long ax = xy[2 * i], ay = xy[2 * i + 1];
        long long bx = xy[2 * j], by = xy[2 * j + 1];
        if (ay == by) {
            continue;  // a horizontal edge crosses no row: its centres fall to the edges beside it
        }
        int dir = 1;
        if (ay > by) {
            std::swap(ax, bx);
            std::swap(ay, by);
            dir = -1;
        }
        if (by <= area.y0 || ay >= area.y1) {
            continue;
        }
        edges[m++] = PolygonEdge{ay, by, ax, ay, bx - ax, by - ay, dir};
    }
    if (m == 0) {
        return;
    }
    std::sort(edges.get(), edges.get() + m,
              [](const PolygonEdge& a, const PolygonEdge& b) { return a.top < b.top; });
    long long last = LLONG_MIN;
    for (std::size_t i = 0; i < m; ++i) {
        last = std::max(last, edges[i].bottom - 1);
    }
    const long long first = std::max<long long>(edges[0].top, area.y0);
    last = std::min<long long>(last, area.y1 - 1);
    std::size_t next = 0;      // the first edge not yet taken in
    std::size_t crossing = 0;  // edges crossing the row: active[0 ... crossing - 1]
    for (long long y = first; y <= last; ++y) {
        // Edges that end above the row leave, edges that start at or above it come in.
        std::size_t kept = 0;
        for (std::size_t k = 0; k < crossing; ++k) {
            if (edges[static_cast<std::size_t>(active[k].edge)].bottom > y) {
                active[kept++] = active[k];
            }
        }
        crossing = kept;
        for (; next < m && edges[next].top <= y; ++next) {
            if (edges[next].bottom > y) {
                active[crossing++] = Crossing{0, edges[next].dir, static_cast<int>(next)};
            }
        }
        // Where each edge crosses: the first column whose centre lies on or right of it.
        for (std::size_t k = 0; k < crossing; ++k) {
            const PolygonEdge& e = edges[static_cast<std::size_t>(active[k].edge)];
            active[k].x = e.ax + static_cast<long long>(CeilDiv(Wide128{y - e.ay} * e.dx, e.dy));
        }
        // Insertion sort: the order changes little from one row to the next.
        for (std::size_t k = 1; k < crossing; ++k) {
            const Crossing moved = active[k];
            std::size_t at = k;
            for (; at > 0 && active[at - 1].x > moved.x; --at) {
                active[at] = active[at - 1];
            }
            active[at] = moved;
        }
        // Runs where the winding number is not zero: from the crossing that leaves zero to the
        // one that returns to it.
        long long winding = 0;
        long long start = 0;
        for (std::size_t k = 0; k < crossing; ++k) {
            const long long before = winding;
            winding += active[k].dir;
            if (before == 0) {
                start = active[k].x;
            } else if (winding == 0) {
                ClippedSpan(area, static_cast<int>(y), start, active[k].x - 1, c);
            }
        }
    }
}

// Flood fill --------------------------------------------------------------------------------------

void CCanvas::FloodFill(int x, int y, CColor c) {
    const Box area = Area();
    if (x < area.x0 || x >= area.x1 || y < area.y0 || y >= area.y1) {
        return;
    }
    const long long left = area.x0;
    const auto w = static_cast<long long>(area.x1 - area.x0);
    const auto h = static_cast<std::size_t>(area.y1 - area.y0);
    const Uint32 seed = LoadPixel(Row(y) + x);
    // One bit for each pixel of the clip: found in the region. Rows of whole words.
    const std::size_t words = (static_cast<std::size_t>(w) + 63) / 64;
    auto found = TakeArray<std::uint64_t>(words * h);
    if (found == nullptr) {
        return;
    }
    std::memset(static_cast<void*>(found.get()), 0, words * h * sizeof(std::uint64_t));
    const auto bits = [&](long long row) {
        return found.get() + static_cast<std::size_t>(row - area.y0) * words;
    };

    // Runs found and marked whose rows above and below are still to be scanned: columns
    // [x0, x1] of row y, clip-relative columns.
    struct Run {
        int y, x0, x1;
    };
    std::unique_ptr<Run[], FreeBlock> stack;
    std::size_t size = 0;
    std::size_t capacity = 0;
    // Marks the run [i0, i1) of row `row` found and puts it on the stack.
    const auto take = [&](long long row, long long i0, long long i1) {
        if (size == capacity) {
            const std::size_t more = capacity == 0 ? 64 : capacity * 2;
            auto grown = TakeArray<Run>(more);
            if (grown == nullptr) {
                return false;
            }
            if (size > 0) {
                std::memcpy(static_cast<void*>(grown.get()), static_cast<const void*>(stack.get()),
                            size * sizeof(Run));
            }
            stack = std::move(grown);
            capacity = more;
        }
        MarkBits(bits(row), i0, i1);
        stack[size++] = Run{static_cast<int>(row), static_cast<int>(i0), static_cast<int>(i1 - 1)};
        return true;
    };
    // Every run is whole: it reaches from a pixel of another colour (or the clip's edge) to the
    // next, so a run is found entirely or not at all, and a found one ends at its row's next
    // clear bit. Takes the runs of row `row` that meet columns [from, to).
    const auto scan = [&](long long row, long long from, long long to) {
        const CColor* const p = Row(static_cast<int>(row)) + left;
        const std::uint64_t* const b = bits(row);
        for (long long i = FirstSeed(p, from, to, seed); i < to; i = FirstSeed(p, i, to, seed)) {
            // p[i - 1] is another colour unless i == from.
            if (((b[i >> 6] >> (i & 63)) & 1u) != 0) {
                i = NextBit(b, i, w, false);
                continue;
            }
            const long long i0 = i == from ? RunStart(p, i, seed) : i;
            const long long i1 = RunEnd(p, i, w, seed);
            if (!take(row, i0, i1)) {
                return false;
            }
            i = i1;
        }
        return true;
    };
    {
        const CColor* const p = Row(y) + left;
        const long long i = x - left;
        if (!take(y, RunStart(p, i, seed), RunEnd(p, i, w, seed))) {
            return;
        }
    }
    while (size > 0) {
        const Run run = stack[--size];
        for (const long long row : {Wide(run.y) - 1, Wide(run.y) + 1}) {
            if (row >= area.y0 && row < area.y1 && !scan(row, run.x0, Wide(run.x1) + 1)) {
                return;  // nothing drawn yet
            }
        }
    }
    // Drawn once the region is known, each of its runs through the blend.
    for (long long row = area.y0; row < area.y1; ++row) {
        const std::uint64_t* const b = bits(row);
        for (long long i = NextBit(b, 0, w, true); i < w;) {
            const long long end = NextBit(b, i, w, false);
            Span(static_cast<int>(row), static_cast<int>(left + i), static_cast<int>(left + end),
                 c);
            i = NextBit(b, end, w, true);
        }
    }
}
