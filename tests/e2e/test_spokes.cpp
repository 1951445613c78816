#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness/Picture.h"
#include "harness/ProgramTest.h"
#include "harness/Spokes.h"
#include "math/CVector2.h"

// The example program, examples/spokes.cpp, as the package_example_build test built it against
// the installed kit: started on a virtual X display of its own, its pointer moved with xdotool,
// its window's pixels compared with what the spokes must look like where the pointer led them.
namespace {

using namespace std::chrono_literals;
using namespace harness;
using Clock = std::chrono::steady_clock;

// The same in double precision, for the plain geometry the exact pixels are held to.
constexpr double kCx = kCentreX;
constexpr double kCy = kCentreY;
constexpr double kR = kRadius;

// The screen position xdotool parks the pointer at before the program starts: outside the
// window wherever the X server places it on its 1024 x 768 screen.
constexpr int kParkX = 1010;
constexpr int kParkY = 750;

using Picture = SpokesPicture;

// The picture with the pointer at rest (harness/Spokes.h). Each end is also held to the plain
// geometry, in double precision, so that the expectation cannot share a mistake with the program
// (say, turning the wrong way).
Picture Expected(const CVector2& direction) {
    Picture picture = ExpectedSpokes(direction);
    const double angle =
        std::atan2(static_cast<double>(direction.y), static_cast<double>(direction.x));
    for (int k = 0; k < kSpokes; ++k) {
        const CVector2& end = picture.tips[static_cast<size_t>(k)];
        const double turned = angle + 2.0 * kPi * k / kSpokes;  // clockwise on the screen
        EXPECT_NEAR(static_cast<double>(end.x), kCx + kR * std::cos(turned), 1e-3) << "spoke " << k;
        EXPECT_NEAR(static_cast<double>(end.y), kCy + kR * std::sin(turned), 1e-3) << "spoke " << k;
    }
    return picture;
}

class Spokes : public OnXServer {
protected:
    Clock::time_point started;

    // Parks the pointer outside the window-to-be, starts the program and waits for its first
    // picture: before the pointer has moved over the window, the spokes point toward (0, 0).
    void Launch() {
        // The connection comes first: the server resets, pointer and all, when its last client
        // leaves, and xdotool below would be that client.
        StartServer();
        ASSERT_NO_FATAL_FAILURE(MoveScreenPointer(kParkX, kParkY));
        started = Clock::now();
        StartOnServer(SPOKES_EXE);
        ASSERT_NO_FATAL_FAILURE(ExpectShows(Expected(Toward(0, 0)).image, 10s, "at the start"));
    }

    void MoveScreenPointer(int x, int y) {
        Process xdotool({XDOTOOL, "mousemove", std::to_string(x), std::to_string(y)},
                        {"DISPLAY=" + server->Display()});
        ASSERT_TRUE(xdotool.Wait(10s)) << "xdotool did not finish";
        ASSERT_TRUE(xdotool.Exited() && xdotool.ExitCode() == 0)
            << "xdotool " << xdotool.Describe();
    }

    // Moves the pointer to (x, y) in the window's own coordinates.
    void MovePointer(int x, int y) {
        const auto [left, top] = view->ScreenPosition(window);
        ASSERT_NO_FATAL_FAILURE(MoveScreenPointer(left + x, top + y));
        ASSERT_EQ(view->PointerIn(window), std::make_pair(x, y)) << "where the pointer went";
    }

    // Grabs the window every 10 ms until it shows `want`, for up to `limit`, and hands every grab
    // to `see` on the way. The window is looked up again whenever it goes away (SDL may replace
    // its first window while it sets up the renderer).
    bool Shows(const Image& want, std::chrono::milliseconds limit, std::string& last,
               const std::function<void(const Image&)>& see = nullptr) {
        const auto deadline = Clock::now() + limit;
        bool matched = false;
        while (!matched && Clock::now() < deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (window == 0 || view->Size(window).first == 0) {
                window = view->WaitForWindow(program->Pid(), left);
                if (window == 0) {
                    last = "no window";
                    break;
                }
            }
            Watch(*view, window, 10ms, left, [&](int, const Image& image) {
                if (see) {
                    see(image);
                }
                last = Difference(image, want);
                matched = last.empty();
                return matched;
            });
            if (!matched) {
                window = 0;  // gone, or out of time: look again while there is time
            }
        }
        return matched;
    }

