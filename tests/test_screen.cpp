#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "harness/Canvas.h"
#include "screen/CScreen.h"

// This test program's array forms of new and delete, with the address of every array freed while
// `noting` is set written down, so that a test can see which arrays a call frees.
namespace freed {
bool noting = false;
const void* addresses[8];
int count = 0;  // may exceed the slots; only the first eight are kept

int Times(const void* p) {
    return static_cast<int>(std::count(addresses, addresses + std::min(count, 8), p));
}
}  // namespace freed

// The array forms hand on to the single-object forms, as the library's own do. new[] and delete[]
// stay out of line: inlined, the compiler would pair what one allocates with what the other frees
// across the two forms and warn of a mismatch that is none.
[[gnu::noinline]] void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    if (freed::noting && p != nullptr) {
        if (freed::count < 8) {
            freed::addresses[freed::count] = p;
        }
        ++freed::count;
    }
    ::operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete[](p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    operator delete[](p);
}

// These tests run on SDL's dummy video driver with the software renderer (set by the build).
namespace {

TEST(Color, MemoryOrderIsBlueGreenRedAlpha) {
    struct Case {
        const char* what;
        CColor color;
        Uint8 bytes[4];  // in memory order
        Uint32 argb;
    };
    const Case cases[] = {
        {"opaque red", CColor(255, 0, 0, 255), {0, 0, 255, 255}, 0xFFFF0000u},
        {"default is opaque black", CColor(), {0, 0, 0, 255}, 0xFF000000u},
        {"channels in argument order r, g, b, a", CColor(1, 2, 3, 4), {3, 2, 1, 4}, 0x04010203u},
        {"a packed word is stored unchanged",
         CColor(0x80402010u),
         {0x10, 0x20, 0x40, 0x80},
         0x80402010u},
        {"r, g, b alone is opaque", CColor(1, 2, 3), {3, 2, 1, 255}, 0xFF010203u},
        {"Rgb of 0xRRGGBB is opaque", CColor::Rgb(0x102030), {0x30, 0x20, 0x10, 255}, 0xFF102030u},
        {"Rgb ignores the bits above 24",
         CColor::Rgb(0x40102030u),
         {0x30, 0x20, 0x10, 255},
         0xFF102030u},
        {"named: white", CColor::White, {255, 255, 255, 255}, 0xFFFFFFFFu},
        {"named: blue", CColor::Blue, {255, 0, 0, 255}, 0xFF0000FFu},
        {"named: gray is half way", CColor::Gray, {128, 128, 128, 255}, 0xFF808080u},
        {"named: transparent", CColor::Transparent, {0, 0, 0, 0}, 0x00000000u},
    };
    for (const Case& c : cases) {
        Uint8 bytes[4];
        std::memcpy(bytes, &c.color, 4);
        EXPECT_EQ(std::vector<Uint8>(bytes, bytes + 4), std::vector<Uint8>(c.bytes, c.bytes + 4))
            << c.what;
        Uint32 word;
        std::memcpy(&word, &c.color, 4);
        EXPECT_EQ(word, c.argb) << c.what;
        EXPECT_EQ(c.color.Argb(), c.argb) << c.what;
    }
    // The word is SDL's ARGB8888.
    const SDL_PixelFormatEnum format = SDL_PIXELFORMAT_ARGB8888;
    Uint32 rmask, gmask, bmask, amask;
    int bpp;
    ASSERT_EQ(SDL_PixelFormatEnumToMasks(format, &bpp, &rmask, &gmask, &bmask, &amask), SDL_TRUE);
    EXPECT_EQ(CColor(255, 0, 0, 0).Argb(), rmask);
    EXPECT_EQ(CColor(0, 255, 0, 0).Argb(), gmask);
    EXPECT_EQ(CColor(0, 0, 255, 0).Argb(), bmask);
    EXPECT_EQ(CColor(0, 0, 0, 255).Argb(), amask);
}

// Two colours are equal only when all four channels are: alpha counts as much as the others, so
// the transparent black of a new pixel array is not the opaque black of the background.
TEST(Color, EqualOnlyWhenAllFourChannelsAre) {
    struct Case {
        const char* what;
        CColor x, y;
        bool equal;
    };
    const Case cases[] = {
        {"the same channels", CColor(10, 20, 30, 40), CColor(10, 20, 30, 40), true},
        {"the same channels as a packed word", CColor(10, 20, 30, 40), CColor(0x280A141Eu), true},
        {"transparent and opaque black", CColor(0u), CColor(), false},
        {"alpha one apart", CColor(10, 20, 30, 40), CColor(10, 20, 30, 41), false},
        {"alpha top bit only", CColor(0x7FFFFFFFu), CColor(0xFFFFFFFFu), false},
        {"red one apart", CColor(10, 20, 30, 40), CColor(11, 20, 30, 40), false},
        {"green one apart", CColor(10, 20, 30, 40), CColor(10, 21, 30, 40), false},
        {"blue one apart", CColor(10, 20, 30, 40), CColor(10, 20, 31, 40), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.x == c.y, c.equal) << c.what;
        EXPECT_EQ(c.y == c.x, c.equal) << c.what;
        EXPECT_EQ(c.x != c.y, !c.equal) << c.what;
    }
}

// A packed word converts to a colour wherever one is expected: screen.Clear(0xFF000000u).
static_assert(std::is_convertible_v<Uint32, CColor>);
static_assert(CColor(0xFF000000u) == CColor(0, 0, 0, 255));

TEST(Screen, PixelAccessIsRowMajorWithNoGap) {
    Canvas canvas(7, 5);
    CScreen& s = canvas.screen;
    EXPECT_EQ(s.Offset(0, 1), 7);
    EXPECT_EQ(s.Offset(6, 4), 34);
    const CColor c(10, 20, 30, 40);
    s.PutPixel(3, 2, c);
    EXPECT_EQ(s.GetPixel(3, 2), c);
    EXPECT_EQ(canvas.memory[static_cast<size_t>(2 * 7 + 3)], c);
    EXPECT_EQ(canvas.Changed().size(), 1u);
}

// The index is worked out wide: a screen whose fields describe more than INT_MAX pixels (memory
// of the caller's; none is needed to ask) still gets every pixel's own index.
TEST(Screen, OffsetsHoldPastIntMaxPixels) {
    CScreen s;
    s.width = 50000;
    s.height = 49999;
    struct Case {
        const char* what;
        int x, y;
        std::ptrdiff_t offset;
    };
    const Case cases[] = {
        {"the first pixel", 0, 0, 0},
        {"INT_MAX itself", 33647, 42949, 2147483647},
        {"one past INT_MAX, in the same row", 33648, 42949, 2147483648},
        {"the next row's first pixel", 0, 42950, 2147500000},
        {"the last pixel", 49999, 49998, 2499949999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.Offset(c.x, c.y), c.offset) << c.what;
    }
}

class OpenScreen : public ::testing::Test {
protected:
    CScreen s;
    void SetUp() override { s.Open("Trisel 7", 64, 48); }
};

TEST_F(OpenScreen, OpensTheWindowAsAsked) {
    EXPECT_STREQ(SDL_GetWindowTitle(s.window), "Trisel 7");
    int w = 0, h = 0;
    SDL_GetWindowSize(s.window, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_NE(SDL_GetWindowFlags(s.window) & SDL_WINDOW_SHOWN, 0u);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_TIMER | SDL_INIT_VIDEO), SDL_INIT_TIMER | SDL_INIT_VIDEO);
    EXPECT_EQ(s.width, 64);
    EXPECT_EQ(s.height, 48);
    EXPECT_EQ(s.pixels, nullptr);
    s.Close();
}

