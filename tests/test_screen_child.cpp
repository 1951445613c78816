// The screen's and the images' tests that need a process of their own: a wrong SDL call, a free
// of memory the screen does not own or an image of an impossible size ends the process, so each
// runs in a child and the parent reports what happened. On SDL's dummy video driver with the
// software renderer (set by the build), unless a test says otherwise.
#include <gtest/gtest.h>

#include <SDL.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness/Canvas.h"
#include "harness/Child.h"
#include "image/CImage.h"
#include "screen/CScreen.h"

namespace {

// A buffered Clear must stay in memory: this screen has no renderer at all, so any SDL call
// would fail and end the child with the error line.
TEST(Screen, BufferedClearFillsEveryPixelAndCallsNoSdl) {
    const child::Result r = child::Run([] {
        Canvas canvas(33, 17);
        canvas.screen.Clear(CColor(0, 0, 0, 255));
        for (const CColor& p : canvas.memory) {
            if (p != CColor(0, 0, 0, 255)) {
                std::printf("<pixel left uncleared>");
                return;
            }
        }
        if (std::strlen(SDL_GetError()) != 0) {
            std::printf("<SDL error: %s>", SDL_GetError());
        }
    });
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.exited && r.status == 0) << r.Describe();
}

// Memory the caller points the screen at stays the caller's: Close frees only the array
// CreateBuffer made. Run in a child, where freeing caller memory would abort the process.
TEST(CallerMemory, CloseLeavesCallerMemoryAloneAndFreesItsOwnArray) {
    struct Case {
        const char* what;
        bool createBuffer;
    };
    const Case cases[] = {{"caller memory instead of a buffer", false},
                          {"caller memory after CreateBuffer", true}};
    for (const Case& c : cases) {
        const child::Result r = child::Run([&c] {
            std::vector<CColor> mine(64 * 48, CColor(0x12345678u));
            CScreen s;
            s.Open("Trisel 7", 64, 48);
            if (c.createBuffer) {
                s.CreateBuffer();
            }
            s.pixels = mine.data();
            s.Clear(0xFF000000u);  // a packed word converts to a CColor
            s.Line(0, 0, 63, 47, CColor(255, 255, 255, 255));
            if (c.createBuffer) {
                s.Present();  // uploading needs the texture CreateBuffer made
            }
            s.Close();
            if (mine.front() != CColor(255, 255, 255, 255) || mine[1] != CColor(0, 0, 0, 255)) {
                std::printf("<caller memory lost its pixels>");
            }
        });
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_TRUE(r.exited && r.status == 0) << c.what << ": " << r.Describe();
    }
}

