#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SdlQueueTest.h"
#include "Utf8Cases.h"
#include "harness/SdlLayer.h"
#include "screen/CScreen.h"
#include "system/CSystem.h"

// CSystem's input on SDL's real queue (dummy video driver): events are pushed, then taken by
// Update, one input frame per Update, and the whole state is read back through the public API.
namespace {

using Events = std::vector<SDL_Event>;

SDL_Event Key(Uint32 type, int scancode, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    // Raw bits: a number outside the enumeration must not be made into an SDL_Scancode here.
    const Sint32 code = scancode;
    std::memcpy(&e.key.keysym.scancode, &code, sizeof code);
    return e;
}
SDL_Event Down(int scancode) {
    return Key(SDL_KEYDOWN, scancode);
}
SDL_Event Up(int scancode) {
    return Key(SDL_KEYUP, scancode);
}
SDL_Event Repeat(int scancode) {
    return Key(SDL_KEYDOWN, scancode, 1);
}
SDL_Event Button(Uint32 type, int button, int x = 0, int y = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = static_cast<Uint8>(button);
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event Press(int button, int x = 0, int y = 0) {
    return Button(SDL_MOUSEBUTTONDOWN, button, x, y);
}
SDL_Event Release(int button, int x = 0, int y = 0) {
    return Button(SDL_MOUSEBUTTONUP, button, x, y);
}
SDL_Event Wheel(int x, int y, bool flipped = false) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.x = x;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}
SDL_Event Text(const std::string& utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::memcpy(e.text.text, utf8.data(), std::min(utf8.size(), sizeof e.text.text - 1));
    return e;
}
SDL_Event Window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    return e;
}
SDL_Event Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// SDL 2's layer over SDL 3 turns a pushed event into SDL 3's form and back: it drops keys SDL 3
// does not name, loses a pushed wheel's notches and crashes on pushed text. Rows that need the
// event exactly as pushed run on SDL 2 itself only; real keys, wheel and text on that layer are
// tested on Xvfb.
bool ThroughSdl3sLayer() {
    return harness::Sdl3sLayer();
}

// True, with a note, where a row that needs its events exactly as pushed cannot run.
bool NotOnSdl3sLayer(const char* what) {
    if (!ThroughSdl3sLayer()) {
        return false;
    }
    std::printf("not on SDL 3's layer: %s\n", what);
    return true;
}

std::string Hex(char32_t c) {
    char s[16];
    std::snprintf(s, sizeof s, "%X", static_cast<unsigned>(c));
    return s;
}

// "h" held, "p" pressed, "r" released, "-" for each that is not.
std::string Flags(bool held, bool pressed, bool released) {
    return std::string(held ? "h" : "-") + (pressed ? "p" : "-") + (released ? "r" : "-");
}

// Everything the input API says, as one line: every key and button with any state, the wheel,
// the pointer, the characters waiting (all read), and every out-of-range query that said true.
std::string Seen(CSystem& s) {
    std::string keys;
    for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
        const auto code = static_cast<SDL_Scancode>(k);
        const std::string f = Flags(s.KeyHeld(code), s.KeyPressed(code), s.KeyReleased(code));
        if (f != "---") {
            keys += " " + std::to_string(k) + ":" + f;
        }
    }
    std::string buttons;
    for (int b = SDL_BUTTON_LEFT; b <= SDL_BUTTON_X2; ++b) {
        const std::string f = Flags(s.ButtonHeld(b), s.ButtonPressed(b), s.ButtonReleased(b));
        if (f != "---") {
            buttons += " " + std::to_string(b) + ":" + f;
        }
    }
    std::string chars;
    for (char32_t c = s.ReadChar(); c != 0; c = s.ReadChar()) {
        chars += (chars.empty() ? "" : ",") + Hex(c);
    }
    std::string outside;
    // The largest value SDL_Scancode can hold (its enumerators need 10 bits) and the first one
    // past the table; the neighbours of the table's last word are set in the rows that matter.
    for (int k : {int{SDL_NUM_SCANCODES}, SDL_NUM_SCANCODES + 1, 1023}) {
        const auto code = static_cast<SDL_Scancode>(k);
        if (s.KeyHeld(code) || s.KeyPressed(code) || s.KeyReleased(code)) {
            outside += " key " + std::to_string(k);
        }
    }
    for (int b : {INT_MIN, -1, 0, 6, 8, 255, 256, INT_MAX}) {
        if (s.ButtonHeld(b) || s.ButtonPressed(b) || s.ButtonReleased(b)) {
            outside += " button " + std::to_string(b);
        }
    }
    return "keys" + (keys.empty() ? " -" : keys) + "; buttons" +
           (buttons.empty() ? " -" : buttons) + "; wheel " + std::to_string(s.wheelX) + "," +
           std::to_string(s.wheelY) + "; mouse " + std::to_string(s.mouseX) + "," +
           std::to_string(s.mouseY) + "; chars " + (chars.empty() ? "-" : chars) + "; outside" +
           (outside.empty() ? " -" : outside);
}