    void ExpectShows(const Image& want, std::chrono::milliseconds limit, const std::string& when) {
        std::string last;
        ASSERT_TRUE(Shows(want, limit, last))
            << "the spokes " << when << " did not show within " << limit.count()
            << " ms; last grab: " << last << "; the program: " << program->Describe();
    }
};

TEST_F(Spokes, OpenTitledTriselSpokesAndPointTowardTheTopLeftCornerFirst) {
    ASSERT_NO_FATAL_FAILURE(Launch());  // checks the first picture
    EXPECT_EQ(view->NetWmName(window), "Trisel spokes");
    EXPECT_EQ(view->Size(window), std::make_pair(640, 480));
    EXPECT_TRUE(program->Running()) << program->Describe();
}

// Every position in turn in one run: the spokes follow the pointer wherever it went last.
TEST_F(Spokes, FollowThePointerExactly) {
    struct Case {
        const char* what;
        int x, y;  // in the window
    };
    const Case cases[] = {
        {"toward the top-right corner", 630, 20},
        {"almost straight down", 330, 470},
        {"down and left, a steep spoke 0", 5, 400},
        {"one pixel right of the centre: u = (1, 0), no rounding in it", 321, 240},
        {"straight up from the centre", 320, 0},
        {"up and left, not on a diagonal", 100, 77},
        {"back to where it was two moves ago", 320, 0},
    };
    ASSERT_NO_FATAL_FAILURE(Launch());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MovePointer(c.x, c.y));
        const Picture want = Expected(Toward(c.x, c.y));
        ASSERT_NO_FATAL_FAILURE(ExpectShows(want.image, 5s, "after the pointer moved"));
        // Spoke 0 ends on the pointer's own ray, 200 pixels out.
        const auto [ex, ey] = want.ends[0];
        const double along = std::hypot(c.x - kCx, c.y - kCy);
        EXPECT_NEAR(ex, kCx + kR * (c.x - kCx) / along, 1.0);
        EXPECT_NEAR(ey, kCy + kR * (c.y - kCy) / along, 1.0);
    }
}

// At the centre there is no direction to take: the spokes stay as they were, and the program
// goes on following the pointer afterwards.
TEST_F(Spokes, KeepTheirDirectionWhileThePointerIsOnTheCentre) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    ASSERT_NO_FATAL_FAILURE(MovePointer(100, 100));
    const Image before = Expected(Toward(100, 100)).image;
    ASSERT_NO_FATAL_FAILURE(ExpectShows(before, 5s, "toward (100, 100)"));
    ASSERT_NO_FATAL_FAILURE(MovePointer(320, 240));
    std::this_thread::sleep_for(1s);  // some 50 frames for the move to take effect
    const std::optional<Image> now = view->Grab(window);
    ASSERT_TRUE(now.has_value()) << "the window went away; the program: " << program->Describe();
    EXPECT_EQ(Difference(*now, before), "") << "with the pointer on the centre";
    ASSERT_NO_FATAL_FAILURE(MovePointer(500, 300));
    ASSERT_NO_FATAL_FAILURE(ExpectShows(Expected(Toward(500, 300)).image, 5s, "after the centre"));
}

