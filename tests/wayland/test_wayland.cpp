#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Weston.h"
#include "harness/Picture.h"
#include "harness/Png.h"
#include "harness/ProgramTest.h"
#include "harness/SdlLayer.h"

// The real program as a client of a real Wayland compositor, looked at through the compositor's
// screenshots and driven with the compositor's own pointer.
namespace {

using namespace std::chrono_literals;
using namespace harness;
using wayland::Weston;
using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Image Crop(const Image& image, int left, int top, int width, int height) {
    Image part{width, height, {}};
    part.rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            part.rgb.push_back(image.At(x, y));
        }
    }
    return part;
}

// Where the window's 640 x 480 picture sits in a screenshot, and which depth it shows.
struct Found {
    int left;
    int top;
    int depth;
};

// Looks for an area of the screenshot that is exactly one of the six depths at scale n, each
// pixel an n x n block. Every depth lights the first and the last column of the middle row, so
// only places where both are white need the full comparison.
std::optional<Found> FindPicture(const Image& shot, int n = 1) {
    const int w = n * kWindowWidth;
    for (int row = n * kRow; row + n * (kWindowHeight - kRow) <= shot.height; ++row) {
        for (int left = 0; left + w <= shot.width; ++left) {
            if (shot.At(left, row) != kWhite || shot.At(left + w - 1, row) != kWhite) {
                continue;
            }
            const int depth = Classify(Shrink(shot, left, row - n * kRow, n));
            if (depth >= 0) {
                return Found{left, row - n * kRow, depth};
            }
        }
    }
    return std::nullopt;
}

// Saves a screenshot beside the test's other output, for a failure's message.
std::string Keep(const Image& shot) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".png";
    for (char& c : name) {
        c = c == '/' ? '_' : c;
    }
    WritePng(name, shot);
    return name;
}

// How SDL comes to use Wayland.
enum class Route {
    Asked,    // SDL_VIDEODRIVER=wayland, and no X display to fall back to
    Default,  // nothing asked, an X display beside the compositor: SDL's own first choice
};

std::string RouteName(const ::testing::TestParamInfo<Route>& info) {
    return info.param == Route::Asked ? "AskedForWayland" : "SdlsDefaultWithX11Beside";
}

// For GoogleTest's messages.
void PrintTo(Route route, std::ostream* os) {
    *os << (route == Route::Asked ? "SDL_VIDEODRIVER=wayland" : "SDL's default driver");
}

class OnWeston : public ProgramTest<::testing::TestWithParam<Route>> {
protected:
    // The program ends first, at TearDown; the compositor with the fixture.
    std::unique_ptr<Weston> weston;
    Found picture{};  // where the window's picture is, once Launch found it

    void SetUp() override {
        weston = std::make_unique<Weston>();
        if (GetParam() == Route::Default) {
            // Which driver SDL takes when nothing asks for one is up to its version: SDL 2
            // prefers X11, SDL 3 (and SDL 2's compatibility layer over it) prefers Wayland. What
            // this system's SDL does is asked of it here, in the environment the program gets.
            Process probe({DRIVER_PROBE}, Environment());
            ASSERT_TRUE(probe.Wait(10s)) << "the driver probe did not finish";
            std::string driver = probe.Output();
            driver = driver.substr(0, driver.find('\n'));
            if (driver != "wayland") {
                GTEST_SKIP() << "SDL here picks \"" << driver
                             << "\" when both WAYLAND_DISPLAY and DISPLAY are set, so the program "
                                "does not run on Wayland unasked; this case is for an SDL that "
                                "picks Wayland first (SDL 3, or SDL 2's compatibility layer over "
                                "it)";
            }
        }
    }

    // The program's environment: the compositor's, WAYLAND_DEBUG so that the requests it makes
    // show on standard error, and the route's choice of driver.
    std::vector<std::string> Environment() const {
        std::vector<std::string> env = weston->ClientEnvironment();
        env.insert(env.end(), {"SDL_RENDER_DRIVER", "WAYLAND_DEBUG=client"});
        if (GetParam() == Route::Asked) {
            env.emplace_back("SDL_VIDEODRIVER=wayland");
        } else {
            env.insert(env.end(), {"SDL_VIDEODRIVER", "DISPLAY=" + weston->XDisplay()});
        }
        return env;
    }

