#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/Child.h"
#include "harness/XCursor.h"
#include "harness/XServer.h"
#include "harness/XView.h"
#include "image/CImage.h"
#include "screen/CScreen.h"

// The window's look as the X server holds it: the mouse cursor CScreen::SetCursor makes, read back
// through XFixes at the window's scale and after a resize changes it, hidden and reset; the title
// and the icon, read back from the window's properties. Each case runs the screen in a child
// process on an Xvfb of its own, reads the server from there and prints what it saw as
// "step|what" lines, which the test holds to what the screen promises.
namespace {

using namespace std::chrono_literals;
using namespace harness;
using Clock = std::chrono::steady_clock;

constexpr int kW = 64;  // the buffer
constexpr int kH = 48;

// Three by two, its alpha and colours told apart: opaque, half and quarter alpha with colours
// over the alpha (no premultiplied pixel has them), and no alpha at all with a colour left in.
const std::uint32_t kFixture[] = {0xFFFF0000, 0xFF00FF00, 0x80FFFFFF,
                                  0x40FF8000, 0x00123456, 0xFF0000FF};
constexpr int kFixtureW = 3;
constexpr int kFixtureH = 2;
constexpr int kHotX = 2;  // the last pixel: a hot spot on the image's far edge is inside it
constexpr int kHotY = 1;

CImage Fixture() {
    CImage image(kFixtureW, kFixtureH);
    for (int i = 0; i < kFixtureW * kFixtureH; ++i) {
        image.PutPixel(i % kFixtureW, i / kFixtureW, CColor(kFixture[i]));
    }
    return image;
}

// An ARGB pixel as a Render cursor holds it, and as XFixes gives it back: each colour times
// alpha / 255, rounded. SDL's X11 code premultiplies the image it is given.
std::uint32_t Premultiplied(std::uint32_t p) {
    const std::uint32_t a = p >> 24;
    const auto times = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | times((p >> 16) & 0xFF) << 16 | times((p >> 8) & 0xFF) << 8 | times(p & 0xFF);
}

// The fixture as the server shows it for a cursor at `scale`: each pixel a scale x scale block,
// the hot spot scaled with it, premultiplied.
std::string Expected(int scale) {
    CursorImage c;
    c.width = kFixtureW * scale;
    c.height = kFixtureH * scale;
    c.hotX = kHotX * scale;
    c.hotY = kHotY * scale;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            c.argb.push_back(Premultiplied(kFixture[(y / scale) * kFixtureW + x / scale]));
        }
    }
    return c.Describe();
}

// What the server shows for a hidden cursor: SDL hides it by setting an invisible one of its own,
// one pixel with nothing in its mask.
const char* const kHidden = "1x1 hot 0,0: 00000000";

// The child's side: the window of this process, the pointer in it, and the cursor read back.
class Reader {
public:
    explicit Reader(const std::string& display) : view(display), cursors(display) {}

    // This process's window, once mapped, with the pointer moved into it; false after 5 s.
    bool FindWindow() {
        window = view.WaitForWindow(getpid(), 5s);
        if (window == 0) {
            return false;
        }
        view.WarpPointer(window, 5, 5);
        return true;
    }

    // Prints "step|<the cursor>". With `changed`, the cursor is awaited: up to 3 s for the
    // server to show another than the last one printed, then 100 ms more for SDL to have done.
    // Without, it is read after 300 ms, in which a change would have come.
    void Print(const char* step, bool changed) {
        const auto deadline = Clock::now() + 3s;
        std::optional<CursorImage> now = cursors.Now();
        if (changed) {
            while ((!now || now->serial == serial) && Clock::now() < deadline) {
                std::this_thread::sleep_for(10ms);
                SDL_PumpEvents();
                now = cursors.Now();
            }
            std::this_thread::sleep_for(100ms);
        } else {
            std::this_thread::sleep_for(300ms);
        }
        SDL_PumpEvents();
        now = cursors.Now();
        if (now) {
            serial = now->serial;
        }
        std::printf("%s|%s\n", step, now ? now->Describe().c_str() : "<no cursor>");
        std::fflush(stdout);
    }

    // Whether the cursor shown is still the one Print last saw: the same serial.
    bool Unchanged() {
        const std::optional<CursorImage> now = cursors.Now();
        return now && now->serial == serial;
    }

    XView view;
    XCursorView cursors;
    WindowId window = 0;
    unsigned long serial = 0;
};

// Resizes the window to w x h and presents until the screen's scale is `scale`, up to 3 s;
// prints "<step> scale|N" with the scale reached.
void ResizeTo(CScreen& s, int w, int h, int scale, const char* step) {
    SDL_SetWindowSize(s.window, w, h);
    const auto deadline = Clock::now() + 3s;
    do {
        SDL_PumpEvents();
        s.Present();
        std::this_thread::sleep_for(10ms);
    } while (s.scale != scale && Clock::now() < deadline);
    std::printf("%s scale|%d\n", step, s.scale);
}

