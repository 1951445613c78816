#pragma once

#include <SDL.h>

#include <bitset>
#include <cstddef>
#include <string>
#include <vector>

// The program's waits, input and time. Input is fed by Poll, one event per call; Update starts an
// input frame and polls until the queue is empty.
//
// Input frames. KeyPressed, KeyReleased, ButtonPressed, ButtonReleased, wheelX and wheelY tell
// what happened during the last Update: each Update forgets the previous frame's presses,
// releases and wheel motion before it takes the pending events. A press and a release that both
// arrive within one Update give pressed and released both true and held false, so a tap shorter
// than a frame is never lost. Events taken by Poll alone, outside Update, count toward the frame
// the last Update started. Held state and the character queue carry over from frame to frame.
//
// Keys are SDL scancodes (the key's place on the keyboard); a key repeat from the system is not a
// new press and changes nothing. Typed characters come from SDL's text input, which follows the
// keyboard layout and repeats as the system does: read them with ReadChar. Buttons are
// SDL_BUTTON_LEFT (1) to SDL_BUTTON_X2 (5). Anything outside SDL's range, asked or reported
// (a scancode below 0 or from SDL_NUM_SCANCODES on, a button other than 1 to 5), reads false and
// is never stored; the position a button event carries is still the pointer's, whatever its
// button, and sets mouseX, mouseY.
//
// Pressed and released are edges: a release of a key or a button that is not held is no release
// (a button's still sets mouseX, mouseY, as every button event does).
//
// No stuck keys: when the window loses keyboard focus every held key is released, and when the
// pointer leaves the window every held button is released, each a release in that frame. SDL
// captures the mouse while a button is held, so a drag that goes outside the window is not
// "leaving" it: SDL reports the button's release first and the pointer's leaving after.
//
// Gamepads come through SDL's game controller API: any pad SDL has a mapping for (its own
// database, SDL_GAMECONTROLLERCONFIG, and what AddPadMappings adds), with the buttons and axes of
// the common layout. The screen's Open starts SDL's game controllers; where they cannot start (an
// SDL without joystick support) or before any Open, no pad ever connects and every pad call says
// so. Pads are numbered from 0 in the order SDL reports them: a pad keeps its number while it is
// connected, and a pad that connects takes the lowest number free. Their buttons follow the keys'
// rules exactly: held, pressed and released per Update, a press and a release within one Update
// both seen, a press of a held button a press again, a release of a button not held no release.
// No stuck buttons: a pad that goes away releases everything it held, a release in that frame
// (PadReleased reads it for that frame although PadConnected is already false), and its axes read
// 0. A pad starts with nothing held and every axis at 0: SDL reports what differs as events once
// it is open (a stick or trigger at rest sends none). While the window has no keyboard focus SDL
// reports no presses of any pad (releases still), as it does for every program unless its
// SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS hint says otherwise.
//
// Anything outside the range, asked or reported (a pad number that is not connected or negative,
// a button or axis outside its enumeration through a cast, SDL's buttons past Right such as its
// paddles), reads false, 0 or "" and is never stored.
enum class CPad {
    A,
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    Up,
    Down,
    Left,
    Right
};
// The sticks' x grows to the right and y downwards (SDL's convention: pushed up is negative).
enum class CPadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };

// Drops are latched like presses: DroppedFiles and DroppedText tell what was dropped on the window
// during the last Update and are empty after any Update that took no drop.
struct CSystem {
    // The pointer's position from the last motion or button event (any button, 1 to 5 or not),
    // in the screen's buffer pixels: window pixels for a screen opened without Options; with
    // Options mapped through CScreen::WindowToBuffer, whatever the scale, the bars and the HiDPI
    // factor, and outside the buffer over the bars.
    int mouseX = 0;
    int mouseY = 0;
    bool quit = false;      // set once a quit event has been taken; never reset
    Uint64 startCount = 0;  // performance counter at the last Start; 0 before the first Start
    // The wheel's notches during the last Update: wheelX positive to the right, wheelY positive
    // away from the user, whatever the system's "natural scrolling" flip (SDL reports the flip,
    // and it is undone here). The notches are summed exactly, in 64 bits, and only the sum is
    // held within int's range: INT_MAX, 1 and -1 notches in one frame read INT_MAX.
    int wheelX = 0;
    int wheelY = 0;

    // How many typed characters wait to be read at most. When the queue is full, characters typed
    // after are dropped: the oldest stay, so what is read is always what was typed first, in order.
    static constexpr int kCharQueueSize = 128;
    // How many bytes of dropped paths and text one frame keeps at most, all of them counted
    // together. The drops are kept in the order they came while they fit; the first that would go
    // past this and every drop after it in that frame are left out, so what is kept is always
    // the whole start of what was dropped.
    static constexpr std::size_t kDropBytesPerFrame = 1 << 20;

