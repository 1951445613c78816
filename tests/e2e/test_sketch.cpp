#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "harness/Files.h"
#include "harness/Picture.h"
#include "harness/ProgramTest.h"
#include "harness/SdlLayer.h"
#include "harness/Sketch.h"
#include "harness/XCursor.h"
#include "image/CImage.h"

// The example program examples/sketch.cpp, as the package_example_build test built it against the
// installed kit: started on a virtual X display of its own and driven with real X input from
// xdotool (pointer moves, button presses, wheel notches, typed digits, keys). After every step the
// whole window is compared, pixel for pixel, with the strokes and the status text the header
// comment of sketch.cpp promises (harness/Sketch.h); what S saves is read back with CImage::Load.
namespace {

using namespace std::chrono_literals;
using namespace harness;
using sketch::Model;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

class Sketch : public OnXServer {
protected:
    Model model;
    int left = 0;
    int top = 0;

    // Starts the program, in `folder` when one is named (through env -C, which runs it in the
    // same process, so that its window is found by its process id).
    void Launch(const fs::path& folder = {}) {
        StartServer();
        if (folder.empty()) {
            StartOnServer(SKETCH_EXE);
        } else {
            Start({"env", "-C", folder.string(), SKETCH_EXE}, OnXDisplay(server->Display()));
        }
        window = view->WaitForWindow(program->Pid(), 10s);
        ASSERT_NE(window, 0u) << "no window within 10 s; the program: " << program->Describe();
        ASSERT_NO_FATAL_FAILURE(ExpectShows("at the start"));
        std::tie(left, top) = view->ScreenPosition(window);
    }

    void Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), XDOTOOL);
        RunOnServer(args);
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
        std::string last;
        if (GrabUntil(5s, last, [&](const Image& seen) { return Difference(seen, want); })) {
            return;
        }
        FAIL() << "the window " << when
               << " did not show the strokes within 5 s; last grab: " << last
               << "; the program: " << program->Describe();
    }
    // Waits up to 3 s for the mouse cursor over the window to be the model's brush: width x width
    // in the current colour, opaque, its hot spot on the pixel of offset 0; then the same cursor
    // for five frames more, not made again in each.
    void ExpectCursor(const std::string& when) {
        CursorImage want;
        want.width = want.height = model.width;
        want.hotX = want.hotY = (model.width - 1) / 2;
        want.argb.assign(static_cast<std::size_t>(model.width * model.width),
                         0xFF000000u | sketch::kPalette[model.colour]);
        XCursorView cursors(server->Display());
        const auto deadline = Clock::now() + 3s;
        std::string last = "none";
        do {
            if (const std::optional<CursorImage> seen = cursors.Now()) {
                last = seen->Describe();
                if (last == want.Describe()) {
                    std::this_thread::sleep_for(100ms);
                    const std::optional<CursorImage> later = cursors.Now();
                    EXPECT_TRUE(later && later->serial == seen->serial)
                        << "the cursor " << when << " was made again with nothing changed";
                    return;
                }
            }
            std::this_thread::sleep_for(10ms);
        } while (Clock::now() < deadline);
        ADD_FAILURE() << "the cursor " << when << ": " << last << "; want " << want.Describe();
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
    ExpectCursor("at the start: white, width 1");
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
    model.width = 3;
    model.colour = 6;
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after three notches toward the user"));
    ExpectCursor("magenta, width 3");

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
    model.width = 9;
    model.strokes.push_back({7, 9, {{635, 4}}});
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after a press in the top-right corner"));
    ASSERT_NO_FATAL_FAILURE(Move(0, 0));
    model.strokes.back().points.push_back({4, 4});
    ASSERT_NO_FATAL_FAILURE(ExpectShows("with the wide stroke"));
    ExpectCursor("orange, width 9");
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mouseup", "1"}));

    // The right button clears every stroke; the colour stays.
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "3"}));
    model.strokes.clear();
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after the right click"));

    // Escape ends it: status 0, nothing printed.
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
    ExpectCleanEnd("Escape");
}

