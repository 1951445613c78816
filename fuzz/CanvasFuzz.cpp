// libFuzzer target for CCanvas. Each input is decoded into a small canvas, a clip and a few
// drawing operations (every primitive, Clear, Blit, Print, and changes of the clip and of the
// canvas's size), all with any int coordinates, biased towards small values, so that shapes show,
// and towards the int limits. After every operation the whole pixel memory is compared with what
// the operation must make of it: outside the clip nothing may change, and inside it every pixel
// must be exactly its definition (for a primitive, its entry of tests/harness/ShapeKinds.h, which
// gives both the call and its rule of tests/harness/ReferenceShapes.h, FloodFill's on the pixels
// the model holds; for Print the font's glyphs placed cell by cell after a decoding of the bytes
// by Unicode's table of well-formed UTF-8) drawn through the blend. The primitives added after the
// format began come in a section of their own after the views (see kFirstIds).
//
// The canvas lives in one exactly sized heap block (ASan sees a write past either end) with whole
// guard rows above and below it. Its width is the block's stride, so there are no guard columns:
// the clip is a sub-rectangle instead, and the pixels beside it play their part. An input may go
// on with views (see Views below): then the block's rows are further apart than its width, the
// canvas may be a Sub of it, and a blit may read a Sub of a pitched copy of the source image or
// any view over the block itself; every pixel that is not the canvas's stays as it was.
//
// `trisel_canvas_fuzz --write-seeds DIR` writes the committed seed corpus (fuzz/corpus/canvas)
// from the programs in Seeds() below, after checking that each decodes to itself and passes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "draw/CCanvas.h"
#include "harness/ReferenceShapes.h"
#include "harness/ShapeKinds.h"
#include "image/CImage.h"
#include "text/Font.h"
#include "text/Utf8.h"