// A size no window can show, a negative scale or a window too large for int ends the process
// like a failed SDL call: the kit's one line on standard output, status 1. Either form of Open.
TEST(ScreenSize, WhatNoWindowCanShowEndsWithTheErrorLine) {
    struct Case {
        const char* what;
        bool options;  // the Options form, else the plain one
        int w, h, scale;
        const char* reason;
    };
    const char* const size = "the width and the height must be 1 or more";
    // clang-format off
    const Case cases[] = {
        {"plain, no width", false, 0, 48, 1, size},
        {"plain, no height", false, 64, 0, 1, size},
        {"plain, a negative width", false, -64, 48, 1, size},
        {"plain, INT_MIN high", false, 64, INT_MIN, 1, size},
        {"scaled, no width", true, 0, 48, 2, size},
        {"scaled to fit the display, no height", true, 64, 0, 0, size},
        {"scaled, a negative height", true, 64, -1, 1, size},
        {"scaled, both negative", true, -2, -3, 1, size},
        {"a bad size comes before a bad scale", true, 0, 0, -1, size},
        {"a negative scale", true, 64, 48, -1, "the scale must be 0 (fit the display) or more"},
        {"2^31 pixels wide", true, 65536, 48, 32768, "the window would be too large"},
        {"2^31 pixels high", true, 48, 65536, 32768, "the window would be too large"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const child::Result r = child::Run([&c] {
            CScreen s;
            if (c.options) {
                s.Open("Trisel 7", c.w, c.h, CScreen::Options{c.scale, false, false});
            } else {
                s.Open("Trisel 7", c.w, c.h);
            }
            std::printf("<opened>");
        });
        EXPECT_EQ(r.out, std::string("Error in CScreen::Open : ") + c.reason + "\n") << c.what;
        EXPECT_TRUE(r.exited && r.status == 1) << c.what << ": " << r.Describe();
    }
}

// A pixel array of more than CScreen::kMaxPixels pixels ends the process with the error line and
// status 1 before anything is asked for: before the texture too, which on the software renderer
// would be an allocation of the array's size. The screen has no renderer, so a size that passes
// the check fails at once at the texture instead, and nothing is ever allocated.
TEST(ScreenSize, APixelArrayOfMoreThanIntMaxPixelsEndsWithTheErrorLine) {
    struct Case {
        const char* what;
        int w, h;
        bool refused;  // else the texture's failure comes next
    };
    const Case cases[] = {
        {"50000 x 49999", 50000, 49999, true},
        {"2^31 pixels, one more than the most", 65536, 32768, true},
        {"the smallest square past the most", 46341, 46341, true},
        {"INT_MAX by 2", INT_MAX, 2, true},
        {"INT_MAX each way", INT_MAX, INT_MAX, true},
        {"INT_MAX pixels, the most", INT_MAX, 1, false},
        {"the largest square inside the most", 46340, 46340, false},
    };
    for (const Case& c : cases) {
        const child::Result r = child::Run([&c] {
            CScreen s;
            s.width = c.w;
            s.height = c.h;
            s.CreateBuffer();
            std::printf("<made>");
        });
        const std::string texture = "Error in CSDL::CreateTexture : ";
        if (c.refused) {
            EXPECT_EQ(r.out,
                      "Error in CScreen::CreateBuffer : the pixel array would be too large (at "
                      "most 2147483647 pixels)\n")
                << c.what;
        } else {
            EXPECT_EQ(r.out.substr(0, texture.size()), texture) << c.what << ": " << r.out;
        }
        EXPECT_TRUE(r.exited && r.status == 1) << c.what << ": " << r.Describe();
    }
}

// SDL's allocations through its memory functions, with every request of at least kRefusedBytes
// turned down as an exhausted heap would: the window surface the software renderer draws into is
// one (a 1024 x 1024 window's is 4 MiB); what SDL asks for to start is far smaller.
namespace refuse {
constexpr std::size_t kRefusedBytes = std::size_t{1} << 20;
SDL_malloc_func mallocNext = nullptr;
SDL_calloc_func callocNext = nullptr;
SDL_realloc_func reallocNext = nullptr;
SDL_free_func freeNext = nullptr;
void* Malloc(std::size_t size) {
    return size >= kRefusedBytes ? nullptr : mallocNext(size);
}
void* Calloc(std::size_t count, std::size_t size) {
    return size != 0 && count >= kRefusedBytes / size ? nullptr : callocNext(count, size);
}
void* Realloc(void* p, std::size_t size) {
    return size >= kRefusedBytes ? nullptr : reallocNext(p, size);
}
void Free(void* p) {
    freeNext(p);
}
void LargeAllocations() {
    SDL_GetMemoryFunctions(&mallocNext, &callocNext, &reallocNext, &freeNext);
    if (SDL_SetMemoryFunctions(Malloc, Calloc, Realloc, Free) != 0) {
        std::printf("<memory functions not set: %s>", SDL_GetError());
        std::exit(2);
    }
}
}  // namespace refuse

// Open takes an accelerated renderer where SDL has one and SDL's software renderer where it has
// none, with SDL_RENDER_DRIVER unset and no display: the offscreen driver has an accelerated one
// wherever Mesa's EGL runs, the dummy driver never. Each case first asks SDL itself for an
// accelerated renderer there. When the software renderer cannot be made either (its window
// surface refused), the line is CSDL::CreateRenderer's with SDL's own text for that attempt.
TEST(ScreenRenderer, AcceleratedWhereSdlHasOneElseSoftware) {
    struct Case {
        const char* what;
        const char* driver;
        bool refuseSurface;
    };
    const Case cases[] = {
        {"offscreen", "offscreen", false},
        {"dummy", "dummy", false},
        {"dummy, the software renderer's window surface refused", "dummy", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto clean = [&c] {
            std::freopen("/dev/null", "w", stderr);  // EGL's and Mesa's remarks
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_RENDER_DRIVER");
            setenv("SDL_VIDEODRIVER", c.driver, 1);
            if (c.refuseSurface) {
                refuse::LargeAllocations();
            }
        };
        // SDL's own answers: the accelerated renderer's name or "<none>", then after a bar what
        // the software renderer's creation says ("<made>" or SDL's error text), each on a window
        // of its own.
        const child::Result raw = child::Run([&clean] {
            clean();
            if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
                std::printf("<no video: %s>", SDL_GetError());
                return;
            }
            SDL_Window* window = SDL_CreateWindow("t", SDL_WINDOWPOS_UNDEFINED,
                                                  SDL_WINDOWPOS_UNDEFINED, 1024, 1024, 0);
            // SDL 2's compatibility layer over SDL 3 takes no account of the flag and may give
            // the software renderer here: only a renderer that says it is accelerated counts.
            SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
            SDL_RendererInfo info;
            const bool accelerated = renderer != nullptr &&
                                     SDL_GetRendererInfo(renderer, &info) == 0 &&
                                     (info.flags & SDL_RENDERER_ACCELERATED) != 0;
            std::printf("%s|", accelerated ? info.name : "<none>");
            SDL_Window* other = SDL_CreateWindow("t", SDL_WINDOWPOS_UNDEFINED,
                                                 SDL_WINDOWPOS_UNDEFINED, 1024, 1024, 0);
            std::printf("%s", SDL_CreateRenderer(other, -1, SDL_RENDERER_SOFTWARE) != nullptr
                                  ? "<made>"
                                  : SDL_GetError());
        });
        ASSERT_TRUE(raw.exited && raw.status == 0) << raw.Describe() << ": " << raw.out;
        const std::size_t bar = raw.out.find('|');
        ASSERT_NE(bar, std::string::npos) << raw.out;
        const std::string accelerated = raw.out.substr(0, bar);
        const std::string software = raw.out.substr(bar + 1);

        const child::Result r = child::Run([&clean] {
            clean();
            CScreen s;
            s.Open("Trisel 7", 1024, 1024);
            SDL_RendererInfo info;
            if (SDL_GetRendererInfo(s.renderer, &info) != 0) {
                std::printf("<no renderer info: %s>", SDL_GetError());
                return;
            }
            std::printf("%s%s", info.name,
                        (info.flags & SDL_RENDERER_ACCELERATED) != 0 ? " (accelerated)" : "");
        });
        if (std::string(c.driver) == "dummy") {
            EXPECT_EQ(accelerated, "<none>") << "the case needs a driver without one";
        }
        if (accelerated != "<none>") {
            EXPECT_EQ(r.out, accelerated + " (accelerated)");
            EXPECT_TRUE(r.exited && r.status == 0) << r.Describe();
        } else if (software == "<made>") {
            EXPECT_EQ(r.out, "software");
            EXPECT_TRUE(r.exited && r.status == 0) << r.Describe();
        } else {
            EXPECT_EQ(r.out, "Error in CSDL::CreateRenderer : " + software + "\n");
            EXPECT_TRUE(r.exited && r.status == 1) << r.Describe();
        }
        if (c.refuseSurface) {
            EXPECT_NE(software, "<made>") << "the refusal did not reach the window surface";
        }
        if (accelerated == "<none>" && std::string(c.driver) == "offscreen") {
            std::printf(
                "no accelerated renderer on the offscreen driver here: only the fallback "
                "was seen\n");
        }
    }
}

// The window's look never ends the process or prints: on the dummy driver (no display), before
// Open, and where SDL cannot make the cursor (its surface refused), the calls go on quietly, true
// where SDL took what was given, false for what is refused or SDL cannot make. Whether SDL makes
// cursors at all on the dummy driver is its own choice (SDL 2.26 makes none): each child asks SDL
// first. What the X server shows for these calls is tested on Xvfb (tests/e2e/test_screen.cpp).
TEST(ScreenLook, NoDisplayOrAFailedCallIsQuiet) {
    struct Case {
        const char* what;
        bool open;
        bool refuse;  // SDL's allocations of 1 MiB and more refused after Open
    };
    const Case cases[] = {
        {"the dummy driver", true, false},
        {"before Open", false, false},
        {"the cursor's surface refused", true, true},
    };
    const std::string title = "Caf\u00e9 \u65e5\u672c";
    for (const Case& c : cases) {
        const child::Result r = child::Run([&c, &title] {
            CScreen s;
            if (c.open) {
                s.Open("Trisel 7", 64, 48, CScreen::Options{2, true, false});
                s.CreateBuffer();
                // SDL's own answer: whether it makes a cursor here.
                SDL_Surface* probe =
                    SDL_CreateRGBSurfaceWithFormat(0, 6, 4, 32, SDL_PIXELFORMAT_ARGB8888);
                SDL_Cursor* cursor = SDL_CreateColorCursor(probe, 0, 0);
                std::printf("%d:", cursor != nullptr);
                SDL_FreeCursor(cursor);
                SDL_FreeSurface(probe);
            }
            if (c.refuse) {
                refuse::LargeAllocations();
            }
            s.SetTitle(title.c_str());
            s.SetTitle(nullptr);
            CImage image(3, 2);
            image.PutPixel(0, 0, CColor(0x80FF0000u));
            const CImage large(600, 600);  // 1200 x 1200 at scale 2
            // One call after the other: a function's arguments may be worked out in any order.
            std::string out = c.open ? SDL_GetWindowTitle(s.window) : "<no window>";
            out += "|";
            out += s.SetIcon(image) ? "1" : "0";
            out += s.SetIcon(CImage()) ? "1|" : "0|";
            out += s.SetCursor(image, 2, 1) ? "1" : "0";
            out += s.SetCursor(large, 0, 0) ? "1" : "0";
            out += s.SetCursor(CImage(), 0, 0) ? "1" : "0";
            out += s.SetCursor(image, 0, 2) ? "1" : "0";
            std::printf("%s", out.c_str());
            s.ShowCursor(false);
            s.ShowCursor(true);
            if (c.open) {
                s.Present();
                s.ResetCursor();
                s.Close();
            }
        });
        // The title read back; SetIcon's results (an image, an empty one); SetCursor's (a 3 x 2
        // image, a 600 x 600 one, an empty one, a hot spot outside).
        std::string want = "<no window>|00|0000";
        if (c.open) {
            const std::string made = r.out.substr(0, 1);
            want = made + ":" + title + "|10|" + made + (c.refuse ? "0" : made) + "00";
        }
        EXPECT_EQ(r.out, want) << c.what;
        EXPECT_TRUE(r.exited && r.status == 0) << c.what << ": " << r.Describe();
    }
}

// An image of a negative size, or of more than CImage::kMaxPixels pixels, ends the process with the
// error line and status 1, before any memory is asked for (so not as "Out of memory"). Sizes just
// inside the limits make an image and go on.
TEST(ImageSize, ANegativeOrTooLargeSizeEndsWithTheErrorLine) {
    struct Case {
        const char* what;
        int w, h;
        bool fails;
    };
    const Case cases[] = {
        {"a negative width", -1, 4, true},
        {"a negative height", 4, -1, true},
        {"both negative, a positive product", -2, -3, true},
        {"INT_MIN each way", INT_MIN, INT_MIN, true},
        {"2^31 pixels, one more than the most", 65536, 32768, true},
        {"INT_MAX by 2", INT_MAX, 2, true},
        {"INT_MAX each way", INT_MAX, INT_MAX, true},
        {"3 x 2", 3, 2, false},
        {"0 x INT_MAX: no pixels", 0, INT_MAX, false},
        {"INT_MAX x 0: no pixels", INT_MAX, 0, false},
    };
    const std::string prefix = "Error in CImage::CImage : ";
    for (const Case& c : cases) {
        const child::Result r = child::Run([&c] {
            const CImage image(c.w, c.h);
            std::printf("<made %d x %d>", image.Width(), image.Height());
        });
        if (c.fails) {
            EXPECT_EQ(r.out.substr(0, prefix.size()), prefix) << c.what << ": " << r.out;
            EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << c.what << ": one line: " << r.out;
            EXPECT_EQ(r.out.find("Out of memory"), std::string::npos) << c.what << ": " << r.out;
            EXPECT_TRUE(r.exited && r.status == 1) << c.what << ": " << r.Describe();
        } else {
            EXPECT_EQ(r.out, "<made " + std::to_string(c.w) + " x " + std::to_string(c.h) + ">")
                << c.what;
            EXPECT_TRUE(r.exited && r.status == 0) << c.what << ": " << r.Describe();
        }
    }
}

}  // namespace
