// Clear, Line, the canvas's fills and blits, text, PNG load and save, and the whole redraw, each
// beside the reference it is judged against, all in one process on the same 640 x 480 buffer.
// Repetitions run in random interleaved order, and the table at the end compares medians of CPU
// time, so a busy machine slows every row alike.
#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "MedianCollector.h"
#include "app/FrameLoop.h"
#include "app/Subdivide.h"
#include "draw/CCanvas.h"
#include "harness/ReferenceLine.h"
#include "image/CImage.h"
#include "screen/CScreen.h"

namespace {

constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;
constexpr std::size_t kBytes = kPixels * sizeof(CColor);
constexpr CColor kWhite(255, 255, 255, 255);

// The frame buffer every benchmark draws into, allocated like the program's.
std::vector<CColor> buffer(kPixels);

CScreen BufferScreen() {
    CScreen s;
    s.width = kWidth;
    s.height = kHeight;
    s.pixels = buffer.data();
    return s;
}

// An ARGB8888 SDL surface over the same memory.
SDL_Surface* BufferSurface() {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        buffer.data(), kWidth, kHeight, 32, kWidth * static_cast<int>(sizeof(CColor)),
        SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        std::printf("SDL_CreateRGBSurfaceWithFormatFrom: %s\n", SDL_GetError());
        std::exit(1);
    }
    return surface;
}

// ---- Clear ----------------------------------------------------------------------------------

void ClearDone(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kBytes));
}

void BM_Clear_CScreen(benchmark::State& state) {
    CScreen s = BufferScreen();
    for (auto _ : state) {
        s.Clear(kBackground);
        benchmark::ClobberMemory();
    }
    ClearDone(state);
}

void BM_Clear_Memset(benchmark::State& state) {
    for (auto _ : state) {
        std::memset(static_cast<void*>(buffer.data()), 0, kBytes);
        benchmark::ClobberMemory();
    }
    ClearDone(state);
}

void BM_Clear_PerPixelLoop(benchmark::State& state) {
    CScreen s = BufferScreen();
    for (auto _ : state) {
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                s.PutPixel(x, y, kBackground);
            }
        }
        benchmark::ClobberMemory();
    }
    ClearDone(state);
}

void BM_Clear_SDLFillRect(benchmark::State& state) {
    SDL_Surface* surface = BufferSurface();
    for (auto _ : state) {
        SDL_FillRect(surface, nullptr, kBackground.Argb());
        benchmark::ClobberMemory();
    }
    ClearDone(state);
    SDL_FreeSurface(surface);
}

BENCHMARK(BM_Clear_CScreen);
BENCHMARK(BM_Clear_Memset);
BENCHMARK(BM_Clear_PerPixelLoop);
BENCHMARK(BM_Clear_SDLFillRect);

// ---- Line -----------------------------------------------------------------------------------

struct Segment {
    int x0, y0, x1, y1;
};

// 40 lines in each of the eight octants, end points drawn uniformly over the buffer from a fixed
// seed (raw generator output, so the set is the same with every standard library).
std::vector<Segment> OctantLines() {
    std::mt19937 rng(20240605);
    std::vector<Segment> lines;
    int perOctant[8] = {};
    while (lines.size() < 8 * 40) {
        const Segment l{static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight),
                        static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight)};
        const int dx = l.x1 - l.x0;
        const int dy = l.y1 - l.y0;
        if (dx == 0 || dy == 0) {
            continue;
        }
        const int octant = (dx < 0) * 4 + (dy < 0) * 2 + (std::abs(dx) < std::abs(dy));
        if (perOctant[octant] < 40) {
            ++perOctant[octant];
            lines.push_back(l);
        }
    }
    return lines;
}

// The horizontal runs the picture draws at depths 0 to 5, read back from its redraws: the pieces
// never touch, so each lit run of row 240 is one call of Line.
std::vector<Segment> PictureRuns() {
    std::vector<Segment> runs;
    screen = BufferScreen();
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        depthLimit = depth;
        Redraw(CVector2(0.0f, 240.0f), CVector2(639.0f, 240.0f));
        for (int x = 0; x < kWidth; ++x) {
            if (screen.GetPixel(x, 240) == kWhite) {
                const int from = x;
                while (x + 1 < kWidth && screen.GetPixel(x + 1, 240) == kWhite) {
                    ++x;
                }
                runs.push_back({from, 240, x, 240});
            }
        }
    }
    screen = CScreen();
    return runs;
}

