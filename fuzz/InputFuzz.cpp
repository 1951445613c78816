// libFuzzer target for CSystem's input state. Each input is decoded into a sequence of SDL events
// and calls: keys down (with and without the repeat flag) and up, with scancodes in SDL's table
// and far outside it; mouse buttons 0 to 255 with their positions; motion; the wheel from small
// notches to the int limits, flipped or not; text events with any bytes, ill-formed UTF-8 and all
// 32 bytes used with no terminator among them; focus loss; the pointer leaving; quit; events the
// input ignores; and the calls Poll (one event at a time, between frames), Update and ReadChar.
// Every event goes through SDL's real queue (SDL_PushEvent on the dummy video driver) into the
// global `sys`, whose screen is opened without Options, so pointer positions are window pixels.
//
// Beside it runs a small model of the rules CSystem.h states, written here without the kit's
// code: its own key and button tables, the wheel's exact sums, its own UTF-8 decoder (Unicode's
// table of well-formed sequences, one U+FFFD for each maximal ill-formed part) and a character
// queue that drops what comes once it is full. After every Update and every run of Polls the whole
// state the API shows is compared with the model's: every scancode's held, pressed and released,
// a few scancodes past the table, buttons -1 to 7 and a few far outside, the wheel, the pointer,
// the quit request; every ReadChar is compared as it is made, and whatever waits is read at the
// end. A difference is printed and aborts. A read past a text event's 32 bytes stays inside the
// SDL_Event, out of ASan's sight, so the event's bytes after them are 'Z's the model never expects.
//
// Gamepads come as SDL's virtual joysticks of the game controller type: up to kMaxPadsAlive
// plugged in at once and any number over a run, plugged in and out, their buttons pressed and
// released and their axes moved, and the queued releases lost at times (as a full queue loses
// events). SDL makes the events for them itself: the run reads them from SDL's queue after each
// change, so that the model's queue holds exactly what SDL's does, and the model takes each as the
// kit does (which pad, which button or axis, which value), applying CSystem.h's rules: numbers from
// 0 with the lowest free taken, a number kept while connected, the buttons' edges per Update, all
// released when a pad goes away, axes as v / 32767 within [-1, 1] (a trigger's within [0, 1]),
// and false, 0 or "" for every pad, button or axis out of range.
//
// `trisel_input_fuzz --write-seeds DIR` writes the committed seed corpus (fuzz/corpus/input) from
// the programs in Seeds() below, after checking that each decodes to itself and passes;
// `trisel_input_fuzz --print FILE` prints what an input decodes to.
#include <fuzzer/FuzzedDataProvider.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "harness/SdlLayer.h"
#include "screen/CScreen.h"
#include "system/CSystem.h"

