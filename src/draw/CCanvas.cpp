#include "draw/CCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "draw/BlitSpans.h"
#include "draw/Pixels.h"
#include "draw/Wide.h"

namespace {

// The largest s with s * s <= n, for n below 2^63.
std::uint64_t SquareRootDown(std::uint64_t n) {
    auto s = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    while (s * s > n) {
        --s;
    }
    while ((s + 1) * (s + 1) <= n) {
        ++s;
    }
    return s;
}

// Half the width of FillCircle's row dy from the centre (the row holds cx - h ... cx + h), or -1
// when the row holds no pixel. r2 is r^2 + r.
long long HalfWidth(long long r, long long r2, long long dy) {
    if (dy < -r || dy > r) {
        return -1;
    }
    return static_cast<long long>(SquareRootDown(static_cast<std::uint64_t>(r2 - dy * dy)));
}

// a / b rounded toward minus infinity, for b > 0.
long long FloorDivide(long long a, long long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

long long AddressOf(const CColor* p) {
    return static_cast<long long>(reinterpret_cast<std::uintptr_t>(p));
}

// A blit's destination rows dy0 ... dy1 - 1 in the order it draws them, dy0 down to split - 1,
// then dy1 - 1 up to split (split = dy1: top to bottom; split = dy0: bottom to top), and the row
// of the source part each one reads.
struct BlitRows {
    long long dy0, dy1, split;
    long long y, scale, sh;
    bool flipY;
    long long At(long long n) const {
        return n < split - dy0 ? dy0 + n : dy1 - 1 - (n - (split - dy0));
    }
    long long Source(long long dy) const {
        const long long k = (dy - y) / scale;
        return flipY ? sh - 1 - k : k;
    }
};

// Where the rows lie in memory, in bytes from the first source pixel read: row r0 + k of the part
// at k * srcStride, rowBytes long; destination row r at dst + r * dstStride, spanBytes long.
struct BlitBytes {
    long long r0, srcStride, rowBytes, dst, dstStride, spanBytes;
};

// Whether, in the order of `rows`, each source row is read before any destination row over it is
// written. If not, *clash (when not null) is the first destination row found written too early.
bool ReadsBeforeWrites(const BlitRows& rows, const BlitBytes& b, long long* clash) {
    long long last = -1;
    for (long long n = 0; n < rows.dy1 - rows.dy0; ++n) {
        const long long dy = rows.At(n);
        const long long j = rows.Source(dy);
        if (j == last) {
            continue;  // the row read last, read once
        }
        last = j;
        // The destination rows lo ... hi whose bytes meet source row j's.
        const long long a = (j - b.r0) * b.srcStride;
        const long long lo = FloorDivide(a - b.dst - b.spanBytes, b.dstStride) + 1;
        const long long hi = FloorDivide(a + b.rowBytes - 1 - b.dst, b.dstStride);
        // Written so far: dy0 ... dy - 1 before the split; dy0 ... split - 1 and dy + 1 ... dy1 - 1
        // after it.
        long long early = std::max(lo, rows.dy0);
        if (early > std::min(hi, dy < rows.split ? dy - 1 : rows.split - 1)) {
            early = std::max(lo, dy + 1);
            if (dy < rows.split || early > std::min(hi, rows.dy1 - 1)) {
                continue;
            }
        }
        if (clash != nullptr) {
            *clash = early;
        }
        return false;
    }
    return true;
}

// Whether any of the source rows r0 ... r1 - 1 shares a byte with any of the destination rows
// dy0 ... dy1 - 1.
bool Meets(const BlitBytes& b, long long r1, long long dy0, long long dy1) {
    for (long long j = b.r0; j < r1; ++j) {
        const long long a = (j - b.r0) * b.srcStride;
        const long long lo = FloorDivide(a - b.dst - b.spanBytes, b.dstStride) + 1;
        const long long hi = FloorDivide(a + b.rowBytes - 1 - b.dst, b.dstStride);
        if (std::max(lo, dy0) <= std::min(hi, dy1 - 1)) {
            return true;
        }
    }
    return false;
}

// Frees what ::operator new[] gave.
struct FreeStore {
    void operator()(CColor* p) const { ::operator delete[](p); }
};

// How a blit draws its rows, held by value: no pixel store can alias it.
struct RowWay {
    long long scale;
    long long step;  // from one source pixel to the next: 1, or -1 mirrored
    bool keyed;
    CColor key;
    CColor tint;
    CBlend blend;
    bool White() const { return tint == CColor(255, 255, 255, 255); }
};

// Draws `count` pixels from `to` out of the source row `from`: from[k] first, for what is left of
// its block after `phase` pixels, then each next source pixel for `scale` pixels.
void BlitRow(CColor* to, long long count, const CColor* from, long long k, long long phase,
             RowWay way) {
    const BlitInk ink{way.blend, !way.White(), way.tint, way.keyed, way.key};
    BlitSpanRow(to, from + k, static_cast<std::size_t>(count), way.step, way.scale, phase, ink);
}

}  // namespace

CCanvas::CCanvas(CColor* p, int w, int h) : CCanvas(p, w, h, w) {}

CCanvas::CCanvas(CColor* p, int w, int h, int rowPitch)
    : pixels(p), width(w), height(h), pitch(rowPitch) {
    ResetClip();
}

CCanvas CCanvas::Sub(int x, int y, int w, int h) const {
    const CView part = CView(*this).Sub(x, y, w, h);
    CCanvas sub;
    if (part.pixels != nullptr) {
        sub = CCanvas(pixels + (part.pixels - pixels), part.width, part.height, pitch);
    }
    sub.blend = blend;
    return sub;
}

CColor CCanvas::Get(int x, int y) const {
    if (!CView(*this).HasPixels() || x < 0 || x >= width || y < 0 || y >= height) {
        return CColor(0u);
    }
    return Row(y)[x];
}

CColor CCanvas::Blend(CBlend mode, CColor s, CColor d) {
    return BlendPixel(mode, s, d);
}

// Clip --------------------------------------------------------------------------------------------

void CCanvas::SetClip(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) {
        clipX0 = clipY0 = clipX1 = clipY1 = 0;
        return;
    }
    clipX0 = static_cast<int>(std::max<long long>(x, 0));
    clipY0 = static_cast<int>(std::max<long long>(y, 0));
    clipX1 = static_cast<int>(std::min<long long>(Wide(x) + w, std::max(width, 0)));
    clipY1 = static_cast<int>(std::min<long long>(Wide(y) + h, std::max(height, 0)));
}