// 2,000 lines with both end points drawn uniformly over the whole buffer from a fixed seed, as
// they come: about three in five shallow, and the odd horizontal, vertical or single point.
std::vector<Segment> RandomLines() {
    std::mt19937 rng(20261216);
    std::vector<Segment> lines(2000);
    for (Segment& l : lines) {
        l = {static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight),
             static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight)};
    }
    return lines;
}

enum LineSet { kMixed, kOctantsOnly, kRunsOnly, kRandom };

const std::vector<Segment>& Lines(LineSet set) {
    static const std::vector<Segment> octants = OctantLines();
    static const std::vector<Segment> runs = PictureRuns();
    static const std::vector<Segment> mixed = [] {
        std::vector<Segment> all = octants;
        all.insert(all.end(), runs.begin(), runs.end());
        return all;
    }();
    static const std::vector<Segment> random = RandomLines();
    switch (set) {
        case kMixed:
            return mixed;
        case kOctantsOnly:
            return octants;
        case kRunsOnly:
            return runs;
        default:
            return random;
    }
}

void LineDone(benchmark::State& state, const std::vector<Segment>& lines) {
    double pixels = 0;
    for (const Segment& l : lines) {
        pixels += std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0)) + 1;
    }
    state.counters["pixels"] = benchmark::Counter(pixels * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_Line_CScreen(benchmark::State& state) {
    const std::vector<Segment>& lines = Lines(static_cast<LineSet>(state.range(0)));
    CScreen s = BufferScreen();
    for (auto _ : state) {
        for (const Segment& l : lines) {
            s.Line(l.x0, l.y0, l.x1, l.y1, kWhite);
        }
        benchmark::ClobberMemory();
    }
    LineDone(state, lines);
}

void BM_Line_PlainBresenham(benchmark::State& state) {
    const std::vector<Segment>& lines = Lines(static_cast<LineSet>(state.range(0)));
    CScreen s = BufferScreen();
    for (auto _ : state) {
        for (const Segment& l : lines) {
            ReferenceLine(s, l.x0, l.y0, l.x1, l.y1, kWhite);
        }
        benchmark::ClobberMemory();
    }
    LineDone(state, lines);
}

// SDL's software renderer on a surface over the buffer, for as long as it lives. When SDL cannot
// make one, `renderer` is null and the benchmark is skipped with SDL's error.
struct SoftwareRenderer {
    SDL_Surface* surface = BufferSurface();
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);

    explicit SoftwareRenderer(benchmark::State& state) {
        if (renderer == nullptr) {
            state.SkipWithError(SDL_GetError());
        }
    }
    ~SoftwareRenderer() {
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        SDL_FreeSurface(surface);
    }
    SoftwareRenderer(const SoftwareRenderer&) = delete;
    SoftwareRenderer& operator=(const SoftwareRenderer&) = delete;
};

// SDL's software renderer on a surface over the same buffer, flushed every pass so that the
// queued lines are really drawn.
void BM_Line_SDLRenderer(benchmark::State& state) {
    const std::vector<Segment>& lines = Lines(static_cast<LineSet>(state.range(0)));
    const SoftwareRenderer soft(state);
    if (soft.renderer == nullptr) {
        return;
    }
    SDL_SetRenderDrawColor(soft.renderer, kWhite.r, kWhite.g, kWhite.b, kWhite.a);
    for (auto _ : state) {
        for (const Segment& l : lines) {
            SDL_RenderDrawLine(soft.renderer, l.x0, l.y0, l.x1, l.y1);
        }
        SDL_RenderFlush(soft.renderer);
        benchmark::ClobberMemory();
    }
    LineDone(state, lines);
}

void LineSets(benchmark::internal::Benchmark* b) {
    b->ArgName("set")->Arg(kMixed)->Arg(kOctantsOnly)->Arg(kRunsOnly)->Arg(kRandom);
}
BENCHMARK(BM_Line_CScreen)->Apply(LineSets);
BENCHMARK(BM_Line_PlainBresenham)->Apply(LineSets);
BENCHMARK(BM_Line_SDLRenderer)->Apply(LineSets);

// ---- Canvas ---------------------------------------------------------------------------------

// A filled rectangle over the whole buffer, a row at a time, against the screen's one fill.
void BM_FillRect_Copy(benchmark::State& state) {
    CCanvas c = BufferScreen().Canvas();
    for (auto _ : state) {
        c.FillRect(0, 0, kWidth, kHeight, kBackground);
        benchmark::ClobberMemory();
    }
    ClearDone(state);
}