class Input : public SdlQueueTest {
protected:
    // Pushes each frame's events into SDL's queue, then calls Update: one input frame each.
    void RunFrames(const std::vector<Events>& frames) {
        for (const Events& frame : frames) {
            for (SDL_Event e : frame) {
                ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
            }
            system.Update();
            ASSERT_EQ(Queued(), 0) << "Update left events in the queue";
        }
    }

    // One row of an input table: the events of each frame in turn, and what the API says after
    // the last Update.
    struct Row {
        const char* what;
        std::vector<Events> frames;
        const char* want;
        bool exactPushOnly = false;  // see ThroughSdl3sLayer
    };
    // Runs each row's frames on a fresh CSystem, then `check`s what it says. Rows that need their
    // events exactly as pushed are left out on SDL 3's layer.
    void RunRows(const std::vector<Row>& rows, const std::function<void(const Row&)>& check) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            if (row.exactPushOnly && NotOnSdl3sLayer(row.what)) {
                continue;
            }
            system = CSystem();
            ASSERT_NO_FATAL_FAILURE(RunFrames(row.frames));
            check(row);
        }
    }
};

constexpr int A = SDL_SCANCODE_A;  // 4
constexpr int B = SDL_SCANCODE_B;  // 5
constexpr int kLeft = SDL_BUTTON_LEFT;
constexpr int kRight = SDL_BUTTON_RIGHT;

// Keys and buttons: each row's state after its last Update.
TEST_F(Input, EachRuleOfTheInputFrame) {
    // clang-format off
    const std::vector<Row> rows = {
        {"a tap within one frame: pressed and released, not held",
         {{Down(A), Up(A)}}, "keys 4:-pr; buttons -"},
        {"a key held across frames: pressed in the first only",
         {{Down(A)}, {}}, "keys 4:h--; buttons -"},
        {"a key pressed in the first frame reads pressed and held there",
         {{Down(A)}}, "keys 4:hp-; buttons -"},
        {"released in a later frame: released, no longer held",
         {{Down(A)}, {}, {Up(A)}}, "keys 4:--r; buttons -"},
        {"the release is forgotten in the frame after",
         {{Down(A)}, {Up(A)}, {}}, "keys -; buttons -"},
        {"a repeat is not a new press",
         {{Down(A)}, {Repeat(A), Repeat(A)}}, "keys 4:h--; buttons -"},
        {"a repeat alone presses nothing",
         {{Repeat(A)}}, "keys -; buttons -"},
        {"press, release, press within one frame: all three",
         {{Down(A), Up(A), Down(A)}}, "keys 4:hpr; buttons -"},
        {"a release of a key that is not held is no release",
         {{Up(A)}}, "keys -; buttons -"},
        {"a release of a button that is not held is no release",
         {{Release(kLeft)}}, "keys -; buttons -"},
        {"focus loss releases every held key, in that frame",
         {{Down(A), Down(B)}, {Window(SDL_WINDOWEVENT_FOCUS_LOST)}}, "keys 4:--r 5:--r; buttons -"},
        {"focus loss right after a press: pressed and released in one frame",
         {{Down(A), Window(SDL_WINDOWEVENT_FOCUS_LOST)}}, "keys 4:-pr; buttons -"},
        {"focus loss leaves the buttons held",
         {{Press(kLeft)}, {Window(SDL_WINDOWEVENT_FOCUS_LOST)}}, "keys -; buttons 1:h--"},
        {"out-of-range scancodes are ignored, the table's first and last keys are not",
         {{Down(SDL_NUM_SCANCODES), Down(100000), Down(-1), Down(INT_MIN), Down(0),
           Down(SDL_NUM_SCANCODES - 1), Up(0), Up(-1)}},
         "keys 0:-pr 511:hp-; buttons -", true},
        {"a click within one frame: pressed and released, not held",
         {{Press(kLeft), Release(kLeft)}}, "keys -; buttons 1:-pr"},
        {"a button held across frames, then released",
         {{Press(kRight)}, {}, {Release(kRight)}}, "keys -; buttons 3:--r"},
        {"the side buttons X1 and X2",
         {{Press(SDL_BUTTON_X1), Press(SDL_BUTTON_X2), Release(SDL_BUTTON_X1)}},
         "keys -; buttons 4:-pr 5:hp-"},
        {"leaving the window releases held buttons, in that frame",
         {{Press(kLeft), Press(kRight)}, {Window(SDL_WINDOWEVENT_LEAVE)}},
         "keys -; buttons 1:--r 3:--r"},
        {"leaving the window leaves the keys held",
         {{Down(A)}, {Window(SDL_WINDOWEVENT_LEAVE)}}, "keys 4:h--; buttons -"},
        {"out-of-range buttons are ignored",
         {{Press(0), Press(6), Press(255), Release(0)}}, "keys -; buttons -"},
    };
    // clang-format on
    const std::string none = "; wheel 0,0; mouse 0,0; chars -; outside -";
    const auto check = [&](const Row& row) { EXPECT_EQ(Seen(system), row.want + none); };
    RunRows(rows, check);
}