void CCanvas::ResetClip() {
    SetClip(0, 0, width, height);
}

CCanvas::Box CCanvas::Area() const {
    Box b{clipX0, clipY0, std::min(clipX1, width), std::min(clipY1, height)};
    if (pixels == nullptr || pitch < width || b.Empty()) {
        return Box{0, 0, 0, 0};
    }
    return b;
}

int CCanvas::ClipX() const {
    return Area().x0;
}
int CCanvas::ClipY() const {
    return Area().y0;
}
int CCanvas::ClipW() const {
    const Box b = Area();
    return b.x1 - b.x0;
}
int CCanvas::ClipH() const {
    const Box b = Area();
    return b.y1 - b.y0;
}

// Spans -------------------------------------------------------------------------------------------

CColor* CCanvas::Row(int y) const {
    return pixels + std::ptrdiff_t{y} * pitch;
}

void CCanvas::Span(int y, int x0, int x1, CColor c) {
    CColor* const from = Row(y) + x0;
    const auto count = static_cast<std::size_t>(x1 - x0);
    switch (blend) {
        case CBlend::Copy:
            FillPixels(from, count, c);
            return;
        case CBlend::Alpha:
            if (c.a == 255) {
                FillPixels(from, count, c);
            } else if (c.a != 0) {
                AlphaPixels(from, count, c);
            }
            return;
        case CBlend::Add:
            AddPixels(from, count, c);
            return;
    }
}

void CCanvas::ClippedSpan(const Box& area, int y, long long x0, long long x1, CColor c) {
    if (y < area.y0 || y >= area.y1) {
        return;
    }
    x0 = std::max<long long>(x0, area.x0);
    x1 = std::min<long long>(x1, area.x1 - 1);
    if (x0 <= x1) {
        Span(y, static_cast<int>(x0), static_cast<int>(x1) + 1, c);
    }
}

// Shapes ------------------------------------------------------------------------------------------

void CCanvas::Clear(CColor c) {
    const Box area = Area();
    if (area.Empty()) {
        return;
    }
    for (int y = area.y0; y < area.y1; ++y) {
        FillPixels(Row(y) + area.x0, static_cast<std::size_t>(area.x1 - area.x0), c);
    }
}