    // Waits ms milliseconds.
    void Delay(Uint32 ms);
    bool QuitRequested() const { return quit; }
    // Takes at most one event from SDL's queue and feeds what it says into the state here: a quit
    // event sets the quit request, mouse motion records the pointer position, keys, buttons,
    // wheel, typed text, focus and drops are as described above; every other event is consumed
    // and ignored. True when it took an event, false when the queue was empty. "Empty" is SDL's
    // word: SDL 2 gathers the system's events when a cycle of polls begins and ends the cycle with
    // a marker of its own, so an event pushed into the queue (SDL_PushEvent, from this thread or
    // another) after a cycle began waits behind that marker for the next cycle. Polling is also
    // when SDL answers the window system: on X11, other programs' requests for the clipboard this
    // program set.
    bool Poll();
    // Starts a new input frame: forgets the last frame's presses, releases, wheel motion and drops
    // (the drop lists keep their room: a frame without drops allocates nothing), then polls until
    // the queue is empty (one cycle, as Poll says): every event the system had when it began counts
    // toward this frame.
    void Update();

    // Whether key `k` is down now, went down, and went up during the last Update.
    bool KeyHeld(SDL_Scancode k) const;
    bool KeyPressed(SDL_Scancode k) const;
    bool KeyReleased(SDL_Scancode k) const;
    // The next typed character as a Unicode code point, or 0 when none waits. Text that is not
    // well-formed UTF-8 gives U+FFFD for each maximal ill-formed part (Unicode's recommended
    // practice: the longest start of a well-formed sequence, or one byte where none starts), and
    // decoding goes on after it. So 80 80 80 gives three U+FFFD, and E2 82 41 one, then 'A'.
    char32_t ReadChar();
    // The same as the keys' for mouse button `button` (SDL_BUTTON_LEFT ... SDL_BUTTON_X2).
    bool ButtonHeld(int button) const;
    bool ButtonPressed(int button) const;
    bool ButtonReleased(int button) const;
    // Queues the characters of UTF-8 `text` as a text-input event does: at most `size` bytes, up
    // to the first NUL; never reads further, so a sequence the size cuts short is ill-formed
    // (C3 A9 with size 1 queues U+FFFD, not U+00E9).
    void QueueText(const char* text, int size);

    // The files dropped on the window during the last Update, each a path as SDL gives it (UTF-8
    // on every system SDL knows; the bytes are kept as they came, never checked or replaced), in
    // the order they were dropped; empty in every other frame. On X11 a file is one of the
    // file:// URIs of a drop, percent-decoded by SDL. Needs no setup: the window accepts drops
    // from when it opens.
    const std::vector<std::string>& DroppedFiles() const { return droppedFiles; }
    // The same for dropped text: each piece as SDL gives it, in order. On X11 SDL splits a
    // dropped text at its line breaks (CR and LF) and gives each non-empty line as a piece of its
    // own, without the break.
    const std::vector<std::string>& DroppedText() const { return droppedText; }

    // The longest text SetClipboard takes, in bytes: SDL gives X11 the whole text in one request,
    // and a request larger than the server takes (16 MiB on Xvfb and Xorg) ends the program.
    static constexpr std::size_t kClipboardMaxBytes = std::size_t{4} << 20;

    // Puts UTF-8 `utf8` on the system's clipboard, byte for byte (but on Windows, where line
    // breaks are CR LF, SDL stores a lone LF as CR LF); "" empties it. False for a null
    // argument, for a text longer than kClipboardMaxBytes, and when the clipboard cannot be set
    // (no video, no display, the system refused); those leave the clipboard as it was, and
    // nothing ends the program. On X11 the window owns the clipboard from then on and other
    // programs read it from this one: they see the new text from the next Update (or Poll) on,
    // when SDL sends the window system what it has pending, and are answered only while the
    // program keeps calling Update; it stays until another program takes the clipboard or this
    // one ends. There "" empties it for other programs too, in one of two ways by SDL: on SDL 2 the
    // window offers them an empty text (xclip and xsel read "" and exit with 0); on SDL 2's
    // compatibility layer over SDL 3 the window stays the owner but offers no text at all, which
    // other programs take as an empty clipboard, as when nobody owns it (xclip says "target
    // STRING not available" and exits with 1, xsel reads "" and exits with 0). Either way the
    // text that was there before is gone, and Clipboard gives "".
    bool SetClipboard(const char* utf8);
    // The clipboard's text, byte for byte as the system gives it (UTF-8); "" when the clipboard
    // is empty, holds no text or cannot be read (no video, no display, no owner answering).
    std::string Clipboard();

    // Starts the stopwatch.
    void Start();
    // Milliseconds since the last Start; before any Start, since the counter's origin. The tick
    // count passes through single precision, so a count above 2^24 ticks keeps only 24 significant
    // bits.
    float ElapsedMs() const;
    // The stopwatch's arithmetic: `ticks` of a counter running at `frequency` ticks per second, in
    // milliseconds. The count is rounded to single precision first, scaled by 1000 in double
    // precision, divided by the frequency and rounded to single precision.
    static float TicksToMs(Uint64 ticks, Uint64 frequency);