    std::string ErrPath() const { return weston->Path("program.err"); }

    // Starts the program and takes screenshots until its window shows one of the six pictures.
    // The pointer waits in the output's last pixel first: no window is placed there, so the
    // cursor stays off the picture.
    void Launch() {
        program.reset();
        ASSERT_TRUE(weston->Xdotool({"mousemove", std::to_string(Weston::kWidth - 1),
                                     std::to_string(Weston::kHeight - 1)}));
        Start({ProgramUnderTest(TRISEL_EXE)}, Environment(), ErrPath());
        const auto deadline = Clock::now() + 15s;
        Image shot;
        while (Clock::now() < deadline && program->Running()) {
            shot = weston->Screenshot();
            if (const auto found = FindPicture(shot)) {
                picture = *found;
                return;
            }
        }
        program->Wait(1s);
        FAIL() << "no window with one of the six pictures in the compositor's screenshots within "
                  "15 s; the program: "
               << program->Describe() << ", its output: " << program->Output()
               << (shot.width > 0 ? "; the last screenshot: " + Keep(shot) : "");
    }

    // The window's picture in a new screenshot, classified: a depth, kBlank or kNoMatch. For
    // anything but a depth, `described` tells what the picture is instead.
    int Look(std::string& described) {
        const Image shot = weston->Screenshot();
        const Image window = Crop(shot, picture.left, picture.top, kWindowWidth, kWindowHeight);
        const int depth = Classify(window);
        if (depth < 0) {
            described = Describe(window) + "; the screenshot: " + Keep(shot);
        }
        return depth;
    }
};

// The title is what the program asks the compositor for: WAYLAND_DEBUG logs every request, with
// objects as xdg_toplevel@N (or xdg_toplevel#N in newer libwayland). That the requests are
// Wayland ones, and that the picture is in the compositor's screenshots, which hold Wayland
// clients only (no X server is bridged into it), shows the window is a Wayland one.
// The size is what the screenshot shows: exactly 640 x 480 pixels of picture, framed by the
// decorations and the background, neither of them black.
TEST_P(OnWeston, WindowIsTitledTrisel7At640By480) {
    ASSERT_NO_FATAL_FAILURE(Launch());

    const std::string requests = ReadAll(ErrPath());
    const std::regex setTitle(R"re(xdg_toplevel[@#]\d+\.set_title\("([^"]*)"\))re");
    std::set<std::string> titles;  // some SDL versions set the same title more than once
    for (auto it = std::sregex_iterator(requests.begin(), requests.end(), setTitle);
         it != std::sregex_iterator(); ++it) {
        titles.insert((*it)[1]);
    }
    EXPECT_EQ(titles, std::set<std::string>{"Trisel 7"})
        << "the titles the program set on its Wayland window";

    const Image shot = weston->Screenshot();
    std::vector<std::string> black;
    const auto expectNotBlack = [&](int x, int y, const char* where) {
        if (x >= 0 && y >= 0 && x < shot.width && y < shot.height && shot.At(x, y) == kBlack) {
            black.push_back(std::string(where) + " (" + std::to_string(x) + "," +
                            std::to_string(y) + ")");
        }
    };
    for (int y = picture.top; y < picture.top + kWindowHeight; ++y) {
        expectNotBlack(picture.left - 1, y, "left of the picture");
        expectNotBlack(picture.left + kWindowWidth, y, "right of the picture");
    }
    for (int x = picture.left; x < picture.left + kWindowWidth; ++x) {
        expectNotBlack(x, picture.top - 1, "above the picture");
        expectNotBlack(x, picture.top + kWindowHeight, "below the picture");
    }
    EXPECT_TRUE(black.empty()) << black.size() << " black pixels just outside the 640 x 480 "
                               << "picture at (" << picture.left << "," << picture.top
                               << "), first: " << black.front()
                               << "; the screenshot: " << Keep(shot);
}

// Each depth shows for about a second; a screenshot takes a fraction of that, so each shows in
// several. No screenshot may be anything but one of the six pictures: the compositor shows each
// frame the program commits whole.
TEST_P(OnWeston, ShowsDepthsZeroToFiveInOrderThenHoldsFive) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    std::vector<int> order = {picture.depth};
    std::string wrong;
    std::optional<Clock::time_point> fiveSince;
    const auto deadline = Clock::now() + 40s;
    // Depth 5 must outlast the 50 frames after which a further step would have come.
    while (Clock::now() < deadline && (!fiveSince || Clock::now() - *fiveSince < 3s)) {
        const int depth = Look(wrong);
        if (depth < 0) {
            break;
        }
        if (order.back() != depth) {
            order.push_back(depth);
        }
        if (depth == 5 && !fiveSince) {
            fiveSince = Clock::now();
        }
    }
    EXPECT_EQ(wrong, "") << "a screenshot whose picture is no depth's, after depths "
                         << JoinDepths(order);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(fiveSince && Clock::now() - *fiveSince >= 3s)
        << "depth 5 did not hold for 3 s; depths seen: " << JoinDepths(order);
    EXPECT_TRUE(program->Running()) << program->Describe();
}