TEST_F(OpenScreen, NewBufferIsTransparentBlackAndMatchesTheWindow) {
    {
        // Leave a freed block of the buffer's size full of garbage for the allocator to hand out.
        std::vector<CColor> garbage(64 * 48, CColor(0xABABABABu));
    }
    s.CreateBuffer();
    ASSERT_NE(s.pixels, nullptr);
    ASSERT_NE(s.texture, nullptr);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            ASSERT_EQ(s.GetPixel(x, y).Argb(), 0u) << "(" << x << "," << y << ")";
        }
    }
    Uint32 format = 0;
    int access = -1, w = 0, h = 0;
    ASSERT_EQ(SDL_QueryTexture(s.texture, &format, &access, &w, &h), 0);
    EXPECT_EQ(format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
    EXPECT_EQ(access, SDL_TEXTUREACCESS_STATIC);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    s.Close();
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

// What Present shows is what the pixel array holds, read back from the render target.
TEST_F(OpenScreen, PresentShowsThePixelArray) {
    s.CreateBuffer();
    s.Clear(CColor(0, 0, 0, 255));
    s.PutPixel(5, 7, CColor(255, 0, 0, 255));
    s.Line(0, 40, 63, 40, CColor(255, 255, 255, 255));
    s.Present();
    std::vector<Uint32> shown(64 * 48);
    // The software renderer keeps what was last presented in the window surface.
    ASSERT_EQ(
        SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), 64 * 4),
        0)
        << SDL_GetError();
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Uint32 want = (x == 5 && y == 7) ? 0xFF0000u : (y == 40 ? 0xFFFFFFu : 0u);
            ASSERT_EQ(shown[static_cast<size_t>(y * 64 + x)] & 0xFFFFFFu, want)
                << "(" << x << "," << y << ")";
        }
    }
    s.Close();
}