namespace {

constexpr int kMaxOps = 512;  // events and calls per input
constexpr int kTextBytes = 32;
constexpr long long kNoIndex = LLONG_MIN;  // a compared value that is no key's or button's
static_assert(sizeof(SDL_TextInputEvent::text) == kTextBytes, "SDL's text events carry 32 bytes");

// SDL 2's layer over SDL 3 changes pushed events on their way through the queue (see
// Sdl3sLayer() and tests/test_input.cpp): there only the events that survive it are sent.
bool onSdl3sLayer = false;

// Whether SDL ends each poll cycle with a marker of its own (SDL_POLLSENTINEL): the first
// SDL_PollEvent that finds none queued pumps and queues one behind the events there, and the poll
// that reaches it says the queue is empty. An event pushed after a cycle began waits behind that
// marker: Poll says false before taking it, and Update leaves it for the next Update. Found out
// at start-up from SDL itself, so that the model follows the SDL in use.
bool sdlEndsPollCycles = false;

// Everything the decoder reads
// ---------------------------------------------------------------------

enum class Kind {
    KeyDown,
    KeyUp,
    ButtonDown,
    ButtonUp,
    Motion,
    Wheel,
    Text,
    Window,
    Quit,
    Ignored,  // an event the input takes and ignores
    Poll,
    Update,
    Read,
    // The pads' steps, which a plain kind byte never names (see kPadMarks).
    PadAttach,  // a virtual pad plugged in, when fewer than kMaxPadsAlive are
    PadDetach,  // one of the pads plugged in unplugged, then at times PadLost
    PadButton,  // a button of one of them set down or up
    PadAxis,    // an axis of one of them set
    PadLost,    // the pads' button releases waiting in SDL's queue lost
};
// The kinds a kind byte b names as b % kKinds.
constexpr int kKinds = static_cast<int>(Kind::Read) + 1;
constexpr int kPadKinds = static_cast<int>(Kind::PadLost) - static_cast<int>(Kind::PadAttach) + 1;
constexpr int kMaxPadsAlive = 4;
constexpr std::size_t kPadButtonCount = static_cast<std::size_t>(CPad::Right) + 1;

// The kind bytes that name a pad step, mark i the kind PadAttach + i % kPadKinds: the 38 byte
// values that no input in fuzz/corpus/input had in a kind's place at 49d6dd5, where every kind byte
// b was b % kKinds. So those inputs decode to the same steps as they did then (scripts/fuzz.sh
// checks it against fuzz/input-decodes.sha256), and new ones hold pad steps wherever a kind byte
// is.
constexpr int kPadMarks[] = {24,  31,  73,  74,  78,  81,  82,  87,  89,  90,  92,  100, 102,
                             108, 111, 117, 118, 132, 142, 144, 145, 146, 148, 154, 158, 163,
                             165, 177, 181, 183, 189, 204, 205, 206, 211, 220, 230, 242};

bool IsPad(Kind k) {
    return static_cast<int>(k) >= static_cast<int>(Kind::PadAttach);
}

struct Op {
    Kind kind = Kind::Update;
    // The scancode, the button, the window event, the ignored event's type, how many Polls or
    // ReadChars, or which of the pads plugged in (its place among them, modulo their number).
    int code = 0;
    int repeat = 0;  // a key down's repeat flag
    int x = 0;       // the position, the wheel's notches, or a pad's button or axis
    int y = 0;  // a pad button's state (1 down), an axis's SDL value, or whether releases are lost
    bool flipped = false;  // the wheel's direction
    int textLength = 0;    // the text bytes given; the rest of the 32 are zero
    std::array<std::uint8_t, kTextBytes> text = {};
};

using Program = std::vector<Op>;

// The input format's coding both ways (fuzz/FuzzSeeds.h).
using fuzz::Reader;
using fuzz::Writer;

// Reads or writes one of `values`, by its index.
template <class IO, std::size_t N>
void Among(IO& io, int& v, const int (&values)[N]) {
    int i = 0;
    if constexpr (IO::kWriting) {
        i = static_cast<int>(std::find(values, values + N, v) - values);
    }
    io.Int(i, 0, static_cast<int>(N) - 1);
    v = values[i];
}

template <std::size_t N>
bool IsAmong(int v, const int (&values)[N]) {
    return std::find(values, values + N, v) != values + N;
}

// Scancodes: mostly a few keys, so that presses, repeats and releases meet; the table's first and
// last entries among them; then any key of the table, values just past it and any int at all.
constexpr int kCommonKeys[] = {
    SDL_SCANCODE_A, SDL_SCANCODE_B,      SDL_SCANCODE_C,        0,
    SDL_SCANCODE_Z, SDL_SCANCODE_LSHIFT, SDL_NUM_SCANCODES - 2, SDL_NUM_SCANCODES - 1};
constexpr int kOutsideKeys[] = {-1,   INT_MIN, SDL_NUM_SCANCODES, SDL_NUM_SCANCODES + 1,
                                1023, INT_MAX};

template <class IO>
void Scancode(IO& io, int& v) {
    int kind = 0;
    if constexpr (IO::kWriting) {
        kind = IsAmong(v, kCommonKeys)           ? 0
               : v >= 0 && v < SDL_NUM_SCANCODES ? 4
               : IsAmong(v, kOutsideKeys)        ? 5
                                                 : 7;
    }
    io.Int(kind, 0, 7);
    if (kind < 4) {
        Among(io, v, kCommonKeys);
    } else if (kind == 4) {
        io.Int(v, 0, SDL_NUM_SCANCODES - 1);
    } else if (kind == 5) {
        Among(io, v, kOutsideKeys);
    } else {
        io.Int(v, INT_MIN, INT_MAX);
    }
}

// Buttons: mostly 0 to 7 (SDL's five and their neighbours), sometimes any byte.
template <class IO>
void Button(IO& io, int& v) {
    int kind = IO::kWriting && v > 7 ? 3 : 0;
    io.Int(kind, 0, 3);
    io.Int(v, 0, kind < 3 ? 7 : 255);
}

// A pointer position: mostly around the 64 x 48 window, sometimes any int.
template <class IO>
void Position(IO& io, int& v) {
    int kind = IO::kWriting && (v < -16 || v > 80) ? 3 : 0;
    io.Int(kind, 0, 3);
    if (kind < 3) {
        io.Int(v, -16, 80);
    } else {
        io.Int(v, INT_MIN, INT_MAX);
    }
}

// Wheel notches: mostly a few, otherwise within 3 of either int limit or any int.
constexpr fuzz::IntCoding kNotches{-3, 3, 3};

template <class IO>
void Notches(IO& io, int& v) {
    fuzz::CodedInt(io, v, kNotches);
}

constexpr int kWindowEvents[] = {SDL_WINDOWEVENT_FOCUS_LOST,   SDL_WINDOWEVENT_LEAVE,
                                 SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_ENTER,
                                 SDL_WINDOWEVENT_HIDDEN,       SDL_WINDOWEVENT_CLOSE};
constexpr int kIgnoredEvents[] = {SDL_USEREVENT, SDL_KEYMAPCHANGED, SDL_CLIPBOARDUPDATE,
                                  SDL_RENDER_TARGETS_RESET};

// A pad's buttons as SDL numbers them (CPad's order), all but Guide: SDL holds back a release of
// Guide that comes within 250 ms of its press, a rule of wall-clock time outside the kit.
constexpr int kPadButtons[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
// An axis's value: mostly the ends and the middle, sometimes any.
constexpr int kAxisValues[] = {-32768, -32767, -16384, -1, 0, 1, 16383, 32766, 32767};

template <class IO>
void AxisValue(IO& io, int& v) {
    int kind = IO::kWriting && !IsAmong(v, kAxisValues) ? 3 : 0;
    io.Int(kind, 0, 3);
    if (kind < 3) {
        Among(io, v, kAxisValues);
    } else {
        io.Int(v, -32768, 32767);
    }
}

template <class IO>
void SerializeOp(IO& io, Op& op) {
    // One byte, as io.Int(kind, 0, kKinds - 1) takes it: b % kKinds, unless b is a pad's mark.
    int kind = IsPad(op.kind)
                   ? kPadMarks[static_cast<int>(op.kind) - static_cast<int>(Kind::PadAttach)]
                   : static_cast<int>(op.kind);
    io.Int(kind, 0, 255);
    const int* const mark = std::find(std::begin(kPadMarks), std::end(kPadMarks), kind);
    op.kind = mark != std::end(kPadMarks)
                  ? static_cast<Kind>(static_cast<int>(Kind::PadAttach) +
                                      static_cast<int>(mark - kPadMarks) % kPadKinds)
                  : static_cast<Kind>(kind % kKinds);
    switch (op.kind) {
        case Kind::KeyDown: {
            Scancode(io, op.code);
            // A repeat one time in four, with any non-zero flag.
            int repeated = op.repeat != 0 ? 3 : 0;
            io.Int(repeated, 0, 3);
            if (repeated == 3) {
                io.Int(op.repeat, 1, 255);
            } else {
                op.repeat = 0;
            }
            break;
        }
        case Kind::KeyUp:
            Scancode(io, op.code);
            break;
        case Kind::ButtonDown:
        case Kind::ButtonUp:
            Button(io, op.code);
            Position(io, op.x);
            Position(io, op.y);
            break;
        case Kind::Motion:
            Position(io, op.x);
            Position(io, op.y);
            break;
        case Kind::Wheel: {
            Notches(io, op.x);
            Notches(io, op.y);
            int flipped = op.flipped ? 1 : 0;
            io.Int(flipped, 0, 1);
            op.flipped = flipped != 0;
            break;
        }
        case Kind::Text:
            io.Int(op.textLength, 0, kTextBytes);
            for (int i = 0; i < kTextBytes; ++i) {
                int b = op.text[static_cast<std::size_t>(i)];
                if (i < op.textLength) {
                    io.Int(b, 0, 255);
                } else {
                    b = 0;
                }
                op.text[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b);
            }
            break;
        case Kind::Window:
            Among(io, op.code, kWindowEvents);
            break;
        case Kind::Ignored:
            Among(io, op.code, kIgnoredEvents);
            break;
        case Kind::Poll:
            io.Int(op.code, 1, 4);
            break;
        case Kind::Read:
            // Up to more than the queue holds: a full queue read empty and past its end.
            io.Int(op.code, 1, CSystem::kCharQueueSize + 8);
            break;
        case Kind::PadDetach:
            io.Int(op.code, 0, kMaxPadsAlive - 1);
            io.Int(op.y, 0, 1);
            break;
        case Kind::PadButton:
            io.Int(op.code, 0, kMaxPadsAlive - 1);
            Among(io, op.x, kPadButtons);
            io.Int(op.y, 0, 1);
            break;
        case Kind::PadAxis:
            io.Int(op.code, 0, kMaxPadsAlive - 1);
            io.Int(op.x, 0, SDL_CONTROLLER_AXIS_MAX - 1);
            AxisValue(io, op.y);
            break;
        case Kind::Quit:
        case Kind::Update:
        case Kind::PadAttach:
        case Kind::PadLost:
            break;
    }
}

void Decode(FuzzedDataProvider& in, Program& program) {
    Reader reader(in);
    while (reader.More() && program.size() < kMaxOps) {
        Op op;
        SerializeOp(reader, op);
        program.push_back(op);
    }
}

std::vector<std::uint8_t> Encode(Program& program) {
    Writer writer;
    for (Op& op : program) {
        SerializeOp(writer, op);
    }
    return writer.Bytes();
}

// Describing events and state -------------------------------------------------------------------

std::string Hex(unsigned v) {
    char s[16];
    std::snprintf(s, sizeof s, "%X", v);
    return s;
}

std::string Describe(const Op& op) {
    const auto n = [](int v) { return std::to_string(v); };
    const auto at = [&](const Op& o) { return " at (" + n(o.x) + ", " + n(o.y) + ")"; };
    switch (op.kind) {
        case Kind::KeyDown:
            return "key down " + n(op.code) + (op.repeat != 0 ? ", repeat " + n(op.repeat) : "");
        case Kind::KeyUp:
            return "key up " + n(op.code);
        case Kind::ButtonDown:
            return "button down " + n(op.code) + at(op);
        case Kind::ButtonUp:
            return "button up " + n(op.code) + at(op);
        case Kind::Motion:
            return "motion to (" + n(op.x) + ", " + n(op.y) + ")";
        case Kind::Wheel:
            return "wheel " + n(op.x) + ", " + n(op.y) + (op.flipped ? " flipped" : "");
        case Kind::Text: {
            std::string s = "text, " + n(op.textLength) + " bytes:";
            for (int i = 0; i < op.textLength; ++i) {
                s += " " + Hex(op.text[static_cast<std::size_t>(i)]);
            }
            return s;
        }
        case Kind::Window:
            return "window event " + n(op.code);
        case Kind::Quit:
            return "quit";
        case Kind::Ignored:
            return "ignored event of type 0x" + Hex(static_cast<unsigned>(op.code));
        case Kind::Poll:
            return "Poll x" + n(op.code);
        case Kind::Update:
            return "Update";
        case Kind::Read:
            return "ReadChar x" + n(op.code);
        case Kind::PadAttach:
            return "pad plugged in";
        case Kind::PadDetach:
            return "pad " + n(op.code) + " of those plugged in unplugged" +
                   (op.y != 0 ? ", the pads' button releases waiting lost" : "");
        case Kind::PadButton:
            return "pad " + n(op.code) + " of those plugged in: button " + n(op.x) +
                   (op.y != 0 ? " down" : " up");
        case Kind::PadAxis:
            return "pad " + n(op.code) + " of those plugged in: axis " + n(op.x) + " at " + n(op.y);
        case Kind::PadLost:
            return "the pads' button releases waiting lost";
    }
    return "?";
}

// The events each input's program sends, as SDL's queue carries them.
SDL_Event ToEvent(const Op& op) {
    SDL_Event e{};
    switch (op.kind) {
        case Kind::KeyDown:
        case Kind::KeyUp: {
            e.type = op.kind == Kind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = op.kind == Kind::KeyDown ? SDL_PRESSED : SDL_RELEASED;
            e.key.repeat = static_cast<Uint8>(op.repeat);
            // Raw bits: a number outside the enumeration must not be made into an SDL_Scancode.
            const Sint32 code = op.code;
            std::memcpy(&e.key.keysym.scancode, &code, sizeof code);
            break;
        }
        case Kind::ButtonDown:
        case Kind::ButtonUp:
            e.type = op.kind == Kind::ButtonDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.button = static_cast<Uint8>(op.code);
            e.button.state = op.kind == Kind::ButtonDown ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = op.x;
            e.button.y = op.y;
            break;
        case Kind::Motion:
            e.type = SDL_MOUSEMOTION;
            e.motion.x = op.x;
            e.motion.y = op.y;
            break;
        case Kind::Wheel:
            e.type = SDL_MOUSEWHEEL;
            e.wheel.x = op.x;
            e.wheel.y = op.y;
            e.wheel.direction = op.flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
            break;
        case Kind::Text:
            // The event's bytes after its 32 of text are 'Z's, not zeros: a read past the array,
            // which stays inside the SDL_Event where ASan cannot see it, shows as typed Z's.
            std::memset(&e, 'Z', sizeof e);
            e.text.type = SDL_TEXTINPUT;
            e.text.timestamp = 0;
            e.text.windowID = 0;
            std::memcpy(e.text.text, op.text.data(), sizeof e.text.text);
            break;
        case Kind::Window:
            e.type = SDL_WINDOWEVENT;
            e.window.event = static_cast<Uint8>(op.code);
            break;
        case Kind::Quit:
            e.type = SDL_QUIT;
            break;
        case Kind::Ignored:
            e.type = static_cast<Uint32>(op.code);
            break;
        case Kind::Poll:
        case Kind::Update:
        case Kind::Read:
        case Kind::PadAttach:
        case Kind::PadDetach:
        case Kind::PadButton:
        case Kind::PadAxis:
        case Kind::PadLost:
            break;
    }
    return e;
}

// The steps that push one event of their own; the pads' make SDL queue its events.
bool IsEvent(Kind k) {
    return k != Kind::Poll && k != Kind::Update && k != Kind::Read && !IsPad(k);
}

// SDL 2's layer over SDL 3 drops keys SDL 3 does not name, loses a pushed wheel's notches, crashes
// on pushed text and carries the pointer in single precision: there the keys become letters, the
// buttons 1 to 8, the positions small, and text and wheel events are left out (false). Only the
// events tests/test_input.cpp runs on that layer are sent, and no pads.
int Mod(long long v, int m) {
    return static_cast<int>(((v % m) + m) % m);
}

bool ForSdl3sLayer(Op& op) {
    switch (op.kind) {
        case Kind::Text:
        case Kind::Wheel:
        case Kind::PadAttach:
        case Kind::PadDetach:
        case Kind::PadButton:
        case Kind::PadAxis:
        case Kind::PadLost:
            return false;
        case Kind::KeyDown:
        case Kind::KeyUp:
            op.code = SDL_SCANCODE_A + Mod(op.code, 26);
            break;
        case Kind::ButtonDown:
        case Kind::ButtonUp:
        case Kind::Motion:
            if (op.kind != Kind::Motion) {
                op.code = 1 + Mod(op.code, 8);
            }
            op.x = Mod(op.x, 1000) - 100;
            op.y = Mod(op.y, 1000) - 100;
            break;
        case Kind::Window:
            op.code = Mod(op.code, 2) == 0 ? SDL_WINDOWEVENT_FOCUS_LOST : SDL_WINDOWEVENT_LEAVE;
            break;
        case Kind::Ignored:
            op.code = SDL_USEREVENT;
            break;
        case Kind::Quit:
        case Kind::Poll:
        case Kind::Update:
        case Kind::Read:
            break;
    }
    return true;
}

// The model -------------------------------------------------------------------------------------

// Unicode's table of well-formed UTF-8: for each range of lead bytes, the length of the sequence
// and the range each following byte must lie in.
struct Utf8Row {
    int leadLo, leadHi;
    int length;
    int next[3][2];
};
// clang-format off
constexpr Utf8Row kUtf8Rows[] = {
    {0x00, 0x7F, 1, {}},
    {0xC2, 0xDF, 2, {{0x80, 0xBF}}},
    {0xE0, 0xE0, 3, {{0xA0, 0xBF}, {0x80, 0xBF}}},
    {0xE1, 0xEC, 3, {{0x80, 0xBF}, {0x80, 0xBF}}},
    {0xED, 0xED, 3, {{0x80, 0x9F}, {0x80, 0xBF}}},
    {0xEE, 0xEF, 3, {{0x80, 0xBF}, {0x80, 0xBF}}},
    {0xF0, 0xF0, 4, {{0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {0xF1, 0xF3, 4, {{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {0xF4, 0xF4, 4, {{0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}},
};
// clang-format on
constexpr char32_t kReplacement = 0xFFFD;

// The characters of a text event's 32 bytes: up to the first NUL or the array's end, each
// well-formed sequence its code point, each maximal ill-formed part (the longest start of a
// well-formed sequence, or one byte that starts none) one U+FFFD.
std::vector<char32_t> ModelText(const std::array<std::uint8_t, kTextBytes>& bytes) {
    const std::size_t end =
        static_cast<std::size_t>(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin());
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < end) {
        const int lead = bytes[i];
        const Utf8Row* row = nullptr;
        for (const Utf8Row& r : kUtf8Rows) {
            if (lead >= r.leadLo && lead <= r.leadHi) {
                row = &r;
            }
        }
        if (row == nullptr) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t taken = 1;
        while (taken < static_cast<std::size_t>(row->length) && i + taken < end &&
               bytes[i + taken] >= row->next[taken - 1][0] &&
               bytes[i + taken] <= row->next[taken - 1][1]) {
            ++taken;
        }
        if (taken < static_cast<std::size_t>(row->length)) {
            out.push_back(kReplacement);
        } else {
            // The lead keeps 7, 5, 4 or 3 bits; each following byte gives 6.
            const int leadBits[] = {0, 7, 5, 4, 3};
            char32_t c = static_cast<char32_t>(lead & ((1 << leadBits[row->length]) - 1));
            for (std::size_t k = 1; k < taken; ++k) {
                c = (c << 6) | static_cast<char32_t>(bytes[i + k] & 0x3F);
            }
            out.push_back(c);
        }
        i += taken;
    }
    return out;
}

struct Model {
    std::array<bool, SDL_NUM_SCANCODES> keyHeld = {};
    std::array<bool, SDL_NUM_SCANCODES> keyPressed = {};
    std::array<bool, SDL_NUM_SCANCODES> keyReleased = {};
    std::array<bool, 6> buttonHeld = {};  // [1] to [5]
    std::array<bool, 6> buttonPressed = {};
    std::array<bool, 6> buttonReleased = {};
    long long wheelX = 0;  // the frame's exact sums
    long long wheelY = 0;
    int mouseX = 0;
    int mouseY = 0;
    bool quit = false;
    std::deque<char32_t> chars;
    // The pads by number: the pad there (its key in the run, -1 for a free number), what it holds,
    // the last Update's edges (which a number keeps when its pad goes, until the next Update) and
    // the axes' SDL values.
    struct PadNumber {
        int key = -1;
        std::array<bool, kPadButtonCount> held = {};
        std::array<bool, kPadButtonCount> pressed = {};
        std::array<bool, kPadButtonCount> released = {};
        std::array<int, SDL_CONTROLLER_AXIS_MAX> axes = {};
    };
    std::vector<PadNumber> pads;

    void StartFrame() {
        keyPressed.fill(false);
        keyReleased.fill(false);
        buttonPressed.fill(false);
        buttonReleased.fill(false);
        wheelX = 0;
        wheelY = 0;
        for (PadNumber& pad : pads) {
            pad.pressed.fill(false);
            pad.released.fill(false);
        }
    }

    // Pad number p, null outside the numbers used so far.
    const PadNumber* Number(int p) const {
        return p >= 0 && p < static_cast<int>(pads.size()) ? &pads[static_cast<std::size_t>(p)]
                                                           : nullptr;
    }
    int PadCount() const {
        int count = 0;
        for (std::size_t p = 0; p < pads.size(); ++p) {
            if (pads[p].key >= 0) {
                count = static_cast<int>(p) + 1;
            }
        }
        return count;
    }

    // One of SDL's events for the pads, about the pad with key `key` (-1: none of the run's).
    void TakePad(const SDL_Event& e, int key) {
        auto pad = std::find_if(pads.begin(), pads.end(),
                                [key](const PadNumber& n) { return key >= 0 && n.key == key; });
        const bool connected = pad != pads.end();
        switch (e.type) {
            case SDL_CONTROLLERDEVICEADDED:
                if (key >= 0 && !connected) {
                    pad = std::find_if(pads.begin(), pads.end(),
                                       [](const PadNumber& n) { return n.key < 0; });
                    if (pad == pads.end()) {
                        pad = pads.insert(pads.end(), PadNumber{});
                    }
                    pad->key = key;
                    pad->held.fill(false);
                    pad->axes.fill(0);
                }
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                if (connected) {
                    for (std::size_t b = 0; b < pad->held.size(); ++b) {
                        pad->released[b] = pad->released[b] || pad->held[b];
                    }
                    pad->held.fill(false);
                    pad->axes.fill(0);
                    pad->key = -1;
                }
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                const std::size_t b = e.cbutton.button;
                if (!connected || b >= kPadButtonCount) {
                    break;
                }
                if (e.type == SDL_CONTROLLERBUTTONDOWN) {
                    pad->held[b] = true;
                    pad->pressed[b] = true;
                } else if (pad->held[b]) {
                    pad->held[b] = false;
                    pad->released[b] = true;
                }
                break;
            }
            case SDL_CONTROLLERAXISMOTION: {
                const std::size_t a = e.caxis.axis;
                if (connected && a < pad->axes.size()) {
                    pad->axes[a] = e.caxis.value;
                }
                break;
            }
            default:
                break;
        }
    }

    void Take(const Op& op) {
        const bool keyInTable = op.code >= 0 && op.code < SDL_NUM_SCANCODES;
        const auto k = static_cast<std::size_t>(keyInTable ? op.code : 0);
        const bool buttonKnown = op.code >= 1 && op.code <= 5;
        const auto b = static_cast<std::size_t>(buttonKnown ? op.code : 0);
        switch (op.kind) {
            case Kind::KeyDown:
                if (keyInTable && op.repeat == 0) {
                    keyHeld[k] = true;
                    keyPressed[k] = true;
                }
                break;
            case Kind::KeyUp:
                if (keyInTable && keyHeld[k]) {
                    keyHeld[k] = false;
                    keyReleased[k] = true;
                }
                break;
            case Kind::ButtonDown:
            case Kind::ButtonUp:
                mouseX = op.x;
                mouseY = op.y;
                if (buttonKnown && op.kind == Kind::ButtonDown) {
                    buttonHeld[b] = true;
                    buttonPressed[b] = true;
                } else if (buttonKnown && buttonHeld[b]) {
                    buttonHeld[b] = false;
                    buttonReleased[b] = true;
                }
                break;
            case Kind::Motion:
                mouseX = op.x;
                mouseY = op.y;
                break;
            case Kind::Wheel: {
                const long long sign = op.flipped ? -1 : 1;
                wheelX += sign * op.x;
                wheelY += sign * op.y;
                break;
            }
            case Kind::Text:
                for (char32_t c : ModelText(op.text)) {
                    if (chars.size() < static_cast<std::size_t>(CSystem::kCharQueueSize)) {
                        chars.push_back(c);
                    }
                }
                break;
            case Kind::Window:
                if (op.code == SDL_WINDOWEVENT_FOCUS_LOST) {
                    for (std::size_t i = 0; i < keyHeld.size(); ++i) {
                        keyReleased[i] = keyReleased[i] || keyHeld[i];
                        keyHeld[i] = false;
                    }
                } else if (op.code == SDL_WINDOWEVENT_LEAVE) {
                    for (std::size_t i = 0; i < buttonHeld.size(); ++i) {
                        buttonReleased[i] = buttonReleased[i] || buttonHeld[i];
                        buttonHeld[i] = false;
                    }
                }
                break;
            case Kind::Quit:
                quit = true;
                break;
            case Kind::Ignored:
            case Kind::Poll:
            case Kind::Update:
            case Kind::Read:
            case Kind::PadAttach:
            case Kind::PadDetach:
            case Kind::PadButton:
            case Kind::PadAxis:
            case Kind::PadLost:
                break;
        }
    }
};

// Axis a's reading for SDL's value v: v / 32767 within [-1, 1], a trigger's within [0, 1].
float ModelAxis(int a, int v) {
    const float low = a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT
                          ? 0.0f
                          : -1.0f;
    return std::clamp(static_cast<float>(v) / 32767.0f, low, 1.0f);
}

// The name of the run's pad with key `key` (SDL's mapping for a virtual pad takes its name).
std::string PadName(int key) {
    return "pad " + std::to_string(key);
}

int HeldWithinInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Running a program ---------------------------------------------------------------------------

class Run {
public:
    explicit Run(const Program& program) : program_(program) {}

    void All() {
        sys = CSystem();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        for (n_ = 0; n_ < program_.size(); ++n_) {
            Op op = program_[n_];
            if (onSdl3sLayer && !ForSdl3sLayer(op)) {
                continue;
            }
            Step(op);
        }
        // The end: every pad unplugged, whatever is still queued taken by a last frame, then
        // every waiting character.
        while (!plugged_.empty()) {
            Op unplug;
            unplug.kind = Kind::PadDetach;
            Step(unplug);
        }
        Step(Op{});
        Op readAll;
        readAll.kind = Kind::Read;
        readAll.code = CSystem::kCharQueueSize + 1;
        Step(readAll);
    }

private:
    const Program& program_;
    std::size_t n_ = 0;
    Model model_;
    // SDL's queue as the model sees it: the events pushed and those SDL queued for the pads, not
    // taken yet, and where SDL's current poll cycle ends (see sdlEndsPollCycles).
    struct Queued {
        bool cycleEnd = false;
        Op op;                 // the step that pushed the event, or made SDL queue it
        bool fromSdl = false;  // queued by SDL for the pads: `event` is SDL's
        SDL_Event event = {};
    };
    std::deque<Queued> queue_;
    bool cycleEndQueued_ = false;

    // The pads plugged in, in the order they were: the run's own handle on each (for setting its
    // state; the kit opens its own), SDL's instance id and the pad's key. ids_ holds the instance
    // id of every pad of the run, by key.
    struct Plugged {
        SDL_Joystick* joystick = nullptr;
        SDL_JoystickID id = -1;
        int key = -1;
    };
    std::vector<Plugged> plugged_;
    std::vector<SDL_JoystickID> ids_;

    // One SDL_PollEvent: true with the event taken, false at the end of SDL's poll cycle or on an
    // empty queue.
    bool ModelPoll(Queued& taken) {
        if (sdlEndsPollCycles && !cycleEndQueued_) {
            queue_.push_back({true, Op{}, false, {}});
            cycleEndQueued_ = true;
        }
        if (queue_.empty()) {
            return false;
        }
        const Queued front = queue_.front();
        queue_.pop_front();
        if (front.cycleEnd) {
            cycleEndQueued_ = false;
            return false;
        }
        taken = front;
        return true;
    }

    void ModelTake(const Queued& q) {
        if (q.fromSdl) {
            model_.TakePad(q.event, KeyOf(q.event));
        } else {
            model_.Take(q.op);
        }
    }

    int KeyOfId(SDL_JoystickID id) const {
        const auto at = std::find(ids_.begin(), ids_.end(), id);
        return id >= 0 && at != ids_.end() ? static_cast<int>(at - ids_.begin()) : -1;
    }
    // The pad an event of SDL's is about, -1 for none of the run's: an arrival gives SDL's device
    // index at the time it is taken, the others the pad's instance id.
    int KeyOf(const SDL_Event& e) const {
        switch (e.type) {
            case SDL_CONTROLLERDEVICEADDED:
                return KeyOfId(SDL_JoystickGetDeviceInstanceID(e.cdevice.which));
            case SDL_CONTROLLERDEVICEREMOVED:
                return KeyOfId(e.cdevice.which);
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                return KeyOfId(e.cbutton.which);
            case SDL_CONTROLLERAXISMOTION:
                return KeyOfId(e.caxis.which);
            default:
                return -1;
        }
    }

    static int DeviceIndex(SDL_JoystickID id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                return i;
            }
        }
        return -1;
    }

    // A pad step: the change made on SDL's virtual pads, then SDL's queue read. Only on an SDL
    // whose poll cycles end with its marker (see LookAtPads); any SDL with virtual pads' full
    // description (2.24 on) does.
    void PadStep(const Op& op) {
        if (!sdlEndsPollCycles) {
            return;
        }
        bool unplugged = false;
        if (op.kind == Kind::PadAttach) {
            if (plugged_.size() < static_cast<std::size_t>(kMaxPadsAlive)) {
                PlugIn(op);
            }
        } else if (op.kind == Kind::PadLost) {
            LoseReleases();
        } else if (!plugged_.empty()) {
            const std::size_t i = static_cast<std::size_t>(op.code) % plugged_.size();
            const Plugged pad = plugged_[i];
            if (op.kind == Kind::PadDetach) {
                plugged_.erase(plugged_.begin() + static_cast<std::ptrdiff_t>(i));
                SDL_JoystickClose(pad.joystick);
                if (SDL_JoystickDetachVirtual(DeviceIndex(pad.id)) != 0) {
                    Fail(op, std::string("SDL could not unplug the pad: ") + SDL_GetError());
                }
                unplugged = true;
            } else if (op.kind == Kind::PadButton) {
                SDL_JoystickSetVirtualButton(pad.joystick, op.x, static_cast<Uint8>(op.y));
            } else {
                SDL_JoystickSetVirtualAxis(pad.joystick, op.x, static_cast<Sint16>(op.y));
            }
            // SDL's look at the pads, as a real driver's poll: the change is queued now.
            SDL_JoystickUpdate();
        }
        TakeInSdlsQueue(op, unplugged);
        if (op.kind == Kind::PadDetach && op.y != 0) {
            LoseReleases();  // those SDL sent for the pad unplugged among them
            TakeInSdlsQueue(op, false);
        }
    }

    // Every pad button release waiting in SDL's queue lost, as a queue full to its limit loses
    // events.
    void LoseReleases() {
        SDL_FlushEvent(SDL_CONTROLLERBUTTONUP);
        queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                    [](const Queued& q) {
                                        return q.fromSdl && q.event.type == SDL_CONTROLLERBUTTONUP;
                                    }),
                     queue_.end());
    }

    // SDL looks at the pads when a poll cycle begins, and a pad the kit opened since its last look
    // reports its state then (what differs from rest): that look is taken here, before the cycle,
    // so that what it queues is read, and the one SDL_PollEvent takes then finds nothing new.
    void LookAtPads(const Op& op) {
        if (!ids_.empty() && !cycleEndQueued_) {
            SDL_JoystickUpdate();
            TakeInSdlsQueue(op, false);
        }
    }

    // A new virtual pad. Its triggers rest at SDL's -32768, as a real pad's do (SDL's first look at
    // it, which for a virtual pad is its whole state, then reads them as 0, released).
    void PlugIn(const Op& op) {
        // The window on the dummy driver never has keyboard focus, where SDL reports no pad
        // presses unless told to.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        const std::string name = PadName(static_cast<int>(ids_.size()));
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = static_cast<Uint16>(kPadButtonCount);
        desc.name = name.c_str();
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) {
            Fail(op, std::string("SDL could not plug in a virtual pad: ") + SDL_GetError());
        }
        Plugged pad;
        pad.id = SDL_JoystickGetDeviceInstanceID(index);
        pad.joystick = SDL_JoystickOpen(index);
        if (pad.joystick == nullptr || pad.id < 0) {
            Fail(op, std::string("SDL could not open its virtual pad: ") + SDL_GetError());
        }
        pad.key = static_cast<int>(ids_.size());
        ids_.push_back(pad.id);
        plugged_.push_back(pad);
        SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(pad.joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        SDL_JoystickUpdate();
    }

    // What SDL's queue holds after a pad step: the events the model has, in its order, then those
    // SDL queued in the step, which the model takes as they come. When a pad is unplugged, SDL
    // takes the arrivals waiting out of its queue and queues them again at its end, the unplugged
    // pad's own dropped and the others' device indices renumbered: behind the end of a poll cycle
    // under way, if there is one.
    void TakeInSdlsQueue(const Op& op, bool unplugged) {
        const int count = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        std::vector<SDL_Event> sdl(static_cast<std::size_t>(std::max(count, 0)));
        if (count > 0 && SDL_PeepEvents(sdl.data(), count, SDL_PEEKEVENT, SDL_FIRSTEVENT,
                                        SDL_LASTEVENT) != count) {
            Fail(op, "SDL's queue changed while read");
        }
        if (unplugged) {
            queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                        [](const Queued& q) {
                                            return q.fromSdl &&
                                                   (q.event.type == SDL_JOYDEVICEADDED ||
                                                    q.event.type == SDL_CONTROLLERDEVICEADDED);
                                        }),
                         queue_.end());
        }
        std::size_t i = 0;
        for (Queued& q : queue_) {
            if (q.cycleEnd) {
                continue;
            }
            if (i >= sdl.size() || sdl[i].type != q.event.type) {
                std::string seen;
                for (const SDL_Event& e : sdl) {
                    seen += " 0x" + Hex(e.type);
                }
                std::string want;
                for (const Queued& w : queue_) {
                    want += w.cycleEnd ? " |" : " 0x" + Hex(w.event.type);
                }
                Fail(op, "SDL's queue holds" + seen + ", the model's begins" + want);
            }
            if (q.fromSdl) {
                q.event = sdl[i];  // a renumbered arrival
            }
            ++i;
        }
        for (; i < sdl.size(); ++i) {
            queue_.push_back({false, op, true, sdl[i]});
        }
    }

    int EventsQueued() const {
        return static_cast<int>(std::count_if(queue_.begin(), queue_.end(),
                                              [](const Queued& q) { return !q.cycleEnd; }));
    }

    void Step(const Op& op) {
        if (IsEvent(op.kind)) {
            SDL_Event e = ToEvent(op);
            if (SDL_PushEvent(&e) != 1) {
                Fail(op, std::string("SDL_PushEvent refused the event: ") + SDL_GetError());
            }
            queue_.push_back({false, op, false, ToEvent(op)});
        } else if (IsPad(op.kind)) {
            PadStep(op);
        } else if (op.kind == Kind::Poll) {
            for (int i = 0; i < op.code; ++i) {
                LookAtPads(op);
                const int queued = EventsQueued();
                const bool took = sys.Poll();
                Queued event;
                const bool want = ModelPoll(event);
                if (took != want) {
                    Fail(op, std::string("Poll number ") + std::to_string(i + 1) + " said " +
                                 (took ? "true" : "false") + " with " + std::to_string(queued) +
                                 " events queued");
                }
                if (took) {
                    ModelTake(event);
                }
            }
            Compare(op);
        } else if (op.kind == Kind::Update) {
            LookAtPads(op);
            model_.StartFrame();
            for (Queued event; ModelPoll(event);) {
                ModelTake(event);
            }
            sys.Update();
            const int left =
                SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            if (left != EventsQueued()) {
                Fail(op, "Update left " + std::to_string(left) + " events in SDL's queue, not " +
                             std::to_string(EventsQueued()));
            }
            Compare(op);
        } else {
            for (int i = 0; i < op.code; ++i) {
                const char32_t want = model_.chars.empty() ? 0 : model_.chars.front();
                const char32_t got = sys.ReadChar();
                if (got != want) {
                    std::string waiting;
                    for (char32_t c : model_.chars) {
                        waiting += " " + Hex(static_cast<unsigned>(c));
                    }
                    Fail(op, "ReadChar number " + std::to_string(i + 1) + ": expected U+" +
                                 Hex(static_cast<unsigned>(want)) + ", got U+" +
                                 Hex(static_cast<unsigned>(got)) +
                                 "; the model's queue:" + (waiting.empty() ? " empty" : waiting));
                }
                if (!model_.chars.empty()) {
                    model_.chars.pop_front();
                }
            }
        }
    }

    // Everything the API shows but the characters (compared as they are read).
    void Compare(const Op& op) {
        std::vector<std::string> diffs;
        // `what` and `index` name the value; the text is made only for a difference.
        const auto check = [&](const char* what, long long index, long long want, long long got) {
            if (want != got) {
                diffs.push_back(what + (index == kNoIndex ? "" : " " + std::to_string(index)) +
                                ": expected " + std::to_string(want) + ", got " +
                                std::to_string(got));
            }
        };
        for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
            const auto code = static_cast<SDL_Scancode>(k);
            const auto i = static_cast<std::size_t>(k);
            check("KeyHeld", k, model_.keyHeld[i], sys.KeyHeld(code));
            check("KeyPressed", k, model_.keyPressed[i], sys.KeyPressed(code));
            check("KeyReleased", k, model_.keyReleased[i], sys.KeyReleased(code));
        }
        // Past the table, up to the largest value SDL_Scancode holds (its enumerators need 10
        // bits): never true.
        for (int k : {int{SDL_NUM_SCANCODES}, SDL_NUM_SCANCODES + 1, 1023}) {
            const auto code = static_cast<SDL_Scancode>(k);
            check("KeyHeld", k, false, sys.KeyHeld(code));
            check("KeyPressed", k, false, sys.KeyPressed(code));
            check("KeyReleased", k, false, sys.KeyReleased(code));
        }
        for (int b : {INT_MIN, -1, 0, 1, 2, 3, 4, 5, 6, 7, 255, 256, INT_MAX}) {
            const bool known = b >= 1 && b <= 5;
            const auto i = static_cast<std::size_t>(known ? b : 0);
            check("ButtonHeld", b, known && model_.buttonHeld[i], sys.ButtonHeld(b));
            check("ButtonPressed", b, known && model_.buttonPressed[i], sys.ButtonPressed(b));
            check("ButtonReleased", b, known && model_.buttonReleased[i], sys.ButtonReleased(b));
        }
        check("wheelX", kNoIndex, HeldWithinInt(model_.wheelX), sys.wheelX);
        check("wheelY", kNoIndex, HeldWithinInt(model_.wheelY), sys.wheelY);
        check("mouseX", kNoIndex, model_.mouseX, sys.mouseX);
        check("mouseY", kNoIndex, model_.mouseY, sys.mouseY);
        check("quit", kNoIndex, model_.quit, sys.quit);
        check("QuitRequested()", kNoIndex, model_.quit, sys.QuitRequested());
        ComparePads(diffs);
        if (!diffs.empty()) {
            std::string all;
            for (std::size_t i = 0; i < diffs.size() && i < 16; ++i) {
                all += "\n  " + diffs[i];
            }
            if (diffs.size() > 16) {
                all += "\n  ... " + std::to_string(diffs.size() - 16) + " more";
            }
            Fail(op, "the state differs from the model's:" + all);
        }
    }

