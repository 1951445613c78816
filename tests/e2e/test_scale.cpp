#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness/Picture.h"
#include "harness/ProgramTest.h"

// The program's scaled window on a virtual X display: every buffer pixel an exact n x n block at
// the largest whole scale that fits, centred, black bars around it; and the pointer reported in
// buffer pixels.
namespace {

using namespace std::chrono_literals;
using namespace harness;
using Clock = std::chrono::steady_clock;

// Room for a 1280 x 960 window and some; desktop fullscreen here is scale 2 with bars of 110
// columns on each side and 70 rows above and below.
const std::string kScreen = "1500x1100";

// Where the buffer shows in a window: scale n, its top-left pixel at (x0, y0) of the window,
// negative when the window is smaller than the buffer and its edges are cut off.
struct Shown {
    int n;
    int x0;
    int y0;
};

// The rule: the largest whole scale that fits, at least 1, centred; an odd number of spare
// pixels leaves the extra one on the right or at the bottom, and a window too small for the
// buffer cuts its edges off evenly (the extra column or row from the right or the bottom).
Shown Expected(int w, int h) {
    const int n = std::max(1, std::min(w / kWindowWidth, h / kWindowHeight));
    return {n, (w - n * kWindowWidth) / 2, (h - n * kWindowHeight) / 2};
}

// "" when every pixel of the window shows the buffer pixel the rule puts there, and every pixel
// outside the buffer is black; else how many differ and the first few.
std::string Mismatch(const Image& grab, const Image& buffer, const Shown& s) {
    int differ = 0;
    std::string first;
    for (int y = 0; y < grab.height; ++y) {
        for (int x = 0; x < grab.width; ++x) {
            const int dx = x - s.x0;
            const int dy = y - s.y0;
            const bool inside =
                dx >= 0 && dy >= 0 && dx < s.n * kWindowWidth && dy < s.n * kWindowHeight;
            const std::uint32_t want = inside ? buffer.At(dx / s.n, dy / s.n) : kBlack;
            if (grab.At(x, y) != want && ++differ <= 4) {
                char text[96];
                std::snprintf(text, sizeof text, " (%d,%d) %06X for %06X%s", x, y, grab.At(x, y),
                              want, inside ? "" : " (bar)");
                first += text;
            }
        }
    }
    return differ == 0 ? "" : std::to_string(differ) + " pixels differ:" + first;
}

// The depth whose picture the window shows exactly at `s`, or kNoMatch.
int DepthShown(const Image& grab, const Shown& s) {
    for (const Depth& d : Depths()) {
        if (Mismatch(grab, Drawn(d.depth), s).empty()) {
            return d.depth;
        }
    }
    return kNoMatch;
}

class Scaled : public OnXServer {
protected:
    std::unique_ptr<Process> windowManager;

    // Starts `exe` with `args` on a new server of kScreen (under openbox when asked, once it
    // manages windows: one made while it is still starting up may be left unmapped) and waits
    // for its window.
    void Launch(const std::string& exe, const std::vector<std::string>& args,
                bool manager = false) {
        StartServer(kScreen);
        if (manager) {
            windowManager = std::make_unique<Process>(std::vector<std::string>{OPENBOX},
                                                      OnXDisplay(server->Display()));
            ASSERT_TRUE(view->WaitForWindowManager(10s))
                << "openbox did not start: " << windowManager->Describe();
        }
        std::vector<std::string> argv = {exe};
        argv.insert(argv.end(), args.begin(), args.end());
        Start(argv, OnXDisplay(server->Display()));
        ASSERT_NO_FATAL_FAILURE(WaitUntilDrawn());
    }

    // Waits up to 10 s for the program's window to show anything but black. SDL may replace its
    // first window, never drawn, while it sets up its renderer: the one that counts is the one
    // that shows the buffer.
    void WaitUntilDrawn() {
        const auto deadline = Clock::now() + 10s;
        do {
            window = view->WaitForWindow(program->Pid(), 1s);
            const std::optional<Image> grab = window != 0 ? view->Grab(window) : std::nullopt;
            if (grab && std::any_of(grab->rgb.begin(), grab->rgb.end(),
                                    [](std::uint32_t p) { return p != kBlack; })) {
                return;
            }
            std::this_thread::sleep_for(30ms);
        } while (Clock::now() < deadline && program->Running());
        program->Wait(1s);
        FAIL() << "no window showing anything within 10 s; the program: " << program->Describe()
               << ", its output: " << program->Output();
    }