// "step|what" lines into a map.
std::map<std::string, std::string> Steps(const std::string& out) {
    std::map<std::string, std::string> steps;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t bar = line.find('|');
        steps[line.substr(0, bar)] = bar == std::string::npos ? "" : line.substr(bar + 1);
    }
    return steps;
}

// Runs body with a screen not opened yet in a child process (child::Run) whose environment is the
// server's display, nothing forcing SDL's choices.
child::Result WithScreen(const std::string& display, std::chrono::milliseconds limit,
                         const std::function<void(CScreen&)>& body) {
    return child::Run(
        [&display, &body] {
            std::freopen("/dev/null", "w", stderr);  // Mesa's remarks
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("SDL_RENDER_DRIVER");
            CScreen s;
            body(s);
        },
        limit);
}

// Through a resizable window at scale 1: bad images refused and the cursor left, the fixture at
// scale 1, left alone while frames go by, made again at each new scale a resize brings, hidden,
// made again while hidden and shown, and back to the system's.
TEST(ScreenCursor, TheImageAtTheWindowsScaleRebuiltWhenTheScaleChanges) {
    XServer server;
    const std::string display = server.Display();
    const child::Result r = WithScreen(display, 60s, [&display](CScreen& s) {
        s.Open("Trisel cursor", kW, kH, CScreen::Options{1, true, false});
        s.CreateBuffer();
        s.Clear(CColor(0, 0, 64, 255));
        s.Present();
        Reader reader(display);
        if (!reader.FindWindow()) {
            std::printf("<no window>\n");
            return;
        }
        reader.Print("system", false);
        const CImage image = Fixture();
        std::printf("refused|%d%d%d%d%d%d\n", s.SetCursor(CImage(), 0, 0),
                    s.SetCursor(image, kFixtureW, 0), s.SetCursor(image, 0, kFixtureH),
                    s.SetCursor(image, -1, 0), s.SetCursor(image, 0, -1),
                    s.SetCursor(CImage(0, 5), 0, 0));
        reader.Print("after the refused", false);
        std::printf("set|%d\n", s.SetCursor(image, kHotX, kHotY));
        reader.Print("scale 1", true);
        for (int i = 0; i < 10; ++i) {
            s.Present();
            std::this_thread::sleep_for(10ms);
        }
        std::printf("frames later, the same cursor|%d\n", reader.Unchanged());
        ResizeTo(s, 2 * kW, 2 * kH, 2, "resized");
        reader.Print("resized to scale 2", true);
        ResizeTo(s, 3 * kW + 7, 3 * kH + 3, 3, "resized again");
        reader.Print("resized to scale 3", true);
        s.ShowCursor(false);
        reader.Print("hidden", true);
        ResizeTo(s, 2 * kW + 1, 2 * kH, 2, "resized while hidden");
        s.ShowCursor(true);
        reader.Print("shown again", true);
        s.ResetCursor();
        reader.Print("reset", true);
        s.Close();
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.Describe() << "\n" << r.out;
    std::map<std::string, std::string> steps = Steps(r.out);
    ASSERT_EQ(steps.count("<no window>"), 0u);
    const std::string system = steps["system"];
    ASSERT_FALSE(system.empty()) << r.out;
    EXPECT_EQ(steps["refused"], "000000") << "a bad image or hot spot is refused";
    EXPECT_EQ(steps["after the refused"], system) << "a refused image leaves the cursor";
    EXPECT_EQ(steps["set"], "1");
    EXPECT_EQ(steps["scale 1"], Expected(1));
    EXPECT_EQ(steps["frames later, the same cursor"], "1") << "made again with nothing changed";
    EXPECT_EQ(steps["resized scale"], "2");
    EXPECT_EQ(steps["resized to scale 2"], Expected(2));
    EXPECT_EQ(steps["resized again scale"], "3");
    EXPECT_EQ(steps["resized to scale 3"], Expected(3));
    EXPECT_EQ(steps["hidden"], kHidden);
    EXPECT_EQ(steps["resized while hidden scale"], "2");
    EXPECT_EQ(steps["shown again"], Expected(2)) << "made again while hidden, shown";
    EXPECT_EQ(steps["reset"], system) << "back to the system's cursor";
}

// The cursor at the scale the window opens with, before any Present: a plain window is scale 1.
TEST(ScreenCursor, TheImageAtTheScaleTheWindowOpensWith) {
    struct Case {
        const char* what;
        bool options;
        int scale;
    };
    const Case cases[] = {
        {"a plain window", false, 1},
        {"opened at scale 2", true, 2},
        {"opened at scale 3", true, 3},
    };
    XServer server(10s, "1024x768");
    const std::string display = server.Display();
    for (const Case& c : cases) {
        const child::Result r = WithScreen(display, 30s, [&display, &c](CScreen& s) {
            if (c.options) {
                s.Open("Trisel cursor", kW, kH, CScreen::Options{c.scale, false, false});
            } else {
                s.Open("Trisel cursor", kW, kH);
            }
            Reader reader(display);
            if (!reader.FindWindow()) {
                std::printf("<no window>\n");
                return;
            }
            reader.Print("system", false);
            std::printf("set|%d\n", s.SetCursor(Fixture(), kHotX, kHotY));
            reader.Print("cursor", true);
            s.Close();
        });
        ASSERT_TRUE(r.exited && r.status == 0) << c.what << ": " << r.Describe() << "\n" << r.out;
        std::map<std::string, std::string> steps = Steps(r.out);
        EXPECT_EQ(steps["set"], "1") << c.what;
        EXPECT_EQ(steps["cursor"], Expected(c.scale)) << c.what;
    }
}

// UTF-8 titles of every width, as _NET_WM_NAME holds them.
const char* const kTitles[] = {"Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e \u00c6r\u00f8sk\u00f8bing",
                               "\u65e5\u672c\u8a9e\u306e\u30bf\u30a4\u30c8\u30eb \u5317\u4eac",
                               "Trisel \u2605 \u03a9 \u00a9"};

// "w h pixel...": _NET_WM_ICON's cardinals, the pixels in hex.
std::string IconText(const std::vector<std::uint32_t>& cardinals) {
    std::string out;
    char text[16];
    for (std::size_t i = 0; i < cardinals.size(); ++i) {
        std::snprintf(text, sizeof text, i < 2 ? "%u" : "%08X",
                      static_cast<unsigned>(cardinals[i]));
        out += (i == 0 ? "" : " ") + std::string(text);
    }
    return out;
}

// The title and the icon as the window's properties hold them: every title exactly, a null one
// leaving the last; the icon's size and its pixels exactly as the image's, alpha and the colour
// under no alpha kept (_NET_WM_ICON is not premultiplied), an empty image leaving the last.
TEST(ScreenWindow, TitleAndIconAsTheXServerHoldsThem) {
    XServer server;
    const std::string display = server.Display();
    const child::Result r = WithScreen(display, 30s, [&display](CScreen& s) {
        s.Open("Trisel 7", kW, kH);
        XView view(display);
        const WindowId window = view.WaitForWindow(getpid(), 5s);
        if (window == 0) {
            std::printf("<no window>\n");
            return;
        }
        // Up to 3 s for `read` to give something other than `before`, SDL's events taken
        // meanwhile as a frame loop takes them (which sends what SDL has queued for the
        // server).
        const auto awaited = [](const auto& read, const auto& before) {
            const auto deadline = Clock::now() + 3s;
            auto now = read();
            while (now == before && Clock::now() < deadline) {
                SDL_PumpEvents();
                std::this_thread::sleep_for(10ms);
                now = read();
            }
            return now;
        };
        const auto title = [&view, window] { return view.NetWmName(window); };
        const auto icon = [&view, window] { return IconText(view.NetWmIcon(window)); };
        std::printf("opened|%s\n", title().c_str());
        for (int i = 0; i < 3; ++i) {
            const std::string before = title();
            s.SetTitle(kTitles[i]);
            std::printf("title %d|%s\n", i, awaited(title, before).c_str());
        }
        s.SetTitle(nullptr);
        SDL_PumpEvents();
        std::this_thread::sleep_for(300ms);
        std::printf("after null|%s\n", title().c_str());

        std::printf("no icon|%s\n", icon().c_str());
        std::printf("set|%d\n", s.SetIcon(Fixture()));
        std::printf("icon|%s\n", awaited(icon, std::string()).c_str());
        std::printf("empty set|%d\n", s.SetIcon(CImage()));
        SDL_PumpEvents();
        std::this_thread::sleep_for(300ms);
        std::printf("after empty|%s\n", icon().c_str());
        CImage other(1, 2);
        other.PutPixel(0, 0, CColor(0x01020304u));
        other.PutPixel(0, 1, CColor(0xFEFDFCFBu));
        const std::string before = icon();
        std::printf("other set|%d\n", s.SetIcon(other));
        std::printf("other|%s\n", awaited(icon, before).c_str());
        s.Close();
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.Describe() << "\n" << r.out;
    std::map<std::string, std::string> steps = Steps(r.out);
    ASSERT_EQ(steps.count("<no window>"), 0u);
    EXPECT_EQ(steps["opened"], "Trisel 7");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(steps["title " + std::to_string(i)], kTitles[i]);
    }
    EXPECT_EQ(steps["after null"], kTitles[2]) << "a null title leaves the last";
    EXPECT_EQ(steps["no icon"], "");
    EXPECT_EQ(steps["set"], "1");
    const std::string fixture = "3 2 FFFF0000 FF00FF00 80FFFFFF 40FF8000 00123456 FF0000FF";
    EXPECT_EQ(steps["icon"], fixture);
    EXPECT_EQ(steps["empty set"], "0");
    EXPECT_EQ(steps["after empty"], fixture) << "an empty image leaves the icon";
    EXPECT_EQ(steps["other set"], "1");
    EXPECT_EQ(steps["other"], "1 2 01020304 FEFDFCFB");
}

}  // namespace
