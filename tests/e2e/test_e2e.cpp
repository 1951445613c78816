#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/Picture.h"
#include "harness/ProgramTest.h"

// The real program on a virtual X display of its own, looked at and driven from outside.
namespace {

using namespace std::chrono_literals;
using namespace harness;
using Clock = std::chrono::steady_clock;

constexpr auto kGrabEvery = 30ms;  // a depth shows for about a second: dozens of grabs each

// Every grab below is compared with the six pictures exactly, so the comparison itself must
// tell one pixel apart.
TEST(Classify, TellsTheSixDepthsApartAndRejectsAnyOtherPixel) {
    for (const Depth& d : Depths()) {
        EXPECT_EQ(Classify(Drawn(d.depth)), d.depth);
    }
    struct Case {
        const char* what;
        std::function<void(Image&)> change;  // applied to the depth 5 picture
        int want;
    };
    const auto set = [](int x, int y, std::uint32_t p) {
        return [=](Image& image) { image.rgb[static_cast<size_t>(y * kWindowWidth + x)] = p; };
    };
    const Case cases[] = {
        {"last column dark", set(639, kRow, kBlack), kNoMatch},
        {"a gap's first column lit", set(3, kRow, kWhite), kNoMatch},
        {"a white pixel off the row", set(0, kRow + 1, kWhite), kNoMatch},
        {"grey instead of white", set(142, kRow, 0xFEFEFE), kNoMatch},
        {"a barely lit background pixel", set(320, 0, 0x000001), kNoMatch},
        {"all black", [](Image& image) { image.rgb.assign(image.rgb.size(), kBlack); }, kBlank},
        {"a smaller window", [](Image& image) { image.height = 479; }, kNoMatch},
    };
    for (const Case& c : cases) {
        Image image = Drawn(5);
        c.change(image);
        EXPECT_EQ(Classify(image), c.want) << c.what;
    }
}

class OnXvfb : public OnXServer {
protected:
    // Starts the program on a new display, with nothing forcing SDL's choices, and waits until
    // its window shows a picture of any depth.
    void Launch() {
        StartServer();
        StartOnServer(ProgramUnderTest(TRISEL_EXE));
        std::string last;
        window = view->WaitForPicture(program->Pid(), 10s, last);
        if (window == 0) {
            program->Wait(1s);
        }
        ASSERT_NE(window, 0u) << "no window with an exact picture within 10 s; last grab: " << last
                              << "; the program: " << program->Describe()
                              << ", its output: " << program->Output();
    }

    // Grabs the window until depth 5 has shown for `hold`, failing on any grab that is no depth's
    // picture. Returns the distinct depths in the order they showed.
    std::vector<int> WatchUntilFiveHeld(std::chrono::milliseconds hold) {
        std::vector<int> order;
        std::string wrong;
        std::optional<Clock::time_point> fiveSince;
        const bool ended = Watch(*view, window, kGrabEvery, 40s, [&](int depth, const Image& i) {
            if (depth < 0) {
                wrong = Describe(i);
                return true;
            }
            if (order.empty() || order.back() != depth) {
                order.push_back(depth);
            }
            if (depth == 5 && !fiveSince) {
                fiveSince = Clock::now();
            }
            return depth != 5 ? order.size() > 6 : Clock::now() - *fiveSince >= hold;
        });
        EXPECT_EQ(wrong, "") << "a grab that is no depth's picture, after depths "
                             << JoinDepths(order);
        EXPECT_TRUE(ended) << "depth 5 did not show for " << hold.count()
                           << " ms; the program: " << program->Describe()
                           << ", depths seen: " << JoinDepths(order);
        return order;
    }
};

TEST_F(OnXvfb, WindowIsTitledTrisel7And640By480) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(view->NetWmName(window), "Trisel 7");
    EXPECT_EQ(view->WmName(window), "Trisel 7");
    EXPECT_EQ(view->Size(window), std::make_pair(640, 480));
}

// Grabbed every 30 ms, each depth shows in dozens of grabs. No grab may be anything but one of
// the six pictures: the program presents each frame in one piece (one image put to the window),
// and the server carries out a grab between two requests, never in the middle of one, so there is
// no torn frame to allow for.
TEST_F(OnXvfb, ShowsDepthsZeroToFiveInOrderThenHoldsFive) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    // Depth 5 must outlast the 50 frames after which a further step would have come.
    const std::vector<int> order = WatchUntilFiveHeld(3s);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(program->Running()) << program->Describe();
}

TEST_F(OnXvfb, QuitRequestsEndItWithStatusZeroAndNoOutput) {
    ExpectEachQuitEndsCleanly([this] { Launch(); },
                              {
                                  {"the window's close button (WM_DELETE_WINDOW)",
                                   [this] { view->RequestClose(window); }},
                                  {"SIGINT", [this] { program->Signal(SIGINT); }},
                                  {"SIGTERM", [this] { program->Signal(SIGTERM); }},
                              });
}