// The close button is the right-most of the title bar that libdecor's cairo plugin draws for SDL
// above the picture: 24 pixels high, buttons 32 pixels wide (weston leaves decorations to its
// clients; without a libdecor plugin the window has none). The pointer moves onto the button's
// middle and clicks: X input to weston's window, weston's seat, then the program.
TEST_P(OnWeston, QuitRequestsEndItWithStatusZeroAndNoOutput) {
    ExpectEachQuitEndsCleanly(
        [this] { Launch(); },
        {
            {"SIGTERM", [this] { program->Signal(SIGTERM); }},
            {"a click on the window's close button",
             [this] {
                 const int x = picture.left + kWindowWidth - 16;
                 const int y = picture.top - 12;
                 ASSERT_TRUE(weston->Xdotool({"mousemove", std::to_string(x), std::to_string(y),
                                              "sleep", "0.2", "click", "1"}));
             }},
        },
        [this] { return "; the screenshot: " + Keep(weston->Screenshot()); });
}

// On an output scaled x2, a window of scale 1 asks for the full-resolution drawable: the
// compositor's screenshot, in device pixels, shows every buffer pixel as an exact 2 x 2 block
// (a window drawn at 1 x 1 and enlarged by the compositor would show soft or uneven ones).
TEST(OnScaledWeston, AScaleOneWindowShowsTwoByTwoBlocksOnADoubledOutput) {
    if (Sdl3sLayer()) {
        // Its window on a doubled output counts the size asked for in device pixels: the picture
        // is sharp, one device pixel per buffer pixel, in a window of half the size.
        GTEST_SKIP() << "SDL 3's layer sizes this window in device pixels";
    }
    Weston weston(20s, 2);
    std::vector<std::string> env = weston.ClientEnvironment();
    env.insert(env.end(), {"SDL_RENDER_DRIVER", "SDL_VIDEODRIVER=wayland"});
    ASSERT_TRUE(weston.Xdotool({"mousemove", std::to_string(2 * Weston::kWidth - 1),
                                std::to_string(2 * Weston::kHeight - 1)}));
    Process program({ProgramUnderTest(TRISEL_EXE), "--scale", "1"}, env);
    const auto deadline = Clock::now() + 15s;
    Image shot;
    while (Clock::now() < deadline && program.Running()) {
        shot = weston.Screenshot();
        if (FindPicture(shot, 2)) {
            return;
        }
    }
    program.Wait(1s);
    ADD_FAILURE() << "no picture of 2 x 2 blocks in the screenshots within 15 s; the program: "
                  << program.Describe() << ", its output: " << program.Output()
                  << (shot.width > 0 ? "; the last screenshot: " + Keep(shot) : "");
}

// The probe's buffer colour, dark blue: told apart from the background, the decorations and the
// black bars.
constexpr std::uint32_t kProbeBlue = 0x000040;

