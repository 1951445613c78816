// The screen's and the images' tests that need a process of their own: a wrong SDL call, a free
// of memory the screen does not own or an image of an impossible size ends the process, so each
// runs in a child and the parent reports what happened. On SDL's dummy video driver with the
// software renderer (set by the build).
#include <gtest/gtest.h>

#include <SDL.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/CImage.h"
#include "gfx/CScreen.h"
#include "harness/Canvas.h"
#include "harness/Child.h"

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
