// libFuzzer target for the rasterizer and the subdivision's arithmetic. Each input is decoded into
// either one line or one subdivided segment, drawn into a small pixel array with an untouched
// guard ring around the drawing area, and checked against what any correct result must be.
// The array is one exactly sized heap block, so ASan also sees a write past either end of it.
//
// Subdivide's calls of CScreen::Line are recorded by linking with --wrap (see CMakeLists.txt):
// the wrapper notes each piece in order and draws it with the real Line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/Subdivide.h"
#include "harness/LineCheck.h"
#include "screen/CScreen.h"

namespace {

constexpr int kGuard = 3;     // untouched pixels on every side of the drawing area
constexpr int kMaxSide = 48;  // the drawing area is at most kMaxSide x kMaxSide
constexpr int kMaxDepth = 6;

struct Piece {
    int x0, y0, x1, y1;
};

std::vector<Piece>* recording = nullptr;

[[noreturn]] void Fail(const char* what, long a = 0, long b = 0, long c = 0, long d = 0) {
    std::fprintf(stderr, "rasterizer invariant broken: %s (%ld, %ld, %ld, %ld)\n", what, a, b, c,
                 d);
    std::abort();
}

// A pixel array of (w + 2 guards) x (h + 2 guards) pixels, all set to `background`.
struct Canvas {
    int stride;
    int rows;
    CColor background;
    std::unique_ptr<CColor[]> memory;

    Canvas(int w, int h, CColor bg)
        : stride(w + 2 * kGuard),
          rows(h + 2 * kGuard),
          background(bg),
          memory(new CColor[static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows)]) {
        for (int i = 0; i < stride * rows; ++i) {
            memory[static_cast<std::size_t>(i)] = bg;
        }
    }
    void Attach(CScreen& s) {
        s.width = stride;
        s.height = rows;
        s.pixels = memory.get();
    }
    CColor At(int x, int y) const {
        return memory[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                      static_cast<std::size_t>(x)];
    }
};

void FuzzLine(FuzzedDataProvider& in) {
    const int w = in.ConsumeIntegralInRange(1, kMaxSide);
    const int h = in.ConsumeIntegralInRange(1, kMaxSide);
    const int x0 = kGuard + in.ConsumeIntegralInRange(0, w - 1);
    const int y0 = kGuard + in.ConsumeIntegralInRange(0, h - 1);
    const int x1 = kGuard + in.ConsumeIntegralInRange(0, w - 1);
    const int y1 = kGuard + in.ConsumeIntegralInRange(0, h - 1);
    const CColor ink(in.ConsumeIntegral<std::uint32_t>());
    Canvas canvas(w, h, CColor(~ink.Argb()));
    CScreen s;
    canvas.Attach(s);
    s.Line(x0, y0, x1, y1, ink);
    // The rules any correct line keeps, shared with the unit tests.
    const std::string error = harness::LineError(s, canvas.background, ink, x0, y0, x1, y1);
    if (!error.empty()) {
        Fail(error.c_str(), x0, y0, x1, y1);
    }
}

// A coordinate in [kGuard, kGuard + side): either a multiple of 1/256 or any float in range, so
// that both tidy and ragged fractions reach the subdivision.
float ConsumeCoordinate(FuzzedDataProvider& in, int side) {
    const float low = kGuard;
    const float high = static_cast<float>(kGuard + side);
    if (in.ConsumeBool()) {
        const std::uint32_t bits = in.ConsumeIntegral<std::uint32_t>();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v) && v >= low && v < high) {
            return v;
        }
    }
    const int steps = in.ConsumeIntegralInRange(0, side * 256 - 1);
    return low + static_cast<float>(steps) / 256.0f;
}

// Where the piece boundaries of a subdivision to `depth` levels lie, as fractions of the whole
// segment in exact arithmetic: piece k runs from starts[k] to starts[k] + 3^-depth.
std::vector<double> PieceStarts(int depth) {
    std::vector<double> starts{0.0};
    double third = 1.0;
    for (int level = 0; level < depth; ++level) {
        third /= 3.0;
        std::vector<double> next;
        for (const double s : starts) {
            next.push_back(s);
            next.push_back(s + 2.0 * third);
        }
        starts.swap(next);
    }
    return starts;
}

// A truncated float coordinate may sit one pixel either side of the exact one when the exact
// value lies this close to a pixel boundary; farther away it must agree.
constexpr double kSlack = 1e-3;

void ExpectNear(int got, double exact, const char* what, int k) {
    const auto low = static_cast<int>(std::floor(exact - kSlack));
    const auto high = static_cast<int>(std::floor(exact + kSlack));
    if (got < low || got > high) {
        Fail(what, k, got, static_cast<long>(exact * 1000.0));
    }
}