// S saves the frame as the window shows it to sketch.png in the working directory, and the
// message under the status says so until the strokes, the colour or the width change.
TEST_F(Sketch, SavesItsPictureOnSAndSaysSoUntilThePictureChanges) {
    const Folder folder("trisel-sketch-");
    const fs::path file = folder.Path() / sketch::kSaveFile;
    ASSERT_NO_FATAL_FAILURE(Launch(folder.Path()));
    // Frames past the window's taking the focus, as above: a press before may be dropped.
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "4"}));
    model.colour = 1;
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after a first notch away from the user"));

    // What the saved file must hold: the model's picture as it is now, every pixel opaque.
    const auto expectSaved = [&](const std::string& when) {
        std::string error;
        const CImage saved = CImage::Load(file.c_str(), &error);
        ASSERT_EQ(error, "") << when << ": " << file << " does not load";
        Image seen{saved.Width(), saved.Height(), {}};
        int translucent = 0;
        for (int y = 0; y < saved.Height(); ++y) {
            for (int x = 0; x < saved.Width(); ++x) {
                const CColor p = saved.GetPixel(x, y);
                seen.rgb.push_back(p.Argb() & 0xFFFFFFu);
                translucent += p.a != 255;
            }
        }
        EXPECT_EQ(Difference(seen, model.Picture()), "") << when;
        EXPECT_EQ(translucent, 0) << when << ": pixels that are not opaque";
    };

    // A red stroke of width 5, released (the notch after the release shows a frame that took it).
    ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "5"}));
    model.width = 5;
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after typing 5"));
    ASSERT_NO_FATAL_FAILURE(Move(60, 40));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mousedown", "1"}));
    model.strokes.push_back({1, 5, {{60, 40}}});
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after the press"));
    ASSERT_NO_FATAL_FAILURE(Move(200, 0));
    model.strokes.back().points.push_back(Model::Clamped(200, 0));
    ASSERT_NO_FATAL_FAILURE(ExpectShows("with the stroke under the status text"));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"mouseup", "1"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "4"}));
    model.colour = 2;
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after the release and a notch (green)"));

    // S: the file holds the frame without the message, which shows from the next frame on.
    ASSERT_FALSE(fs::exists(file)) << "before S";
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "s"}));
    model.message = sketch::kSaved;
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after S"));
    model.message.clear();
    ASSERT_NO_FATAL_FAILURE(expectSaved("after S"));
    model.message = sketch::kSaved;

    // Input that changes nothing leaves the message: the pointer moved with no button held, the
    // current width typed again, 0 and a letter.
    ASSERT_NO_FATAL_FAILURE(Move(500, 400));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "50a"}));
    ASSERT_NO_FATAL_FAILURE(ExpectStill("after input that changes nothing"));

    // A width typed and S in one go, most likely in one frame: the file holds that frame's
    // picture, the new width in its status and no message (the width's change took the old one
    // away); the save's message shows after it. (The buffer saved before it is drawn would hold
    // width 5 and the old message.)
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "--delay", "0", "7", "s"}));
    model.width = 7;
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after 7 and S together"));
    model.message.clear();
    ASSERT_NO_FATAL_FAILURE(expectSaved("after 7 and S together"));

    // A notch changes the colour: the message goes.
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "5"}));
    model.colour = 1;
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after a notch: no message"));
    // ... and so does a stroke begun, after another save.
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "s"}));
    model.message = sketch::kSaved;
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after another S"));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "1"}));
    model.strokes.push_back({1, 7, {{500, 400}}});
    model.message.clear();
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after a click: a dot, no message"));

    // A save that fails says why: a folder where the file would go cannot be replaced by it.
    ASSERT_TRUE(fs::remove(file));
    ASSERT_TRUE(fs::create_directory(file));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "s"}));
    model.message = std::string("not saved: cannot replace '") + sketch::kSaveFile +
                    "': " + std::strerror(EISDIR);
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after S with a folder in the file's place"));
    EXPECT_TRUE(fs::is_directory(file)) << "the folder in the file's place was replaced";

    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
    ExpectCleanEnd("Escape");
}

