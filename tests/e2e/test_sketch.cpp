#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness/Picture.h"
#include "harness/ProgramTest.h"
#include "harness/SdlLayer.h"
#include "harness/Sketch.h"

// The example program examples/sketch.cpp, as the package_example_build test built it against the
// installed kit: started on a virtual X display of its own and driven with real X input from
// xdotool (pointer moves, button presses, wheel notches, typed digits, keys). After every step the
// whole window is compared, pixel for pixel, with the strokes the header comment of sketch.cpp
// promises (harness/Sketch.h).
namespace {

using namespace std::chrono_literals;
using namespace harness;
using sketch::Model;
using Clock = std::chrono::steady_clock;

class Sketch : public OnXServer {
protected:
    Model model;
    int left = 0;
    int top = 0;

    void Launch() {
        StartServer();
        StartOnServer(SKETCH_EXE);
        window = view->WaitForWindow(program->Pid(), 10s);
        ASSERT_NE(window, 0u) << "no window within 10 s; the program: " << program->Describe();
        ASSERT_NO_FATAL_FAILURE(ExpectShows("at the start"));
        std::tie(left, top) = view->ScreenPosition(window);
    }

    void Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), XDOTOOL);
        Process xdotool(args, {"DISPLAY=" + server->Display()});
        ASSERT_TRUE(xdotool.Wait(10s)) << "xdotool did not finish";
        ASSERT_TRUE(xdotool.Exited() && xdotool.ExitCode() == 0)
            << "xdotool " << xdotool.Describe();
    }
    // Moves the pointer to (x, y) in the window's coordinates, which may lie outside it.
    void Move(int x, int y) {
        ASSERT_NO_FATAL_FAILURE(
            Xdotool({"mousemove", std::to_string(left + x), std::to_string(top + y)}));
    }

    // Grabs the window until it shows the model's picture, for up to 5 s. SDL may replace its
    // first window while it sets up the renderer, so a window that went away is looked up again.
    void ExpectShows(const std::string& when) {
        const Image want = model.Picture();
        const auto deadline = Clock::now() + 5s;
        std::string last = "no grab";
        while (Clock::now() < deadline) {
            if (view->Size(window).first == 0) {
                window = view->WaitForWindow(program->Pid(), 1s);
                continue;
            }
            const std::optional<Image> seen = view->Grab(window);
            if (seen) {
                last = Difference(*seen, want);
                if (last.empty()) {
                    return;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        FAIL() << "the window " << when
               << " did not show the strokes within 5 s; last grab: " << last
               << "; the program: " << program->Describe();
    }
    // After `settle`, the window still shows the model's picture: nothing was drawn meanwhile.
    void ExpectStill(const std::string& when, std::chrono::milliseconds settle = 300ms) {
        std::this_thread::sleep_for(settle);
        const std::optional<Image> seen = view->Grab(window);
        ASSERT_TRUE(seen.has_value()) << "the window went away " << when;
        EXPECT_EQ(Difference(*seen, model.Picture()), "") << when;
    }
};

TEST_F(Sketch, OpensTitledTriselSketchWithTheWhiteSwatchOnBlack) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    EXPECT_EQ(view->NetWmName(window), "Trisel sketch");
    EXPECT_EQ(view->Size(window), std::make_pair(640, 480));
}

// One session through every rule of the header comment, the window compared after each step.
TEST_F(Sketch, DrawsExactlyTheStrokesItsInputMakes) {
    ASSERT_NO_FATAL_FAILURE(Launch());

    // SDL drops a press it takes within 10 ms of the window taking the keyboard focus (the click
    // that focused it), and with no window manager the window takes the focus itself as it shows,
    // in a frame that may come after the first picture. A notch away from the user and one back,
    // each seen, show frames past that. (Wheel notches are never dropped.)
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "4"}));
    model.colour = 1;
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after a first notch away from the user"));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "5"}));
    model.colour = 0;
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after a first notch toward the user"));

    // A white stroke of width 1 following the pointer, out of the window and back: the drag stays
    // the program's (SDL captures the mouse) and the point outside is clamped to the margin.
    ASSERT_NO_FATAL_FAILURE(Move(100, 100));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mousedown", "1"}));
    model.strokes.push_back({0, 1, {{100, 100}}});
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after the left press: a dot"));
    for (const auto& [x, y] : {std::pair{300, 150}, {250, 400}, {-100, 300}, {150, 479}}) {
        if (x < 0 && Sdl3sLayer()) {
            // SDL 3's layer adds a position of its own where the pointer comes back in, so the
            // stroke's way back differs by a point; its drag out of the window is tested apart.
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(Move(x, y));
        model.strokes.back().points.push_back(Model::Clamped(x, y));
        ASSERT_NO_FATAL_FAILURE(
            ExpectShows("with the stroke at " + std::to_string(x) + "," + std::to_string(y)));
    }
    // The release, then one notch away from the user (red). The swatch turning red shows a frame
    // that took the release (the notch came after it), so the pointer moving on after that draws
    // nothing. (A stroke takes the pointer once a frame: a move in the frame of the release would
    // still be added.)
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mouseup", "1"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "4"}));
    model.colour = 1;
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after a notch away from the user"));
    ASSERT_NO_FATAL_FAILURE(Move(500, 300));
    ASSERT_NO_FATAL_FAILURE(ExpectStill("after the release: the pointer alone draws nothing"));

    // Width 3 typed, then three notches toward the user (magenta).
    ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "3"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "--repeat", "3", "--delay", "30", "5"}));
    model.colour = 6;
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after three notches toward the user"));

    // A magenta stroke of width 3 out to the bottom-right corner (clamped).
    ASSERT_NO_FATAL_FAILURE(Move(400, 100));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mousedown", "1"}));
    model.strokes.push_back({6, 3, {{400, 100}}});
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after the second press"));
    for (const auto& [x, y] : {std::pair{600, 50}, {639, 479}}) {
        ASSERT_NO_FATAL_FAILURE(Move(x, y));
        model.strokes.back().points.push_back(Model::Clamped(x, y));
        ASSERT_NO_FATAL_FAILURE(ExpectShows("with the second stroke at " + std::to_string(x)));
    }
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mouseup", "1"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "4"}));
    model.colour = 7;
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after the second release and a notch (orange)"));

    // A click makes a one-point stroke; Backspace takes it away again.
    ASSERT_NO_FATAL_FAILURE(Move(500, 250));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "1"}));
    model.strokes.push_back({7, 3, {{500, 250}}});
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after a click"));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "BackSpace"}));
    model.strokes.pop_back();
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after Backspace"));

    // Width 9 from the top-right corner to the top-left one, both clamped: (635, 4) to (4, 4), its
    // end under the swatch. 0 and a letter typed change nothing. (The press is where its dot can
    // be seen: a dot at (4, 4) would lie wholly under the swatch, and a move in the frame of the
    // press would start the stroke there.)
    ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "90a"}));
    ASSERT_NO_FATAL_FAILURE(Move(639, 0));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mousedown", "1"}));
    model.strokes.push_back({7, 9, {{635, 4}}});
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after a press in the top-right corner"));
    ASSERT_NO_FATAL_FAILURE(Move(0, 0));
    model.strokes.back().points.push_back({4, 4});
    ASSERT_NO_FATAL_FAILURE(ExpectShows("with the wide stroke"));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mouseup", "1"}));

    // The right button clears every stroke; the colour stays.
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "3"}));
    model.strokes.clear();
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after the right click"));

    // Escape ends it: status 0, nothing printed.
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
    ExpectCleanEnd("Escape");
}

}  // namespace