void CCanvas::Put(int x, int y, CColor c) {
    const Box area = Area();
    if (x >= area.x0 && x < area.x1 && y >= area.y0 && y < area.y1) {
        CColor& p = Row(y)[x];
        p = BlendPixel(blend, c, p);
    }
}

void CCanvas::FillRect(int x, int y, int w, int h, CColor c) {
    if (w <= 0 || h <= 0) {
        return;
    }
    const Box area = Area();
    const long long y0 = std::max<long long>(y, area.y0);
    const long long y1 = std::min<long long>(Wide(y) + h, area.y1);
    for (long long row = y0; row < y1; ++row) {
        ClippedSpan(area, static_cast<int>(row), x, Wide(x) + w - 1, c);
    }
}

void CCanvas::Rect(int x, int y, int w, int h, CColor c) {
    if (w <= 0 || h <= 0) {
        return;
    }
    const Box area = Area();
    const long long left = x;
    const long long right = Wide(x) + w - 1;
    const long long top = y;
    const long long bottom = Wide(y) + h - 1;
    if (top >= area.y0 && top < area.y1) {
        ClippedSpan(area, static_cast<int>(top), left, right, c);
    }
    if (bottom > top && bottom >= area.y0 && bottom < area.y1) {
        ClippedSpan(area, static_cast<int>(bottom), left, right, c);
    }
    // The sides between the top and bottom rows, each pixel once.
    const long long y0 = std::max<long long>(top + 1, area.y0);
    const long long y1 = std::min<long long>(bottom - 1, area.y1 - 1);
    for (long long row = y0; row <= y1; ++row) {
        ClippedSpan(area, static_cast<int>(row), left, left, c);
        if (right > left) {
            ClippedSpan(area, static_cast<int>(row), right, right, c);
        }
    }
}

void CCanvas::FillCircle(int cx, int cy, int r, CColor c) {
    CircleRows(cy, r, [&](const Box& area, int row, long long dy, long long r2) {
        const long long h = HalfWidth(r, r2, dy);
        ClippedSpan(area, row, cx - h, cx + h, c);
    });
}

void CCanvas::Circle(int cx, int cy, int r, CColor c) {
    CircleRows(cy, r, [&](const Box& area, int row, long long dy, long long r2) {
        const long long h = HalfWidth(r, r2, dy);
        // A pixel of the row is on the outline when it ends the row or when the row above or
        // below does not reach as far: everything outside the narrower neighbour's half width.
        RingSpans(area, row, cx, h,
                  std::min({HalfWidth(r, r2, dy - 1), HalfWidth(r, r2, dy + 1), h - 1}), c);
    });
}

void CCanvas::RingSpans(const Box& area, int row, long long cx, long long h, long long inner,
                        CColor c) {
    if (inner < 0) {
        ClippedSpan(area, row, cx - h, cx + h, c);
    } else {
        ClippedSpan(area, row, cx - h, cx - inner - 1, c);
        ClippedSpan(area, row, cx + inner + 1, cx + h, c);
    }
}

template <class Draw>
void CCanvas::CircleRows(int cy, int r, Draw draw) {
    if (r < 0) {
        return;
    }
    const Box area = Area();
    const long long r2 = Wide(r) * r + r;
    const long long y0 = std::max<long long>(Wide(cy) - r, area.y0);
    const long long y1 = std::min<long long>(Wide(cy) + r, area.y1 - 1);
    for (long long y = y0; y <= y1; ++y) {
        draw(area, static_cast<int>(y), y - cy, r2);
    }
}

void CCanvas::Triangle(int x0, int y0, int x1, int y1, int x2, int y2, CColor c) {
    Line(x0, y0, x1, y1, c);
    Line(x1, y1, x2, y2, c);
    Line(x2, y2, x0, y0, c);
}