    // Waits up to 10 s for the window's inside to be w x h. SDL may replace its first window
    // while it sets up its renderer: a window that went away is looked up again.
    void ExpectSize(int w, int h) {
        const auto deadline = Clock::now() + 10s;
        while (view->Size(window) != std::make_pair(w, h) && Clock::now() < deadline) {
            if (view->Size(window) == std::make_pair(0, 0)) {
                window = view->WaitForWindow(program->Pid(), 1s);
            }
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_EQ(view->Size(window), std::make_pair(w, h)) << "the window's inside";
    }

    // Grabs the window until it shows one of the six pictures exactly where the rule puts it for
    // its size; up to 5 s. The window is looked up again each time: under load, SDL 2.32 may
    // leave the window it replaced mapped beneath the new one, showing what the window manager
    // drew there, and the test may have found that one first.
    void ExpectPicture(const char* what) {
        const auto [w, h] = view->Size(window);
        const Shown s = Expected(w, h);
        std::string last = "no grab";
        const auto deadline = Clock::now() + 5s;
        do {
            if (const WindowId seen = view->WaitForWindow(program->Pid(), 1s)) {
                window = seen;
            }
            if (const std::optional<Image> grab = view->Grab(window)) {
                if (DepthShown(*grab, s) >= 0) {
                    return;
                }
                last = Mismatch(*grab, Drawn(5), s) + " (against depth 5)";
            }
            std::this_thread::sleep_for(30ms);
        } while (Clock::now() < deadline);
        ADD_FAILURE() << what << ": " << w << "x" << h << " should show scale " << s.n << " at ("
                      << s.x0 << "," << s.y0 << "); the last grab: " << last;
    }

    void Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {XDOTOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        Process xdotool(argv, {"DISPLAY=" + server->Display()});
        ASSERT_TRUE(xdotool.Wait(10s)) << "xdotool did not finish";
        ASSERT_TRUE(xdotool.Exited() && xdotool.ExitCode() == 0) << xdotool.Describe();
    }

    void TearDown() override {
        view.reset();
        program.reset();
        windowManager.reset();
        server.reset();
    }
};

// Checks the checker: a grab of the right picture at scale 2 passes; one pixel off, a blurred
// edge, a lit bar or a block one pixel out of place does not.
TEST(ScaledPicture, TheComparisonTellsOnePixelApart) {
    const Shown s{2, 11, 20};
    Image good{1303, 1000, std::vector<std::uint32_t>(1303 * 1000, kBlack)};
    const Image depth3 = Drawn(3);
    for (int y = 0; y < 960; ++y) {
        for (int x = 0; x < 1280; ++x) {
            good.rgb[static_cast<size_t>((y + 20) * 1303 + x + 11)] = depth3.At(x / 2, y / 2);
        }
    }
    EXPECT_EQ(DepthShown(good, s), 3);
    struct Case {
        const char* what;
        int x;
        int y;
        std::uint32_t p;
    };
    const Case cases[] = {
        {"half a block dark", 11 + 2 * 47 + 1, 20 + 2 * kRow, kBlack},
        {"a blurred edge next to a block", 11 + 2 * 46 + 1, 20 + 2 * kRow, 0x7F7F7F},
        {"a lit bar pixel", 5, 500, 0x010101},
        {"the block one row lower", 11 + 2 * 47, 20 + 2 * kRow + 2, kWhite},
    };
    for (const Case& c : cases) {
        Image bad = good;
        bad.rgb[static_cast<size_t>(c.y * 1303 + c.x)] = c.p;
        EXPECT_EQ(DepthShown(bad, s), kNoMatch) << c.what;
    }
    EXPECT_EQ(DepthShown(good, {2, 10, 20}), kNoMatch) << "the bars one column off";
}

// --scale 2: a 1280 x 960 window, every depth in turn as 2 x 2 blocks, nothing else ever.
TEST_F(Scaled, ScaleTwoShowsEveryDepthAsTwoByTwoBlocks) {
    ASSERT_NO_FATAL_FAILURE(Launch(TRISEL_EXE, {"--scale", "2"}));
    ASSERT_NO_FATAL_FAILURE(ExpectSize(1280, 960));
    const Shown s = Expected(1280, 960);
    std::vector<int> order;
    std::string wrong;
    const bool ended = Watch(*view, window, 30ms, 40s, [&](int, const Image& grab) {
        const int depth = DepthShown(grab, s);
        if (depth < 0) {
            // All black before the first frame shows; anything else is wrong.
            if (!order.empty() || std::any_of(grab.rgb.begin(), grab.rgb.end(),
                                              [](std::uint32_t p) { return p != kBlack; })) {
                wrong = Mismatch(grab, Drawn(order.empty() ? 0 : order.back()), s);
                return true;
            }
            return false;
        }
        if (order.empty() || order.back() != depth) {
            order.push_back(depth);
        }
        return depth == 5;
    });
    EXPECT_TRUE(ended) << "depth 5 never showed; the program: " << program->Describe();
    EXPECT_EQ(wrong, "") << "after depths " << JoinDepths(order);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    view->RequestClose(window);
    ExpectCleanEnd("closing the scaled window");
}

// --resizable, resized from outside: a size with room for scale 2 and an odd number of spare
// columns, one with room for scale 1 only, one smaller than the buffer; the bars stay black as
// the window shrinks over what the larger one showed.
TEST_F(Scaled, AResizedWindowShowsTheLargestWholeScaleCentredOnBlack) {
    ASSERT_NO_FATAL_FAILURE(Launch(TRISEL_EXE, {"--resizable"}));
    ASSERT_NO_FATAL_FAILURE(ExpectSize(640, 480));
    ExpectPicture("at the start");
    // All of the window on the screen, where the server can show and grab it whatever its size.
    ASSERT_NO_FATAL_FAILURE(Xdotool({"windowmove", std::to_string(window), "0", "0"}));
    for (const auto& [w, h] : {std::pair{1301, 1000}, {900, 700}, {601, 401}}) {
        ASSERT_NO_FATAL_FAILURE(
            Xdotool({"windowsize", std::to_string(window), std::to_string(w), std::to_string(h)}));
        ASSERT_NO_FATAL_FAILURE(ExpectSize(w, h));
        ExpectPicture("after a resize");
    }
    EXPECT_TRUE(program->Running()) << program->Describe();
}

// --fullscreen under a window manager: the whole screen, scale 2, bars around.
TEST_F(Scaled, FullscreenFillsTheScreenAtTheLargestWholeScale) {
    ASSERT_NO_FATAL_FAILURE(Launch(TRISEL_EXE, {"--fullscreen"}, true));
    ASSERT_NO_FATAL_FAILURE(ExpectSize(1500, 1100));
    const auto deadline = Clock::now() + 5s;  // the manager may move it after sizing it
    while (view->ScreenPosition(window) != std::make_pair(0, 0) && Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(view->ScreenPosition(window), std::make_pair(0, 0));
    ExpectPicture("fullscreen");
}

// Fullscreen and back under a window manager (the probe's F key): the window takes the whole
// screen, then returns to the size it had before.
TEST_F(Scaled, LeavingFullscreenGivesTheWindowItsSizeBack) {
    ASSERT_NO_FATAL_FAILURE(Launch(PROBE_EXE, {"--scale", "2"}, true));
    ASSERT_NO_FATAL_FAILURE(ExpectSize(1280, 960));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"windowfocus", "--sync", std::to_string(window), "key", "f"}));
    ASSERT_NO_FATAL_FAILURE(ExpectSize(1500, 1100));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"windowfocus", "--sync", std::to_string(window), "key", "f"}));
    ASSERT_NO_FATAL_FAILURE(ExpectSize(1280, 960));
    EXPECT_TRUE(program->Running()) << program->Describe();
}