// The fade, seen through the window: where spoke 0 ended before the pointer moved away, the
// pixel goes from white to black in steps of 15 per channel, one per frame; and at every moment
// every channel of every pixel is a multiple of 15, since the spokes' channels are 0 or 255.
TEST_F(Spokes, LeaveATrailThatFadesByFifteenAFrame) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    const std::pair<int, int> stops[] = {{630, 20}, {5, 400}};
    bool sawTheFade = false;
    // The fade lasts 17 frames, about 340 ms, and the window is grabbed every 10 ms: one pass
    // shows it. Should this machine stall through all of it, the pointer goes back and forth again.
    for (int pass = 0; pass < 6 && !sawTheFade; ++pass) {
        const auto [fromX, fromY] = stops[pass % 2];
        const auto [toX, toY] = stops[(pass + 1) % 2];
        if (pass == 0) {
            ASSERT_NO_FATAL_FAILURE(MovePointer(fromX, fromY));
            ASSERT_NO_FATAL_FAILURE(ExpectShows(Expected(Toward(fromX, fromY)).image, 5s, "first"));
        }
        const auto [tx, ty] = Expected(Toward(fromX, fromY)).ends[0];  // the trail's tip
        const Picture after = Expected(Toward(toX, toY));
        ASSERT_EQ(after.image.At(tx, ty), kBlack) << "the tip must lie off the new spokes";

        std::vector<std::uint32_t> tip;  // the tip pixel, grab by grab
        std::string offStep;
        ASSERT_NO_FATAL_FAILURE(MovePointer(toX, toY));
        std::string last;
        ASSERT_TRUE(Shows(after.image, 5s, last,
                          [&](const Image& image) {
                              tip.push_back(image.At(tx, ty));
                              for (size_t i = 0; i < image.rgb.size() && offStep.empty(); ++i) {
                                  const std::uint32_t p = image.rgb[i];
                                  if ((p >> 16) % kFadeStep != 0 ||
                                      ((p >> 8) & 0xFF) % kFadeStep != 0 ||
                                      (p & 0xFF) % kFadeStep != 0) {
                                      offStep = "pixel (" + std::to_string(i % kWindowWidth) + "," +
                                                std::to_string(i / kWindowWidth) + ") is " + Hex(p);
                                  }
                              }
                          }))
            << "the spokes did not settle; last grab: " << last;
        EXPECT_EQ(offStep, "") << "a channel off the fade's steps of 15";

        std::string seen;
        for (size_t i = 0; i < tip.size(); ++i) {
            const std::uint32_t g = tip[i] & 0xFF;
            seen += Hex(tip[i]) + " ";
            EXPECT_EQ(tip[i], g * 0x010101u) << "the tip is not grey: " << seen;
            EXPECT_TRUE(i == 0 || g <= (tip[i - 1] & 0xFF)) << "the tip grew brighter: " << seen;
            sawTheFade = sawTheFade || (g > 0 && g < 0xFF);
        }
        EXPECT_EQ(tip.back(), kBlack) << seen;
    }
    EXPECT_TRUE(sawTheFade) << "no grab in six passes caught the trail between white and black";
}

// Closing the window the way a window manager does ends it with status 0 and one line: the
// frames it drew and the time the stopwatch measured for them, which the program's own lifetime
// bounds from above.
TEST_F(Spokes, CloseWithStatusZeroAndReportTheirWorkTime) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    std::this_thread::sleep_for(500ms);
    view->RequestClose(window);
    ASSERT_TRUE(program->Wait(5s)) << "still running 5 s after the close request";
    const double lifetimeMs =
        std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    EXPECT_TRUE(program->Exited() && program->ExitCode() == 0) << program->Describe();
    std::smatch m;
    const std::string out = program->Output();
    ASSERT_TRUE(std::regex_match(
        out, m, std::regex("spokes: ([0-9]+) frames, ([0-9]+\\.[0-9]{3}) ms of work\n")))
        << out;
    const int frames = std::stoi(m[1]);
    const double workMs = std::stod(m[2]);
    EXPECT_GE(frames, 1) << out;
    EXPECT_GT(workMs, 0.0) << out;
    EXPECT_LE(workMs, lifetimeMs) << out << "(the program lived " << lifetimeMs << " ms)";
}

}  // namespace
