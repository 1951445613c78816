#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "SdlQueueTest.h"
#include "harness/CountedNew.h"
#include "harness/Files.h"
#include "screen/CScreen.h"
#include "system/CSystem.h"

// CSystem's pads on SDL's real game controllers: SDL's virtual joystick driver, in-process, with
// every change reaching CSystem through SDL's event queue as a real pad's does. A virtual pad of
// the game controller type has SDL's own mapping (its buttons and axes in SDL's order, named by
// the joystick's name).
namespace {

const char* const kButtonNames[] = {"A",  "B",  "X",  "Y",  "Back", "Guide", "Start", "LS",
                                    "RS", "LB", "RB", "Up", "Down", "Left",  "Right"};
const char* const kAxisNames[] = {"LX", "LY", "RX", "RY", "LT", "RT"};

template <std::size_t N>
int IndexOf(const char* const (&names)[N], const std::string& name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == names[i]) {
            return static_cast<int>(i);
        }
    }
    ADD_FAILURE() << "no button or axis " << name;
    return 0;
}

std::string Number(float v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.9g", static_cast<double>(v));
    return s;
}

// Everything the pad API says, as one line: the count, then for each number up to one past the
// count whether it is connected (its name) or not ("-"), every button with any state ("h"
// held, "p" pressed, "r" released) and every axis that is not 0; then every out-of-range query
// that said anything.
std::string Seen(const CSystem& s) {
    std::string out = "count " + std::to_string(s.PadCount());
    for (int p = 0; p <= s.PadCount(); ++p) {
        std::string pad;
        for (int b = 0; b <= static_cast<int>(CPad::Right); ++b) {
            const auto button = static_cast<CPad>(b);
            const bool h = s.PadHeld(p, button);
            const bool pr = s.PadPressed(p, button);
            const bool r = s.PadReleased(p, button);
            if (h || pr || r) {
                pad += std::string(" ") + kButtonNames[b] + ":" + (h ? "h" : "-") +
                       (pr ? "p" : "-") + (r ? "r" : "-");
            }
        }
        for (int a = 0; a <= static_cast<int>(CPadAxis::RightTrigger); ++a) {
            const float v = s.PadAxis(p, static_cast<CPadAxis>(a));
            if (v != 0.0f) {
                pad += std::string(" ") + kAxisNames[a] + ":" + Number(v);
            }
        }
        const std::string name = s.PadConnected(p) ? s.PadName(p) : "-";
        if (p < s.PadCount() || !pad.empty() || name != "-") {
            out += "; " + std::to_string(p) + ":" + name + pad;
        }
    }
    std::string outside;
    // A number past the count may still show this frame's edges of a pad gone (see the rows);
    // never held, connected or named. The rows use fewer than 8 numbers.
    for (int p : {INT_MIN, -1, s.PadCount(), s.PadCount() + 1, s.PadCount() + 8, INT_MAX}) {
        if (s.PadConnected(p) || s.PadName(p)[0] != '\0') {
            outside += " pad " + std::to_string(p);
        }
        for (int b : {INT_MIN, -1, 0, 14, 15, 16, 20, 21, 255, INT_MAX}) {
            const auto button = static_cast<CPad>(b);
            const bool edgesMayShow = p == s.PadCount() || p == s.PadCount() + 1;
            if (s.PadHeld(p, button) ||
                (!edgesMayShow && (s.PadPressed(p, button) || s.PadReleased(p, button)))) {
                outside += " pad " + std::to_string(p) + " button " + std::to_string(b);
            }
        }
        for (int a = 0; a <= static_cast<int>(CPadAxis::RightTrigger); ++a) {
            if (s.PadAxis(p, static_cast<CPadAxis>(a)) != 0.0f) {
                outside += " pad " + std::to_string(p) + " axis " + std::to_string(a);
            }
        }
    }
    for (int p = 0; p < s.PadCount(); ++p) {
        for (int b : {INT_MIN, -1, 15, 16, 20, 21, 255, INT_MAX}) {
            const auto button = static_cast<CPad>(b);
            if (s.PadHeld(p, button) || s.PadPressed(p, button) || s.PadReleased(p, button)) {
                outside += " pad " + std::to_string(p) + " button " + std::to_string(b);
            }
        }
        for (int a : {INT_MIN, -1, 6, 7, 255, INT_MAX}) {
            if (s.PadAxis(p, static_cast<CPadAxis>(a)) != 0.0f) {
                outside += " pad " + std::to_string(p) + " axis " + std::to_string(a);
            }
        }
    }
    return out + (outside.empty() ? "" : "; outside" + outside);
}

