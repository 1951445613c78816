// trisel-wine-check PROGRAM.exe SDL-INIT-ERROR.exe
//
// Looks at the Windows build of the program running under Wine on the X display $DISPLAY, where
// Wine's windows are ordinary X windows, and checks what a user would see:
//   - the window is titled "Trisel 7" and its inside is 640 x 480;
//   - it shows depths 0 to 5 in order, each exact (every pixel off the segment black), then
//     holds depth 5;
//   - closed the way a window manager closes it, the program ends with status 0 and prints
//     nothing;
//   - started with --scale 2, the window's inside is 1280 x 960 and shows a depth's picture with
//     every pixel an exact 2 x 2 block;
//   - with SDL_VIDEODRIVER=bogus it prints exactly one line, "Error in CSDL::Init : " and the
//     text SDL itself gives for that failure under the same Wine (SDL-INIT-ERROR.exe makes the
//     same SDL_Init call and prints SDL_GetError()), and ends with status 1.
// The Wine prefix and server are the caller's (WINEPREFIX); every program started here runs
// through `wine` and is killed by its process id if it outlives its check.
//
// Exits with 0 when every check passed, 1 when one failed, 3 when the checks could not run.

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness/Launch.h"
#include "harness/Picture.h"
#include "harness/Process.h"
#include "harness/XView.h"

