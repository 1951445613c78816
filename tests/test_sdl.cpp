#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "harness/Child.h"
#include "sdl/CSDL.h"

namespace {

// Each row provokes a real SDL failure twice, in separate child processes: once calling SDL
// directly to learn SDL's own error text, once through CSDL, which must print exactly
// "Error in <method> : <that text>\n" on standard output and exit with status 1.
struct FailureCase {
    const char* method;
    const char* videoDriver;        // SDL_VIDEODRIVER for the child
    const char* renderDriver;       // SDL_RENDER_DRIVER for the child
    std::function<void()> prepare;  // SDL set-up that must succeed
    std::function<int()> raw;       // the SDL call, returning 0 on success
    std::function<void()> checked;  // the same call through sdl
};

SDL_Window* gWindow = nullptr;
SDL_Renderer* gRenderer = nullptr;

void OpenWindowAndRenderer() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::abort();
    }
    gWindow = SDL_CreateWindow("t", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
    gRenderer = gWindow ? SDL_CreateRenderer(gWindow, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (gRenderer == nullptr) {
        std::abort();
    }
}

void InitVideo() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::abort();
    }
}

const FailureCase kCases[] = {
    {"CSDL::Init", "no-such-video-driver", "software", [] {},
     [] { return SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO); },
     [] { sdl.Init(SDL_INIT_TIMER | SDL_INIT_VIDEO); }},
    {"CSDL::CreateWindow", "dummy", "software", InitVideo,
     [] { return SDL_CreateWindow("t", 0, 0, 64, 48, SDL_WINDOW_OPENGL) ? 0 : -1; },
     [] { sdl.CreateWindow("t", 0, 0, 64, 48, SDL_WINDOW_OPENGL); }},
    // The dummy driver has no OpenGL: no SDL can back this renderer there, and none falls back
    // to another when the hint names one.
    {"CSDL::CreateRenderer", "dummy", "opengl",
     [] {
         InitVideo();
         gWindow = SDL_CreateWindow("t", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
     },
     [] { return SDL_CreateRenderer(gWindow, -1, SDL_RENDERER_ACCELERATED) ? 0 : -1; },
     [] { sdl.CreateRenderer(gWindow, -1, SDL_RENDERER_ACCELERATED); }},
    {"CSDL::CreateTexture", "dummy", "software", OpenWindowAndRenderer,
     [] {
         return SDL_CreateTexture(gRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 0,
                                  0)
                    ? 0
                    : -1;
     },
     [] {
         sdl.CreateTexture(gRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 0, 0);
     }},
    {"CSDL::SetRenderDrawColor", "dummy", "software", OpenWindowAndRenderer,
     [] { return SDL_SetRenderDrawColor(nullptr, 1, 2, 3, 4); },
     [] { sdl.SetRenderDrawColor(nullptr, 1, 2, 3, 4); }},
    {"CSDL::RenderClear", "dummy", "software", OpenWindowAndRenderer,
     [] { return SDL_RenderClear(nullptr); }, [] { sdl.RenderClear(nullptr); }},
    {"CSDL::UpdateTexture", "dummy", "software", OpenWindowAndRenderer,
     [] {
         static Uint32 pixel = 0;
         return SDL_UpdateTexture(nullptr, nullptr, &pixel, 4);
     },
     [] {
         static Uint32 pixel = 0;
         sdl.UpdateTexture(nullptr, nullptr, &pixel, 4);
     }},
    {"CSDL::RenderCopy", "dummy", "software", OpenWindowAndRenderer,
     [] { return SDL_RenderCopy(gRenderer, nullptr, nullptr, nullptr); },
     [] { sdl.RenderCopy(gRenderer, nullptr, nullptr, nullptr); }},
};

void UseDrivers(const FailureCase& c) {
    setenv("SDL_VIDEODRIVER", c.videoDriver, 1);
    setenv("SDL_RENDER_DRIVER", c.renderDriver, 1);
}