    // The pads: every number in use and a few past them, and every button and axis, with those out
    // of range (casts) beside them.
    void ComparePads(std::vector<std::string>& diffs) const {
        const auto check = [&](const char* what, int p, int b, long long want, long long got) {
            if (want != got) {
                diffs.push_back(std::string(what) + " pad " + std::to_string(p) + " " +
                                std::to_string(b) + ": expected " + std::to_string(want) +
                                ", got " + std::to_string(got));
            }
        };
        if (model_.PadCount() != sys.PadCount()) {
            diffs.push_back("PadCount(): expected " + std::to_string(model_.PadCount()) + ", got " +
                            std::to_string(sys.PadCount()));
        }
        std::vector<int> numbers = {INT_MIN, -1, INT_MAX};
        for (int p = 0; p < static_cast<int>(model_.pads.size()) + 2 || p < kMaxPadsAlive + 2;
             ++p) {
            numbers.push_back(p);
        }
        for (int p : numbers) {
            const Model::PadNumber* const pad = model_.Number(p);
            const bool connected = pad != nullptr && pad->key >= 0;
            check("PadConnected", p, 0, connected, sys.PadConnected(p));
            const std::string name = connected ? PadName(pad->key) : "";
            if (name != sys.PadName(p)) {
                diffs.push_back("PadName pad " + std::to_string(p) + ": expected \"" + name +
                                "\", got \"" + sys.PadName(p) + "\"");
            }
            for (int b : {INT_MIN, -1, 0,  1,  2,  3,  4,  5,  6,  7,   8,
                          9,       10, 11, 12, 13, 14, 15, 16, 21, 255, INT_MAX}) {
                const bool known =
                    pad != nullptr && b >= 0 && b < static_cast<int>(kPadButtonCount);
                const auto i = static_cast<std::size_t>(known ? b : 0);
                const auto button = static_cast<CPad>(b);
                check("PadHeld", p, b, known && pad->held[i], sys.PadHeld(p, button));
                check("PadPressed", p, b, known && pad->pressed[i], sys.PadPressed(p, button));
                check("PadReleased", p, b, known && pad->released[i], sys.PadReleased(p, button));
            }
            for (int a : {INT_MIN, -1, 0, 1, 2, 3, 4, 5, 6, 255, INT_MAX}) {
                const bool known = connected && a >= 0 && a < SDL_CONTROLLER_AXIS_MAX;
                const float want =
                    known ? ModelAxis(a, pad->axes[static_cast<std::size_t>(a)]) : 0.0f;
                const float got = sys.PadAxis(p, static_cast<CPadAxis>(a));
                if (std::memcmp(&want, &got, sizeof want) != 0) {
                    char s[160];
                    std::snprintf(s, sizeof s, "PadAxis pad %d %d: expected %.9g, got %.9g", p, a,
                                  static_cast<double>(want), static_cast<double>(got));
                    diffs.push_back(s);
                }
            }
        }
    }