// The same with half-transparent ink: a read, the blend and a store per pixel.
void BM_FillRect_Alpha(benchmark::State& state) {
    CCanvas c = BufferScreen().Canvas();
    c.blend = CBlend::Alpha;
    for (auto _ : state) {
        c.FillRect(0, 0, kWidth, kHeight, CColor(200, 100, 50, 128));
        benchmark::ClobberMemory();
    }
    ClearDone(state);
}

void BM_FillRect_SDLBlend(benchmark::State& state) {
    const SoftwareRenderer soft(state);
    if (soft.renderer == nullptr) {
        return;
    }
    SDL_SetRenderDrawBlendMode(soft.renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(soft.renderer, 200, 100, 50, 128);
    const SDL_Rect all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        SDL_RenderFillRect(soft.renderer, &all);
        SDL_RenderFlush(soft.renderer);
        benchmark::ClobberMemory();
    }
    ClearDone(state);
}

// A whole-buffer image blitted as it is: one copy per row.
void BM_Blit_Copy(benchmark::State& state) {
    CImage image(kWidth, kHeight);
    CCanvas c = BufferScreen().Canvas();
    for (auto _ : state) {
        c.Blit(image, 0, 0);
        benchmark::ClobberMemory();
    }
    ClearDone(state);
}

void BM_Blit_Memcpy(benchmark::State& state) {
    CImage image(kWidth, kHeight);
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(buffer.data()), static_cast<const void*>(image.Pixels()),
                    kBytes);
        benchmark::ClobberMemory();
    }
    ClearDone(state);
}

// A line from (-2^30, 5) to (2^30, 7), clipped to its 640 visible pixels, against the 640-pixel
// line on the buffer: the length outside costs nothing.
void BM_Line_FarOffBuffer(benchmark::State& state) {
    CCanvas c = BufferScreen().Canvas();
    for (auto _ : state) {
        c.Line(-(1 << 30), 5, 1 << 30, 7, kWhite);
        benchmark::ClobberMemory();
    }
}

// The same line through SDL's software renderer, which clips it too.
void BM_Line_SDLFarOffBuffer(benchmark::State& state) {
    const SoftwareRenderer soft(state);
    if (soft.renderer == nullptr) {
        return;
    }
    SDL_SetRenderDrawColor(soft.renderer, kWhite.r, kWhite.g, kWhite.b, kWhite.a);
    for (auto _ : state) {
        SDL_RenderDrawLine(soft.renderer, -(1 << 30), 5, 1 << 30, 7);
        SDL_RenderFlush(soft.renderer);
        benchmark::ClobberMemory();
    }
}

void BM_Line_OnBuffer(benchmark::State& state) {
    CCanvas c = BufferScreen().Canvas();
    for (auto _ : state) {
        c.Line(0, 6, kWidth - 1, 6, kWhite);
        benchmark::ClobberMemory();
    }
}

// Discs of radius 200 and triangles of the same size: spans, so near the store floor too.
void BM_FillCircle(benchmark::State& state) {
    CCanvas c = BufferScreen().Canvas();
    for (auto _ : state) {
        c.FillCircle(320, 240, 200, kWhite);
        benchmark::ClobberMemory();
    }
}

void BM_FillTriangle(benchmark::State& state) {
    CCanvas c = BufferScreen().Canvas();
    for (auto _ : state) {
        c.FillTriangle(120, 40, 520, 240, 120, 440, kWhite);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_FillRect_Copy);
BENCHMARK(BM_FillRect_Alpha);
BENCHMARK(BM_FillRect_SDLBlend);
BENCHMARK(BM_Blit_Copy);
BENCHMARK(BM_Blit_Memcpy);
BENCHMARK(BM_Line_FarOffBuffer);
BENCHMARK(BM_Line_SDLFarOffBuffer);
BENCHMARK(BM_Line_OnBuffer);
BENCHMARK(BM_FillCircle);
BENCHMARK(BM_FillTriangle);

// ---- Text and PNG ---------------------------------------------------------------------------

// The same characters drawn by CCanvas::Print on the buffer and by SDL2_gfx's stringRGBA through
// SDL's software renderer over a surface on the same memory: 20 lines of 80 printable ASCII
// characters (SDL2_gfx's font has no more), so the time ratio is the ratio per character.
constexpr int kTextLines = 20;
constexpr int kTextColumns = 80;

std::string TextLine(int line) {
    std::string text;
    for (int i = 0; i < kTextColumns; ++i) {
        text += static_cast<char>(' ' + 1 + (line * 7 + i) % 94);
    }
    return text;
}

void TextDone(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kTextLines *
                            kTextColumns);
}