// The top-left device pixel of the first 2 x 640 by 2 x 480 area of the probe's blue in `shot`,
// its rows and columns checked at the edges and through the middle.
std::optional<std::pair<int, int>> FindProbe(const Image& shot) {
    const int w = 2 * kWindowWidth;
    const int h = 2 * kWindowHeight;
    for (int top = 0; top + h <= shot.height; ++top) {
        for (int left = 0; left + w <= shot.width; ++left) {
            if (shot.At(left, top) != kProbeBlue) {
                continue;
            }
            bool all = true;
            for (int i = 0; i < w && all; ++i) {
                all = shot.At(left + i, top) == kProbeBlue &&
                      shot.At(left + i, top + h / 2) == kProbeBlue &&
                      shot.At(left + i, top + h - 1) == kProbeBlue;
            }
            for (int j = 0; j < h && all; ++j) {
                all = shot.At(left, top + j) == kProbeBlue &&
                      shot.At(left + w / 2, top + j) == kProbeBlue &&
                      shot.At(left + w - 1, top + j) == kProbeBlue;
            }
            if (all) {
                return std::make_pair(left, top);
            }
        }
    }
    return std::nullopt;
}

// On an output scaled x2 a scale 1 window is 640 x 480 points and 1280 x 960 device pixels, and
// the buffer shows at scale 2 on those. The real pointer, moved by weston's seat to the window
// points that show known buffer pixels, is read by the kit in buffer pixels: points become device
// pixels by the drawable's ratio, and device pixels buffer pixels by the scale. The scale probe
// prints each position it reads.
TEST(OnScaledWeston, ThePointerIsReadInBufferPixelsOnADoubledOutput) {
    if (Sdl3sLayer()) {
        GTEST_SKIP() << "SDL 3's layer sizes this window in device pixels";
    }
    Weston weston(20s, 2);
    std::vector<std::string> env = weston.ClientEnvironment();
    env.insert(env.end(), {"SDL_RENDER_DRIVER", "SDL_VIDEODRIVER=wayland"});
    Process probe({SCALE_PROBE, "--scale", "1"}, env);
    std::optional<std::pair<int, int>> found;
    Image shot;
    const auto deadline = Clock::now() + 15s;
    while (!found && Clock::now() < deadline && probe.Running()) {
        shot = weston.Screenshot();
        found = FindProbe(shot);
    }
    ASSERT_TRUE(found) << "no 1280 x 960 window of the probe's blue in the screenshots within "
                          "15 s; the probe: "
                       << probe.Describe() << ", its output: " << probe.Output()
                       << (shot.width > 0 ? "; the last screenshot: " + Keep(shot) : "");
    const auto [left, top] = *found;
    struct Case {
        const char* what;
        int x, y;  // buffer pixels, each shown at window point (x, y), device pixel (2x, 2y)
    };
    const Case cases[] = {
        {"a pixel in the middle", 320, 240},
        {"away from the diagonal", 100, 50},
        {"the last pixel", 639, 479},
        {"the first pixel", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The X screen is weston's output in device pixels; the middle of the 2 x 2 block.
        ASSERT_TRUE(weston.Xdotool(
            {"mousemove", std::to_string(left + 2 * c.x + 1), std::to_string(top + 2 * c.y + 1)}));
        const std::string want = "mouse " + std::to_string(c.x) + " " + std::to_string(c.y) + "\n";
        const auto limit = Clock::now() + 3s;
        const auto seen = [&] {
            const std::string& out = probe.Output();
            return out.size() >= want.size() &&
                   out.compare(out.size() - want.size(), want.size(), want) == 0;
        };
        while (!seen() && Clock::now() < limit && probe.Running()) {
            probe.Read(50ms);
        }
        const std::string& out = probe.Output();
        EXPECT_TRUE(seen()) << "wanted " << want << "the probe's last lines: "
                            << out.substr(out.size() > 60 ? out.size() - 60 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sdl, OnWeston, ::testing::Values(Route::Asked, Route::Default), RouteName);

}  // namespace