    [[noreturn]] void Fail(const Op& op, const std::string& what) const {
        std::fprintf(stderr, "input invariant broken after step %zu (%s): %s\n", n_,
                     Describe(op).c_str(), what.c_str());
        std::fprintf(stderr, "the steps up to it%s:\n",
                     onSdl3sLayer ? " (before the changes for SDL 3's layer)" : "");
        const std::size_t last = std::min(n_ + 1, program_.size());
        for (std::size_t i = last > 40 ? last - 40 : 0; i < last; ++i) {
            std::fprintf(stderr, "  %zu: %s\n", i, Describe(program_[i]).c_str());
        }
        std::abort();
    }
};

void RunBytes(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Program program;
    Decode(in, program);
    Run(program).All();
}

// The seed corpus -------------------------------------------------------------------------------

Op Make(Kind kind, int code = 0, int x = 0, int y = 0) {
    Op op;
    op.kind = kind;
    op.code = code;
    op.x = x;
    op.y = y;
    return op;
}
Op Down(int code, int repeat = 0) {
    Op op = Make(Kind::KeyDown, code);
    op.repeat = repeat;
    return op;
}
Op Up(int code) {
    return Make(Kind::KeyUp, code);
}
Op Press(int button, int x, int y) {
    return Make(Kind::ButtonDown, button, x, y);
}
Op Release(int button, int x, int y) {
    return Make(Kind::ButtonUp, button, x, y);
}
Op Wheel(int x, int y, bool flipped = false) {
    Op op = Make(Kind::Wheel, 0, x, y);
    op.flipped = flipped;
    return op;
}
Op Text(const std::string& bytes) {
    Op op = Make(Kind::Text);
    op.textLength = static_cast<int>(std::min<std::size_t>(bytes.size(), kTextBytes));
    std::copy_n(bytes.begin(), op.textLength, op.text.begin());
    return op;
}
const Op kUpdate = Make(Kind::Update);
const Op kPlugIn = Make(Kind::PadAttach);
// Pad `pad` (its place among those plugged in) unplugged, the releases waiting lost or not.
Op Unplug(int pad, bool lost = false) {
    return Make(Kind::PadDetach, pad, 0, lost ? 1 : 0);
}
Op PadButton(int pad, int button, bool down) {
    return Make(Kind::PadButton, pad, button, down ? 1 : 0);
}
Op PadAxis(int pad, int axis, int value) {
    return Make(Kind::PadAxis, pad, axis, value);
}