TEST_F(OpenScreen, UnbufferedClearGoesThroughTheRenderer) {
    s.Clear(CColor(10, 20, 30, 40));
    Uint8 r = 0, g = 0, b = 0, a = 0;
    ASSERT_EQ(SDL_GetRenderDrawColor(s.renderer, &r, &g, &b, &a), 0);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(b, 30);
    EXPECT_EQ(a, 40);
    Uint32 pixel = 0;
    const SDL_Rect one{3, 3, 1, 1};
    ASSERT_EQ(SDL_RenderReadPixels(s.renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0);
    EXPECT_EQ(pixel & 0xFFFFFFu, 0x0A141Eu);
    s.Present();  // presents only: there is no texture to upload
    s.Close();
}

// Close frees the array CreateBuffer made exactly once, and never the caller's memory `pixels`
// points at instead; seen through this program's delete[].
TEST(CallerMemory, CloseFreesTheArrayCreateBufferMadeWhereverPixelsPoint) {
    for (const bool pointedElsewhere : {false, true}) {
        SCOPED_TRACE(pointedElsewhere ? "pixels pointed at caller memory" : "pixels left as made");
        CScreen s;
        s.Open("Trisel 7", 64, 48);
        s.CreateBuffer();
        const CColor* const made = s.pixels;
        CColor* const mine = new CColor[64 * 48];
        if (pointedElsewhere) {
            s.pixels = mine;
        }
        freed::count = 0;
        freed::noting = true;
        s.Close();
        freed::noting = false;
        const int mineFreed = freed::Times(mine);
        EXPECT_EQ(freed::Times(made), 1) << "frees of the array CreateBuffer made";
        EXPECT_EQ(mineFreed, 0) << "Close freed the caller's memory";
        EXPECT_EQ(freed::count, 1) << "arrays freed in all";
        if (mineFreed == 0) {
            delete[] mine;
        }
    }
}

TEST_F(OpenScreen, CloseWithoutABufferStillShutsSdlDown) {
    s.Close();
    EXPECT_EQ(s.pixels, nullptr);
    EXPECT_EQ(SDL_WasInit(0), 0u);
}

// The Options form of Open on the dummy driver, whose one display is 1024 x 768: the window's size
// in points at the whole scale asked for (or the largest that fits the display), the flags, and the
// texture sampled by nearest pixel.
TEST(ScaledScreen, OpensTheWindowAtTheWholeScaleAsked) {
    struct Case {
        const char* what;
        int w, h;
        CScreen::Options options;
        int windowW, windowH;
        Uint32 flags;  // besides SDL_WINDOW_SHOWN and SDL_WINDOW_ALLOW_HIGHDPI
    };
    const Case cases[] = {
        {"scale 3", 64, 48, {3, false, false}, 192, 144, 0},
        {"scale 1", 64, 48, {1, false, false}, 64, 48, 0},
        {"fit: 7 times 100 x 100 fits 1024 x 768, 8 times would not",
         100,
         100,
         {0, false, false},
         700,
         700,
         0},
        {"fit: 640 x 480 once only", 640, 480, {0, false, false}, 640, 480, 0},
        {"fit: wider than the display, still scale 1", 1100, 100, {0, false, false}, 1100, 100, 0},
        {"resizable", 64, 48, {2, true, false}, 128, 96, SDL_WINDOW_RESIZABLE},
        {"fullscreen", 64, 48, {2, false, true}, 0, 0, SDL_WINDOW_FULLSCREEN_DESKTOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScreen s;
        s.Open("Trisel 7", c.w, c.h, c.options);
        s.CreateBuffer();
        const Uint32 flags = SDL_GetWindowFlags(s.window);
        const Uint32 asked = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE |
                             SDL_WINDOW_FULLSCREEN_DESKTOP;
        EXPECT_EQ(flags & asked, SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | c.flags);
        EXPECT_EQ(s.IsFullscreen(), c.options.fullscreen);
        if (!c.options.fullscreen) {
            int w = 0, h = 0;
            SDL_GetWindowSize(s.window, &w, &h);
            EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.windowW, c.windowH));
        }
        SDL_ScaleMode mode = SDL_ScaleModeLinear;
        ASSERT_EQ(SDL_GetTextureScaleMode(s.texture, &mode), 0);
        EXPECT_EQ(mode, SDL_ScaleModeNearest);
        EXPECT_EQ(std::make_pair(s.width, s.height), std::make_pair(c.w, c.h));
        s.Close();
    }
}

