#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness/ProgramTest.h"

// The kit's input as real X input reaches it: tools/input-probe, a window on the kit that prints
// what CSystem saw after each Update, driven through the X server (XTest) by xdotool and by
// trisel-xdrive, which sends a press and its release in one flush.
namespace {

using namespace std::chrono_literals;
using namespace harness;
using Clock = std::chrono::steady_clock;

// SDL's scancode for the A key.
constexpr const char* kA = "4";

// One line of the probe's: "frame <n> pressed=... released=... ..." as its fields.
struct Frame {
    long number = -1;
    std::map<std::string, std::string> fields;

    const std::string& operator[](const std::string& name) const {
        static const std::string none = "?";
        const auto it = fields.find(name);
        return it == fields.end() ? none : it->second;
    }
};

std::vector<Frame> Frames(const std::string& output) {
    std::vector<Frame> frames;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        Frame frame;
        if (!(words >> word) || word != "frame" || !(words >> frame.number)) {
            continue;
        }
        while (words >> word) {
            const auto equals = word.find('=');
            if (equals != std::string::npos) {
                frame.fields[word.substr(0, equals)] = word.substr(equals + 1);
            }
        }
        frames.push_back(frame);
    }
    return frames;
}

class Input : public OnXServer {
protected:
    // Starts the probe on the server (which StartServer started), waits for its window and puts
    // the pointer in the middle of it, where the keyboard's input goes too with no window manager
    // (the server's focus follows the pointer).
    void Launch() {
        StartOnServer(INPUT_PROBE_EXE);
        // "ready" once the window that stays is there (SDL may replace its first one).
        const auto deadline = Clock::now() + 10s;
        while (program->Output().find("ready\n") == std::string::npos && Clock::now() < deadline) {
            program->Read(20ms);
        }
        ASSERT_NE(program->Output().find("ready\n"), std::string::npos)
            << "the probe did not get ready within 10 s: " << program->Describe();
        window = view->WaitForWindow(program->Pid(), 10s);
        ASSERT_NE(window, 0u) << "no window within 10 s; the probe: " << program->Describe();
        const auto [left, top] = view->ScreenPosition(window);
        ASSERT_NO_FATAL_FAILURE(
            Run({XDOTOOL, "mousemove", std::to_string(left + 160), std::to_string(top + 120)}));
        std::this_thread::sleep_for(200ms);  // some frames for the program to take the motion
    }

    // Runs a tool on the server to its end; it must succeed.
    void Run(const std::vector<std::string>& argv) {
        Process tool(argv, {"DISPLAY=" + server->Display()});
        ASSERT_TRUE(tool.Wait(10s)) << argv[0] << " did not finish";
        ASSERT_TRUE(tool.Exited() && tool.ExitCode() == 0) << argv[0] << " " << tool.Describe();
    }

    // Reads the probe's output until `done` holds for the frames it printed after the first
    // `from`, or `limit` passes. Returns those frames. The limit only bounds a wait for what
    // should come: it is generous, since a loaded machine runs the probe's frames late.
    std::vector<Frame> FramesUntil(size_t from,
                                   const std::function<bool(const std::vector<Frame>&)>& done,
                                   std::chrono::milliseconds limit = 20s) {
        const auto deadline = Clock::now() + limit;
        std::vector<Frame> frames;
        for (;;) {
            frames = Frames(program->Output());
            frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(
                                                              std::min(from, frames.size())));
            if (done(frames) || Clock::now() >= deadline) {
                return frames;
            }
            program->Read(20ms);
        }
    }
    size_t Printed() { return Frames(program->Output()).size(); }

    // Closes the window and expects the probe's last line to say that nothing is held.
    void ExpectNothingHeldAtTheEnd() {
        view->RequestClose(window);
        ASSERT_TRUE(program->Wait(5s)) << "still running 5 s after the close";
        EXPECT_TRUE(program->Exited() && program->ExitCode() == 0) << program->Describe();
        const std::string& out = program->Output();
        const auto last = out.rfind("end ");
        ASSERT_NE(last, std::string::npos) << out;
        EXPECT_EQ(out.substr(last), "end held=- bheld=-\n");
    }
};

// The characters the frames typed.
int Typed(const std::vector<Frame>& frames) {
    int typed = 0;
    for (const Frame& f : frames) {
        if (f["chars"] != "-") {
            typed += 1 + static_cast<int>(std::count(f["chars"].begin(), f["chars"].end(), ','));
        }
    }
    return typed;
}

std::string Describe(const std::vector<Frame>& frames) {
    std::string s;
    for (const Frame& f : frames) {
        s += "\n  frame " + std::to_string(f.number);
        for (const auto& [name, value] : f.fields) {
            s += " " + name + "=" + value;
        }
    }
    return s.empty() ? " (nothing)" : s;
}