namespace {

constexpr int kMaxSide = 32;      // the canvas is at most kMaxSide x kMaxSide
constexpr int kGuardRows = 2;     // untouched rows above and below the canvas
constexpr int kMaxImageSide = 6;  // the blit source image is at most this size each way
constexpr int kMaxOps = 8;        // operations per input
constexpr int kMaxText = 32;      // bytes of text a Print takes, a NUL among them or not

// The rule of Clear for the reference: every pixel of the clip.
bool Everywhere(long long, long long) {
    return true;
}

// Everything the decoder reads --------------------------------------------------------------------

// An operation's kind is an id of tests/harness/ShapeKinds.h: one of its primitives, drawn by the
// entry's call and modelled by its reference rule, or one of the target's own operations below,
// whose ids the table keeps free.
enum Own : int { kClear = 8, kBlit = 9, kSetClip = 10, kResetClip = 11, kResize = 12, kPrint = 13 };
constexpr int kOwnCount = 6;
// The ids there are: 0 ... kIds - 1, each the table's or the target's own (CheckIds).
constexpr int kIds = harness::kShapeKindCount + kOwnCount;

// How the format grows without changing what a saved input means:
// - The first operations (Program::ops) read their kind byte modulo kFirstIds, the 14 ids there
//   were when the format began, for good.
// - The primitives that came later are reached only through the section after the views
//   (Program::later): the word kLaterMark, then the count of ids the input was written for, then
//   operations that read their kind modulo that count. No input saved before the section has the
//   mark there: each decodes, operation by operation, as it did before.
// - A new primitive is one entry in ShapeKinds.h with the next free id. kIds grows by one; the
//   seeds (Seeds() writes kIds) and the inputs made from them name the new count and reach it,
//   while an input written before names its own count and decodes as it did: a kind's arguments are
//   its entry's, fixed with its id, and nothing else the section reads comes from the table (a
//   polygon's points are read up to kPolygonPoints, the format's own constant).
// - A count of 0 means no later operations. A count above kIds (ids a later build has) is refused:
//   such an input fails at once, here and in the replay of the saved inputs, and the fuzzer never
//   makes one (LLVMFuzzerCustomMutator turns the count into kIds), so no saved input can come to
//   mean something else once the ids it names arrive.
constexpr int kFirstIds = 14;
constexpr std::uint32_t kLaterMark = 0x4B696E64u;
constexpr int kPolygonPoints = 8;
static_assert(kFirstIds <= kIds && kIds <= 256, "a count of ids is one byte");
static_assert(kPolygonPoints <= harness::kMaxPolygonPoints, "a polygon fits an operation");

const char* Name(int kind) {
    static const char* const own[kOwnCount] = {"Clear",     "Blit",   "SetClip",
                                               "ResetClip", "Resize", "Print"};
    const harness::ShapeKind* shape = harness::FindShapeKind(kind);
    return shape != nullptr ? shape->name : own[kind - kClear];
}

// Each id below kIds is exactly one kind, and every primitive's arguments fit an operation.
void CheckIds() {
    for (int id = 0; id < kIds; ++id) {
        int kinds = id >= kClear && id <= kPrint ? 1 : 0;
        for (const harness::ShapeKind& k : harness::kShapeKinds) {
            kinds += k.id == id ? 1 : 0;
        }
        const harness::ShapeKind* shape = harness::FindShapeKind(id);
        if (kinds != 1 ||
            (shape != nullptr && !shape->Polygon() && shape->Args(0) > harness::kMaxShapeArgs)) {
            std::fprintf(stderr, "id %d is %d kinds of operation in ShapeKinds.h and the target\n",
                         id, kinds);
            std::abort();
        }
    }
}

struct Op {
    int kind = harness::ShapeId::Put;  // an id
    int blend = 0;                     // CBlend's value
    CColor c;
    // The coordinates, sizes and radii, in the order the call takes them: count of them.
    int v[harness::kMaxShapeArgs] = {};
    int count = 0;
    // Blit only: v[0], v[1] are the position; the options; whether the source is the canvas's
    // own image; which source pixel is the key (-1: o.key as decoded).
    CBlitOptions o;
    bool self = false;
    int keyIndex = -1;
    // Print only: v[0], v[1] are the position, v[2] the scale; the bytes before the terminator.
    std::string text;
};

// Views, read after the operations and only when the word kViewMark comes first there, so that
// an input made before them decodes as it did (its bytes run out, or a 2^-32 chance).
constexpr std::uint32_t kViewMark = 0x56696577u;
constexpr int kMaxGap = 7;  // pixels between one row's end and the next one's start
struct Views {
    bool on = false;
    int gap = 0;  // the block's pitch is w + gap (on an image's canvas: w)
    bool sub = false;
    int rect[4] = {};  // with sub (not on an image), the canvas is the block's canvas's Sub(rect)
    // A blit that is not from the canvas's own image reads: 0, the source image; 1, the Sub(part)
    // of a copy of it whose rows are imageW + partGap apart, the pixels between them random; 2,
    // the view of selfW x selfH pixels, pitch selfW + partGap, from pixel selfAt of the block (cut
    // to fit in it).
    int source = 0;
    int partGap = 0;
    int part[4] = {};
    int selfAt = 0;
    int selfW = 1;
    int selfH = 1;
};

struct Program {
    int w = 1;
    int h = 1;
    bool onImage = false;    // the canvas is a CImage's (no guard rows) rather than the block's
    int misalign = 0;        // the block's pixels start this many bytes past an aligned address
    std::uint32_t seed = 0;  // the starting pixels of the canvas and of the source image
    int imageW = 1;
    int imageH = 1;
    int clip[4] = {0, 0, kMaxSide, kMaxSide};
    std::vector<Op> ops;
    Views views;
    int ids = 0;            // the later section's count of ids; 0: no later operations
    bool refused = false;   // it names more ids than this build has
    std::size_t idsAt = 0;  // the count is the byte before this one (as Reader reads it)
    std::vector<Op> later;  // its operations, run after the first ones
};

// The input format's coding both ways (fuzz/FuzzSeeds.h).
using fuzz::Reader;
using fuzz::Writer;

template <class IO>
void Bool(IO& io, bool& b) {
    int v = b ? 1 : 0;
    io.Int(v, 0, 1);
    b = v != 0;
}

// A coordinate, size or radius: half the time a small value around the canvas, otherwise one
// within 255 of INT_MIN or INT_MAX (the limits themselves included), a few thousand either way,
// or any int.
constexpr fuzz::IntCoding kCoord{-16, kMaxSide + 15, 255, -5000, 5000};

template <class IO>
void Coord(IO& io, int& v) {
    fuzz::CodedInt(io, v, kCoord);
}

// A colour: any, opaque or fully transparent (the blends' special cases).
template <class IO>
void Colour(IO& io, CColor& c) {
    int kind = 0;
    io.Int(kind, 0, 2);
    std::uint32_t argb = c.Argb();
    io.Word(argb);
    if (kind == 1) {
        argb |= 0xFF000000u;
    } else if (kind == 2) {
        argb &= 0x00FFFFFFu;
    }
    c = CColor(argb);
}

// How many of v[] one of the target's own operations takes: SetClip's rectangle, Resize's two
// sizes, Blit's position (read with the options), Print's position and scale (read with the text).
int OwnCount(int kind) {
    switch (kind) {
        case kSetClip:
            return 4;
        case kResize:
        case kBlit:
            return 2;
        case kPrint:
            return 3;
        default:
            return 0;
    }
}

// Print's scale: mostly 1 to 4, where glyphs show whole on the canvas, and 0 and -1, which draw
// nothing; otherwise any coordinate, the int limits among them.
template <class IO>
void Scale(IO& io, int& s) {
    int kind = 0;
    if constexpr (IO::kWriting) {
        kind = s >= -1 && s <= 4 ? 0 : 3;
    }
    io.Int(kind, 0, 3);
    if (kind < 3) {
        io.Int(s, -1, 4);
    } else {
        Coord(io, s);
    }
}

// Any bytes, UTF-8 or not: the first NUL, if any, ends what Print reads.
template <class IO>
void Text(IO& io, std::string& text) {
    int n = static_cast<int>(text.size());
    io.Int(n, 0, kMaxText);
    text.resize(static_cast<std::size_t>(n));
    for (char& ch : text) {
        int byte = static_cast<unsigned char>(ch);
        io.Int(byte, 0, 255);
        ch = static_cast<char>(byte);
    }
}

// An operation whose kind is one of ids 0 ... ids - 1.
template <class IO>
void SerializeOp(IO& io, Op& op, int ids) {
    io.Int(op.kind, 0, ids - 1);
    io.Int(op.blend, 0, 2);
    Colour(io, op.c);
    const harness::ShapeKind* shape = harness::FindShapeKind(op.kind);
    if (shape != nullptr) {
        // A primitive's arguments are all coordinates (a polygon: its count of points first).
        if (shape->Polygon()) {
            int points = op.count / 2;
            io.Int(points, 0, kPolygonPoints);
            op.count = 2 * points;
        } else {
            op.count = shape->Args(0);
        }
        for (int k = 0; k < op.count; ++k) {
            Coord(io, op.v[k]);
        }
        return;
    }
    op.count = OwnCount(op.kind);
    if (op.kind == kSetClip) {
        for (int k = 0; k < 4; ++k) {
            Coord(io, op.v[k]);
        }
    } else if (op.kind == kResize) {
        io.Int(op.v[0], 0, kMaxSide);
        io.Int(op.v[1], 0, kMaxSide);
    } else if (op.kind == kBlit) {
        Coord(io, op.v[0]);
        Coord(io, op.v[1]);
        Coord(io, op.o.srcX);
        Coord(io, op.o.srcY);
        Coord(io, op.o.srcW);
        Coord(io, op.o.srcH);
        Bool(io, op.o.flipX);
        Bool(io, op.o.flipY);
        Coord(io, op.o.scale);
        bool tinted = op.o.tint != CColor(255, 255, 255, 255);
        Bool(io, tinted);
        if (tinted) {
            Colour(io, op.o.tint);
        } else {
            op.o.tint = CColor(255, 255, 255, 255);
        }
        Bool(io, op.o.keyed);
        if (op.o.keyed) {
            io.Int(op.keyIndex, -1, kMaxImageSide * kMaxImageSide - 1);
            if (op.keyIndex < 0) {
                Colour(io, op.o.key);
            }
        }
        Bool(io, op.self);
    } else if (op.kind == kPrint) {
        Coord(io, op.v[0]);
        Coord(io, op.v[1]);
        Scale(io, op.v[2]);
        Text(io, op.text);
    }
}

// The views' settings, after their mark.
template <class IO>
void SerializeViews(IO& io, Views& v) {
    io.Int(v.gap, 0, kMaxGap);
    Bool(io, v.sub);
    for (int& r : v.rect) {
        Coord(io, r);
    }
    io.Int(v.source, 0, 2);
    io.Int(v.partGap, 0, kMaxGap);
    for (int& r : v.part) {
        Coord(io, r);
    }
    io.Int(v.selfAt, 0, kMaxSide * (kMaxSide + kMaxGap + 2 * kGuardRows));
    io.Int(v.selfW, 1, kMaxSide);
    io.Int(v.selfH, 1, kMaxSide);
}

// The later section (see kFirstIds): its mark, its count of ids, its operations.
template <class IO>
void SerializeLater(IO& io, Program& p) {
    if (IO::kWriting && p.ids == 0) {
        return;
    }
    std::uint32_t mark = p.ids != 0 ? kLaterMark : 0;
    io.Word(mark);
    if (mark != kLaterMark) {
        p.ids = 0;
        return;
    }
    if constexpr (!IO::kWriting) {
        p.idsAt = io.Left();
    }
    io.Int(p.ids, 0, 255);
    p.refused = p.ids > kIds;
    if (p.ids == 0 || p.refused) {
        return;
    }
    int n = static_cast<int>(p.later.size());
    io.Int(n, 1, kMaxOps);
    p.later.resize(static_cast<std::size_t>(n));
    for (Op& op : p.later) {
        SerializeOp(io, op, p.ids);
    }
}

template <class IO>
void Serialize(IO& io, Program& p) {
    io.Int(p.w, 1, kMaxSide);
    io.Int(p.h, 1, kMaxSide);
    Bool(io, p.onImage);
    io.Int(p.misalign, 0, 3);
    io.Word(p.seed);
    io.Int(p.imageW, 1, kMaxImageSide);
    io.Int(p.imageH, 1, kMaxImageSide);
    for (int& v : p.clip) {
        Coord(io, v);
    }
    int n = static_cast<int>(p.ops.size());
    io.Int(n, 1, kMaxOps);
    p.ops.resize(static_cast<std::size_t>(n));
    for (Op& op : p.ops) {
        SerializeOp(io, op, kFirstIds);
    }
    Views& v = p.views;
    if (IO::kWriting && !v.on && p.ids == 0) {
        return;  // the bytes of an input without views or later operations
    }
    std::uint32_t mark = v.on ? kViewMark : 0;
    io.Word(mark);
    v.on = mark == kViewMark;
    if (v.on) {
        SerializeViews(io, v);
    }
    SerializeLater(io, p);
}

// The model: the clip and the expected pixels -----------------------------------------------------

// A rectangle [x0, x1) x [y0, y1).
struct Box {
    long long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    bool Has(long long x, long long y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The clip as the header describes it: limited to the array when set, and to the array as it is
// at each use.
struct ClipModel {
    Box set;
    void Set(long long x, long long y, long long w, long long h, int width, int height) {
        if (w <= 0 || h <= 0) {
            set = Box{};
            return;
        }
        set =
            Box{std::max(x, 0LL), std::max(y, 0LL), std::min(x + w, static_cast<long long>(width)),
                std::min(y + h, static_cast<long long>(height))};
    }
    Box Used(int width, int height) const {
        Box b{set.x0, set.y0, std::min(set.x1, static_cast<long long>(width)),
              std::min(set.y1, static_cast<long long>(height))};
        return b.Empty() ? Box{} : b;
    }
};

std::uint32_t Next(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

// A pixel whose alpha is often 0 or 255, where the blends take their shortcuts.
CColor RandomPixel(std::uint64_t& state) {
    std::uint32_t argb = Next(state);
    switch (Next(state) % 4) {
        case 0:
            argb |= 0xFF000000u;
            break;
        case 1:
            argb &= 0x00FFFFFFu;
            break;
        default:
            break;
    }
    return CColor(argb);
}

// The expected state of the whole block, drawn by the reference rules: their target, whose
// pixels are the canvas's as the model has them.
struct Expected : harness::RefTarget {
    std::vector<CColor> px;  // the whole block
    std::size_t base;        // where the canvas's pixel (0, 0) is in it
    int stride;              // the canvas's width now
    Box clip;                // the clip in use
    CBlend blend;

    Expected(std::vector<CColor> block, std::size_t at, int pitch, Box used, CBlend mode)
        : px(std::move(block)), base(at), stride(pitch), clip(used), blend(mode) {}

    std::size_t Index(long long x, long long y) const {
        return base + static_cast<std::size_t>(y * stride + x);
    }
    CColor& At(long long x, long long y) { return px[Index(x, y)]; }
    void Clip(long long& x0, long long& y0, long long& x1, long long& y1) const override {
        x0 = clip.x0;
        y0 = clip.y0;
        x1 = clip.x1;
        y1 = clip.y1;
    }
    CColor Get(long long x, long long y) const override { return px[Index(x, y)]; }
    void Plot(long long x, long long y, CColor c) override {
        if (clip.Has(x, y)) {
            At(x, y) = harness::RefBlend(blend, c, At(x, y));
        }
    }
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "canvas invariant broken: %s\n", what.c_str());
    std::abort();
}

std::string Format(const char* format, long long a = 0, long long b = 0, long long c = 0,
                   long long d = 0, long long e = 0, long long f = 0) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c, d, e, f);
    return text;
}

// The source part of a blit, clipped to the image: [sx0, sx0 + sw) x [sy0, sy0 + sh).
struct SourcePart {
    long long sx0, sy0, sw, sh;
};

SourcePart PartOf(const CImage& src, const CBlitOptions& o) {
    const long long sx0 = std::max(o.srcX, 0);
    const long long sy0 = std::max(o.srcY, 0);
    const long long sx1 = o.srcW < 0 ? src.Width()
                                     : std::min(static_cast<long long>(o.srcX) + o.srcW,
                                                static_cast<long long>(src.Width()));
    const long long sy1 = o.srcH < 0 ? src.Height()
                                     : std::min(static_cast<long long>(o.srcY) + o.srcH,
                                                static_cast<long long>(src.Height()));
    return SourcePart{sx0, sy0, sx1 - sx0, sy1 - sy0};
}

// A blit seen from the destination: each pixel of the clip finds the source pixel whose
// scale x scale block covers it, so the cost is the clip's whatever the scale. `src` is the image
// as it was before the blit. Where the whole blit is small, harness::RefCanvas::Blit, which walks
// the source, must give the same picture.
void ExpectBlit(Expected& e, const CImage& src, long long x, long long y, const CBlitOptions& o,
                int height) {
    const SourcePart part = PartOf(src, o);
    if (o.scale < 1 || part.sw <= 0 || part.sh <= 0) {
        return;
    }
    const long long scale = o.scale;
    const bool small = part.sw * scale <= 64 && part.sh * scale <= 64;
    const std::vector<CColor> before = small ? e.px : std::vector<CColor>();
    for (long long py = e.clip.y0; py < e.clip.y1; ++py) {
        for (long long px = e.clip.x0; px < e.clip.x1; ++px) {
            const long long a = px - x;
            const long long b = py - y;
            if (a < 0 || b < 0 || a / scale >= part.sw || b / scale >= part.sh) {
                continue;
            }
            const long long i = o.flipX ? part.sw - 1 - a / scale : a / scale;
            const long long j = o.flipY ? part.sh - 1 - b / scale : b / scale;
            CColor s = src.GetPixel(static_cast<int>(part.sx0 + i), static_cast<int>(part.sy0 + j));
            if (o.keyed && s == o.key) {
                continue;
            }
            const auto t = [](Uint8 p, Uint8 q) {
                return static_cast<Uint8>(harness::RefDiv255(unsigned{p} * q));
            };
            s = CColor(t(s.r, o.tint.r), t(s.g, o.tint.g), t(s.b, o.tint.b), t(s.a, o.tint.a));
            e.Plot(px, py, s);
        }
    }

    if (!small) {
        return;
    }
    harness::RefCanvas ref(e.stride, height, CColor(0u));
    for (long long py = 0; py < height; ++py) {
        for (long long px = 0; px < e.stride; ++px) {
            ref.At(px, py) = before[e.base + static_cast<std::size_t>(py * e.stride + px)];
        }
    }
    ref.clipX0 = static_cast<int>(e.clip.x0);
    ref.clipY0 = static_cast<int>(e.clip.y0);
    ref.clipX1 = static_cast<int>(e.clip.x1);
    ref.clipY1 = static_cast<int>(e.clip.y1);
    ref.blend = e.blend;
    ref.Blit(src, x, y, o);
    for (long long py = 0; py < height; ++py) {
        for (long long px = 0; px < e.stride; ++px) {
            if (ref.At(px, py) != e.At(px, py)) {
                Fail(Format("the fuzz target's blit disagrees with RefCanvas::Blit at (%lld, %lld)",
                            px, py));
            }
        }
    }
}

// A character of UTF-8 by Unicode's table of well-formed byte sequences: the lead byte's row
// gives the length and the range of the second byte, every later byte is 80 ... BF. Anything else
// is U+FFFD for the longest start of a row's sequence there, at least one byte; nothing at or
// past `size` is read.
struct RefChar {
    char32_t code;
    std::size_t length;
};

RefChar RefDecode(const unsigned char* bytes, std::size_t size) {
    struct Row {
        unsigned lead0, lead1, second0, second1;
        std::size_t length;
    };
    // clang-format off
    static const Row rows[] = {
        {0x00, 0x7F, 0, 0, 1},
        {0xC2, 0xDF, 0x80, 0xBF, 2},
        {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
        {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
        {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4},
        {0xF4, 0xF4, 0x80, 0x8F, 4},
    };
    // clang-format on
    const unsigned lead = bytes[0];
    for (const Row& row : rows) {
        if (lead < row.lead0 || lead > row.lead1) {
            continue;
        }
        // The lead's payload bits: 7, 5, 4 or 3 of them.
        char32_t code = lead & (0xFFu >> (row.length == 1 ? 1 : row.length + 1));
        for (std::size_t k = 1; k < row.length; ++k) {
            const unsigned lo = k == 1 ? row.second0 : 0x80;
            const unsigned hi = k == 1 ? row.second1 : 0xBF;
            if (k >= size || bytes[k] < lo || bytes[k] > hi) {
                return RefChar{0xFFFD, k};
            }
            code = code << 6 | (bytes[k] & 0x3Fu);
        }
        return RefChar{code, row.length};
    }
    return RefChar{0xFFFD, 1};
}

// Where Print's cells go: the x after the last one, the widest line's and the lines' count.
struct Layout {
    long long endX;
    long long widest;
    long long lines;
};

// Print's rule the plain way, for scale >= 1: the bytes up to the first NUL decoded by RefDecode,
// a cell of 6 x 13 scale x scale squares for each character but a line break ('\n', or '\r' and
// '\n' together), which goes back to x and 13 * scale lower; each set bit of the font's glyph
// (U+FFFD's where the font has none) a square through the clip and the blend. The squares of
// distinct cells never overlap.
Layout ExpectPrint(Expected& e, long long x, long long y, const std::string& text, long long scale,
                   CColor c) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
    const std::size_t end = std::strlen(text.c_str());
    Layout layout{x, 0, 1};
    long long penX = x;
    long long penY = y;
    long long cells = 0;
    for (std::size_t at = 0; at < end;) {
        std::size_t lineBreak = bytes[at] == '\n' ? 1 : 0;
        if (bytes[at] == '\r' && at + 1 < end && bytes[at + 1] == '\n') {
            lineBreak = 2;
        }
        if (lineBreak != 0) {
            layout.widest = std::max(layout.widest, cells);
            cells = 0;
            ++layout.lines;
            penX = x;
            penY += kGlyphHeight * scale;
            at += lineBreak;
            continue;
        }
        const RefChar ch = RefDecode(bytes + at, end - at);
        at += ch.length;
        const unsigned char* rows = FindGlyph(ch.code);
        rows = rows != nullptr ? rows : FindGlyph(0xFFFD);
        for (int j = 0; j < kGlyphHeight; ++j) {
            for (int i = 0; i < kGlyphWidth; ++i) {
                if ((rows[j] & (0x80u >> i)) == 0) {
                    continue;
                }
                const long long x0 = std::max(penX + i * scale, e.clip.x0);
                const long long x1 = std::min(penX + (i + 1) * scale, e.clip.x1);
                const long long y0 = std::max(penY + j * scale, e.clip.y0);
                const long long y1 = std::min(penY + (j + 1) * scale, e.clip.y1);
                for (long long py = y0; py < y1; ++py) {
                    for (long long px = x0; px < x1; ++px) {
                        e.Plot(px, py, c);
                    }
                }
            }
        }
        penX += kGlyphWidth * scale;
        ++cells;
    }
    layout.widest = std::max(layout.widest, cells);
    layout.endX = penX;
    return layout;
}

long long HeldInInt(long long v) {
    return std::min<long long>(std::max<long long>(v, INT_MIN), INT_MAX);
}

// The kit's decoder against RefDecode from every byte of the text, given all that follows and
// given only one, two or three bytes: typed text reads with a size, Print up to the NUL.
void CheckDecoder(const std::string& text) {
    // Exactly the text's bytes: a read past them is out of bounds for AddressSanitizer.
    const std::size_t n = text.size();
    std::unique_ptr<char[]> copy(new char[n]);
    std::copy(text.begin(), text.end(), copy.get());
    const auto* bytes = reinterpret_cast<const unsigned char*>(copy.get());
    for (std::size_t at = 0; at < n; ++at) {
        const std::size_t rest = n - at;
        const std::size_t sizes[] = {1, 2, 3, rest};
        for (const std::size_t size : sizes) {
            if (size > rest) {
                continue;
            }
            const Utf8Char got = DecodeUtf8(copy.get() + at, size);
            const RefChar want = RefDecode(bytes + at, size);
            if (got.code == want.code && static_cast<std::size_t>(got.length) == want.length) {
                continue;
            }
            const long long where[2] = {static_cast<long long>(at), static_cast<long long>(size)};
            const std::string what = Format(
                "DecodeUtf8 at byte %lld of the text, size %lld: U+%04llX in %lld bytes, "
                "Unicode's table says U+%04llX in %lld",
                where[0], where[1], got.code, got.length, want.code,
                static_cast<long long>(want.length));
            Fail(what);
        }
    }
}

// Running a program -------------------------------------------------------------------------------

std::string Describe(const Op& op) {
    static const char* const blends[3] = {"Copy", "Alpha", "Add"};
    std::string text = Name(op.kind);
    text += "(";
    for (int k = 0; k < op.count; ++k) {
        text += Format(k == 0 ? "%lld" : ", %lld", op.v[k]);
    }
    text += ")";
    if (op.kind == kSetClip || op.kind == kResetClip || op.kind == kResize) {
        return text;
    }
    if (op.kind != kBlit) {
        text += Format(" colour %08llx", op.c.Argb());
    }
    if (op.kind != kClear) {
        text += " blend ";
        text += blends[op.blend];
    }
    if (op.kind == kBlit) {
        const CBlitOptions& o = op.o;
        text += Format(", src (%lld, %lld, %lld, %lld), flip %lld %lld", o.srcX, o.srcY, o.srcW,
                       o.srcH, o.flipX, o.flipY);
        text += Format(", scale %lld, tint %08llx", o.scale, o.tint.Argb());
        if (o.keyed) {
            text += Format(", key %08llx", o.key.Argb());
        }
        text += op.self ? ", from the canvas's own image" : "";
    }
    if (op.kind == kPrint) {
        text += ", bytes";
        for (const char ch : op.text) {
            text += Format(" %02llx", static_cast<unsigned char>(ch));
        }
    }
    return text;
}

class Run {
public:
    explicit Run(const Program& p) : p_(p), w0_(p.w), h0_(p.h), image_(), source_() {
        if (p.onImage) {
            image_ = CImage(w0_, h0_);
            block_ = image_.Pixels();
            count_ = static_cast<std::size_t>(w0_) * static_cast<std::size_t>(h0_);
            base_ = 0;
        } else {
            pitch_ = w0_ + (p.views.on ? p.views.gap : 0);
            count_ =
                static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(h0_ + 2 * kGuardRows);
            // A CColor needs no alignment, so a caller's pixels may start at any byte: the block
            // ends exactly where the allocation does, and the bytes before it are the slack.
            const auto misalign = static_cast<std::size_t>(p.misalign);
            guarded_.reset(new std::uint8_t[misalign + count_ * sizeof(CColor)]);
            block_ = reinterpret_cast<CColor*>(guarded_.get() + misalign);
            base_ = static_cast<std::size_t>(pitch_) * kGuardRows;
        }
        std::uint64_t state = p.seed;
        for (std::size_t i = 0; i < count_; ++i) {
            new (block_ + i) CColor(RandomPixel(state));
        }
        source_ = CImage(p.imageW, p.imageH);
        for (int y = 0; y < p.imageH; ++y) {
            for (int x = 0; x < p.imageW; ++x) {
                source_.PutPixel(x, y, RandomPixel(state));
            }
        }
        canvas_ = CCanvas(block_ + base_, w0_, h0_, pitch_);
        if (p.views.on) {
            MakeViews(p.views, state);
        }
        fullW_ = canvas_.width;
        fullH_ = canvas_.height;
        SetClip(p.clip[0], p.clip[1], p.clip[2], p.clip[3]);
        CheckClip("the first SetClip");
    }

    void All() {
        for (std::size_t n = 0; n < p_.ops.size(); ++n) {
            Step(n, p_.ops[n]);
        }
        for (std::size_t n = 0; n < p_.later.size(); ++n) {
            Step(p_.ops.size() + n, p_.later[n]);
        }
    }

private:
    const Program& p_;
    const int w0_, h0_;
    int pitch_ = w0_;                 // the block's
    int fullW_ = 0, fullH_ = 0;       // the canvas's size before any Resize
    std::vector<CColor> sourceRows_;  // the pitched copy of the source image (Views::source 1)
    CView sourceView_;                // what a blit reads with Views::source 1 or 2
    CImage sourceModel_;              // the same pixels, for the model (source 1)
    std::unique_ptr<std::uint8_t[]> guarded_;
    CImage image_;
    CImage source_;
    CColor* block_ = nullptr;
    std::size_t count_ = 0;
    std::size_t base_ = 0;
    CCanvas canvas_;
    ClipModel clip_;

    // The canvas as a Sub of the block's, and the source part as a Sub of a pitched copy of the
    // source image, each checked against the rectangle cut to its array.
    void MakeViews(const Views& v, std::uint64_t& state) {
        const auto cut = [](const int* r, int w, int h) {
            const long long x0 = std::max<long long>(r[0], 0);
            const long long y0 = std::max<long long>(r[1], 0);
            const long long x1 = std::min<long long>(static_cast<long long>(r[0]) + r[2], w);
            const long long y1 = std::min<long long>(static_cast<long long>(r[1]) + r[3], h);
            return r[2] <= 0 || r[3] <= 0 || x0 >= x1 || y0 >= y1 ? Box{} : Box{x0, y0, x1, y1};
        };
        const auto check = [](const CView& got, const CColor* array, long long pitch,
                              const Box& want, const char* what) {
            const bool empty = want.Empty();
            const CColor* at = empty ? nullptr : array + want.y0 * pitch + want.x0;
            if (got.pixels != at || got.width != want.x1 - want.x0 ||
                got.height != want.y1 - want.y0 || got.pitch != (empty ? 0 : pitch)) {
                Fail(std::string(what) +
                     Format(": a %lld x %lld Sub with pitch %lld, expected %lld x %lld at ",
                            got.width, got.height, got.pitch, want.x1 - want.x0,
                            want.y1 - want.y0) +
                     Format("(%lld, %lld)", want.x0, want.y0));
            }
        };
        if (v.sub && !p_.onImage) {  // the guard rows hold the model's last row's pitch
            const Box want = cut(v.rect, w0_, h0_);
            const CCanvas whole = canvas_;
            canvas_ = whole.Sub(v.rect[0], v.rect[1], v.rect[2], v.rect[3]);
            check(canvas_, block_ + base_, pitch_, want, "the canvas");
            if (!want.Empty()) {
                base_ += static_cast<std::size_t>(want.y0 * pitch_ + want.x0);
            }
        }
        if (v.source == 1) {
            const int pitch = p_.imageW + v.partGap;
            sourceRows_.resize(static_cast<std::size_t>(pitch) *
                               static_cast<std::size_t>(p_.imageH));
            for (std::size_t i = 0; i < sourceRows_.size(); ++i) {
                const int x = static_cast<int>(i % static_cast<std::size_t>(pitch));
                const int y = static_cast<int>(i / static_cast<std::size_t>(pitch));
                sourceRows_[i] = x < p_.imageW ? source_.GetPixel(x, y) : RandomPixel(state);
            }
            const CView rows(sourceRows_.data(), p_.imageW, p_.imageH, pitch);
            sourceView_ = rows.Sub(v.part[0], v.part[1], v.part[2], v.part[3]);
            const Box want = cut(v.part, p_.imageW, p_.imageH);
            check(sourceView_, sourceRows_.data(), pitch, want, "the source");
            sourceModel_ =
                CImage(static_cast<int>(want.x1 - want.x0), static_cast<int>(want.y1 - want.y0));
            for (int y = 0; y < sourceModel_.Height(); ++y) {
                for (int x = 0; x < sourceModel_.Width(); ++x) {
                    sourceModel_.PutPixel(x, y,
                                          source_.GetPixel(static_cast<int>(want.x0) + x,
                                                           static_cast<int>(want.y0) + y));
                }
            }
        } else if (v.source == 2) {
            const long long at = v.selfAt % static_cast<long long>(count_);
            const long long w = std::min<long long>(v.selfW, static_cast<long long>(count_) - at);
            const long long pitch = w + v.partGap;
            const long long h =
                std::min<long long>(v.selfH, (static_cast<long long>(count_) - at - w) / pitch + 1);
            sourceView_ = CView(block_ + at, static_cast<int>(w), static_cast<int>(h),
                                static_cast<int>(pitch));
        }
    }

    // The source view's pixels as they are in `px` (the block before the blit) for source 2.
    CImage SelfModel(const std::vector<CColor>& px) const {
        CImage model(sourceView_.width, sourceView_.height);
        const std::ptrdiff_t at = sourceView_.pixels - block_;
        for (int y = 0; y < model.Height(); ++y) {
            for (int x = 0; x < model.Width(); ++x) {
                model.PutPixel(x, y, px[static_cast<std::size_t>(at + y * sourceView_.pitch + x)]);
            }
        }
        return model;
    }

    // Get at (x, y) and around it: the pixel in the block inside the canvas's array, else
    // transparent black.
    void CheckGet(const Op& op) const {
        for (int k = 0; k < 4; ++k) {
            const long long x = static_cast<long long>(op.v[0]) + (k & 1) - 1;
            const long long y = static_cast<long long>(op.v[1]) + (k >> 1) - 1;
            if (x < INT_MIN || y < INT_MIN) {
                continue;
            }
            const bool in = x >= 0 && x < canvas_.width && y >= 0 && y < canvas_.height;
            const CColor want =
                in ? block_[base_ + static_cast<std::size_t>(y * canvas_.pitch + x)] : CColor(0u);
            const CColor got = canvas_.Get(static_cast<int>(x), static_cast<int>(y));
            if (got != want) {
                Fail(Format("Get(%lld, %lld) is %08llx, expected %08llx", x, y, got.Argb(),
                            want.Argb()));
            }
        }
    }

    void SetClip(int x, int y, int w, int h) {
        canvas_.SetClip(x, y, w, h);
        clip_.Set(x, y, w, h, canvas_.width, canvas_.height);
    }

    void CheckClip(const std::string& after) const {
        const Box b = clip_.Used(canvas_.width, canvas_.height);
        const long long want[4] = {b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
        const long long got[4] = {canvas_.ClipX(), canvas_.ClipY(), canvas_.ClipW(),
                                  canvas_.ClipH()};
        if (!std::equal(want, want + 4, got)) {
            Fail("after " + after +
                 Format(": ClipX/Y/W/H are %lld %lld %lld %lld, expected %lld %lld", got[0], got[1],
                        got[2], got[3], want[0], want[1]) +
                 Format(" %lld %lld", want[2], want[3]));
        }
    }

    void Step(std::size_t n, const Op& op) {
        const auto blend = static_cast<CBlend>(op.blend);
        Expected e{std::vector<CColor>(block_, block_ + count_), base_, canvas_.pitch,
                   clip_.Used(canvas_.width, canvas_.height), blend};
        const CColor c = op.c;
        const int* v = op.v;
        canvas_.blend = blend;
        // The blend's own function, for the colour over some of the pixels there are.
        for (std::size_t i = 0; i < std::min<std::size_t>(count_, 64); ++i) {
            const CColor d = e.px[i];
            if (CCanvas::Blend(blend, c, d) != harness::RefBlend(blend, c, d)) {
                Fail(Format("CCanvas::Blend(%lld, %08llx, %08llx) is %08llx, RefBlend says %08llx",
                            op.blend, c.Argb(), d.Argb(), CCanvas::Blend(blend, c, d).Argb(),
                            harness::RefBlend(blend, c, d).Argb()));
            }
        }
        if (const harness::ShapeKind* shape = harness::FindShapeKind(op.kind)) {
            // The primitive's rule on the model (FloodFill's reads the pixels the model has),
            // then its call on the canvas.
            long long args[harness::kMaxShapeArgs];
            std::copy(v, v + op.count, args);
            shape->reference(e, args, op.count, c);
            shape->draw(canvas_, v, op.count, c);
            Compare(n, op, e);
            CheckGet(op);
            return;
        }
        switch (op.kind) {
            case kClear:
                e.blend = CBlend::Copy;  // Clear ignores the blend
                harness::RefFill(e, Everywhere, c);
                canvas_.Clear(c);
                break;
            case kBlit: {
                CBlitOptions o = op.o;
                const bool self = op.self && p_.onImage;
                const int from = self ? 0 : p_.views.source;
                // The image as it was, for the expected picture: the blit may draw over its own
                // source.
                const CImage src = self        ? image_
                                   : from == 1 ? sourceModel_
                                   : from == 2 ? SelfModel(e.px)
                                               : source_;
                if (op.keyIndex >= 0 && src.Width() * src.Height() > 0) {
                    const int k = op.keyIndex % (src.Width() * src.Height());
                    o.key = src.GetPixel(k % src.Width(), k / src.Width());
                }
                ExpectBlit(e, src, v[0], v[1], o, canvas_.height);
                canvas_.Blit(self        ? CView(image_)
                             : from != 0 ? sourceView_
                                         : CView(source_),
                             v[0], v[1], o);
                break;
            }
            case kSetClip:
                SetClip(v[0], v[1], v[2], v[3]);
                CheckClip(Describe(op));
                break;
            case kResetClip:
                canvas_.ResetClip();
                clip_.Set(0, 0, canvas_.width, canvas_.height, canvas_.width, canvas_.height);
                CheckClip(Describe(op));
                break;
            case kResize:
                // Smaller than the memory only, as a caller shrinking its view would; the clip
                // set before must now be limited to the new size.
                canvas_.width = std::min(v[0], fullW_);
                canvas_.height = std::min(v[1], fullH_);
                if (!p_.views.on) {
                    canvas_.pitch = canvas_.width;  // as before views: its rows closer together
                }
                CheckClip(Describe(op));
                break;
            case kPrint:
                DoPrint(op, e);
                break;
        }
        Compare(n, op, e);
        CheckGet(op);
    }

    // Print, its result, and TextWidth and TextHeight of the same text, against ExpectPrint.
    void DoPrint(const Op& op, Expected& e) {
        const int x = op.v[0];
        const int y = op.v[1];
        const int scale = op.v[2];
        // The text and its terminator in a block of their own: AddressSanitizer sees a read past.
        std::unique_ptr<char[]> text(new char[op.text.size() + 1]);
        std::copy(op.text.begin(), op.text.end(), text.get());
        text[op.text.size()] = '\0';
        Layout want{x, 0, 0};
        if (scale >= 1) {
            want = ExpectPrint(e, x, y, op.text, scale, op.c);
        }
        const long long got = canvas_.Print(x, y, text.get(), op.c, scale);
        if (got != HeldInInt(want.endX)) {
            Fail(Describe(op) + Format(": returns %lld, expected %lld", got, HeldInInt(want.endX)));
        }
        const long long width = CCanvas::TextWidth(text.get(), scale);
        const long long height = CCanvas::TextHeight(text.get(), scale);
        const long long wantW = HeldInInt(want.widest * kGlyphWidth * scale);
        const long long wantH = HeldInInt(want.lines * kGlyphHeight * scale);
        if (width != wantW || height != wantH) {
            Fail(Describe(op) + Format(": TextWidth %lld, TextHeight %lld, expected %lld, %lld",
                                       width, height, wantW, wantH));
        }
        CheckDecoder(op.text);
    }

    void Compare(std::size_t n, const Op& op, const Expected& e) const {
        int shown = 0;
        const std::size_t canvasEnd = base_ + static_cast<std::size_t>(canvas_.pitch) *
                                                  static_cast<std::size_t>(canvas_.height);
        for (std::size_t i = 0; i < count_; ++i) {
            if (block_[i] == e.px[i]) {
                continue;
            }
            if (shown == 0) {
                std::fprintf(stderr,
                             "after operation %zu, %s, on a %dx%d canvas (memory %dx%d, %s), "
                             "clip x %lld..%lld y %lld..%lld:\n",
                             n, Describe(op).c_str(), canvas_.width, canvas_.height, w0_, h0_,
                             p_.onImage ? "an image" : "guard rows", e.clip.x0, e.clip.x1 - 1,
                             e.clip.y0, e.clip.y1 - 1);
            }
            if (shown < 12) {
                std::string where;
                if (i >= base_ && i < canvasEnd && canvas_.pitch > 0) {
                    const long long x = static_cast<long long>(i - base_) % canvas_.pitch;
                    const long long y = static_cast<long long>(i - base_) / canvas_.pitch;
                    where = Format("pixel (%lld, %lld)", x, y) +
                            (e.clip.Has(x, y) ? " in the clip" : " OUTSIDE the clip");
                } else {
                    where =
                        Format("memory index %lld, outside the canvas", static_cast<long long>(i));
                }
                std::fprintf(stderr, "  %s: expected %08x, got %08x\n", where.c_str(),
                             e.px[i].Argb(), block_[i].Argb());
            }
            ++shown;
        }
        if (shown > 0) {
            Fail(Format("%lld pixels differ from what the operation must draw", shown));
        }
    }
};

Program Decode(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Reader reader(in);
    Program p;
    Serialize(reader, p);
    return p;
}

void RunBytes(const std::uint8_t* data, std::size_t size) {
    const Program p = Decode(data, size);
    if (p.refused) {
        Fail(
            Format("the input's later operations name %lld ids, this build has %lld: it comes "
                   "from a later build or was made by hand",
                   p.ids, kIds));
    }
    Run(p).All();
}

// The seed corpus ---------------------------------------------------------------------------------

Op Make(int kind, int blend, std::uint32_t argb, std::vector<int> v) {
    Op op;
    op.kind = kind;
    op.blend = blend;
    op.c = CColor(argb);
    std::copy(v.begin(), v.end(), op.v);
    op.count = static_cast<int>(v.size());
    return op;
}

Op MakeBlit(int blend, int x, int y, CBlitOptions o, bool self = false, int keyIndex = -1) {
    Op op = Make(kBlit, blend, 0, {x, y});
    op.o = o;
    op.self = self;
    op.keyIndex = keyIndex;
    return op;
}

Op MakePrint(int blend, std::uint32_t argb, int x, int y, int scale, std::string text) {
    Op op = Make(kPrint, blend, argb, {x, y, scale});
    op.text = std::move(text);
    return op;
}

std::vector<Program> Seeds() {
    constexpr int kMin = INT_MIN;
    constexpr int kMax = INT_MAX;
    enum { Copy = 0, Alpha = 1, Add = 2 };
    using Id = harness::ShapeId;
    std::vector<Program> seeds;
    const auto program = [&](int w, int h, bool onImage, std::uint32_t seed, std::vector<int> clip,
                             std::vector<Op> ops) {
        Program p;
        p.w = w;
        p.h = h;
        p.onImage = onImage;
        p.seed = seed;
        p.misalign = static_cast<int>(seed % 4);
        p.imageW = 5;
        p.imageH = 4;
        std::copy(clip.begin(), clip.end(), p.clip);
        p.ops = std::move(ops);
        seeds.push_back(p);
    };
    // Every primitive once, small and partly clipped, each blend.
    program(20, 16, false, 1, {2, 3, 15, 11},
            {Make(Id::Put, Copy, 0xFF102030u, {4, 5}),
             Make(Id::Line, Copy, 0xFFFFFFFFu, {-5, 1, 25, 14}),
             Make(Id::FillRect, Alpha, 0x80FF0000u, {0, 6, 9, 4}),
             Make(Id::Rect, Add, 0x6000FF00u, {5, 2, 12, 13}),
             Make(Id::FillCircle, Alpha, 0xC00000FFu, {12, 9, 5}),
             Make(Id::Circle, Copy, 0xFFFF00FFu, {8, 8, 9}),
             Make(Id::FillTriangle, Add, 0xFF404040u, {1, 13, 17, 2, 14, 15}),
             Make(Id::Triangle, Alpha, 0x7FFFFF00u, {3, 3, 18, 7, 6, 14})});
    // Lines and shapes reaching the int limits: cost and arithmetic at the edges.
    program(24, 24, false, 2, {1, 1, 22, 22},
            {Make(Id::Line, Copy, 0xFF00FF00u, {3, 4, kMax, 20}),
             Make(Id::Line, Alpha, 0x80FFFFFFu, {kMin, kMin, kMax, kMax}),
             Make(Id::Line, Add, 0xFF0000FFu, {kMax, 7, kMin, 9}),
             Make(Id::FillRect, Copy, 0xFF123456u, {kMin, 10, kMax, kMax}),
             Make(Id::Circle, Copy, 0xFFABCDEFu, {kMin, 12, kMax}),
             Make(Id::FillCircle, Alpha, 0x40FF8000u, {12, kMax, kMax}),
             Make(Id::FillTriangle, Copy, 0xFF00FFFFu, {kMin, kMin, kMax, 0, 5, kMax}),
             Make(Id::Triangle, Add, 0xFF808080u, {kMin, 3, kMax, 5, 10, kMax})});
    // Clips at and past the limits, a shrunk canvas, a clip reset.
    program(16, 12, false, 3, {kMin, kMin, kMax, kMax},
            {Make(kClear, Alpha, 0x20FFFFFFu, {}), Make(kSetClip, Copy, 0, {5, 2, kMax, kMax}),
             Make(kResize, Copy, 0, {11, 9}), Make(Id::Line, Copy, 0xFFFFFFFFu, {0, 0, 15, 11}),
             Make(Id::Rect, Copy, 0xFF0000FFu, {-1, -1, 14, 12}), Make(kResetClip, Copy, 0, {}),
             Make(Id::FillRect, Add, 0xFF101010u, {3, 3, 20, 20})});
    // Blits: flips, a scale, a part of the image, tint and key.
    CBlitOptions flipped;
    flipped.flipX = true;
    flipped.flipY = true;
    flipped.srcX = 1;
    flipped.srcW = 3;
    CBlitOptions scaled;
    scaled.scale = 3;
    scaled.srcY = -2;
    scaled.srcH = 4;
    scaled.tint = CColor(0x80FF8040u);
    scaled.keyed = true;
    CBlitOptions huge;
    huge.scale = kMax;
    huge.flipX = true;
    program(24, 20, false, 4, {1, 2, 21, 17},
            {MakeBlit(Copy, 2, 3, CBlitOptions{}), MakeBlit(Alpha, 15, -1, flipped),
             MakeBlit(Add, 4, 9, scaled, false, 6), MakeBlit(Alpha, kMin, -20, huge),
             MakeBlit(Copy, -kMax, kMin, huge)});
    // A canvas over an image, blitted onto itself where the rectangles overlap.
    CBlitOptions own;
    own.srcX = 2;
    own.srcY = 1;
    own.srcW = 9;
    own.srcH = 7;
    CBlitOptions ownFlipped = own;
    ownFlipped.flipY = true;
    ownFlipped.scale = 2;
    program(14, 10, true, 5, {0, 0, 14, 10},
            {MakeBlit(Copy, 3, 2, own, true), MakeBlit(Alpha, 0, 0, ownFlipped, true),
             Make(kSetClip, Copy, 0, {4, 1, 8, 8}), MakeBlit(Copy, -3, -2, own, true)});
    // Triangles sharing edges, and a lying-down and a standing-up long thin triangle.
    program(18, 18, false, 6, {1, 1, 16, 16},
            {Make(Id::FillTriangle, Alpha, 0x80FF0000u, {2, 2, 15, 2, 15, 15}),
             Make(Id::FillTriangle, Alpha, 0x8000FF00u, {2, 2, 15, 15, 2, 15}),
             Make(Id::FillTriangle, Copy, 0xFF0000FFu, {0, 8, 4000, 9, -3000, 10}),
             Make(Id::FillTriangle, Add, 0x40FFFFFFu, {8, -4000, 9, 5000, 10, 0}),
             Make(Id::Triangle, Copy, 0xFFFFFFFFu, {1, 16, 16, 1, 16, 16})});
    // The smallest shapes, where a frame's sides meet and every pixel is drawn once: one-row,
    // one-column and one-pixel rectangles, radius 0 and 1, a point, flat and zero-area triangles.
    program(12, 10, false, 8, {0, 0, 12, 10},
            {Make(Id::Rect, Alpha, 0x80FFFFFFu, {1, 1, 6, 1}),
             Make(Id::Rect, Add, 0x80FF8040u, {2, 3, 1, 5}),
             Make(Id::Rect, Alpha, 0x80402010u, {8, 8, 1, 1}),
             Make(Id::Circle, Alpha, 0x80FFFF00u, {9, 3, 1}),
             Make(Id::Circle, Add, 0x80FFFF00u, {5, 5, 0}),
             Make(Id::Line, Copy, 0xFFFFFFFFu, {4, 4, 4, 4}),
             Make(Id::FillTriangle, Copy, 0xFFFFFFFFu, {0, 0, 5, 5, 10, 10}),
             Make(Id::Triangle, Alpha, 0x80FFFFFFu, {1, 8, 11, 8, 6, 8})});
    // A tiny canvas and an empty clip: nothing may be drawn.
    program(
        1, 1, false, 7, {0, 0, 0, 5},
        {Make(kClear, Copy, 0xFFFFFFFFu, {}), Make(Id::Line, Copy, 0xFFFFFFFFu, {kMin, 0, kMax, 0}),
         Make(Id::FillCircle, Copy, 0xFFFFFFFFu, {0, 0, kMax}),
         Make(kSetClip, Copy, 0, {0, 0, 1, 1}), Make(Id::FillCircle, Add, 0xFF010203u, {0, 0, 0}),
         Make(Id::Put, Alpha, 0x80FFFFFFu, {0, 0})});
    // Circles of radius near INT_MAX whose row's half width is a square root that double
    // precision may round the wrong way: with r = k^2 - 1 and dy = k the row holds dx^2 <= r^2 - 1,
    // with r = k^2 it holds dx^2 <= r^2. The rows' ends lie at (5, 5) and (6, 6).
    const int k = 46340;
    program(12, 12, false, 9, {0, 0, 12, 12},
            {Make(Id::FillCircle, Copy, 0xFFFFFFFFu, {5 - (k * k - 2), 5 - k, k * k - 1}),
             Make(Id::FillCircle, Alpha, 0x80FF0000u, {6 - k * k, 6 - k, k * k}),
             Make(Id::Circle, Add, 0xFF00FF00u, {5 - (k * k - 2), 5 - k, k * k - 1}),
             Make(Id::Circle, Copy, 0xFF0000FFu, {6 - k * k, 6 - k, k * k})});
    // Text at scale 1 in each blend, whole cells and cells cut by the clip and by the array's
    // edges: ASCII, new lines, two-, three- and four-byte characters, characters the font lacks
    // and ill-formed parts, and a NUL that ends the text before its last bytes.
    program(24, 28, false, 10, {2, 1, 21, 27},
            {MakePrint(Copy, 0xFFFFFFFFu, 3, 2, 1, "Ag\n\xC3\x89\xCE\xA9\xD0\x96"),
             MakePrint(Copy, 0xFF00FF00u, 14, 15, 1, "\xE2\x94\xBC\xE2\x96\x88"),
             MakePrint(Alpha, 0x80FF0000u, -4, 20, 1, "\xE2\x96\x88M\x80\xE2\x82\x41"),
             MakePrint(Add, 0x60FFFF00u, 9, 21, 1, "g\xEF\xBF\xBD\xF0\x9F\x98\x80\t"),
             MakePrint(Copy, 0xFF0000FFu, 4, -6, 1, "\xF4\x90\x80\x80\xED\xA0\x80|"),
             MakePrint(Copy, 0xFFFF00FFu, 1, 9, 1, std::string("x\0\xE2\x94\xBC", 5))});
    // Scales other than 1: 2 and 3 cut by the clip, 0 and -1 drawing nothing, and positions and
    // scales at the int limits, where the result and the measures are held within int.
    program(30, 30, false, 11, {0, 0, 30, 30},
            {MakePrint(Alpha, 0xC0FF8000u, -2, 1, 2, "Q\n\xE2\x94\xBC"),
             MakePrint(Copy, 0xFF808080u, 14, 12, 3, "@\xC3"),
             MakePrint(Copy, 0xFFFFFFFFu, 5, 5, 0, "zero"),
             MakePrint(Copy, 0xFFFFFFFFu, 5, 5, -1, "minus"),
             MakePrint(Add, 0xFF202020u, kMin, 3, kMax, "ab"),
             MakePrint(Copy, 0xFF00FFFFu, kMin, kMin, 357913942, "\xE2\x96\x88\n"),
             MakePrint(Copy, 0xFFFFFFFFu, kMax - 7, kMax, 1, "AB\nC"),
             MakePrint(Alpha, 0x80FFFFFFu, -4000, 17, 4000, "\n\n#")});
    // An image's canvas smaller than a cell, then shrunk further: no glyph fits whole.
    program(5, 9, true, 12, {0, 0, 5, 9},
            {MakePrint(Copy, 0xFFFFFFFFu, 0, 0, 1, "\xE2\x96\x88"),
             MakePrint(Copy, 0xFF0000FFu, -1, -2, 1, "\xE2\x94\xBC"),
             Make(kResize, Copy, 0, {3, 4}), MakePrint(Alpha, 0xFFFF0000u, 0, 0, 1, "#")});
    // A whole cell one column past the clip; one column past the array's right edge, where the
    // last row's next pixel is the guard row's; then F5, F6 and F7, which start no sequence,
    // before three, one and one continuation bytes.
    program(12, 13, false, 13, {0, 0, 6, 13},
            {MakePrint(Copy, 0xFFFFFFFFu, 1, 0, 1, "\xE2\x96\x88"), Make(kResetClip, Copy, 0, {}),
             MakePrint(Copy, 0xFF00FF00u, 7, 0, 1, "\xE2\x94\xBC"),
             MakePrint(Alpha, 0xFFFF0000u, 0, 0, 1, "\xF5\x80\x80\x80\xF6\x80\xF7\xBF")});
    // Views: the canvas a Sub of a block whose rows are 5 pixels further apart than its width,
    // every operation on it, and blits from a Sub of a pitched copy of the source image.
    const auto views = [&seeds](Views v) {
        v.on = true;
        seeds.back().views = v;
    };
    program(
        24, 20, false, 14, {-2, 1, 30, 30},
        {Make(Id::Line, Copy, 0xFFFFFFFFu, {0, 0, 15, 9}),
         Make(Id::FillRect, Alpha, 0x80FF0000u, {-3, 4, 40, 3}),
         Make(Id::Circle, Add, 0xFF00FF00u, {8, 6, 7}), MakePrint(Copy, 0xFF0000FFu, 1, 1, 1, "Ag"),
         MakeBlit(Copy, 3, 2, CBlitOptions{}), MakeBlit(Alpha, -1, 5, flipped),
         Make(kResize, Copy, 0, {9, 30}), Make(kClear, Copy, 0xFF808080u, {})});
    views({true, 5, true, {3, 2, 18, 14}, 1, 3, {1, 1, 3, 9}});
    // Blits from views over the block itself with another pitch, overlapping the canvas, moved,
    // mirrored and scaled.
    CBlitOptions mirrored;
    mirrored.flipY = true;
    mirrored.scale = 2;
    program(16, 12, false, 15, {0, 0, 16, 12},
            {MakeBlit(Copy, 1, 1, CBlitOptions{}), MakeBlit(Alpha, -2, 0, mirrored),
             MakeBlit(Copy, 0, 3, flipped), Make(kSetClip, Copy, 0, {2, 2, 9, 7}),
             MakeBlit(Add, 1, -1, scaled, false, 3)});
    views({true, 3, true, {-1, 1, 14, 10}, 2, 4, {}, 60, 9, 8});
    // An image's canvas read through a view of its own pixels, and a Sub outside the block:
    // nothing drawn, Get transparent black everywhere.
    program(12, 10, true, 16, {0, 0, 12, 10},
            {MakeBlit(Copy, 2, 1, own), MakeBlit(Alpha, 0, 0, ownFlipped)});
    views({true, 0, false, {}, 2, 2, {}, 5, 7, 6});
    program(10, 8, false, 17, {0, 0, 10, 8},
            {Make(kClear, Copy, 0xFFFFFFFFu, {}), Make(Id::Put, Copy, 0xFFFFFFFFu, {0, 0}),
             MakeBlit(Copy, 0, 0, CBlitOptions{})});
    views({true, 2, true, {10, 0, 5, 5}, 1, 0, {kMax, 0, 3, 3}});
    // The primitives that came later, in the section of their own (which names every id there
    // is now), after the first operations.
    const auto later = [&seeds](std::vector<Op> ops) {
        seeds.back().ids = kIds;
        seeds.back().later = std::move(ops);
    };
    // Each once, small and partly clipped, each blend, over what the first operations drew.
    program(22, 18, false, 18, {2, 1, 18, 15},
            {Make(Id::FillRect, Copy, 0xFF203040u, {0, 0, 22, 18}),
             Make(Id::Line, Copy, 0xFFFFFFFFu, {0, 9, 21, 9})});
    later({Make(Id::FillEllipse, Alpha, 0x80FF0000u, {7, 6, 6, 4}),
           Make(Id::Ellipse, Add, 0x6000FF00u, {12, 9, 9, 5}),
           Make(Id::FillPolygon, Copy, 0xFF0000FFu, {1, 1, 12, 3, 6, 7, 14, 14, 2, 12}),
           Make(Id::ThickLine, Alpha, 0xC0FFFF00u, {3, 15, 17, 4, 3}),
           Make(Id::ThickLine, Add, 0xFF101010u, {-2, 2, 25, 11, 4}),
           Make(Id::FloodFill, Copy, 0xFFFF00FFu, {16, 2})});
    // At the int limits: radii, centres, ends and vertices, where the rules' products need 128
    // bits and the cost must be the clip's.
    program(24, 20, false, 19, {1, 1, 22, 18}, {Make(Id::Put, Copy, 0xFFFFFFFFu, {3, 3})});
    later({Make(Id::FillEllipse, Copy, 0xFF00FF00u, {kMin, 10, kMax, 20}),
           Make(Id::Ellipse, Alpha, 0x80FFFFFFu, {12, 10, kMax, kMax}),
           Make(Id::Ellipse, Copy, 0xFFFF0000u, {kMax, kMin, kMax, kMax}),
           Make(Id::ThickLine, Add, 0xFF0000FFu, {kMin, kMin, kMax, kMax, 5}),
           Make(Id::ThickLine, Copy, 0xFF808080u, {kMax, 3, kMin, 7, kMax}),
           Make(Id::FillPolygon, Alpha, 0x80FF8000u, {kMin, kMin, kMax, 0, 5, kMax, -3, 12}),
           Make(Id::FillPolygon, Copy, 0xFF00FFFFu, {4, kMin, 9, kMax, 14, kMin, 19, kMax}),
           Make(Id::FloodFill, Add, 0xFF202020u, {kMin, kMax})});
    // The smallest and the degenerate, with Add over opaque black, which counts the draws: radius
    // 0 each way and -1, thickness 1 and 2, a zero-length segment, a polygon crossing itself
    // along rows of its own horizontal edges; then polygons of 0, 1 and 2 points and a flat one,
    // a square, a bow tie, a diamond wound twice, thickness 0.
    program(16, 14, false, 20, {0, 0, 16, 14},
            {Make(Id::FillRect, Copy, 0xFF000000u, {0, 0, 16, 14})});
    later({Make(Id::FillEllipse, Add, 0xFF010000u, {2, 2, 0, 0}),
           Make(Id::FillEllipse, Add, 0xFF010000u, {5, 3, 0, 2}),
           Make(Id::Ellipse, Add, 0xFF010000u, {9, 2, 3, 0}),
           Make(Id::Ellipse, Add, 0xFF010000u, {9, 2, -1, 4}),
           Make(Id::ThickLine, Add, 0xFF000100u, {1, 7, 14, 7, 1}),
           Make(Id::ThickLine, Add, 0xFF000100u, {1, 8, 14, 12, 2}),
           Make(Id::ThickLine, Add, 0xFF000100u, {12, 4, 12, 4, 4}),
           Make(Id::FillPolygon, Add, 0xFF000001u,
                {3, 9, 7, 13, 3, 13, 7, 9, 1, 9, 5, 9, 5, 13, 1, 13})});
    program(12, 12, false, 21, {0, 0, 12, 12},
            {Make(Id::FillRect, Copy, 0xFF000000u, {0, 0, 12, 12})});
    later({Make(Id::FillPolygon, Add, 0xFF010000u, {}),
           Make(Id::FillPolygon, Add, 0xFF010000u, {3, 3}),
           Make(Id::FillPolygon, Add, 0xFF010000u, {3, 3, 9, 9}),
           Make(Id::FillPolygon, Add, 0xFF010000u, {1, 1, 5, 5, 9, 9}),
           Make(Id::FillPolygon, Add, 0xFF010000u, {1, 1, 10, 1, 10, 10, 1, 10}),
           Make(Id::FillPolygon, Add, 0xFF010000u, {1, 1, 10, 1, 1, 10, 10, 10}),
           Make(Id::ThickLine, Add, 0xFF010000u, {2, 2, 8, 5, 0}),
           Make(Id::FillPolygon, Add, 0xFF000100u,
                {2, 6, 6, 2, 9, 6, 6, 9, 2, 6, 6, 2, 9, 6, 6, 9})});
    // FloodFill over what was drawn: inside a frame with Add (the region is found before it is
    // drawn over), then the outside, cut by a clip, from a seed outside the clip (nothing), and
    // after a Resize, the later section holding the target's own operations too.
    program(20, 16, false, 22, {0, 0, 20, 16},
            {Make(Id::FillRect, Copy, 0xFF102030u, {0, 0, 20, 16}),
             Make(Id::Rect, Copy, 0xFFFFFFFFu, {3, 2, 10, 9}),
             Make(Id::Line, Copy, 0xFFFFFFFFu, {3, 2, 12, 10}),
             Make(Id::Circle, Copy, 0xFFFFFFFFu, {15, 11, 3})});
    later({Make(Id::FloodFill, Add, 0xFF404040u, {5, 8}),
           Make(Id::FloodFill, Copy, 0xFF00FF00u, {9, 4}),
           Make(Id::FloodFill, Alpha, 0x80FF0000u, {15, 11}),
           Make(kSetClip, Copy, 0, {1, 1, 14, 12}), Make(Id::FloodFill, Copy, 0xFF0000FFu, {0, 15}),
           Make(Id::FloodFill, Copy, 0xFFFFFF00u, {1, 13}), Make(kResize, Copy, 0, {8, 9}),
           Make(Id::FloodFill, Copy, 0xFF00FFFFu, {4, 3})});
    // The later primitives on a Sub of a pitched block, cleared and then narrowed and shortened:
    // the pixels past its new width and height have the seed's colour too, and neither the fill
    // nor the shapes may reach them.
    program(20, 14, false, 23, {-3, -2, 30, 30},
            {Make(kClear, Copy, 0xFF000000u, {}), Make(kResize, Copy, 0, {9, 7})});
    views({true, 4, true, {2, 1, 14, 11}, 0});
    later({Make(Id::FloodFill, Copy, 0xFFFFFFFFu, {0, 0}),
           Make(Id::FillEllipse, Alpha, 0x80FF0000u, {11, 4, 4, 7}),
           Make(Id::ThickLine, Copy, 0xFF00FF00u, {-4, 9, 14, -1, 3}),
           Make(Id::FillPolygon, Add, 0xFF0000FFu, {-2, 4, 6, -3, 13, 5, 6, 11}),
           Make(Id::Ellipse, Copy, 0xFF000000u, {5, 4, 2, 2}),
           Make(Id::FloodFill, Alpha, 0xC0FF8000u, {5, 4})});
    return seeds;
}

void WriteSeeds(const char* dir) {
    const std::vector<Program> seeds = Seeds();
    for (std::size_t n = 0; n < seeds.size(); ++n) {
        Program p = seeds[n];
        Writer writer;
        Serialize(writer, p);
        const std::vector<std::uint8_t> bytes = writer.Bytes();
        // The bytes must decode to the same program: encoded again, they come out the same.
        FuzzedDataProvider in(bytes.data(), bytes.size());
        Reader reader(in);
        Program back;
        Serialize(reader, back);
        Writer again;
        Serialize(again, back);
        if (again.Bytes() != bytes) {
            std::fprintf(stderr, "seed %zu does not decode to itself\n", n);
            std::exit(1);
        }
        RunBytes(bytes.data(), bytes.size());
        const std::string path = fuzz::WriteSeed(dir, n, bytes);
        std::printf("%s: %zu bytes, %zu operations\n", path.c_str(), bytes.size(),
                    p.ops.size() + p.later.size());
    }
}

// What an input decodes to, for reading a failing input.
void PrintProgram(const char* file) {
    const std::vector<std::uint8_t> bytes = fuzz::ReadFile(file);
    FuzzedDataProvider provider(bytes.data(), bytes.size());
    Reader reader(provider);
    Program p;
    Serialize(reader, p);
    std::printf("canvas %dx%d on %s, seed %08x, source image %dx%d\n", p.w, p.h,
                p.onImage ? "an image" : "guard rows", p.seed, p.imageW, p.imageH);
    if (!p.onImage) {
        std::printf("pixels %d bytes past an aligned address\n", p.misalign);
    }
    std::printf("SetClip(%d, %d, %d, %d)\n", p.clip[0], p.clip[1], p.clip[2], p.clip[3]);
    for (const Op& op : p.ops) {
        std::printf("%s\n", Describe(op).c_str());
    }
    const Views& v = p.views;
    if (v.on) {
        std::printf(
            "views: pitch width + %d, %s, blits from %s, gap %d, part (%d, %d, %d, %d), "
            "at %d, %d x %d\n",
            v.gap,
            v.sub ? ("Sub(" + std::to_string(v.rect[0]) + ", " + std::to_string(v.rect[1]) + ", " +
                     std::to_string(v.rect[2]) + ", " + std::to_string(v.rect[3]) + ")")
                        .c_str()
                  : "no Sub",
            v.source == 0   ? "the image"
            : v.source == 1 ? "a Sub of its pitched copy"
                            : "a view of the block",
            v.partGap, v.part[0], v.part[1], v.part[2], v.part[3], v.selfAt, v.selfW, v.selfH);
    }
    if (p.refused) {
        std::printf("later operations of %d ids: refused, this build has %d\n", p.ids, kIds);
    } else if (p.ids != 0) {
        std::printf("later operations, of ids 0 ... %d:\n", p.ids - 1);
        for (const Op& op : p.later) {
            std::printf("%s\n", Describe(op).c_str());
        }
    }
}

}  // namespace

// Two uses besides fuzzing, handled before libFuzzer reads its flags:
//   trisel_canvas_fuzz --write-seeds DIR   writes the seed corpus (see Seeds())
//   trisel_canvas_fuzz --print FILE        prints the program an input decodes to
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    CheckIds();
    fuzz::Option(*argc, *argv, "--write-seeds", WriteSeeds);
    fuzz::Option(*argc, *argv, "--print", PrintProgram);
    return 0;
}

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

// libFuzzer's own mutations, then a count of ids above kIds made kIds: no input the fuzzer makes
// is refused, so none it saves can mean something else once those ids come (see kFirstIds).
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    const Program p = Decode(data, size);
    if (p.refused) {
        data[p.idsAt - 1] = static_cast<std::uint8_t>(kIds);
    }
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RunBytes(data, size);
    return 0;
}
