// The screen's tests that need a process of their own: a wrong SDL call or a free of memory the
// screen does not own would end the process, so each runs in a child and the parent reports what
// happened. On SDL's dummy video driver with the software renderer (set by the build).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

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

// A negative scale ends the process like a failed SDL call: one line, status 1.
TEST(ScaledScreen, ANegativeScaleEndsWithTheErrorLine) {
    const child::Result r = child::Run([] {
        CScreen s;
        s.Open("Trisel 7", 64, 48, CScreen::Options{-1, false, false});
        std::printf("<opened>");
    });
    EXPECT_EQ(r.out, "Error in CScreen::Open : the scale must be 0 (fit the display) or more\n");
    EXPECT_TRUE(r.exited && r.status == 1) << r.Describe();
}

}  // namespace