void BM_Print_CCanvas(benchmark::State& state) {
    CCanvas c = BufferScreen().Canvas();
    std::vector<std::string> lines;
    for (int i = 0; i < kTextLines; ++i) {
        lines.push_back(TextLine(i));
    }
    for (auto _ : state) {
        for (int i = 0; i < kTextLines; ++i) {
            c.Print(0, i * 16, lines[static_cast<std::size_t>(i)].c_str(), kWhite);
        }
        benchmark::ClobberMemory();
    }
    TextDone(state);
}

// SDL2_gfx keeps the glyph textures it makes in one process-wide cache, whatever renderer made
// them: its renderer must outlive every call, so it is made once and never destroyed.
SDL_Renderer* GfxRenderer() {
    static SDL_Renderer* const renderer = SDL_CreateSoftwareRenderer(BufferSurface());
    return renderer;
}

void BM_Print_SDLgfx(benchmark::State& state) {
    SDL_Renderer* renderer = GfxRenderer();
    if (renderer == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    std::vector<std::string> lines;
    for (int i = 0; i < kTextLines; ++i) {
        lines.push_back(TextLine(i));
    }
    for (auto _ : state) {
        for (int i = 0; i < kTextLines; ++i) {
            if (stringRGBA(renderer, 0, static_cast<Sint16>(i * 16),
                           lines[static_cast<std::size_t>(i)].c_str(), 255, 255, 255, 255) != 0) {
                state.SkipWithError(SDL_GetError());
                return;
            }
        }
        SDL_RenderFlush(renderer);
        benchmark::ClobberMemory();
    }
    TextDone(state);
}

// The PNG files both sides load, each written by SDL2_image: 0, the shapes example's picture
// (flat colours and edges, as drawings are); 1, a photograph-like picture made here (smooth
// gradients under noise, hard on any compressor). Saving writes the same pixels both ways.
std::filesystem::path BenchDirectory() {
    static const std::filesystem::path dir = bench::NewFolder("trisel-bench-");
    return dir;
}

SDL_Surface* ArgbSurface(CImage& image) {
    return SDL_CreateRGBSurfaceWithFormatFrom(image.Pixels(), image.Width(), image.Height(), 32,
                                              image.Width() * static_cast<int>(sizeof(CColor)),
                                              SDL_PIXELFORMAT_ARGB8888);
}

CImage Picture(int which) {
    if (which == 0) {
        SDL_Surface* loaded = IMG_Load(TRISEL_SOURCE_DIR "/docs/shapes.png");
        SDL_Surface* argb =
            loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
        if (argb == nullptr) {
            std::printf("docs/shapes.png: %s\n", SDL_GetError());
            std::exit(1);
        }
        CImage image(argb->w, argb->h);
        for (int y = 0; y < argb->h; ++y) {
            std::memcpy(
                static_cast<void*>(image.Pixels() + std::size_t(y) * std::size_t(argb->w)),
                static_cast<const char*>(argb->pixels) + std::size_t(y) * std::size_t(argb->pitch),
                std::size_t(argb->w) * sizeof(CColor));
        }
        SDL_FreeSurface(argb);
        SDL_FreeSurface(loaded);
        return image;
    }
    CImage image(kWidth, kHeight);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const auto channel = [&](int v) {
                return static_cast<Uint8>(std::clamp(v + noise(random), 0, 255));
            };
            image.PutPixel(x, y,
                           CColor(channel(x * 255 / kWidth), channel(y * 255 / kHeight),
                                  channel((x + y) * 255 / (kWidth + kHeight)), 255));
        }
    }
    return image;
}

const std::string& PngFile(int which) {
    static std::string paths[2];
    std::string& path = paths[which];
    if (path.empty()) {
        path = (BenchDirectory() / ("picture" + std::to_string(which) + ".png")).string();
        CImage image = Picture(which);
        SDL_Surface* surface = ArgbSurface(image);
        if (surface == nullptr || IMG_SavePNG(surface, path.c_str()) != 0) {
            std::printf("%s: %s\n", path.c_str(), SDL_GetError());
            std::exit(1);
        }
        SDL_FreeSurface(surface);
    }
    return path;
}

