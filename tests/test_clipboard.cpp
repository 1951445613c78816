#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "harness/CountedNew.h"
#include "harness/HexBytes.h"
#include "system/CSystem.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

// The clipboard and dropped files and text, in-process. On Linux SDL runs on its dummy video
// driver, whose clipboard is SDL's own memory (the X11 clipboard is proven against other X
// programs in tests/e2e/test_clipboard.cpp). On Windows, under Wine, it runs on SDL's windows
// driver with a window open, so the round trips go through the system's clipboard. Drops are
// events pushed into SDL's real queue, their text allocated by SDL as the system's are.
//
// On SDL 2's compatibility layer over SDL 3 (sdl2-compat, Debian unstable's libsdl2) SDL 3 runs
// the queue and its drivers make the drops: SDL 3's event carries the text, and the layer gives
// the program an SDL_malloc'd copy of it when the event is polled, which the program frees. An
// SDL 2 drop pushed with SDL_PushEvent does not convert: the layer copies its fields as they lie,
// so the file's pointer lands on SDL 3's window id and position and SDL 3's text stays null, and
// polling the event then crashes in SDL_PollEvent, copying that null text. So there the tests
// push each drop as SDL 3's drivers give it, an SDL 3 drop event into SDL 3's own queue, and free
// their own text once the frame that took it is over; what the kit gets and frees is the layer's
// copy, as with a real drop.
namespace {

// SDL's allocations not yet freed, counted by memory functions of this program's own that SDL
// gets before its first allocation and that hand every call on to SDL's. SDL 2 counts them too
// (SDL_GetNumAllocations), but the SDL 3 under the compatibility layer is built without that count
// and answers -1 whatever is held.
namespace sdlmemory {
SDL_malloc_func mallocNext = nullptr;
SDL_calloc_func callocNext = nullptr;
SDL_realloc_func reallocNext = nullptr;
SDL_free_func freeNext = nullptr;
std::atomic<long long> held{0};
void* SDLCALL Malloc(std::size_t size) {
    void* p = mallocNext(size);
    held += p != nullptr ? 1 : 0;
    return p;
}
void* SDLCALL Calloc(std::size_t count, std::size_t size) {
    void* p = callocNext(count, size);
    held += p != nullptr ? 1 : 0;
    return p;
}
void* SDLCALL Realloc(void* old, std::size_t size) {
    void* p = reallocNext(old, size);
    held += old == nullptr && p != nullptr ? 1 : 0;
    return p;
}
void SDLCALL Free(void* p) {
    held -= p != nullptr ? 1 : 0;
    freeNext(p);
}
const bool kCounting = [] {
    SDL_GetMemoryFunctions(&mallocNext, &callocNext, &reallocNext, &freeNext);
    return SDL_SetMemoryFunctions(Malloc, Calloc, Realloc, Free) == 0;
}();
}  // namespace sdlmemory

const bool kDriver = [] {
#ifndef _WIN32
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
#endif
    return true;
}();

// SDL 3's drop event (SDL_DropEvent in SDL 3's SDL_events.h, since 3.2.0) in its SDL_Event, which
// SDL 3 keeps at 128 bytes; its drop event types have SDL 2's numbers.
struct Sdl3DropEvent {
    Uint32 type;
    Uint32 reserved;
    Uint64 timestamp;
    Uint32 windowID;
    float x;
    float y;
    const char* source;
    const char* data;
};
union Sdl3Event {
    Sdl3DropEvent drop;
    Uint8 padding[128];
};
static_assert(sizeof(Sdl3Event) == 128 && offsetof(Sdl3DropEvent, data) == 40, "SDL 3's layout");
using Sdl3PushEvent = bool (*)(Sdl3Event*);

// SDL 3's SDL_PushEvent when SDL 3 runs this process's video, which is SDL 2's compatibility
// layer at work; null on SDL 2 itself (also when the layer hands everything on to a classic
// SDL 2 through SDL_DYNAMIC_API, SDL 3 then being loaded but not started).
Sdl3PushEvent Sdl3Queue() {
#ifdef _WIN32
    return nullptr;
#else
    void* sdl3 = dlopen("libSDL3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (sdl3 == nullptr) {
        return nullptr;
    }
    using WasInit = Uint32 (*)(Uint32);
    const auto wasInit = reinterpret_cast<WasInit>(dlsym(sdl3, "SDL_WasInit"));
    const auto push = reinterpret_cast<Sdl3PushEvent>(dlsym(sdl3, "SDL_PushEvent"));
    const bool running = wasInit != nullptr && (wasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) != 0;
    dlclose(sdl3);  // the layer's own reference keeps it loaded
    return running ? push : nullptr;
#endif
}

class Clipboard : public ::testing::Test {
protected:
    CSystem system;
    SDL_Window* window = nullptr;
    Sdl3PushEvent sdl3Push = nullptr;  // set on SDL 2's compatibility layer over SDL 3
    std::vector<char*> ownTexts;       // texts pushed into SDL 3's queue, the tests' to free