// Fullscreen on and off again. (The dummy driver keeps the display's size after fullscreen, so
// the window's size is not held to here: the scaled window's tests on Xvfb hold it, under a window
// manager.)
TEST(ScaledScreen, FullscreenTurnsOnAndBackOff) {
    CScreen s;
    s.Open("Trisel 7", 64, 48, CScreen::Options{2, false, false});
    EXPECT_FALSE(s.IsFullscreen());
    s.SetFullscreen(true);
    EXPECT_TRUE(s.IsFullscreen());
    EXPECT_EQ(SDL_GetWindowFlags(s.window) & SDL_WINDOW_FULLSCREEN_DESKTOP,
              static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
    s.SetFullscreen(false);
    EXPECT_FALSE(s.IsFullscreen());
    s.Close();
}

// What Present shows in a resized window: the buffer at the largest whole scale that fits,
// centred, each pixel an exact block, and black around it even where the target held something
// else before (here red, put there behind the screen's back). Read back whole from the software
// renderer's window surface.
TEST(ScaledScreen, PresentShowsExactBlocksCentredOnBlackBars) {
    CScreen s;
    s.Open("Trisel 7", 64, 48, CScreen::Options{1, true, false});
    s.CreateBuffer();
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {  // neighbours always differ, so any blending shows
            s.PutPixel(x, y,
                       CColor(static_cast<Uint8>(x * 4), static_cast<Uint8>(y * 5),
                              static_cast<Uint8>((x + y) % 2 * 255), 255));
        }
    }
    struct Case {
        const char* what;
        int w, h;       // the window's new size
        int n, x0, y0;  // where the buffer must show
    };
    const Case cases[] = {
        {"scale 2, an odd number of spare columns and rows", 141, 110, 2, 6, 7},
        {"scale 1 only", 127, 100, 1, 31, 26},
        {"scale 3 by height and width alike", 200, 150, 3, 4, 3},
        {"room for scale 3 across, 1 down: the height sets it", 200, 60, 1, 68, 6},
        {"smaller than the buffer, an odd cut", 61, 45, 1, -1, -1},
        {"one pixel smaller: the right column and bottom row cut, 0 0", 63, 47, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDL_SetWindowSize(s.window, c.w, c.h);
        SDL_PumpEvents();
        SDL_SetRenderDrawColor(s.renderer, 255, 0, 0, 255);
        SDL_RenderClear(s.renderer);
        s.Present();
        int outW = 0, outH = 0;
        ASSERT_EQ(SDL_GetRendererOutputSize(s.renderer, &outW, &outH), 0);
        ASSERT_EQ(std::make_pair(outW, outH), std::make_pair(c.w, c.h));
        std::vector<Uint32> shown(static_cast<size_t>(c.w * c.h));
        ASSERT_EQ(SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(),
                                       c.w * 4),
                  0)
            << SDL_GetError();
        int differ = 0;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const int bx = x - c.x0 >= 0 ? (x - c.x0) / c.n : -1;
                const int by = y - c.y0 >= 0 ? (y - c.y0) / c.n : -1;
                const bool inside = bx >= 0 && by >= 0 && bx < 64 && by < 48;
                const Uint32 want = inside ? s.GetPixel(bx, by).Argb() & 0xFFFFFFu : 0u;
                const Uint32 got = shown[static_cast<size_t>(y * c.w + x)] & 0xFFFFFFu;
                if (got != want && ++differ <= 3) {
                    ADD_FAILURE() << "(" << x << "," << y << ") " << std::hex << got << " for "
                                  << want << (inside ? "" : " (bar)");
                }
            }
        }
        EXPECT_EQ(differ, 0) << "pixels that differ";
        EXPECT_EQ(s.scale, c.n);
        EXPECT_EQ((std::vector<int>{s.shown.x, s.shown.y, s.shown.w, s.shown.h}),
                  (std::vector<int>{c.x0, c.y0, c.n * 64, c.n * 48}))
            << "shown x, y, w, h";
        // Mouse positions map back through the same placement: a block's last device pixel, and
        // the pixel left of and above the picture.
        int x = c.x0 + c.n * 10 + c.n - 1, y = c.y0 + c.n * 5 + c.n - 1;
        s.WindowToBuffer(x, y);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(10, 5));
        x = c.x0 - 1;
        y = c.y0 - 1;
        s.WindowToBuffer(x, y);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(-1, -1));
    }
    s.Close();
}