std::vector<Program> Seeds() {
    const Op a = Down(SDL_SCANCODE_A);
    const Op focusLost = Make(Kind::Window, SDL_WINDOWEVENT_FOCUS_LOST);
    const Op leave = Make(Kind::Window, SDL_WINDOWEVENT_LEAVE);
    const std::string letters32(kTextBytes, 'x');
    std::vector<Program> seeds;
    // Keys: a tap within a frame, a hold across frames, repeats, a release of a key not held,
    // focus loss with keys held.
    seeds.push_back({a, Up(SDL_SCANCODE_A), kUpdate, Down(SDL_SCANCODE_B), kUpdate,
                     Down(SDL_SCANCODE_B, 1), Down(SDL_SCANCODE_C, 7), kUpdate, Up(SDL_SCANCODE_B),
                     Up(SDL_SCANCODE_C), kUpdate, a, Down(0), a, Up(0), Down(0), focusLost, kUpdate,
                     kUpdate});
    // Scancodes at and past both ends of the table.
    seeds.push_back({Down(-1), Down(INT_MIN), Down(SDL_NUM_SCANCODES), Down(1023), Down(INT_MAX),
                     Down(0), Down(SDL_NUM_SCANCODES - 1), Up(0), Up(-1), kUpdate,
                     Up(SDL_NUM_SCANCODES), Up(SDL_NUM_SCANCODES - 1), Down(100000), kUpdate});
    // Buttons 0 to 255 and their positions, far and near, releases of buttons not held, the
    // pointer leaving with buttons held.
    seeds.push_back({Make(Kind::Motion, 0, 1, 2), Press(1, 7, 9), Press(0, 3, 4),
                     Press(255, INT_MIN, INT_MAX), Release(6, -16, 80), kUpdate, Press(3, 10, 10),
                     Press(5, 11, 11), Release(2, 12, 12), leave, kUpdate, Press(4, 1, 1),
                     Release(4, 2, 2), Press(4, 3, 3), kUpdate, Make(Kind::Motion, 0, -30, 500),
                     Release(1, -40, 600), kUpdate});
    // The wheel: small notches, the int limits, an exact sum held within int only at the end, a
    // flipped INT_MIN.
    seeds.push_back({Wheel(0, 1), Wheel(0, 2), Wheel(1, -1), kUpdate, Wheel(INT_MAX, INT_MIN),
                     Wheel(1, -1), Wheel(-1, 1), kUpdate, Wheel(INT_MIN, INT_MIN, true), kUpdate,
                     Wheel(-2, 3, true), Wheel(INT_MAX - 1, INT_MIN + 2, true), kUpdate, kUpdate});
    // Text: well-formed, ill-formed, all 32 bytes with no terminator (the last sequence cut
    // short by the array's end), and more characters than the queue holds, read in between.
    seeds.push_back({Text("a\xC3\xB6"), Text("\xE2\x82\xAC\xF0\x9F\x98\x80"),
                     Text("\x80\x80\x80\xE2\x82\x41\xC0\xAF\xED\xA0\x80\xF4\x90"), kUpdate,
                     Make(Kind::Read, 3), Text(std::string(kTextBytes - 1, 'y') + "\xE2"),
                     Text(letters32), Text(letters32), Text(letters32), Text(letters32), kUpdate,
                     Make(Kind::Read, 40), Text(letters32), Text(letters32), kUpdate,
                     Make(Kind::Read, CSystem::kCharQueueSize + 8), Text("\xF0\x9F\x98"),
                     Text(std::string(kTextBytes, '\xC3'))});
    // Poll between frames, an empty queue polled, quit, ignored events and the other window
    // events.
    seeds.push_back({a,
                     Up(SDL_SCANCODE_A),
                     Press(1, 5, 6),
                     Make(Kind::Poll, 1),
                     Make(Kind::Poll, 1),
                     kUpdate,
                     Make(Kind::Poll, 4),
                     Make(Kind::Ignored, SDL_USEREVENT),
                     Make(Kind::Quit),
                     Make(Kind::Window, SDL_WINDOWEVENT_FOCUS_GAINED),
                     Wheel(0, 1),
                     Make(Kind::Poll, 2),
                     Wheel(0, 2),
                     Make(Kind::Poll, 1),
                     a,
                     kUpdate,
                     Make(Kind::Window, SDL_WINDOWEVENT_ENTER),
                     Make(Kind::Ignored, SDL_KEYMAPCHANGED),
                     Make(Kind::Poll, 4),
                     kUpdate});
    const int padA = SDL_CONTROLLER_BUTTON_A;
    const int padB = SDL_CONTROLLER_BUTTON_B;
    const int right = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
    // A pad's buttons: a hold across frames, a tap within one, a press before the pad connects,
    // releases lost, and a pad unplugged while it holds buttons, its releases lost.
    seeds.push_back({kPlugIn,
                     PadButton(0, padB, true),
                     kUpdate,
                     PadButton(0, padA, true),
                     kUpdate,
                     PadButton(0, padB, false),
                     PadButton(0, right, true),
                     PadButton(0, right, false),
                     kUpdate,
                     PadButton(0, padA, false),
                     kUpdate,
                     PadButton(0, padA, true),
                     PadButton(0, padA, false),
                     Make(Kind::PadLost),
                     kUpdate,
                     PadButton(0, right, true),
                     PadButton(0, padB, true),
                     kUpdate,
                     Unplug(0, true),
                     kUpdate,
                     kUpdate});
    // Numbers: the lowest free taken, more pads than may be plugged in at once, a pad plugged in
    // and out within one frame, pads going while others arrive.
    seeds.push_back({kPlugIn, kPlugIn,   kPlugIn,   kUpdate, Unplug(1), kUpdate, kPlugIn,
                     kUpdate, Unplug(0), Unplug(0), kUpdate, kPlugIn,   kPlugIn, kPlugIn,
                     kPlugIn, kUpdate,   Unplug(3), kPlugIn, Unplug(3), kUpdate, Unplug(2),
                     kPlugIn, Unplug(0), kPlugIn,   kUpdate, kUpdate});
    // Axes: the sticks' ends and the triggers', 0 again, and a pad unplugged with its axes away
    // from 0.
    seeds.push_back({kPlugIn, kUpdate, PadAxis(0, 0, -32768), PadAxis(0, 1, 32767),
                     PadAxis(0, 2, -32767), PadAxis(0, 3, 1), PadAxis(0, 4, 32767),
                     PadAxis(0, 5, 0), kUpdate, PadAxis(0, 0, 0), PadAxis(0, 5, -32768),
                     PadAxis(0, 2, 12345), kUpdate, PadAxis(0, 4, -1), Unplug(0), kPlugIn, kUpdate,
                     kUpdate});
    // Pads among Polls: a poll cycle under way while pads arrive and go, an arrival waiting when
    // another pad goes (SDL queues it again behind the cycle's end).
    seeds.push_back({kPlugIn, kPlugIn, Make(Kind::Poll, 1), kPlugIn, Unplug(0), Make(Kind::Poll, 4),
                     kUpdate, Down(SDL_SCANCODE_A), PadButton(1, padA, true), Make(Kind::Poll, 2),
                     PadButton(1, padA, false), Unplug(1, true), Make(Kind::Poll, 1), kPlugIn,
                     Make(Kind::Poll, 4), kUpdate, kUpdate});
    return seeds;
}