// A key tapped or a button clicked with no time between press and release (both sent through
// XTest in one flush) arrives between two frames: the frame after shows the press and the release
// and nothing held. Five of each, a few frames apart.
TEST_F(Input, ATapWithinOneFrameIsPressedAndReleasedInThatFrame) {
    StartServer();
    ASSERT_NO_FATAL_FAILURE(Launch());
    struct Case {
        const char* what;
        std::vector<std::string> tap;
        const char *pressed, *released, *held, *item;
    };
    const Case cases[] = {
        {"the A key", {XDRIVE, "tap", "key", "a"}, "pressed", "released", "held", kA},
        {"the left button", {XDRIVE, "tap", "button", "1"}, "bpressed", "breleased", "bheld", "1"},
        {"the right button", {XDRIVE, "tap", "button", "3"}, "bpressed", "breleased", "bheld", "3"},
    };
    for (const Case& c : cases) {
        for (int tap = 0; tap < 5; ++tap) {
            SCOPED_TRACE(std::string(c.what) + ", tap " + std::to_string(tap));
            const size_t before = Printed();
            ASSERT_NO_FATAL_FAILURE(Run(c.tap));
            const auto frames = FramesUntil(before, [&](const std::vector<Frame>& f) {
                return !f.empty() && f.back()[c.released] != "-";
            });
            ASSERT_EQ(frames.size(), 1u)
                << "the tap was seen over several frames:" << Describe(frames);
            EXPECT_EQ(frames[0][c.pressed], c.item) << Describe(frames);
            EXPECT_EQ(frames[0][c.released], c.item) << Describe(frames);
            EXPECT_EQ(frames[0][c.held], "-") << Describe(frames);
            std::this_thread::sleep_for(60ms);
        }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectNothingHeldAtTheEnd());
}

// A key held through some 40 frames: pressed in one frame, held through the frames after while
// the system repeats it (each repeat types another "a", none is a new press), released in a later
// frame. The key goes up once the probe has shown it held that long and the repeat has typed
// more a's (the server's repeat starts after 660 ms), however slowly this machine runs frames.
TEST_F(Input, AHeldKeyIsPressedOnceHeldAcrossFramesAndRepeatsOnlyItsCharacter) {
    StartServer();
    ASSERT_NO_FATAL_FAILURE(Launch());
    const size_t before = Printed();
    ASSERT_NO_FATAL_FAILURE(Run({XDOTOOL, "keydown", "a"}));
    const auto heldLongEnough = [](const std::vector<Frame>& f) {
        return !f.empty() && f.back().number > f.front().number + 40 && Typed(f) >= 3;
    };
    const auto held = FramesUntil(before, heldLongEnough, 40s);
    ASSERT_TRUE(heldLongEnough(held))
        << "no 40 frames held with the system's repeat typing within 40 s:" << Describe(held);
    ASSERT_NO_FATAL_FAILURE(Run({XDOTOOL, "keyup", "a"}));
    const auto frames = FramesUntil(before, [](const std::vector<Frame>& f) {
        return !f.empty() && f.back()["released"] == kA;
    });
    ASSERT_GE(frames.size(), 2u) << Describe(frames);
    EXPECT_EQ(frames.front()["pressed"], kA) << Describe(frames);
    EXPECT_EQ(frames.front()["held"], kA) << Describe(frames);
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        if (i > 0) {
            EXPECT_EQ(f["pressed"], "-") << "a repeat counted as a press:" << Describe(frames);
        }
        if (i + 1 < frames.size()) {
            EXPECT_EQ(f["held"], kA) << Describe(frames);
            EXPECT_EQ(f["released"], "-") << Describe(frames);
        }
        if (f["chars"] != "-") {
            EXPECT_NE(f["chars"].find("61"), std::string::npos) << Describe(frames);
        }
    }
    EXPECT_EQ(frames.back()["released"], kA) << Describe(frames);
    EXPECT_EQ(frames.back()["held"], "-") << Describe(frames);
    ASSERT_NO_FATAL_FAILURE(ExpectNothingHeldAtTheEnd());
}