void BM_PngLoad_CImage(benchmark::State& state) {
    const std::string& path = PngFile(static_cast<int>(state.range(0)));
    std::string error;
    for (auto _ : state) {
        CImage image = CImage::Load(path.c_str(), &error);
        if (image.Width() == 0) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(image.Pixels());
    }
}

void BM_PngLoad_SDLImage(benchmark::State& state) {
    const std::string& path = PngFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SDL_Surface* surface = IMG_Load(path.c_str());
        if (surface == nullptr) {
            state.SkipWithError(IMG_GetError());
            break;
        }
        benchmark::DoNotOptimize(surface->pixels);
        SDL_FreeSurface(surface);
    }
}

// The same with the pixels then made ARGB8888, as CImage::Load gives them: the like-for-like
// comparison (IMG_Load alone keeps the file's own layout, three bytes a pixel for RGB).
void BM_PngLoad_SDLImageArgb(benchmark::State& state) {
    const std::string& path = PngFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SDL_Surface* surface = IMG_Load(path.c_str());
        SDL_Surface* argb =
            surface ? SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
        if (argb == nullptr) {
            state.SkipWithError(SDL_GetError());
            SDL_FreeSurface(surface);
            break;
        }
        benchmark::DoNotOptimize(argb->pixels);
        SDL_FreeSurface(argb);
        SDL_FreeSurface(surface);
    }
}

// The size of the file each save benchmark wrote ("kit/N", "sdl/N" for picture N), for the sizes
// printed under the table.
std::map<std::string, std::uintmax_t> savedBytes;