// The rest of each frame's state: pointer, wheel and typed characters.
TEST_F(Input, PointerWheelAndTextOfTheInputFrame) {
    // Each row's `want` is what the API says from "wheel" on.
    // clang-format off
    const std::vector<Row> rows = {
        {"a button event moves the pointer too",
         {{Motion(1, 2), Press(kLeft, 7, 9)}}, "wheel 0,0; mouse 7,9"},
        {"a button outside 1 to 5 is not stored, but its event still moves the pointer",
         {{Motion(1, 2), Press(6, 7, 9)}}, "wheel 0,0; mouse 7,9"},
        {"a button release outside the window is where SDL says",
         {{Press(kLeft, 7, 9)}, {Motion(-30, 500), Release(kLeft, -40, 600)}},
         "wheel 0,0; mouse -40,600"},
        {"wheel notches add up over the frame",
         {{Wheel(0, 1), Wheel(0, 2), Wheel(1, -1)}}, "wheel 1,2; mouse 0,0", true},
        {"natural scrolling's flip is undone: away from the user stays positive",
         {{Wheel(0, -1, true), Wheel(-2, 0, true)}}, "wheel 2,1; mouse 0,0", true},
        {"the wheel is forgotten in the next frame",
         {{Wheel(0, 3)}, {}}, "wheel 0,0; mouse 0,0"},
        {"the wheel's sum stays within int",
         {{Wheel(INT_MAX, INT_MIN), Wheel(INT_MAX, INT_MIN)}}, "wheel 2147483647,-2147483648; mouse 0,0", true},
        {"the sum is exact, and only the sum is held within int",
         {{Wheel(INT_MAX, INT_MIN), Wheel(1, -1), Wheel(-1, 1)}}, "wheel 2147483647,-2147483648; mouse 0,0", true},
        {"a flipped INT_MIN is INT_MAX",
         {{Wheel(INT_MIN, INT_MIN, true)}}, "wheel 2147483647,2147483647; mouse 0,0", true},
    };
    // clang-format on
    const auto check = [&](const Row& row) {
        const std::string seen = Seen(system);
        EXPECT_EQ(seen.substr(seen.find("wheel")), std::string(row.want) + "; chars -; outside -");
    };
    RunRows(rows, check);
}

// Typed text through SDL's queue: characters wait across frames until read, in order.
TEST_F(Input, TypedTextWaitsUntilRead) {
    if (ThroughSdl3sLayer()) {
        GTEST_SKIP() << "SDL 3's layer crashes on a pushed text event";
    }
    ASSERT_NO_FATAL_FAILURE(RunFrames({{Text("a"), Text("\xC3\xB6")},  // a, ö
                                       {},
                                       {Text("\xE2\x82\xAC\xF0\x9F\x98\x80")}}));  // €, 😀
    EXPECT_EQ(system.ReadChar(), U'a');
    EXPECT_EQ(system.ReadChar(), U'\u00F6');
    EXPECT_EQ(system.ReadChar(), U'\u20AC');
    EXPECT_EQ(system.ReadChar(), U'\U0001F600');
    EXPECT_EQ(system.ReadChar(), 0u);
    EXPECT_EQ(system.ReadChar(), 0u) << "an empty queue stays empty";
}

// A full queue keeps the oldest characters and drops what comes after; once some are read, it
// takes new ones again up to its size, in order, across the ring's wrap.
TEST_F(Input, AFullCharacterQueueKeepsTheOldest) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    std::string sixTimes;
    for (int i = 0; i < 6; ++i) {  // 156 characters, more than the queue holds
        sixTimes += letters;
    }
    // Fed as text events feed it (SDL 3's layer cannot carry pushed text).
    const auto storm = [&] {
        for (int i = 0; i < 6; ++i) {
            system.QueueText(letters.c_str(), static_cast<int>(letters.size()));
        }
    };
    const auto size = static_cast<size_t>(CSystem::kCharQueueSize);
    storm();
    std::string read;
    for (size_t i = 0; i < 100; ++i) {
        read += static_cast<char>(system.ReadChar());
    }
    storm();  // 100 places free again
    for (char32_t c = system.ReadChar(); c != 0; c = system.ReadChar()) {
        read += static_cast<char>(c);
    }
    EXPECT_EQ(read, sixTimes.substr(0, size) + sixTimes.substr(0, 100));
}