// The real pointer over a window of scale 2 with bars: the kit reports buffer pixels, and over
// the bars positions outside the buffer.
TEST_F(Scaled, ThePointerIsReportedInBufferPixels) {
    ASSERT_NO_FATAL_FAILURE(Launch(PROBE_EXE, {"--resizable"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"windowmove", std::to_string(window), "0", "0"}));
    ASSERT_NO_FATAL_FAILURE(
        Xdotool({"windowsize", std::to_string(window), "1301", "1000"}));  // scale 2 at (10, 20)
    ASSERT_NO_FATAL_FAILURE(ExpectSize(1301, 1000));
    std::this_thread::sleep_for(200ms);  // a frame or two for the program to take the new size
    struct Case {
        const char* what;
        int x;  // in the window
        int y;
        std::string want;  // a pattern for the reported position
    };
    const Case cases[] = {
        {"the first block's top-left pixel", 10, 20, "0 0"},
        {"inside a block", 10 + 2 * 100 + 1, 20 + 2 * 50 + 1, "100 50"},
        {"the last block's bottom-right pixel", 10 + 1279, 20 + 959, "639 479"},
        {"the left bar", 3, 500, "-[0-9]+ 24[0-9]"},
        {"the bar below", 700, 990, "34[0-9] 4[89][0-9]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [left, top] = view->ScreenPosition(window);
        ASSERT_NO_FATAL_FAILURE(
            Xdotool({"mousemove", std::to_string(left + c.x), std::to_string(top + c.y)}));
        const std::regex want("[\\s\\S]*mouse " + c.want + "\n");
        const auto deadline = Clock::now() + 3s;
        while (!std::regex_match(program->Output(), want) && Clock::now() < deadline) {
            program->Read(50ms);
        }
        const std::string out = program->Output();
        EXPECT_TRUE(std::regex_match(out, want))
            << "wanted mouse " << c.want
            << "; the probe's last lines: " << out.substr(out.size() > 60 ? out.size() - 60 : 0);
    }
}

}  // namespace