TEST(CheckedSdl, EveryCheckedFailurePrintsTheLineAndExitsWithOne) {
    for (const FailureCase& c : kCases) {
        SCOPED_TRACE(c.method);
        const child::Result raw = child::Run([&c] {
            UseDrivers(c);
            c.prepare();
            SDL_ClearError();
            if (c.raw() == 0) {
                std::printf("<the call succeeded>");
                return;
            }
            std::printf("%s", SDL_GetError());
        });
        ASSERT_TRUE(raw.exited && raw.status == 0) << raw.Describe();
        ASSERT_NE(raw.out, "<the call succeeded>") << "this case provokes no failure";
        ASSERT_FALSE(raw.out.empty()) << "SDL gave no error text";

        const child::Result checked = child::Run([&c] {
            UseDrivers(c);
            c.prepare();
            c.checked();
            std::printf("<returned>");
        });
        EXPECT_EQ(checked.out, "Error in " + std::string(c.method) + " : " + raw.out + "\n");
        EXPECT_TRUE(checked.exited && checked.status == 1) << checked.Describe();
    }
}

// TryCreateRenderer is the one renderer creation that may fail: it gives SDL's renderer, or null
// with SDL's own error text left in GetError, and the process goes on either way. On the dummy
// driver, where no renderer called opengl exists and the software one does.
TEST(CheckedSdl, TryCreateRendererReturnsNullWithSdlsReasonAndGoesOn) {
    for (const char* renderDriver : {"opengl", "software"}) {
        SCOPED_TRACE(renderDriver);
        const auto prepare = [renderDriver] {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_RENDER_DRIVER", renderDriver, 1);
            InitVideo();
            gWindow = SDL_CreateWindow("t", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
            SDL_ClearError();
        };
        const child::Result raw = child::Run([&prepare] {
            prepare();
            SDL_Renderer* renderer = SDL_CreateRenderer(gWindow, -1, SDL_RENDERER_ACCELERATED);
            std::printf("%s", renderer != nullptr ? "<made>" : SDL_GetError());
        });
        ASSERT_TRUE(raw.exited && raw.status == 0) << raw.Describe();
        ASSERT_FALSE(raw.out.empty()) << "SDL gave no error text";
        EXPECT_EQ(raw.out == "<made>", std::string(renderDriver) == "software") << raw.out;

        const child::Result tried = child::Run([&prepare] {
            prepare();
            SDL_Renderer* renderer = sdl.TryCreateRenderer(gWindow, -1, SDL_RENDERER_ACCELERATED);
            std::printf("%s<went on>", renderer != nullptr ? "<made>" : sdl.GetError());
        });
        EXPECT_EQ(tried.out, raw.out + "<went on>");
        EXPECT_TRUE(tried.exited && tried.status == 0) << tried.Describe();
    }
}

// With no display SDL falls back to a driver that shows nothing and Init refuses to run unseen;
// but such a driver that the caller asked for runs, however it was asked: listed among others in
// SDL_VIDEODRIVER, in another letter case, or through the hint with no variable set. (SDL 2.26
// takes its dummy driver only from a value that is exactly "dummy", so lists and other letter
// cases go through the offscreen driver.) Each request is first made of SDL itself: where SDL
// turns it down (SDL 3's layer refuses some of these spellings, and starts no video at all with
// no display), Init must end with SDL's own text instead.
TEST(CheckedSdl, AHeadlessDriverAskedForRunsWithoutADisplay) {
    struct Case {
        const char* what;
        const char* variable;  // SDL_VIDEODRIVER; null leaves it unset
        const char* hint;      // SDL_HINT_VIDEODRIVER; null sets none
        const char* runs;      // the driver Init must return with; null for the refusal
    };
    const Case cases[] = {
        {"nothing asked for", nullptr, nullptr, nullptr},
        {"listed after x11", "x11,offscreen", nullptr, "offscreen"},
        {"listed after wayland", "wayland,offscreen", nullptr, "offscreen"},
        {"in capitals", "OFFSCREEN", nullptr, "offscreen"},
        {"in mixed case, listed", "x11,OffScreen", nullptr, "offscreen"},
        {"dummy by name", "dummy", nullptr, "dummy"},
        {"through the hint", nullptr, "offscreen", "offscreen"},
        {"through the hint, listed, in capitals", nullptr, "wayland,OFFSCREEN", "offscreen"},
        {"dummy through the hint", nullptr, "dummy", "dummy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's environment and hint, in a child, with no display.
        const auto ask = [&c] {
            std::freopen("/dev/null", "w", stderr);  // the drivers tried first complain there
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            setenv("SDL_RENDER_DRIVER", "software", 1);
            if (c.variable != nullptr) {
                setenv("SDL_VIDEODRIVER", c.variable, 1);
            }
            if (c.hint != nullptr && SDL_SetHint(SDL_HINT_VIDEODRIVER, c.hint) != SDL_TRUE) {
                std::printf("<hint not set>");
                std::exit(2);
            }
        };
        const child::Result raw = child::Run([&ask] {
            ask();
            if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
                std::printf("%s", SDL_GetError());
                std::exit(1);
            }
            std::printf("%s", SDL_GetCurrentVideoDriver());
            SDL_Quit();
        });
        const child::Result r = child::Run([&ask] {
            ask();
            sdl.Init(SDL_INIT_TIMER | SDL_INIT_VIDEO);
            std::printf("<runs on %s>", SDL_GetCurrentVideoDriver());
            sdl.Quit();
        });
        if (!(raw.exited && raw.status == 0)) {
            ASSERT_TRUE(raw.exited && raw.status == 1) << raw.Describe() << ": " << raw.out;
            EXPECT_EQ(r.out, "Error in CSDL::Init : " + raw.out + "\n") << "SDL refused";
            EXPECT_TRUE(r.exited && r.status == 1) << r.Describe();
        } else if (c.runs == nullptr) {
            EXPECT_EQ(r.out.rfind("Error in CSDL::Init : No display found", 0), 0u) << r.out;
            EXPECT_TRUE(r.exited && r.status == 1) << r.Describe();
        } else {
            EXPECT_EQ(raw.out, c.runs) << "the driver SDL itself picked";
            EXPECT_EQ(r.out, "<runs on " + std::string(c.runs) + ">");
            EXPECT_TRUE(r.exited && r.status == 0) << r.Describe();
        }
    }
}

TEST(CheckedSdl, SuccessfulCallsReturnAndPrintNothing) {
    const child::Result r = child::Run([] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        sdl.Init(SDL_INIT_TIMER | SDL_INIT_VIDEO);
        SDL_Window* window = sdl.CreateWindow("t", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                              64, 48, SDL_WINDOW_SHOWN);
        SDL_Renderer* renderer = sdl.CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        SDL_Texture* texture =
            sdl.CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 64, 48);
        static Uint32 pixels[64 * 48] = {};
        sdl.UpdateTexture(texture, nullptr, pixels, 64 * 4);
        sdl.SetRenderDrawColor(renderer, 1, 2, 3, 4);
        sdl.RenderClear(renderer);
        sdl.RenderCopy(renderer, texture, nullptr, nullptr);
        sdl.RenderPresent(renderer);
        SDL_Event event;
        while (sdl.PollEvent(&event) != 0) {
        }
        const Uint64 before = sdl.GetPerformanceCounter();
        sdl.Delay(2);
        if (sdl.GetPerformanceCounter() <= before || sdl.GetPerformanceFrequency() == 0) {
            std::printf("<clock did not advance>");
        }
        sdl.DestroyTexture(texture);
        sdl.DestroyRenderer(renderer);
        sdl.DestroyWindow(window);
        sdl.Quit();
    });
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.exited && r.status == 0) << r.Describe();
}

}  // namespace