// UTF-8 as SDL's text events carry it, well-formed or not (the kit's shared table, Utf8Cases.h):
// each maximal ill-formed part gives one U+FFFD, and nothing is read past the given size or the
// first NUL.
TEST(TypedText, DecodesUtf8AndReplacesEachIllFormedPart) {
    for (const Utf8Case& c : Utf8Cases()) {
        SCOPED_TRACE(c.what);
        CSystem s;
        // Exactly the bytes the decoder may read, in memory of their own, so that a read past
        // them is out of bounds for AddressSanitizer.
        const size_t size = c.size < 0 ? c.bytes.size() : static_cast<size_t>(c.size);
        std::vector<char> bytes(c.bytes.begin(),
                                c.bytes.begin() + static_cast<std::ptrdiff_t>(size));
        s.QueueText(bytes.data(), static_cast<int>(bytes.size()));
        std::string seen;
        for (char32_t ch = s.ReadChar(); ch != 0; ch = s.ReadChar()) {
            seen += (seen.empty() ? "" : ",") + Hex(ch);
        }
        EXPECT_EQ(seen, c.want);
    }
}

// Bytes past the size given are never read, even where the memory holds the rest of a sequence:
// the size cuts it short, so it is ill-formed.
TEST(TypedText, TheSizeCutsASequenceShortWhateverFollowsInMemory) {
    struct Case {
        const char* what;
        const char* text;
        int size;
        const char* want;
    };
    const Case cases[] = {
        {"a two-byte sequence cut after its lead", "\xC3\xA9", 1, "FFFD"},
        {"cut after a first character", "a\xC3\xA9", 2, "61,FFFD"},
        {"a three-byte sequence cut after two", "\xE2\x82\xAC", 2, "FFFD"},
        {"the whole sequence within the size", "\xC3\xA9", 2, "E9"},
    };
    for (const Case& c : cases) {
        CSystem s;
        s.QueueText(c.text, c.size);
        std::string seen;
        for (char32_t ch = s.ReadChar(); ch != 0; ch = s.ReadChar()) {
            seen += (seen.empty() ? "" : ",") + Hex(ch);
        }
        EXPECT_EQ(seen, c.want) << c.what;
    }
}

// With the screen opened with Options, every pointer position goes through its placement: a
// button event's as a motion's, whatever the button, with no motion before it. At scale 2 each
// buffer pixel is 2 x 2 window points.
class ScaledInput : public ::testing::Test {
protected:
    CSystem system;

    void SetUp() override {
        screen.Open("Trisel 7", 64, 48, CScreen::Options{2, false, false});
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the window's own events
    }
    void TearDown() override {
        screen.Close();
        screen = CScreen();  // the next test's pointer maps through no placement
    }
};

TEST_F(ScaledInput, EveryPointerEventMapsToBufferPixels) {
    struct Case {
        const char* what;
        SDL_Event event;
        int x, y;
    };
    const Case cases[] = {
        {"a press", Press(kLeft, 100, 60), 50, 30},
        {"a release", Release(kLeft, 127, 95), 63, 47},
        {"a button outside 1 to 5", Press(8, 40, 21), 20, 10},
        {"a motion", Motion(3, 5), 1, 2},
    };
    for (const Case& c : cases) {
        SDL_Event e = c.event;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        system.Update();
        EXPECT_EQ(std::make_pair(system.mouseX, system.mouseY), std::make_pair(c.x, c.y)) << c.what;
    }
}

// Poll keeps its contract: one event per call, and the state it feeds counts toward the frame
// the last Update started; Update forgets it before taking more.
TEST_F(Input, PollTakesOneEventAndFeedsTheCurrentFrame) {
    for (SDL_Event e : {Down(A), Up(A), Press(kLeft)}) {
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    ASSERT_TRUE(system.Poll());
    EXPECT_EQ(Queued(), 2);
    EXPECT_TRUE(system.KeyPressed(SDL_SCANCODE_A));
    EXPECT_TRUE(system.KeyHeld(SDL_SCANCODE_A));
    ASSERT_TRUE(system.Poll());
    EXPECT_EQ(Queued(), 1);
    EXPECT_TRUE(system.KeyReleased(SDL_SCANCODE_A));
    EXPECT_TRUE(system.KeyPressed(SDL_SCANCODE_A)) << "Poll forgot the frame's press";
    system.Update();
    EXPECT_EQ(Queued(), 0);
    EXPECT_FALSE(system.KeyPressed(SDL_SCANCODE_A)) << "Update kept the last frame's press";
    EXPECT_FALSE(system.KeyReleased(SDL_SCANCODE_A));
    EXPECT_TRUE(system.ButtonPressed(kLeft));
    EXPECT_FALSE(system.Poll());
    EXPECT_FALSE(system.QuitRequested());
}

}  // namespace