void BM_PngSave_CImage(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const CImage image = Picture(which);
    const std::string path = (BenchDirectory() / "saved-kit.png").string();
    std::string error;
    for (auto _ : state) {
        if (!image.Save(path.c_str(), &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    savedBytes["kit/" + std::to_string(which)] = std::filesystem::file_size(path);
}

void BM_PngSave_SDLImage(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    CImage image = Picture(which);
    SDL_Surface* surface = ArgbSurface(image);
    const std::string path = (BenchDirectory() / "saved-sdl.png").string();
    for (auto _ : state) {
        if (surface == nullptr || IMG_SavePNG(surface, path.c_str()) != 0) {
            state.SkipWithError(SDL_GetError());
            break;
        }
    }
    SDL_FreeSurface(surface);
    savedBytes["sdl/" + std::to_string(which)] = std::filesystem::file_size(path);
}

BENCHMARK(BM_Print_CCanvas);
BENCHMARK(BM_Print_SDLgfx);
BENCHMARK(BM_PngLoad_CImage)->ArgName("file")->DenseRange(0, 1);
BENCHMARK(BM_PngLoad_SDLImage)->ArgName("file")->DenseRange(0, 1);
BENCHMARK(BM_PngLoad_SDLImageArgb)->ArgName("file")->DenseRange(0, 1);
BENCHMARK(BM_PngSave_CImage)->ArgName("file")->DenseRange(0, 1);
BENCHMARK(BM_PngSave_SDLImage)->ArgName("file")->DenseRange(0, 1);

// ---- Blits against SDL's ----------------------------------------------------------------------

// A 256 x 256 image blitted onto the buffer at (100, 100) by the canvas, and the same pixels by
// SDL_BlitSurface (or SDL_BlitScaled) from an ARGB8888 surface over the image onto one over the
// buffer, each way set as the case needs. The scaled cases draw the image's top 256 x 240 at
// scale 2 from (64, 0): 512 x 480 pixels on both sides.
constexpr int kSprite = 256;
const CColor kKey(0xFF102030u);
const CColor kTint(200, 150, 100, 180);

enum BlitCase { kAlphaBlit, kTinted, kKeyed, kScaled, kScaledAlpha, kFlipped, kAdded };

// 0: a sprite (an opaque disc of radius 100 in colour gradients, its alpha falling to 0 over the
// next 28 pixels, transparent beyond); 1: noise, every channel drawn from a fixed seed, one
// pixel in five the key.
CImage MakeSprite(int which) {
    CImage image(kSprite, kSprite);
    std::mt19937 rng(20270104);
    for (int y = 0; y < kSprite; ++y) {
        for (int x = 0; x < kSprite; ++x) {
            if (which == 1) {
                const auto v = static_cast<Uint32>(rng());
                image.PutPixel(x, y, v % 5 == 0 ? kKey : CColor(v));
                continue;
            }
            const int r =
                static_cast<int>(std::sqrt((x - 128) * (x - 128) + (y - 128) * (y - 128)));
            const auto u = [](int v) { return static_cast<Uint8>(v); };
            image.PutPixel(
                x, y, CColor(u(x), u(y), u(x ^ y), u(std::clamp((128 - r) * 255 / 28, 0, 255))));
        }
    }
    return image;
}

// SDL's surfaces are made over these pixels, which it only reads.
CImage& SpriteImage(int which) {
    static CImage images[2] = {MakeSprite(0), MakeSprite(1)};
    return images[which];
}

void BlitDone(benchmark::State& state, BlitCase which) {
    const std::int64_t pixels =
        which == kScaled || which == kScaledAlpha ? 512 * 480 : kSprite * kSprite;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * pixels);
}

void BM_Blit_CCanvas(benchmark::State& state) {
    const auto which = static_cast<BlitCase>(state.range(0));
    const CImage& image = SpriteImage(static_cast<int>(state.range(1)));
    CCanvas c = BufferScreen().Canvas();
    CBlitOptions o;
    int x = 100, y = 100;
    c.blend = CBlend::Alpha;
    switch (which) {
        case kAlphaBlit:
            break;
        case kTinted:
            o.tint = kTint;
            break;
        case kKeyed:
            c.blend = CBlend::Copy;
            o.keyed = true;
            o.key = kKey;
            break;
        case kScaled:
        case kScaledAlpha:
            c.blend = which == kScaled ? CBlend::Copy : CBlend::Alpha;
            o.srcH = 240;
            o.scale = 2;
            x = 64;
            y = 0;
            break;
        case kFlipped:
            o.flipX = o.flipY = true;
            break;
        case kAdded:
            c.blend = CBlend::Add;
            break;
    }
    for (auto _ : state) {
        c.Blit(image, x, y, o);
        benchmark::ClobberMemory();
    }
    BlitDone(state, which);
}

// SDL has no mirrored surface blit: the flipped case's reference is its plain BLEND blit.
void BM_Blit_SDL(benchmark::State& state) {
    const auto which = static_cast<BlitCase>(state.range(0));
    CImage& image = SpriteImage(static_cast<int>(state.range(1)));
    SDL_Surface* src = ArgbSurface(image);
    SDL_Surface* dst = BufferSurface();
    if (src == nullptr) {
        state.SkipWithError(SDL_GetError());
        SDL_FreeSurface(dst);
        return;
    }
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
    SDL_Rect part{0, 0, kSprite, kSprite};
    SDL_Rect at{100, 100, kSprite, kSprite};
    switch (which) {
        case kAlphaBlit:
        case kFlipped:
            break;
        case kTinted:
            SDL_SetSurfaceColorMod(src, kTint.r, kTint.g, kTint.b);
            SDL_SetSurfaceAlphaMod(src, kTint.a);
            break;
        case kKeyed:
            SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
            SDL_SetColorKey(src, SDL_TRUE, kKey.Argb());
            break;
        case kScaled:
        case kScaledAlpha:
            if (which == kScaled) {
                SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
            }
            part.h = 240;
            at = SDL_Rect{64, 0, 512, 480};
            break;
        case kAdded:
            SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_ADD);
            break;
    }
    const bool scaled = which == kScaled || which == kScaledAlpha;
    for (auto _ : state) {
        SDL_Rect to = at;  // SDL writes the clipped rectangle back
        const int failed =
            scaled ? SDL_BlitScaled(src, &part, dst, &to) : SDL_BlitSurface(src, &part, dst, &to);
        if (failed != 0) {
            state.SkipWithError(SDL_GetError());
            break;
        }
        benchmark::ClobberMemory();
    }
    BlitDone(state, which);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

void BlitCases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"case", "image"});
    for (int which = kAlphaBlit; which <= kAdded; ++which) {
        b->Args({which, 1});
    }
    b->Args({kAlphaBlit, 0});
}
BENCHMARK(BM_Blit_CCanvas)->Apply(BlitCases);
BENCHMARK(BM_Blit_SDL)->Apply(BlitCases);

// ---- Redraw ---------------------------------------------------------------------------------