// C puts the picture's description on the clipboard, which xclip reads while the program runs,
// and V pastes it as a label; a PNG dropped on the window becomes the background under the strokes,
// and a dropped file that is no PNG leaves it as it was.
TEST_F(Sketch, CopiesItsDescriptionOnCAndTakesADroppedPngAsItsBackground) {
    const Folder folder("trisel-sketch-");
    ASSERT_NO_FATAL_FAILURE(Launch());
    // Frames past the window's taking the focus, as above: a press before may be dropped.
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "4"}));
    model.colour = 1;
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after a first notch away from the user"));
    const auto expectClipboard = [&](const std::string& want) {
        std::string seen;
        for (const auto deadline = Clock::now() + 5s; Clock::now() < deadline;) {
            Process xclip({XCLIP, "-selection", "clipboard", "-o"},
                          {"DISPLAY=" + server->Display()});
            ASSERT_TRUE(xclip.Wait(10s)) << "xclip did not finish";
            seen = xclip.Output();
            if (seen == want) {
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << "xclip read \"" << seen << "\", not \"" << want << "\"";
    };
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "c"}));
    ASSERT_NO_FATAL_FAILURE(expectClipboard("sketch 640x480, 0 strokes"));
    ASSERT_NO_FATAL_FAILURE(Move(100, 100));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"click", "1"}));
    model.strokes.push_back({1, 1, {{100, 100}}});
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after a click"));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "c"}));
    ASSERT_NO_FATAL_FAILURE(expectClipboard("sketch 640x480, 1 stroke"));
    ASSERT_NO_FATAL_FAILURE(ExpectStill("after C"));
    // V pastes it as a label at the brush: where the status's second line goes, in the current
    // colour, it shows exactly as that line would.
    ASSERT_NO_FATAL_FAILURE(Move(14, 13));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "v"}));
    model.message = "sketch 640x480, 1 stroke";
    ASSERT_NO_FATAL_FAILURE(ExpectShows("after V"));

    // The model's picture with the background where it shows black (no colour of the palette is
    // black, and only the glyphs' set pixels are drawn).
    const CColor blue(0, 0, 96, 255);
    CImage png(640, 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            png.PutPixel(x, y, blue);
        }
    }
    const fs::path pngFile = folder.Path() /
                             "b\xC3\xA4"
                             "ckground.png";
    ASSERT_TRUE(png.Save(pngFile.c_str()));
    const fs::path notPng = folder.Path() / "not a picture.png";
    std::ofstream(notPng) << "not a PNG";
    ASSERT_TRUE(fs::exists(notPng));
    const auto drop = [&](const fs::path& file) {
        Process tool({PYTHON3, XDND_DROP, std::to_string(window), "files", file.string()},
                     {"DISPLAY=" + server->Display()});
        ASSERT_TRUE(tool.Wait(15s)) << "drop.py did not finish";
        EXPECT_TRUE(tool.Exited() && tool.ExitCode() == 0) << tool.Describe() << tool.Output();
    };
    ASSERT_NO_FATAL_FAILURE(drop(pngFile));
    const auto onBlue = [&] {
        Image want = model.Picture();
        for (std::uint32_t& p : want.rgb) {
            p = p == 0 ? (blue.Argb() & 0xFFFFFFu) : p;
        }
        return want;
    };
    const auto expectOnBlue = [&](const std::string& when) {
        std::string last = "no grab";
        for (const auto deadline = Clock::now() + 5s; Clock::now() < deadline;) {
            const std::optional<Image> seen = view->Grab(window);
            if (seen && (last = Difference(*seen, onBlue())).empty()) {
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        FAIL() << when << ": " << last;
    };
    ASSERT_NO_FATAL_FAILURE(expectOnBlue("after the PNG's drop"));
    ASSERT_NO_FATAL_FAILURE(drop(notPng));
    std::this_thread::sleep_for(300ms);
    ASSERT_NO_FATAL_FAILURE(expectOnBlue("after a drop of a file that is no PNG"));

    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
    ExpectCleanEnd("Escape");
}

}  // namespace