// Text follows the keyboard layout: with a German layout set before the program starts, the keys
// that type y ; ' [ - on a US keyboard type z ö ä ü ß. The keys are sent by their keycodes, looked
// up while the layout is still the US one. A first non-ASCII key after the layout change can be
// lost on the way (an X server matter), so one ö is typed first and not counted.
TEST_F(Input, TypedTextFollowsAGermanLayout) {
    StartServer();
    std::vector<std::string> keys = {XDOTOOL, "key", "--delay", "30"};
    for (const char* name : {"y", "semicolon", "apostrophe", "bracketleft", "minus"}) {
        const int code = view->Keycode(name);
        ASSERT_GE(code, 10) << "no key types " << name << " on the US layout";
        keys.push_back(std::to_string(code));
    }
    ASSERT_NO_FATAL_FAILURE(Run({SETXKBMAP, "-display", server->Display(), "de"}));
    ASSERT_NO_FATAL_FAILURE(Launch());

    size_t before = Printed();
    ASSERT_NO_FATAL_FAILURE(Run({XDOTOOL, "key", "odiaeresis"}));  // the warm-up
    const auto anyFrame = [](const std::vector<Frame>& f) { return !f.empty(); };
    FramesUntil(before, anyFrame, 2s);

    before = Printed();
    ASSERT_NO_FATAL_FAILURE(Run(keys));
    std::string chars;
    const auto frames = FramesUntil(before, [&chars](const std::vector<Frame>& f) {
        chars.clear();
        for (const Frame& frame : f) {
            if (frame["chars"] != "-") {
                chars += (chars.empty() ? "" : ",") + frame["chars"];
            }
        }
        return chars.size() >= std::string("7A,F6,E4,FC,DF").size();
    });
    EXPECT_EQ(chars, "7A,F6,E4,FC,DF") << "code points typed; the probe saw:" << Describe(frames);
    ASSERT_NO_FATAL_FAILURE(ExpectNothingHeldAtTheEnd());
}

// A key held while the keyboard focus moves to another window is released in the frame that sees
// the focus go; its real release, which reaches the other window, changes nothing after.
TEST_F(Input, FocusMovedAwayReleasesAHeldKey) {
    StartServer();
    const WindowId decoy = view->CreateDecoy();
    ASSERT_NO_FATAL_FAILURE(Launch());
    size_t before = Printed();
    ASSERT_NO_FATAL_FAILURE(Run({XDOTOOL, "keydown", "a"}));
    auto frames = FramesUntil(before, [](const std::vector<Frame>& f) { return !f.empty(); });
    ASSERT_EQ(frames.size(), 1u) << Describe(frames);
    ASSERT_EQ(frames[0]["held"], kA) << Describe(frames);

    before = Printed();
    ASSERT_NO_FATAL_FAILURE(Run({XDOTOOL, "windowfocus", "--sync", std::to_string(decoy)}));
    frames = FramesUntil(before, [](const std::vector<Frame>& f) {
        return !f.empty() && f.back()["released"] == kA;
    });
    ASSERT_FALSE(frames.empty()) << "the focus went and the key stayed held";
    EXPECT_EQ(frames.back()["released"], kA) << Describe(frames);
    EXPECT_EQ(frames.back()["held"], "-") << Describe(frames);

    before = Printed();
    ASSERT_NO_FATAL_FAILURE(Run({XDOTOOL, "keyup", "a"}));
    std::this_thread::sleep_for(200ms);
    const auto never = [](const std::vector<Frame>&) { return false; };
    frames = FramesUntil(before, never, 200ms);
    EXPECT_TRUE(frames.empty()) << "the release in the other window reached the program:"
                                << Describe(frames);
    ASSERT_NO_FATAL_FAILURE(ExpectNothingHeldAtTheEnd());
}

// A drag that leaves the window: SDL keeps the mouse captured while the button is held, so the
// button stays held with the pointer outside and is released only when the user lets go.
TEST_F(Input, ADragOutsideTheWindowKeepsTheButtonHeldUntilItsRelease) {
    StartServer();
    ASSERT_NO_FATAL_FAILURE(Launch());
    size_t before = Printed();
    ASSERT_NO_FATAL_FAILURE(Run({XDOTOOL, "mousedown", "1"}));
    auto frames = FramesUntil(before, [](const std::vector<Frame>& f) { return !f.empty(); });
    ASSERT_EQ(frames.size(), 1u) << Describe(frames);
    ASSERT_EQ(frames[0]["bheld"], "1") << Describe(frames);

    before = Printed();
    ASSERT_NO_FATAL_FAILURE(Run({XDOTOOL, "mousemove", "1000", "750"}));
    ASSERT_FALSE(view->PointerIn(window).has_value()) << "the pointer is still over the window";
    const auto never = [](const std::vector<Frame>&) { return false; };
    frames = FramesUntil(before, never, 300ms);
    EXPECT_TRUE(frames.empty()) << "leaving the window in a drag released the button:"
                                << Describe(frames);

    ASSERT_NO_FATAL_FAILURE(Run({XDOTOOL, "mouseup", "1"}));
    frames = FramesUntil(before, [](const std::vector<Frame>& f) { return !f.empty(); });
    ASSERT_EQ(frames.size(), 1u) << Describe(frames);
    EXPECT_EQ(frames[0]["breleased"], "1") << Describe(frames);
    EXPECT_EQ(frames[0]["bheld"], "-") << Describe(frames);
    ASSERT_NO_FATAL_FAILURE(ExpectNothingHeldAtTheEnd());
}

}  // namespace