void WriteSeeds(const char* dir) {
    std::vector<Program> seeds = Seeds();
    for (std::size_t n = 0; n < seeds.size(); ++n) {
        const std::vector<std::uint8_t> bytes = Encode(seeds[n]);
        // The bytes must decode to the same program: encoded again, they come out the same.
        FuzzedDataProvider in(bytes.data(), bytes.size());
        Program back;
        Decode(in, back);
        if (Encode(back) != bytes || back.size() != seeds[n].size()) {
            std::fprintf(stderr, "seed %zu does not decode to itself\n", n);
            std::exit(1);
        }
        RunBytes(bytes.data(), bytes.size());
        const std::string path = fuzz::WriteSeed(dir, n, bytes);
        std::printf("%s: %zu bytes, %zu steps\n", path.c_str(), bytes.size(), seeds[n].size());
    }
}

// What an input decodes to, for reading a failing input.
void PrintProgram(const char* file) {
    const std::vector<std::uint8_t> bytes = fuzz::ReadFile(file);
    FuzzedDataProvider provider(bytes.data(), bytes.size());
    Program program;
    Decode(provider, program);
    for (std::size_t i = 0; i < program.size(); ++i) {
        std::printf("%zu: %s\n", i, Describe(program[i]).c_str());
    }
}