// A HiDPI window's drawable has more pixels than the window has points. A render target twice
// the window's size each way stands in for one here: the renderer's output size is the target's.
// The scale is taken on the target's pixels, and window points map to the buffer through the
// ratio first: a point is two device pixels across.
TEST(ScaledScreen, OnADrawableOfMorePixelsThanPointsThePointerMapsThroughTheRatio) {
    CScreen s;
    s.Open("Trisel 7", 64, 48, CScreen::Options{1, true, false});
    s.CreateBuffer();
    SDL_SetWindowSize(s.window, 100, 60);
    SDL_PumpEvents();
    SDL_Texture* const target =
        SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 200, 120);
    ASSERT_NE(target, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_SetRenderTarget(s.renderer, target), 0) << SDL_GetError();
    int outW = 0, outH = 0;
    ASSERT_EQ(SDL_GetRendererOutputSize(s.renderer, &outW, &outH), 0);
    if (std::make_pair(outW, outH) != std::make_pair(200, 120)) {
        SDL_SetRenderTarget(s.renderer, nullptr);
        SDL_DestroyTexture(target);
        s.Close();
        GTEST_SKIP() << "this SDL gives the window's output size, " << outW << " x " << outH
                     << ", with a render target set";
    }
    s.Present();
    // Scale 2 (3 would need 144 rows), centred in 200 x 120.
    EXPECT_EQ(s.scale, 2);
    EXPECT_EQ((std::vector<int>{s.shown.x, s.shown.y, s.shown.w, s.shown.h}),
              (std::vector<int>{36, 12, 128, 96}));
    struct Case {
        const char* what;
        int x, y;    // in the window's points
        int bx, by;  // the buffer pixel
    };
    const Case cases[] = {
        {"the first block", 18, 6, 0, 0},
        {"the middle", 50, 30, 32, 24},
        {"the last block", 81, 53, 63, 47},
        {"the bars left of and above the picture", 17, 5, -1, -1},
        {"the bars right of and below it", 82, 54, 64, 48},
    };
    for (const Case& c : cases) {
        int x = c.x, y = c.y;
        s.WindowToBuffer(x, y);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(c.bx, c.by)) << c.what;
    }
    SDL_SetRenderTarget(s.renderer, nullptr);
    SDL_DestroyTexture(target);
    s.Close();
}

}  // namespace