// The frame loop's redraw, clear plus subdivision, on the global screen over the buffer.
void BM_Redraw(benchmark::State& state) {
    screen = BufferScreen();
    depthLimit = static_cast<int>(state.range(0));
    const CVector2 a(0.0f, 240.0f);
    const CVector2 b(639.0f, 240.0f);
    for (auto _ : state) {
        Redraw(a, b);
        benchmark::ClobberMemory();
    }
    screen = CScreen();
    depthLimit = 0;
}
BENCHMARK(BM_Redraw)->ArgName("depth")->DenseRange(0, kMaxDepth);

// ---- The table ------------------------------------------------------------------------------

using bench::MedianCollector;

struct Row {
    const char* what;
    const char* name;
    const char* reference;
    bool throughput;     // ratio = reference time / time (higher is better), else time / reference
    const char* target;  // "" for rows shown for context
};

// clang-format off
const Row kRows[] = {
    {"Clear, CScreen::Clear",              "BM_Clear_CScreen",              "BM_Clear_Memset",              true,  ">= 0.90"},
    {"Clear, per-pixel PutPixel loop",     "BM_Clear_PerPixelLoop",         "BM_Clear_Memset",              true,  ""},
    {"Clear, SDL_FillRect",                "BM_Clear_SDLFillRect",          "BM_Clear_Memset",              true,  ""},
    {"Line, CScreen::Line, 2000 random",   "BM_Line_CScreen/set:3",         "BM_Line_SDLRenderer/set:3",    true,  ">= 3.00"},
    {"Line, plain Bresenham, 2000 random", "BM_Line_PlainBresenham/set:3",  "BM_Line_SDLRenderer/set:3",    true,  ""},
    {"Line, CScreen::Line, all lines",     "BM_Line_CScreen/set:0",         "BM_Line_SDLRenderer/set:0",    true,  ">= 2.50"},
    {"Line, plain Bresenham, all lines",   "BM_Line_PlainBresenham/set:0",  "BM_Line_SDLRenderer/set:0",    true,  ""},
    {"Line, CScreen::Line, octant lines",  "BM_Line_CScreen/set:1",         "BM_Line_SDLRenderer/set:1",    true,  ""},
    {"Line, CScreen::Line, picture runs",  "BM_Line_CScreen/set:2",         "BM_Line_SDLRenderer/set:2",    true,  ""},
    {"FillRect, whole buffer, Copy",       "BM_FillRect_Copy",              "BM_Clear_CScreen",             true,  ">= 0.90"},
    {"FillRect, whole buffer, Alpha",      "BM_FillRect_Alpha",             "BM_FillRect_SDLBlend",         true,  ">= 1.00"},
    {"Blit, whole buffer, plain",          "BM_Blit_Copy",                  "BM_Blit_Memcpy",               true,  ">= 0.90"},
    {"Line, 2^31 long, 640 px visible",    "BM_Line_FarOffBuffer",          "BM_Line_OnBuffer",             false, "<= 2.00"},
    {"Line, 2^31 long, against SDL's",     "BM_Line_FarOffBuffer",          "BM_Line_SDLFarOffBuffer",      true,  ">= 1.00"},
    {"FillCircle, r 200",                  "BM_FillCircle",                 "BM_Clear_Memset",              false, ""},
    {"FillTriangle, 400 x 400",            "BM_FillTriangle",               "BM_Clear_Memset",              false, ""},
    {"Blit 256^2, Alpha, noise",           "BM_Blit_CCanvas/case:0/image:1", "BM_Blit_SDL/case:0/image:1",  true,  ">= 1.00"},
    {"Blit 256^2, Alpha, sprite",          "BM_Blit_CCanvas/case:0/image:0", "BM_Blit_SDL/case:0/image:0",  true,  ">= 1.00"},
    {"Blit 256^2, Alpha, tinted",          "BM_Blit_CCanvas/case:1/image:1", "BM_Blit_SDL/case:1/image:1",  true,  ">= 1.00"},
    {"Blit 256^2, Copy, keyed",            "BM_Blit_CCanvas/case:2/image:1", "BM_Blit_SDL/case:2/image:1",  true,  ">= 1.00"},
    {"Blit 256x240 at scale 2, Copy",      "BM_Blit_CCanvas/case:3/image:1", "BM_Blit_SDL/case:3/image:1",  true,  ">= 1.00"},
    {"Blit 256x240 at scale 2, Alpha",     "BM_Blit_CCanvas/case:4/image:1", "BM_Blit_SDL/case:4/image:1",  true,  ">= 1.00"},
    {"Blit 256^2, Alpha, flipped both",    "BM_Blit_CCanvas/case:5/image:1", "BM_Blit_SDL/case:5/image:1",  true,  ""},
    {"Blit 256^2, Add",                    "BM_Blit_CCanvas/case:6/image:1", "BM_Blit_SDL/case:6/image:1",  true,  ""},
    {"Print, 1600 ASCII characters",       "BM_Print_CCanvas",              "BM_Print_SDLgfx",              true,  ">= 2.00"},
    {"PNG load, flat picture",             "BM_PngLoad_CImage/file:0",      "BM_PngLoad_SDLImage/file:0",   true,  ">= 1.20"},
    {"PNG load, photo-like picture",       "BM_PngLoad_CImage/file:1",      "BM_PngLoad_SDLImage/file:1",   true,  ">= 1.20"},
    {"PNG load, flat, against ARGB",       "BM_PngLoad_CImage/file:0",      "BM_PngLoad_SDLImageArgb/file:0", true, ""},
    {"PNG load, photo-like, against ARGB", "BM_PngLoad_CImage/file:1",      "BM_PngLoad_SDLImageArgb/file:1", true, ""},
    {"PNG save, flat picture",             "BM_PngSave_CImage/file:0",      "BM_PngSave_SDLImage/file:0",   true,  ">= 1.00"},
    {"PNG save, photo-like picture",       "BM_PngSave_CImage/file:1",      "BM_PngSave_SDLImage/file:1",   true,  ">= 1.00"},
    {"Redraw, depth 0",                    "BM_Redraw/depth:0",             "BM_Clear_CScreen",             false, ""},
    {"Redraw, depth 1",                    "BM_Redraw/depth:1",             "BM_Clear_CScreen",             false, ""},
    {"Redraw, depth 2",                    "BM_Redraw/depth:2",             "BM_Clear_CScreen",             false, ""},
    {"Redraw, depth 3",                    "BM_Redraw/depth:3",             "BM_Clear_CScreen",             false, ""},
    {"Redraw, depth 4",                    "BM_Redraw/depth:4",             "BM_Clear_CScreen",             false, ""},
    {"Redraw, depth 5",                    "BM_Redraw/depth:5",             "BM_Clear_CScreen",             false, "<= 1.10"},
};
// clang-format on