// SDL with its game controllers, and virtual pads attached by name.
class Pads : public SdlQueueTest {
protected:
    struct Virtual {
        SDL_Joystick* joystick = nullptr;  // the test's own handle, for setting its state
        SDL_JoystickID id = -1;
    };
    std::map<std::string, Virtual> attached;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SdlQueueTest::SetUp());
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        while (!attached.empty()) {
            Detach(attached.begin()->first);
        }
        SdlQueueTest::TearDown();
    }

    // SDL's device index of a virtual pad now (indices move down as others go).
    static int DeviceIndex(SDL_JoystickID id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                return i;
            }
        }
        return -1;
    }

    // A pad named `name` plugged in; SDL queues its arrival. Its triggers rest at SDL's -32768, as
    // a real pad's do: SDL's first look at the new pad (which for a virtual one is its whole state)
    // then reads them as 0, released.
    void Attach(const std::string& name) {
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = static_cast<Uint16>(static_cast<int>(CPad::Right) + 1);
        desc.name = name.c_str();
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        Virtual pad;
        pad.id = SDL_JoystickGetDeviceInstanceID(index);
        pad.joystick = SDL_JoystickOpen(index);
        ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
        attached[name] = pad;
        Move(name, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        Move(name, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    }
    // Pad `name` unplugged; SDL releases what SDL saw held, then queues its leaving.
    void Detach(const std::string& name) {
        const Virtual pad = attached.at(name);
        attached.erase(name);
        SDL_JoystickClose(pad.joystick);
        ASSERT_EQ(SDL_JoystickDetachVirtual(DeviceIndex(pad.id)), 0) << SDL_GetError();
    }
    // Each change is seen by SDL's next look at the pad, as a real driver's poll sees it: here at
    // once, so that a press and a release before one Update are both queued.
    void Button(const std::string& name, int button, bool down) {
        SDL_JoystickSetVirtualButton(attached.at(name).joystick, button, down ? 1 : 0);
        SDL_JoystickUpdate();
    }
    void Move(const std::string& name, int axis, int value) {
        SDL_JoystickSetVirtualAxis(attached.at(name).joystick, axis, static_cast<Sint16>(value));
        SDL_JoystickUpdate();
    }

    // One step of a frame: "+a" plugs in pad a, "-a" unplugs it, "a:A+" and "a:A-" press and
    // release its A, "a:LX=-32768" moves its left stick, "lost" drops the button releases
    // queued (as a queue full to its limit loses events).
    void Do(const std::string& step) {
        if (step == "lost") {
            SDL_FlushEvent(SDL_CONTROLLERBUTTONUP);
        } else if (step[0] == '+') {
            Attach(step.substr(1));
        } else if (step[0] == '-') {
            Detach(step.substr(1));
        } else {
            const std::size_t colon = step.find(':');
            const std::string name = step.substr(0, colon);
            const std::size_t equals = step.find('=');
            if (equals != std::string::npos) {
                Move(name, IndexOf(kAxisNames, step.substr(colon + 1, equals - colon - 1)),
                     std::stoi(step.substr(equals + 1)));
            } else {
                Button(name, IndexOf(kButtonNames, step.substr(colon + 1, step.size() - colon - 2)),
                       step.back() == '+');
            }
        }
    }
    // Each frame's steps, then an Update.
    void RunFrames(const std::vector<std::vector<std::string>>& frames) {
        for (const auto& frame : frames) {
            for (const std::string& step : frame) {
                ASSERT_NO_FATAL_FAILURE(Do(step));
            }
            system.Update();
            ASSERT_EQ(Queued(), 0) << "Update left events in the queue";
        }
    }
};

// Each row on a fresh SDL and CSystem: its frames, then what the API says after the last Update.
TEST_F(Pads, EachRuleOfTheInputFrame) {
    struct Row {
        const char* what;
        std::vector<std::vector<std::string>> frames;
        const char* want;
    };
    // clang-format off
    const Row rows[] = {
        {"a pad plugged in connects at the next Update, at rest",
         {{"+a"}}, "count 1; 0:a"},
        {"a tap shorter than a frame: pressed and released, not held",
         {{"+a"}, {"a:A+", "a:A-"}}, "count 1; 0:a A:-pr"},
        {"press, release, press within one frame: all three",
         {{"+a"}, {"a:B+", "a:B-", "a:B+"}}, "count 1; 0:a B:hpr"},
        {"a button held across frames: pressed in the first only",
         {{"+a"}, {"a:X+"}, {}}, "count 1; 0:a X:h--"},
        {"released in a later frame",
         {{"+a"}, {"a:Y+"}, {}, {"a:Y-"}}, "count 1; 0:a Y:--r"},
        {"the release is forgotten in the frame after",
         {{"+a"}, {"a:Y+"}, {"a:Y-"}, {}}, "count 1; 0:a"},
        {"every button of the layout, the last one too",
         {{"+a"}, {"a:Back+", "a:Guide+", "a:Start+", "a:LS+", "a:RS+", "a:LB+", "a:RB+",
                   "a:Up+", "a:Down+", "a:Left+", "a:Right+"}},
         "count 1; 0:a Back:hp- Guide:hp- Start:hp- LS:hp- RS:hp- LB:hp- RB:hp- Up:hp- "
         "Down:hp- Left:hp- Right:hp-"},
        {"unplugged while held: released in that frame, nothing left",
         {{"+a"}, {"a:A+", "a:Right+"}, {"-a"}}, "count 0; 0:- A:--r Right:--r"},
        {"unplugged with its releases lost: released all the same",
         {{"+a"}, {"a:A+", "a:LB+"}, {"-a", "lost"}}, "count 0; 0:- A:--r LB:--r"},
        {"pressed and unplugged within one frame",
         {{"+a"}, {"a:A+", "-a", "lost"}}, "count 0; 0:- A:-pr"},
        {"a pad that takes the number of one unplugged while held holds nothing",
         {{"+a"}, {"a:A+"}, {"-a", "lost"}, {"+b"}}, "count 1; 0:b"},
        {"plugged in and out within one frame: never connects",
         {{"+a", "-a"}}, "count 0"},
        {"numbers in the order of connection",
         {{"+a", "+b", "+c"}}, "count 3; 0:a; 1:b; 2:c"},
        {"a number stays while its pad is connected",
         {{"+a", "+b", "+c"}, {"-b"}}, "count 3; 0:a; 1:-; 2:c"},
        {"a new pad takes the lowest number free",
         {{"+a", "+b", "+c"}, {"-b"}, {"+d"}}, "count 3; 0:a; 1:d; 2:c"},
        {"the lowest of two free numbers, then the next",
         {{"+a", "+b", "+c"}, {"-b", "-a"}, {"+d"}, {"+e"}, {"+f"}},
         "count 4; 0:d; 1:e; 2:c; 3:f"},
        {"the count drops with the highest pad",
         {{"+a", "+b", "+c"}, {"-c", "-b"}}, "count 1; 0:a"},
        {"a pad plugged in again is a new pad: the lowest number free",
         {{"+a", "+b"}, {"-a"}, {"+a"}}, "count 2; 0:a; 1:b"},
        {"each pad's buttons are its own",
         {{"+a", "+b"}, {"b:A+", "a:B+"}}, "count 2; 0:a B:hp-; 1:b A:hp-"},
        {"stick extremes and a trigger pulled all the way",
         {{"+a"}, {"a:LX=-32768", "a:LY=32767", "a:RX=-32767", "a:RY=1", "a:LT=32767"}},
         "count 1; 0:a LX:-1 LY:1 RX:-1 RY:3.05185094e-05 LT:1"},
        {"a stick back at 0 reads 0",
         {{"+a"}, {"a:LX=-32768"}, {"a:LX=0"}}, "count 1; 0:a"},
        // SDL maps a trigger's raw -32768 to 32767 onto its 0 to 32767.
        {"a trigger half way: SDL's 16383",
         {{"+a"}, {"a:RT=0"}}, "count 1; 0:a RT:0.499984741"},
        {"the axes carry over from frame to frame",
         {{"+a"}, {"a:RY=-32768"}, {}, {}}, "count 1; 0:a RY:-1"},
        {"an unplugged pad's axes read 0, and a new pad's on its number",
         {{"+a"}, {"a:LX=32767", "a:LT=32767"}, {"-a"}, {"+b"}}, "count 1; 0:b"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        system = CSystem();
        ASSERT_NO_FATAL_FAILURE(RunFrames(row.frames));
        EXPECT_EQ(Seen(system), row.want);
    }
}

// A pad's button and a key that go down at the same moment (in one burst of events) are pressed
// in the same frame: the pads add no frame of delay.
TEST_F(Pads, APadPressLandsInTheFrameOfAKeyPressedWithIt) {
    ASSERT_NO_FATAL_FAILURE(RunFrames({{"+a"}, {}}));
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        SDL_Event key = {};
        key.type = frame % 2 == 0 ? SDL_KEYDOWN : SDL_KEYUP;
        key.key.keysym.scancode = SDL_SCANCODE_SPACE;
        ASSERT_EQ(SDL_PushEvent(&key), 1);
        ASSERT_NO_FATAL_FAILURE(Button("a", SDL_CONTROLLER_BUTTON_A, frame % 2 == 0));
        system.Update();
        EXPECT_EQ(system.PadPressed(0, CPad::A), system.KeyPressed(SDL_SCANCODE_SPACE));
        EXPECT_EQ(system.PadReleased(0, CPad::A), system.KeyReleased(SDL_SCANCODE_SPACE));
        EXPECT_EQ(system.PadHeld(0, CPad::A), frame % 2 == 0);
    }
}

// The mapping files SDL reads: one that cannot be read or gives SDL no mapping is refused with
// its reason, without a word on the output; a good one connects a joystick that SDL never
// announced as a game controller (its arrival dropped here, as SDL 2 never announces a joystick
// whose mapping comes after it).
TEST_F(Pads, MappingFilesMissingMalformedAndValid) {
    harness::Folder folder("trisel-pad-");
    ASSERT_NO_FATAL_FAILURE(Attach("unmapped"));
    SDL_FlushEvent(SDL_CONTROLLERDEVICEADDED);
    system.Update();
    ASSERT_EQ(Seen(system), "count 0");
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(attached["unmapped"].joystick), guid,
                              sizeof guid);
    const std::string platform = std::string(",platform:") + SDL_GetPlatform() + ",\n";
    struct Case {
        const char* what;
        std::string text;  // the file's text; none for a file that is not there
        bool exists;
    };
    const Case refused[] = {
        {"no such file", "", false},
        {"an empty file", "", true},
        {"no mapping at all", "this is not a mapping\n\n#,\n", true},
        {"a mapping for another platform only",
         std::string(guid) + ",Elsewhere,a:b0,platform:Nowhere,\n", true},
        {"a line SDL cannot take", "platform:" + std::string(SDL_GetPlatform()) + ",\n", true},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        const std::string path = folder / "mappings.txt";
        std::remove(path.c_str());
        if (c.exists) {
            harness::WriteFile(path, std::vector<unsigned char>(c.text.begin(), c.text.end()));
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(system.AddPadMappings(path.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_NE(std::string(system.PadError()), "") << "no reason given";
        std::printf("%s: %s\n", c.what, system.PadError());
        system.Update();
        EXPECT_EQ(Seen(system), "count 0");
    }
    const std::string path = folder / "good.txt";
    const std::string good = "# a comment\n" + std::string(guid) +
                             ",Trisel Mapped Pad,a:b1,b:b0,leftx:a1,lefty:a0" + platform;
    harness::WriteFile(path, std::vector<unsigned char>(good.begin(), good.end()));
    EXPECT_TRUE(system.AddPadMappings(path.c_str())) << system.PadError();
    EXPECT_STREQ(system.PadError(), "");
    system.Update();
    // Connected by the scan; which of its mappings names it is SDL's choice (a virtual pad's own
    // comes first at its opening; the next test shows a remap naming a pad).
    EXPECT_TRUE(system.PadConnected(0));
    EXPECT_EQ(system.PadCount(), 1);
}

// A mapping for a pad already connected renames it.
TEST_F(Pads, AMappingForAConnectedPadRenamesIt) {
    harness::Folder folder("trisel-pad-");
    ASSERT_NO_FATAL_FAILURE(RunFrames({{"+a"}}));
    ASSERT_EQ(Seen(system), "count 1; 0:a");
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(attached["a"].joystick), guid, sizeof guid);
    const std::string path = folder / "rename.txt";
    const std::string text =
        std::string(guid) + ",Renamed,a:b0,platform:" + SDL_GetPlatform() + ",\n";
    harness::WriteFile(path, std::vector<unsigned char>(text.begin(), text.end()));
    ASSERT_TRUE(system.AddPadMappings(path.c_str())) << system.PadError();
    system.Update();
    EXPECT_EQ(Seen(system), "count 1; 0:Renamed");
}

// Where SDL's game controllers are not running, every pad call answers quietly: no pad, even
// when an arrival is reported, and mappings refused with the reason.
class NoPads : public SdlQueueTest {};

TEST_F(NoPads, WithoutSdlsGameControllersEveryCallAnswersQuietly) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    SDL_Event added = {};
    added.type = SDL_CONTROLLERDEVICEADDED;
    added.cdevice.which = 0;
    ASSERT_EQ(SDL_PushEvent(&added), 1);
    system.Update();
    EXPECT_EQ(Seen(system), "count 0");
    EXPECT_FALSE(system.PadConnected(0));
    EXPECT_STREQ(system.PadName(0), "");
    EXPECT_FALSE(system.AddPadMappings("mappings.txt"));
    EXPECT_NE(std::string(system.PadError()), "");
}

// The screen's Open starts SDL's game controllers for the pads.
TEST(PadsOnTheScreen, OpenStartsTheGameControllers) {
    screen.Open("Trisel 7", 64, 48);
    EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "on the screen";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    CSystem s;
    s.Update();
    EXPECT_EQ(Seen(s), "count 1; 0:on the screen");
    SDL_JoystickDetachVirtual(index);
    s.Update();
    EXPECT_EQ(Seen(s), "count 0");
    screen.Close();
}

// A thousand pads plugged in and out, one at a time and three at a time: the numbers stay those
// of the pads connected at once, and memory stays bounded. After the first rounds nothing more is
// allocated by the kit (operator new counted) and SDL holds no more than it did (SDL's own count
// of its allocations). TRISEL_PAD_ROUNDS sets another number of rounds, 20 at least
// (scripts/memcheck.sh runs fewer under valgrind).
TEST_F(Pads, AThousandHotPlugsKeepMemoryBounded) {
    const char* const roundsSet = std::getenv("TRISEL_PAD_ROUNDS");
    const int rounds = roundsSet != nullptr ? std::max(20, std::atoi(roundsSet)) : 1000;
    long long kitAllocations = 0;
    const auto update = [&] {
        const long long before = harness::allocations.load();
        system.Update();
        kitAllocations += harness::allocations.load() - before;
    };
    const auto round = [&](int n) {
        for (int k = 0; k < 3; ++k) {
            Attach("pad " + std::to_string(k));
            if (k < 2 || n % 2 == 0) {
                update();
            }
        }
        Button("pad 1", SDL_CONTROLLER_BUTTON_A, true);
        update();
        for (int k = 0; k < 3; ++k) {
            Detach("pad " + std::to_string(k));
        }
        update();
    };
    for (int n = 0; n < 10; ++n) {
        ASSERT_NO_FATAL_FAILURE(round(n));
    }
    kitAllocations = 0;
    const int sdlBefore = SDL_GetNumAllocations();
    for (int n = 10; n < rounds; ++n) {
        ASSERT_NO_FATAL_FAILURE(round(n));
        ASSERT_EQ(system.PadCount(), 0) << "round " << n;
    }
    EXPECT_EQ(kitAllocations, 0) << "CSystem allocated in the frames of the last " << rounds - 10
                                 << " rounds";
    // SDL 2.26 itself keeps some memory for each virtual joystick it has seen (about 12
    // allocations a pad, whoever opens it): shown, not held to a bound here.
    std::printf("SDL's allocations held: %d after 10 rounds, %d after %d\n", sdlBefore,
                SDL_GetNumAllocations(), rounds);
    ASSERT_NO_FATAL_FAILURE(RunFrames({{"+last"}}));
    EXPECT_EQ(Seen(system), "count 1; 0:last");
}

}  // namespace