    // Adds the game controller mappings in file `path` (SDL's format, as
    // SDL_GameControllerAddMappingsFromFile reads it: one "GUID,name,mapping,platform:X," a
    // line; lines for another platform or without one are skipped). True when SDL took at least
    // one mapping, new or replacing one it had; a joystick already attached that a mapping makes
    // a game controller connects at the next Update, and a pad already connected takes its new
    // name there. False, with the reason in PadError, when the file cannot be read, SDL takes no
    // mapping for this platform from it, or the game controllers are not running. Prints nothing
    // and never ends the process.
    bool AddPadMappings(const char* path);
    // Why the last AddPadMappings failed ("" after one that succeeded, and before any).
    const char* PadError() const { return padError.c_str(); }
    // The highest number of a connected pad + 1, 0 with none connected.
    int PadCount() const;
    bool PadConnected(int p) const;
    // The name SDL's mapping gives pad p, "" when it is not connected.
    const char* PadName(int p) const;
    // Whether button b of pad p is down now, went down, and went up during the last Update.
    bool PadHeld(int p, CPad b) const;
    bool PadPressed(int p, CPad b) const;
    bool PadReleased(int p, CPad b) const;
    // Axis a of pad p at the last Update, without any dead zone: a stick's SDL value v as
    // v / 32767, so -32768 reads -1, 0 reads 0 and 32767 reads 1, within [-1, 1]; a trigger's
    // (SDL's 0 to 32767) as v / 32767 within [0, 1]. 0 for a pad not connected.
    float PadAxis(int p, CPadAxis a) const;
    // What a program should take as a stick at rest: |PadAxis| below it. 8000 of SDL's 32767,
    // SDL's own figure (SDL_gamecontroller.h: sticks "are centered within ~8000 of zero");
    // about 0.244.
    static constexpr float kPadDeadZone = 8000.0f / 32767.0f;

private:
    using Keys = std::bitset<SDL_NUM_SCANCODES>;
    Keys keysDown;
    Keys keysWentDown;  // during the last Update
    Keys keysWentUp;
    // Bit b - 1 for button b.
    Uint8 buttonsDown = 0;
    Uint8 buttonsWentDown = 0;
    Uint8 buttonsWentUp = 0;
    // The frame's exact wheel sums, which wheelX and wheelY show held within int's range.
    long long wheelSumX = 0;
    long long wheelSumY = 0;
    // The typed characters not read yet: charCount of them from charFirst on, wrapping around.
    char32_t chars[kCharQueueSize] = {};
    int charFirst = 0;
    int charCount = 0;
    // The last Update's drops and the bytes they keep; dropsFull once one was left out.
    std::vector<std::string> droppedFiles;
    std::vector<std::string> droppedText;
    std::size_t dropBytes = 0;
    bool dropsFull = false;

    void TakeKey(const SDL_KeyboardEvent& key);
    void TakeButton(const SDL_MouseButtonEvent& button);
    void TakeWheel(const SDL_MouseWheelEvent& wheel);
    void TakeWindowEvent(Uint8 event);
    void QueueChar(char32_t c);

    static constexpr int kPadButtons = static_cast<int>(CPad::Right) + 1;
    static constexpr int kPadAxes = static_cast<int>(CPadAxis::RightTrigger) + 1;
    // One pad number. A number whose pad went away keeps its edges until the next Update; it is
    // taken again by the next pad that connects. The table grows only when every number is in
    // use: it is as long as the most pads connected at once.
    struct Pad {
        SDL_GameController* controller = nullptr;  // null: the number is free
        SDL_JoystickID id = -1;
        std::string name;
        // Bit b for button b.
        Uint16 down = 0;
        Uint16 wentDown = 0;  // during the last Update
        Uint16 wentUp = 0;
        Sint16 axes[kPadAxes] = {};
    };
    std::vector<Pad> pads;
    std::string padError;
    bool scanPads = false;  // a mapping was added: SDL's joysticks are looked at in Update

    void TakePadAdded(int deviceIndex);
    void TakePadRemoved(SDL_JoystickID id);
    void TakePadRemapped(SDL_JoystickID id);
    void TakePadButton(const SDL_ControllerButtonEvent& button);
    void TakePadAxis(const SDL_ControllerAxisEvent& axis);
    Pad* PadOf(SDL_JoystickID id);
    // Pad p when it is connected, else null.
    const Pad* ConnectedPad(int p) const;
    // Pad p when the table has it, connected or not (a pad gone this frame still shows its edges).
    const Pad* PadNumber(int p) const;
    void TakeDrop(std::vector<std::string>& into, const char* what);
};

extern CSystem sys;