// Input goes through the X server as if from the devices (XTEST): the pointer moves over the
// window and clicks, keys a program might take for "quit" are pressed. This connection listens for
// key presses on the window too, to show the keys really reached it.
TEST_F(OnXvfb, RealMouseAndKeyInputChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    view->ListenForKeys(window);

    const auto [left, top] = view->ScreenPosition(window);
    std::vector<std::string> args = {XDOTOOL};
    for (const auto& [x, y] : {std::pair{5, 5}, {639, 479}, {320, 240}, {100, 240}}) {
        for (const std::string& arg :
             {std::string("mousemove"), std::to_string(left + x), std::to_string(top + y)}) {
            args.push_back(arg);
        }
    }
    // Six keys, two of them with a modifier: eight key presses.
    for (const char* arg : {"click", "1", "click", "3", "key", "--delay", "30", "Escape", "q",
                            "space", "Return", "ctrl+c", "alt+F4"}) {
        args.emplace_back(arg);
    }
    Process xdotool(args, {"DISPLAY=" + server->Display()});

    // The window is grabbed all the while the input goes on, and after it up to depth 5.
    const std::vector<int> order = WatchUntilFiveHeld(500ms);
    ASSERT_TRUE(xdotool.Wait(10s)) << "xdotool did not finish";
    EXPECT_TRUE(xdotool.Exited() && xdotool.ExitCode() == 0) << "xdotool " << xdotool.Describe();
    EXPECT_EQ(view->PointerIn(window), std::make_pair(100, 240)) << "where the pointer ended";
    EXPECT_EQ(view->TakeKeyPresses(), 8) << "key presses that reached the window";
    // The schedule went on from wherever it was, one depth after another, up to 5.
    ASSERT_FALSE(order.empty());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i], order.front() + static_cast<int>(i)) << JoinDepths(order);
    }
    EXPECT_EQ(order.back(), 5);
    ASSERT_TRUE(program->Running()) << "input ended the program: " << program->Describe();
    view->RequestClose(window);
    ExpectCleanEnd("closing the window after the input");
}

// An xdotool command file of its own, removed with this object.
class CommandFile {
public:
    CommandFile() {
        char path[] = "/tmp/trisel-xdotool.XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) {
            throw std::runtime_error("mkstemp failed");
        }
        close(fd);
        path_ = path;
    }
    ~CommandFile() { unlink(path_.c_str()); }
    CommandFile(const CommandFile&) = delete;
    CommandFile& operator=(const CommandFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Real pointer motion over the window, far more of it than one event a frame could take, then a
// close the way a window manager sends it: the program acts on the close within a frame or two,
// not after the motion queued before it, and does not lose it when more motion arrives than
// SDL's queue holds (65,535 events).
TEST_F(OnXvfb, ACloseRightAfterAStormOfPointerMotionEndsItPromptly) {
    struct Case {
        const char* what;
        int moves;
    };
    const Case cases[] = {
        {"5,000 moves", 5000},
        {"70,000 moves, more than SDL's queue holds", 70000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Launch());
        const auto [left, top] = view->ScreenPosition(window);
        CommandFile commands;
        {
            std::ofstream out(commands.Path());
            for (int i = 0; i < c.moves; ++i) {  // every move lands on a new pixel of the window
                out << "mousemove " << left + 1 + i % 637 << ' ' << top + 1 + (i / 637) % 477
                    << '\n';
            }
        }
        Process xdotool({XDOTOOL, commands.Path()}, {"DISPLAY=" + server->Display()});
        ASSERT_TRUE(xdotool.Wait(60s)) << "xdotool did not finish";
        ASSERT_TRUE(xdotool.Exited() && xdotool.ExitCode() == 0) << xdotool.Describe();
        ASSERT_TRUE(program->Running()) << "the motion ended the program: " << program->Describe();

        view->RequestClose(window);
        const auto closed = Clock::now();
        const std::string end = CleanEnd(*program, 2s);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed);
        EXPECT_EQ(end, "") << "after the close";
        std::printf("%s: the program ended %lld ms after the close\n", c.what,
                    static_cast<long long>(took.count()));
    }
}

// Failures before the window exists: the one error line on standard output, then status 1.
TEST(OnXvfbFailure, FailingStartPrintsOneErrorLineAndExitsWithOne) {
    struct Case {
        const char* what;
        bool liveServer;  // whether DISPLAY names a running X server
        std::vector<std::string> env;
        const char* line;  // the whole of standard output
    };
    const Case cases[] = {
        {"X11 driver forced, no X server at DISPLAY",
         false,
         {"SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY", "SDL_RENDER_DRIVER"},
         "Error in CSDL::Init : [^\n]+\n"},
        {"an unknown video driver asked for, a live X display beside it",
         true,
         {"SDL_VIDEODRIVER=no-such-driver", "WAYLAND_DISPLAY", "SDL_RENDER_DRIVER"},
         "Error in CSDL::Init : [^\n]+\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<XServer> server;
        std::vector<std::string> env = c.env;
        if (c.liveServer) {
            server = std::make_unique<XServer>();
            env.push_back("DISPLAY=" + server->Display());
        } else {
            env.push_back("DISPLAY=" + UnusedDisplay());
        }
        Process program({ProgramUnderTest(TRISEL_EXE)}, env);
        ASSERT_TRUE(program.Wait(10s)) << "still running after 10 s";
        EXPECT_TRUE(std::regex_match(program.Output(), std::regex(c.line))) << program.Output();
        EXPECT_TRUE(program.Exited() && program.ExitCode() == 1) << program.Describe();
    }
}

}  // namespace