// Two events queued, one taken, a third pushed: a poll cycle that ends says "empty" before the
// third.
bool PollCyclesEnd() {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the window's own events
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
    SDL_PushEvent(&e);
    SDL_PollEvent(&e);
    SDL_PushEvent(&e);
    SDL_PollEvent(&e);
    const bool ends = SDL_PollEvent(&e) == 0;
    while (SDL_PollEvent(&e) != 0) {
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return ends;
}

}  // namespace

// SDL on its dummy video driver (as the in-process tests run it) with the screen opened without
// Options, once for all inputs. Two uses besides fuzzing, handled before libFuzzer reads its flags:
//   trisel_input_fuzz --write-seeds DIR   writes the seed corpus (see Seeds())
//   trisel_input_fuzz --print FILE        prints the steps an input decodes to
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Option(*argc, *argv, "--print", PrintProgram);
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_setenv("SDL_RENDER_DRIVER", "software", 1);
    onSdl3sLayer = harness::Sdl3sLayer();
    if (onSdl3sLayer) {
        std::printf("SDL 2's layer over SDL 3: only the events that pass it unchanged are sent\n");
    }
    screen.Open("Trisel 7", 64, 48);
    sdlEndsPollCycles = PollCyclesEnd();
    SDL_version v;
    SDL_GetVersion(&v);
    std::printf("SDL %d.%d.%d, poll cycles %s\n", v.major, v.minor, v.patch,
                sdlEndsPollCycles ? "end with SDL's marker" : "run until the queue is empty");
    fuzz::Option(*argc, *argv, "--write-seeds", WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RunBytes(data, size);
    return 0;
}