void CCanvas::FillTriangle(int x0, int y0, int x1, int y1, int x2, int y2, CColor c) {
    // Wide products: a difference of two ints needs 33 bits, a product of two of them 66.
    const Wide128 twiceArea =
        Wide128{Wide(x1) - x0} * (Wide(y2) - y0) - Wide128{Wide(y1) - y0} * (Wide(x2) - x0);
    if (twiceArea == 0) {
        return;
    }
    if (twiceArea < 0) {  // so that the inside lies on the positive side of every edge below
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const Box area = Area();
    const long long top = std::max<long long>(std::min({y0, y1, y2}), area.y0);
    const long long bottom = std::min<long long>(std::max({y0, y1, y2}), area.y1 - 1);
    if (top > bottom || area.Empty()) {
        return;
    }
    // Edge a -> b: E(x, y) = (bx - ax) (y - ay) - (by - ay) (x - ax) is positive inside. A centre
    // with E = 0 lies on the edge and counts only for a top edge (horizontal, going right in this
    // orientation) or a left edge (going up).
    struct Edge {
        long long ax, ay, dx, dy;
        long long need;  // the least E drawn: 0 on a top or left edge, else 1
    };
    const auto edge = [](int ax, int ay, int bx, int by) {
        const long long dx = Wide(bx) - ax;
        const long long dy = Wide(by) - ay;
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        return Edge{ax, ay, dx, dy, topLeft ? 0 : 1};
    };
    const Edge edges[3] = {edge(x0, y0, x1, y1), edge(x1, y1, x2, y2), edge(x2, y2, x0, y0)};
    for (long long y = top; y <= bottom; ++y) {
        // Each edge bounds the row's columns from one side: E(x) = -dy * x + k >= need.
        long long from = area.x0;
        long long to = area.x1 - 1;
        for (const Edge& e : edges) {
            const Wide128 k = Wide128{e.dx} * (y - e.ay) + Wide128{e.dy} * e.ax;
            const Wide128 rest = k - e.need;  // -dy * x + rest >= 0
            if (e.dy == 0) {
                if (rest < 0) {
                    from = 1;
                    to = 0;
                }
            } else if (e.dy < 0) {  // x >= -rest / -dy
                const Wide128 least = CeilDiv(-rest, -Wide128{e.dy});
                from = least > from ? static_cast<long long>(least) : from;
            } else {  // x <= rest / dy
                const Wide128 most = FloorDiv(rest, Wide128{e.dy});
                to = most < to ? static_cast<long long>(most) : to;
            }
        }
        ClippedSpan(area, static_cast<int>(y), from, to, c);
    }
}

// Blits -------------------------------------------------------------------------------------------

void CCanvas::Blit(const CView& src, int x, int y) {
    Blit(src, x, y, CBlitOptions{});
}

void CCanvas::Blit(const CView& src, int x, int y, const CBlitOptions& o) {
    if (o.scale < 1 || !src.HasPixels()) {
        return;
    }
    // The source part, clipped to the view.
    const long long sx0 = std::max(o.srcX, 0);
    const long long sy0 = std::max(o.srcY, 0);
    const long long sx1 =
        o.srcW < 0 ? src.width : std::min<long long>(Wide(o.srcX) + o.srcW, src.width);
    const long long sy1 =
        o.srcH < 0 ? src.height : std::min<long long>(Wide(o.srcY) + o.srcH, src.height);
    if (sx0 >= sx1 || sy0 >= sy1) {
        return;
    }
    const long long sw = sx1 - sx0;
    const long long sh = sy1 - sy0;
    const long long scale = o.scale;
    // The destination, clipped once.
    const Box area = Area();
    const long long dx0 = std::max<long long>(x, area.x0);
    const long long dy0 = std::max<long long>(y, area.y0);
    const long long dx1 = std::min<long long>(x + sw * scale, area.x1);
    const long long dy1 = std::min<long long>(y + sh * scale, area.y1);
    if (dx0 >= dx1 || dy0 >= dy1) {
        return;
    }

    // The source the clipped destination reads: columns c0 ... c1 - 1 and rows r0 ... r1 - 1 of
    // the part.
    // The part's pixels under [d0, d1) for a part of `size` pixels placed at `at`, mirrored or not.
    const auto partOf = [scale](long long d0, long long d1, long long at, long long size,
                                bool flip) {
        const long long first = (d0 - at) / scale;
        const long long end = (d1 - 1 - at) / scale + 1;
        return flip ? std::pair<long long, long long>(size - end, size - first)
                    : std::pair<long long, long long>(first, end);
    };
    const std::pair<long long, long long> columns = partOf(dx0, dx1, x, sw, o.flipX);
    const std::pair<long long, long long> lines = partOf(dy0, dy1, y, sh, o.flipY);
    const long long c0 = columns.first;
    const long long c1 = columns.second;
    const long long r0 = lines.first;
    const long long r1 = lines.second;
    const std::ptrdiff_t stride = src.pitch;
    const CColor* const first = src.pixels + (sy0 + r0) * stride + sx0 + c0;  // (c0, r0)
    const long long readW = c1 - c0;
    const long long readH = r1 - r0;

    // Where what it reads and what it writes share memory (an image onto its own canvas, a part
    // of a canvas onto itself), the blit reads through memory of its own: one source row at a
    // time when the destination rows have an order in which every source row is read before any
    // row over it is written, else a copy of the whole part read, taken before any write. Rows
    // that only lie between each other's (a part beside itself, another pitch) read directly.
    enum class Read { Direct, Rows, Copy } read = Read::Direct;
    BlitRows rows{dy0, dy1, dy1, y, scale, sh, o.flipY};
    const long long readBegin = AddressOf(first);
    const long long readEnd = AddressOf(first + (readH - 1) * stride + readW);
    const long long writeBegin = AddressOf(Row(static_cast<int>(dy0)) + dx0);
    const long long writeEnd = AddressOf(Row(static_cast<int>(dy1 - 1)) + dx1);
    const long long px = sizeof(CColor);
    const BlitBytes bytes{r0,
                          stride * px,
                          readW * px,
                          AddressOf(pixels + dx0) - readBegin,
                          Wide(pitch) * px,
                          (dx1 - dx0) * px};
    if (readBegin < writeEnd && writeBegin < readEnd && Meets(bytes, r1, dy0, dy1)) {
        read = Read::Rows;
        long long clash = dy0;
        if (!ReadsBeforeWrites(rows, bytes, &clash)) {
            // A part scaled up over itself has a block of rows that reads itself: the rows above
            // it go down, then the rows from it on go up. It is the block of the first clash.
            const long long middle = std::max(dy0, y + (clash - y) / scale * scale);
            rows.split = dy0;
            if (!ReadsBeforeWrites(rows, bytes, nullptr)) {
                rows.split = middle;
                if (middle == dy0 || !ReadsBeforeWrites(rows, bytes, nullptr)) {
                    read = Read::Copy;
                    rows.split = dy1;
                }
            }
        }
    }
    // Memory that cannot be had draws nothing rather than end the process. It is left as it
    // comes: every pixel of it is copied in before it is read.
    std::unique_ptr<CColor[], FreeStore> own;
    if (read != Read::Direct) {
        const auto count = static_cast<std::size_t>(read == Read::Rows ? readW : readW * readH);
        if (count <= SIZE_MAX / sizeof(CColor)) {
            own.reset(static_cast<CColor*>(::operator new[](count * sizeof(CColor), std::nothrow)));
        }
        if (own == nullptr) {
            return;
        }
    }
    if (read == Read::Copy) {
        for (long long k = 0; k < readH; ++k) {
            std::memcpy(static_cast<void*>(own.get() + k * readW),
                        static_cast<const void*>(first + k * stride),
                        static_cast<std::size_t>(readW) * sizeof(CColor));
        }
    }

    const RowWay way{scale, o.flipX ? -1 : 1, o.keyed, o.key, o.tint, blend};
    const bool plain = scale == 1 && !o.flipX && !o.keyed && way.White() && blend == CBlend::Copy;
    long long held = -1;  // the source row in `own`, one row at a time
    for (long long n = 0; n < dy1 - dy0; ++n) {
        const long long dy = rows.At(n);
        const long long j = rows.Source(dy);
        const CColor* from = first + (j - r0) * stride;  // column c0 of part row j
        if (read == Read::Copy) {
            from = own.get() + (j - r0) * readW;
        } else if (read == Read::Rows) {
            if (j != held) {
                std::memcpy(static_cast<void*>(own.get()), static_cast<const void*>(from),
                            static_cast<std::size_t>(readW) * sizeof(CColor));
                held = j;
            }
            from = own.get();
        }
        CColor* const to = Row(static_cast<int>(dy));
        if (plain) {
            std::memcpy(static_cast<void*>(to + dx0), static_cast<const void*>(from),
                        static_cast<std::size_t>(dx1 - dx0) * sizeof(CColor));
            continue;
        }
        const long long i = (dx0 - x) / scale;  // the first source pixel, counted from the left
        BlitRow(to + dx0, dx1 - dx0, from, (o.flipX ? sw - 1 - i : i) - c0, (dx0 - x) % scale, way);
    }
}