void PrintTable(const std::map<std::string, double>& medianNs) {
    std::printf("\n%-36s %12s  %-32s %7s  %-8s %s\n", "row", "median CPU", "reference", "ratio",
                "target", "");
    for (const Row& row : kRows) {
        const auto it = medianNs.find(row.name);
        const auto ref = medianNs.find(row.reference);
        if (it == medianNs.end() || ref == medianNs.end()) {
            continue;  // filtered out
        }
        const double ratio = row.throughput ? ref->second / it->second : it->second / ref->second;
        const char* verdict = "";
        if (row.target[0] != '\0') {
            const double bound = std::atof(row.target + 3);
            const bool met = row.throughput ? ratio >= bound : ratio <= bound;
            verdict = met ? "met" : "MISSED";
        }
        std::printf("%-36s %9.1f us  %-32s %7.2f  %-8s %s\n", row.what, it->second / 1e3,
                    row.reference, ratio, row.target, verdict);
    }
}

// The PNG files' sizes: CImage::Save's against IMG_SavePNG's of the same pixels.
void PrintSizes() {
    const char* names[] = {"flat picture", "photo-like picture"};
    for (int which = 0; which < 2; ++which) {
        const auto kit = savedBytes.find("kit/" + std::to_string(which));
        const auto sdl = savedBytes.find("sdl/" + std::to_string(which));
        if (kit == savedBytes.end() || sdl == savedBytes.end()) {
            continue;  // filtered out
        }
        const double ratio = static_cast<double>(kit->second) / static_cast<double>(sdl->second);
        std::printf(
            "PNG size, %-20s CImage::Save %8ju bytes, IMG_SavePNG %8ju bytes, ratio %.2f"
            "  <= 1.10 %s\n",
            names[which], kit->second, sdl->second, ratio, ratio <= 1.10 ? "met" : "MISSED");
    }
}

}  // namespace

// Defaults suited to a noisy two-core machine; any --benchmark_* flag given overrides them.
int main(int argc, char** argv) {
    if (!bench::Initialize({argv, argv + argc})) {
        return 1;
    }
    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(reporter.medianNs);
    PrintSizes();
    std::error_code ignored;
    std::filesystem::remove_all(BenchDirectory(), ignored);
    benchmark::Shutdown();
    return 0;
}