namespace {

using namespace std::chrono_literals;
using namespace harness;
using Clock = std::chrono::steady_clock;

// Wine starts a program in a second or two, but SDL's default renderer there is Direct3D over
// Wine's OpenGL on a software rasterizer: slow to set up and slow per frame, so depth 5 may take
// a while. The limits are generous; they only bound a run that went wrong.
constexpr auto kFirstPicture = 60s;
constexpr auto kAllDepths = 120s;
constexpr auto kHoldFive = 2s;
constexpr auto kGrabEvery = 100ms;  // a depth shows for 50 frames of at least 20 ms
constexpr auto kEnd = 15s;          // with no window manager Wine waits about 2 s for one

int failures = 0;

void Report(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    std::fflush(stdout);
    failures += ok ? 0 : 1;
}

// The real program's environment: no driver or renderer forced.
const std::vector<std::string> kDefaults = SdlDefaults();

std::string Quoted(const std::string& s) {
    std::string q = "\"";
    for (const char c : s) {
        q += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return q + "\"";
}

void CheckWindowAndPictures(const std::string& program) {
    XView view("");
    Process trisel({"wine", program}, kDefaults);
    std::string last;
    WindowId window = view.WaitForPicture(trisel.Pid(), kFirstPicture, last);
    const bool pictured = window != 0;
    if (!pictured) {
        Report(false, "no window showing one of the six pictures within " +
                          std::to_string(kFirstPicture.count()) + " s; last grab: " + last);
        // The window as it is, for the checks that do not need a picture.
        window = view.WaitForWindow(trisel.Pid(), 1s);
        if (window == 0) {
            trisel.Wait(1s);
            Report(false, "no window at all; the program: " + trisel.Describe() +
                              ", its output: " + Quoted(trisel.Output()));
            return;
        }
    }

    const std::string netName = view.NetWmName(window);
    const std::string wmName = view.WmName(window);
    Report(netName == "Trisel 7" && wmName == "Trisel 7", "window title (_NET_WM_NAME " +
                                                              Quoted(netName) + ", WM_NAME " +
                                                              Quoted(wmName) + ") is \"Trisel 7\"");
    const auto [width, height] = view.Size(window);
    Report(width == 640 && height == 480, "window inside is 640 x 480 (seen " +
                                              std::to_string(width) + " x " +
                                              std::to_string(height) + ")");

    if (pictured) {
        // Every grab must be one of the six pictures, the depths one after the other from 0, and
        // depth 5 must stay.
        std::vector<int> order;
        std::string wrong;
        std::optional<Clock::time_point> fiveSince;
        const auto start = Clock::now();
        const bool ended =
            Watch(view, window, kGrabEvery, kAllDepths, [&](int depth, const Image& i) {
                if (depth < 0) {
                    wrong = "a grab that is no depth's picture: " + Describe(i);
                    return true;
                }
                if (order.empty() ? depth != 0
                                  : depth != order.back() && depth != order.back() + 1) {
                    wrong = "depth " + std::to_string(depth) + " after depths " + JoinDepths(order);
                    return true;
                }
                if (order.empty() || order.back() != depth) {
                    order.push_back(depth);
                }
                if (depth == 5 && !fiveSince) {
                    fiveSince = Clock::now();
                }
                return depth == 5 && Clock::now() - *fiveSince >= kHoldFive;
            });
        std::string timing;
        if (fiveSince) {
            timing = " (depth 5 after " +
                     std::to_string(
                         std::chrono::duration_cast<std::chrono::milliseconds>(*fiveSince - start)
                             .count()) +
                     " ms, then held for " +
                     std::to_string(std::chrono::milliseconds(kHoldFive).count()) + " ms)";
        }
        Report(ended && wrong.empty() && order == std::vector<int>{0, 1, 2, 3, 4, 5},
               "depths " + JoinDepths(order) + " shown in order, each exact" +
                   (wrong.empty() ? "" : "; then " + wrong) +
                   (ended || !wrong.empty() ? "" : "; window gone or time up") + timing);
    }
    Report(trisel.Running(),
           "the program still runs before it is closed (" + trisel.Describe() + ")");

    view.RequestClose(window);
    const auto closed = Clock::now();
    const std::string end = CleanEnd(trisel, kEnd);
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed);
    Report(
        end.empty(),
        "closed through WM_DELETE_WINDOW, the program ended with exit 0 and no "
        "output" +
            (end.empty() ? " after " + std::to_string(after.count()) + " ms" : ": no, it " + end));
}

void CheckScaleTwo(const std::string& program) {
    XView view("");
    Process trisel({"wine", program, "--scale", "2"}, kDefaults);
    const auto deadline = Clock::now() + kFirstPicture;
    std::string seen = "no window";
    WindowId window = 0;
    int depth = kNoMatch;
    while (depth < 0 && Clock::now() < deadline && trisel.Running()) {
        // Looked up again each time: SDL may replace its first window.
        window = view.WaitForWindow(trisel.Pid(), 1s);
        const std::optional<Image> grab = window != 0 ? view.Grab(window) : std::nullopt;
        if (grab) {
            seen = std::to_string(grab->width) + " x " + std::to_string(grab->height);
            if (grab->width == 1280 && grab->height == 960) {
                const Image shown = Shrink(*grab, 0, 0, 2);
                depth = Classify(shown);
                seen += shown.rgb.empty() ? ", not in 2 x 2 blocks" : ", " + Describe(shown);
            }
        }
        std::this_thread::sleep_for(kGrabEvery);
    }
    Report(depth >= 0,
           "--scale 2: a 1280 x 960 window showing a depth in exact 2 x 2 blocks (last "
           "seen: " +
               seen + ")");
    if (window != 0) {
        view.RequestClose(window);
    }
    const std::string end = CleanEnd(trisel, kEnd);
    Report(end.empty(), "--scale 2: closed, the program ended with exit 0 and no output" +
                            (end.empty() ? "" : std::string(": no, it ") + end));
}

void CheckBogusDriver(const std::string& program, const std::string& initError) {
    std::vector<std::string> bogus = kDefaults;
    bogus.emplace_back("SDL_VIDEODRIVER=bogus");

    Process sdl({"wine", initError}, bogus);
    const bool sdlDone = sdl.Wait(kEnd);
    const std::string text = sdl.Output();
    const bool oneLine = !text.empty() && text.find('\n') == text.size() - 1 && text.size() > 1;
    Report(sdlDone && sdl.Exited() && sdl.ExitCode() == 0 && oneLine,
           "SDL_Init with SDL_VIDEODRIVER=bogus fails under Wine with SDL's text " + Quoted(text) +
               " (" + sdl.Describe() + ")");
    if (!oneLine) {
        return;
    }

    Process trisel({"wine", program}, bogus);
    const bool done = trisel.Wait(kEnd);
    const std::string want = "Error in CSDL::Init : " + text;
    Report(done && trisel.Exited() && trisel.ExitCode() == 1 && trisel.Output() == want,
           "with SDL_VIDEODRIVER=bogus the program printed " + Quoted(trisel.Output()) + " (want " +
               Quoted(want) + ") and ended with " + trisel.Describe() + " (want exit 1)");
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROGRAM.exe SDL-INIT-ERROR.exe\n", argv[0]);
        return 3;
    }
    try {
        CheckWindowAndPictures(argv[1]);
        CheckScaleTwo(argv[1]);
        CheckBogusDriver(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::printf("the checks could not run: %s\n", e.what());
        return 3;
    }
    return failures == 0 ? 0 : 1;
}