// Checks the pieces of Subdivide(a, b, 0) at depth limit n and the pixels they lit.
void CheckSubdivision(const Canvas& canvas, CVector2 a, CVector2 b, int n,
                      const std::vector<Piece>& pieces) {
    const auto expected = std::size_t{1} << n;
    if (pieces.size() != expected) {
        Fail("number of pieces is not 2^depth (was Line inlined past the recorder?)",
             static_cast<long>(pieces.size()), static_cast<long>(expected));
    }
    const int ax = static_cast<int>(a.x), ay = static_cast<int>(a.y);
    const int bx = static_cast<int>(b.x), by = static_cast<int>(b.y);
    if (pieces.front().x0 != ax || pieces.front().y0 != ay) {
        Fail("first piece does not start at a", pieces.front().x0, pieces.front().y0, ax, ay);
    }
    if (pieces.back().x1 != bx || pieces.back().y1 != by) {
        Fail("last piece does not end at b", pieces.back().x1, pieces.back().y1, bx, by);
    }

    // Every cut point lies between its segment's ends in single precision too, so the end points
    // of the pieces, in drawing order, never go back along either axis.
    const int sx = b.x >= a.x ? 1 : -1;
    const int sy = b.y >= a.y ? 1 : -1;
    int lastX = ax, lastY = ay;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Piece& p = pieces[k];
        for (const auto& [x, y] : {std::pair{p.x0, p.y0}, std::pair{p.x1, p.y1}}) {
            if ((x - lastX) * sx < 0 || (y - lastY) * sy < 0) {
                Fail("pieces not drawn in order from a to b", static_cast<long>(k), x, y);
            }
            lastX = x;
            lastY = y;
        }
    }

    // Each piece where exact arithmetic puts it, up to truncation next to a pixel boundary.
    const double third = std::pow(3.0, -n);
    const std::vector<double> starts = PieceStarts(n);
    const auto ax0 = static_cast<double>(a.x);
    const auto ay0 = static_cast<double>(a.y);
    const double dx = static_cast<double>(b.x) - ax0;
    const double dy = static_cast<double>(b.y) - ay0;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const int kk = static_cast<int>(k);
        const double t0 = starts[k];
        const double t1 = t0 + third;
        ExpectNear(pieces[k].x0, ax0 + t0 * dx, "piece start x off the segment's geometry", kk);
        ExpectNear(pieces[k].y0, ay0 + t0 * dy, "piece start y off the segment's geometry", kk);
        ExpectNear(pieces[k].x1, ax0 + t1 * dx, "piece end x off the segment's geometry", kk);
        ExpectNear(pieces[k].y1, ay0 + t1 * dy, "piece end y off the segment's geometry", kk);
    }

    // The pixels: white where lit, inside the segment's truncated bounding box, the end pixels of
    // every piece longer than a point lit, and no pixel between two pieces on the major axis: the
    // dropped middle thirds stay dark wherever they span a whole pixel.
    const bool steep = std::fabs(dy) > std::fabs(dx);
    const CColor white(255, 255, 255, 255);
    for (const Piece& p : pieces) {
        if ((p.x0 != p.x1 || p.y0 != p.y1) &&
            (canvas.At(p.x0, p.y0) != white || canvas.At(p.x1, p.y1) != white)) {
            Fail("a piece's end pixel is not lit", p.x0, p.y0, p.x1, p.y1);
        }
    }
    for (int y = 0; y < canvas.rows; ++y) {
        for (int x = 0; x < canvas.stride; ++x) {
            const CColor got = canvas.At(x, y);
            if (got == canvas.background) {
                continue;
            }
            if (got != white) {
                Fail("lit pixel is not opaque white", x, y, got.Argb());
            }
            if ((x - ax) * sx < 0 || (bx - x) * sx < 0 || (y - ay) * sy < 0 || (by - y) * sy < 0) {
                Fail("lit pixel outside the segment's bounding box", x, y);
            }
            const int m = steep ? y : x;
            const int s = steep ? sy : sx;
            for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
                const int gapFrom = steep ? pieces[k].y1 : pieces[k].x1;
                const int gapTo = steep ? pieces[k + 1].y0 : pieces[k + 1].x0;
                if ((m - gapFrom) * s > 0 && (gapTo - m) * s > 0) {
                    Fail("pixel lit inside a dropped middle third", x, y, static_cast<long>(k));
                }
            }
        }
    }
}

void FuzzSubdivide(FuzzedDataProvider& in) {
    const int w = in.ConsumeIntegralInRange(1, kMaxSide);
    const int h = in.ConsumeIntegralInRange(1, kMaxSide);
    const int n = in.ConsumeIntegralInRange(0, kMaxDepth);
    const float ax = ConsumeCoordinate(in, w);
    const float ay = ConsumeCoordinate(in, h);
    const float bx = ConsumeCoordinate(in, w);
    const float by = ConsumeCoordinate(in, h);
    const CVector2 a(ax, ay);
    const CVector2 b(bx, by);

    Canvas canvas(w, h, CColor(0x12345678u));
    canvas.Attach(screen);
    depthLimit = n;
    std::vector<Piece> pieces;
    recording = &pieces;
    Subdivide(a, b, 0);
    recording = nullptr;
    CheckSubdivision(canvas, a, b, n, pieces);
    screen = CScreen();
    depthLimit = 0;
}

}  // namespace

// The linker sends Subdivide's (and everyone's) calls of CScreen::Line here; __real_ is the
// original. Member functions take `this` as their first argument.
extern "C" void __real__ZN7CScreen4LineEiiii6CColor(CScreen* self, int x0, int y0, int x1, int y1,
                                                    CColor c);
extern "C" void __wrap__ZN7CScreen4LineEiiii6CColor(CScreen* self, int x0, int y0, int x1, int y1,
                                                    CColor c) {
    if (recording != nullptr) {
        recording->push_back(Piece{x0, y0, x1, y1});
    }
    __real__ZN7CScreen4LineEiiii6CColor(self, x0, y0, x1, y1, c);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        FuzzSubdivide(in);
    } else {
        FuzzLine(in);
    }
    return 0;
}