    void SetUp() override {
        ASSERT_TRUE(kDriver);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("Trisel clipboard test", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        sdl3Push = Sdl3Queue();
    }
    void TearDown() override {
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
        FreeOwnTexts();
    }

    // A drop event of `type` carrying an SDL-allocated copy of `text`, as SDL sends them. On SDL
    // 2 the copy is the event's, for the kit to free; on the layer it stays the test's until
    // FreeOwnTexts, and the kit gets the layer's copy of it.
    void PushDrop(Uint32 type, const std::string& text) {
        char* copy = static_cast<char*>(SDL_malloc(text.size() + 1));
        ASSERT_NE(copy, nullptr);
        SDL_memcpy(copy, text.c_str(), text.size() + 1);
        if (sdl3Push != nullptr) {
            ownTexts.push_back(copy);
        }
        Push(type, copy);
    }
    void PushMarker(Uint32 type) { Push(type, nullptr); }
    void Push(Uint32 type, char* text) {
        if (sdl3Push != nullptr) {
            Sdl3Event e = {};
            e.drop.type = type;
            e.drop.data = text;
            ASSERT_TRUE(sdl3Push(&e)) << SDL_GetError();
        } else {
            SDL_Event e = {};
            e.type = type;
            e.drop.file = text;
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        }
    }
    // Frees the texts pushed into SDL 3's queue, after the Update that took them.
    void FreeOwnTexts() {
        for (char* text : ownTexts) {
            SDL_free(text);
        }
        ownTexts.clear();
    }
};

using Strings = std::vector<std::string>;

// Whatever the characters: the text read back is the text set, to the byte.
TEST_F(Clipboard, RoundTripsUtf8ByteForByte) {
    struct Case {
        const char* what;
        std::string text;
        std::string onWindows;  // what Windows gives back, when that differs
    };
    const Case cases[] = {
        {"ASCII", "sketch 640x480, 3 strokes", ""},
        {"accents", "d\xC3\xA9j\xC3\xA0 vu, na\xC3\xAFve, \xC3\x85ngstr\xC3\xB6m", ""},
        {"CJK", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA8\xE4\xB8\xAD\xE6\x96\x87", ""},
        {"an emoji outside the BMP", "paint \xF0\x9F\x8E\xA8 here", ""},
        // Windows keeps line breaks as CR LF: SDL stores a lone LF as CR LF.
        {"a line feed", "first line\nsecond line", "first line\r\nsecond line"},
        {"CR LF", "first line\r\nsecond line\r\n", ""},
        {"a tab and trailing spaces", "a\tb  ", ""},
        {"one megabyte", std::string(1 << 20, 'x') + "\xC3\xA9", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(system.SetClipboard(c.text.c_str())) << SDL_GetError();
        std::string expected = c.text;
#ifdef _WIN32
        if (!c.onWindows.empty()) {
            expected = c.onWindows;
        }
#endif
        const std::string back = system.Clipboard();
        EXPECT_EQ(back.size(), expected.size());
        if (expected.size() < 200) {
            EXPECT_EQ(harness::HexBytes(back, " "), harness::HexBytes(expected, " "));
        } else {
            EXPECT_TRUE(back == expected) << "the long text came back changed";
        }
    }
}

// A null text and one past kClipboardMaxBytes are refused; the longest one taken round-trips.
TEST_F(Clipboard, ANullOrTooLongTextIsRefusedAndLeavesTheClipboard) {
    ASSERT_TRUE(system.SetClipboard("kept"));
    EXPECT_FALSE(system.SetClipboard(nullptr));
    EXPECT_EQ(system.Clipboard(), "kept");
    const std::string longest(CSystem::kClipboardMaxBytes, 'x');
    EXPECT_FALSE(system.SetClipboard((longest + "y").c_str()));
    EXPECT_EQ(system.Clipboard(), "kept");
    ASSERT_TRUE(system.SetClipboard(longest.c_str()));
    EXPECT_TRUE(system.Clipboard() == longest);
}

// The clipboard's text is SDL's allocation: freed once copied, whatever it held.
TEST_F(Clipboard, ReadingFreesSdlsCopy) {
    ASSERT_TRUE(system.SetClipboard("\xE6\x97\xA5 once"));
    (void)system.Clipboard();
    ASSERT_TRUE(sdlmemory::kCounting) << SDL_GetError();
    const long long before = sdlmemory::held.load();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(system.Clipboard(), "\xE6\x97\xA5 once");
    }
    EXPECT_EQ(sdlmemory::held.load(), before) << "the clipboard's copies were not freed";
}

// What was dropped during an Update, in order, then nothing in the frame after; the markers
// around a drop are no drops. Paths are kept as bytes, whatever they hold.
TEST_F(Clipboard, DropsAreLatchedForTheFrameTheyCameIn) {
    const std::string longPath = "/" + std::string(5000, 'd') + "/f.png";
    const Strings files = {"/home/u/\xC3\xA9t\xC3\xA9.png", "/tmp/\xE6\x97\xA5\xE6\x9C\xAC.txt",
                           "C:\\Users\\u\\a b.png", "/not/utf8/\xFF\xFE\x80", longPath};
    const Strings text = {"dropped \xF0\x9F\x8E\xA8", "second piece"};
    // Nothing to set up: SDL takes both kinds of drop from the start.
    EXPECT_EQ(SDL_EventState(SDL_DROPFILE, SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(SDL_EventState(SDL_DROPTEXT, SDL_QUERY), SDL_ENABLE);
    PushMarker(SDL_DROPBEGIN);
    PushDrop(SDL_DROPFILE, files[0]);
    PushDrop(SDL_DROPFILE, files[1]);
    PushDrop(SDL_DROPTEXT, text[0]);
    PushDrop(SDL_DROPFILE, files[2]);
    PushDrop(SDL_DROPFILE, files[3]);
    PushDrop(SDL_DROPTEXT, text[1]);
    PushDrop(SDL_DROPFILE, files[4]);
    PushMarker(SDL_DROPCOMPLETE);
    EXPECT_TRUE(system.DroppedFiles().empty()) << "a drop seen before the Update that takes it";
    system.Update();
    EXPECT_EQ(system.DroppedFiles(), files);
    EXPECT_EQ(system.DroppedText(), text);
    system.Update();
    EXPECT_EQ(system.DroppedFiles(), Strings{}) << "the last frame's files are still there";
    EXPECT_EQ(system.DroppedText(), Strings{}) << "the last frame's text is still there";
    PushDrop(SDL_DROPTEXT, "later");
    system.Update();
    EXPECT_EQ(system.DroppedFiles(), Strings{});
    EXPECT_EQ(system.DroppedText(), Strings{"later"});
}

// Every drop event's text is SDL's allocation and is freed, kept or not.
TEST_F(Clipboard, EveryDropsSdlStringIsFreed) {
    for (int i = 0; i < 4; ++i) {
        PushDrop(SDL_DROPFILE, "/warm/up");  // SDL keeps its queue's entries for reuse
    }
    system.Update();
    FreeOwnTexts();
    ASSERT_TRUE(sdlmemory::kCounting) << SDL_GetError();
    const long long before = sdlmemory::held.load();
    PushDrop(SDL_DROPFILE, "/a/\xC3\xA9.png");
    PushDrop(SDL_DROPTEXT, "text");
    PushDrop(SDL_DROPFILE, std::string(CSystem::kDropBytesPerFrame + 1, 'x'));  // left out
    PushDrop(SDL_DROPFILE, "/after/the/one/left/out");
    system.Update();
    system.Update();
    FreeOwnTexts();
    EXPECT_EQ(sdlmemory::held.load(), before) << "a drop's string was not freed";
}

// A frame keeps drops while their bytes fit kDropBytesPerFrame, all counted together; the first
// that does not fit and the rest of that frame's are left out. The next frame starts afresh.
TEST_F(Clipboard, AFrameKeepsTheDropsThatFitItsBytesAndLeavesOutTheRest) {
    const std::size_t limit = CSystem::kDropBytesPerFrame;
    const std::string half(limit / 2, 'a');
    const std::string rest(limit - half.size() - 3, 'b');
    PushDrop(SDL_DROPFILE, half);
    PushDrop(SDL_DROPTEXT, "abc");
    PushDrop(SDL_DROPFILE, rest);  // exactly at the limit
    PushDrop(SDL_DROPFILE, "/x");  // one byte over: left out
    PushDrop(SDL_DROPTEXT, "");    // would fit, but comes after one left out
    system.Update();
    ASSERT_EQ(system.DroppedFiles().size(), 2u);
    EXPECT_TRUE(system.DroppedFiles()[0] == half);
    EXPECT_TRUE(system.DroppedFiles()[1] == rest);
    EXPECT_EQ(system.DroppedText(), Strings{"abc"});

    PushDrop(SDL_DROPFILE, std::string(limit + 1, 'c'));  // alone and too long
    system.Update();
    EXPECT_EQ(system.DroppedFiles(), Strings{});
    PushDrop(SDL_DROPFILE, "/fits/again");
    system.Update();
    EXPECT_EQ(system.DroppedFiles(), Strings{"/fits/again"});
}

// After a frame with drops, a frame without any allocates nothing, and a later frame of short
// names (kept in the strings themselves) allocates nothing either: the lists keep their room.
TEST_F(Clipboard, FramesReuseTheDropListsRoom) {
    for (int i = 0; i < 4; ++i) {
        PushDrop(SDL_DROPFILE, "/f" + std::to_string(i));
        PushDrop(SDL_DROPTEXT, "t" + std::to_string(i));
    }
    system.Update();
    ASSERT_EQ(system.DroppedFiles().size(), 4u);
    long long before = harness::allocations;
    system.Update();
    system.Update();
    EXPECT_EQ(harness::allocations - before, 0) << "a frame without drops allocated";
    for (int i = 0; i < 4; ++i) {
        PushDrop(SDL_DROPFILE, "/g" + std::to_string(i));
        PushDrop(SDL_DROPTEXT, "u" + std::to_string(i));
    }
    before = harness::allocations;
    system.Update();
    EXPECT_EQ(harness::allocations - before, 0) << "the lists did not keep their room";
    EXPECT_EQ(system.DroppedFiles(), (Strings{"/g0", "/g1", "/g2", "/g3"}));
}

// Without video, or before SDL starts at all, every call answers quietly.
TEST(ClipboardWithoutVideo, AnswersQuietly) {
    ASSERT_TRUE(kDriver);
    CSystem system;
    EXPECT_FALSE(system.SetClipboard("no video"));
    EXPECT_EQ(system.Clipboard(), "");
    system.Update();
    EXPECT_EQ(system.DroppedFiles(), Strings{});
    EXPECT_EQ(system.DroppedText(), Strings{});
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0) << SDL_GetError();
    EXPECT_FALSE(system.SetClipboard("still no video"));
    EXPECT_EQ(system.Clipboard(), "");
    SDL_Quit();
}

}  // namespace
