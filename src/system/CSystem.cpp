#include "system/CSystem.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>

#include "screen/CScreen.h"
#include "sdl/CSDL.h"
#include "text/Utf8.h"

CSystem sys;

namespace {

constexpr int kButtons = SDL_BUTTON_X2;  // buttons 1 to 5

// The bit of `button` in the button masks, or 0 for a button outside 1 to 5.
Uint8 ButtonBit(int button) {
    return button >= 1 && button <= kButtons ? static_cast<Uint8>(1u << (button - 1)) : Uint8{0};
}

// The index of scancode `code`, or -1 outside SDL's range. Takes the raw value: an event may
// carry a number that is no SDL_Scancode at all.
int KeyIndex(long long code) {
    return code >= 0 && code < SDL_NUM_SCANCODES ? static_cast<int>(code) : -1;
}

// The bit of pad button `b`, or 0 for one outside CPad (a cast can make any int a CPad).
Uint16 PadBit(int b) {
    return b >= 0 && b <= static_cast<int>(CPad::Right) ? static_cast<Uint16>(1u << b) : Uint16{0};
}

// CPad and CPadAxis are SDL's first buttons and its axes, in SDL's order.
static_assert(static_cast<int>(CPad::Right) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "CPad is SDL's");
static_assert(static_cast<int>(CPad::Guide) == SDL_CONTROLLER_BUTTON_GUIDE, "CPad is SDL's");
static_assert(static_cast<int>(CPadAxis::RightTrigger) == SDL_CONTROLLER_AXIS_TRIGGERRIGHT &&
                  static_cast<int>(CPadAxis::LeftTrigger) == SDL_CONTROLLER_AXIS_TRIGGERLEFT,
              "CPadAxis is SDL's");

int Saturated(long long value) {
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

}  // namespace

void CSystem::Delay(Uint32 ms) {
    sdl.Delay(ms);
}

bool CSystem::Poll() {
    SDL_Event event;
    if (sdl.PollEvent(&event) == 0) {
        return false;
    }
    switch (event.type) {
        case SDL_QUIT:
            quit = true;
            break;
        case SDL_MOUSEMOTION:
            mouseX = event.motion.x;
            mouseY = event.motion.y;
            screen.WindowToBuffer(mouseX, mouseY);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TakeKey(event.key);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            TakeButton(event.button);
            break;
        case SDL_MOUSEWHEEL:
            TakeWheel(event.wheel);
            break;
        case SDL_TEXTINPUT:
            QueueText(event.text.text, static_cast<int>(sizeof event.text.text));
            break;
        case SDL_WINDOWEVENT:
            TakeWindowEvent(event.window.event);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            TakePadAdded(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            TakePadRemoved(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMAPPED:
            TakePadRemapped(event.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            TakePadButton(event.cbutton);
            break;
        case SDL_CONTROLLERAXISMOTION:
            TakePadAxis(event.caxis);
            break;
        case SDL_DROPFILE:
        case SDL_DROPTEXT:
            TakeDrop(event.type == SDL_DROPFILE ? droppedFiles : droppedText, event.drop.file);
            sdl.Free(event.drop.file);  // SDL's copy, whether it was kept or not
            break;
        default:
            break;
    }
    return true;
}

void CSystem::Update() {
    keysWentDown.reset();
    keysWentUp.reset();
    buttonsWentDown = 0;
    buttonsWentUp = 0;
    wheelX = 0;
    wheelY = 0;
    wheelSumX = 0;
    wheelSumY = 0;
    for (Pad& pad : pads) {
        pad.wentDown = 0;
        pad.wentUp = 0;
    }
    if (scanPads) {
        scanPads = false;
        for (int i = 0; i < sdl.NumJoysticks(); ++i) {
            if (sdl.IsGameController(i)) {
                TakePadAdded(i);  // nothing for one already connected
            }
        }
    }
    droppedFiles.clear();  // the strings go, the vectors keep their room
    droppedText.clear();
    dropBytes = 0;
    dropsFull = false;
    while (Poll()) {
    }
}

void CSystem::TakeKey(const SDL_KeyboardEvent& key) {
    // The scancode's bits as a plain integer, so that a value outside the enumeration is never
    // read as an SDL_Scancode.
    static_assert(sizeof key.keysym.scancode == sizeof(Sint32), "SDL_Scancode is 32 bits");
    Sint32 code;
    std::memcpy(&code, &key.keysym.scancode, sizeof code);
    const int k = KeyIndex(code);
    if (k < 0) {
        return;
    }
    if (key.type == SDL_KEYDOWN) {
        if (key.repeat != 0) {
            return;  // the system repeating a held key: no new press
        }
        keysDown[static_cast<size_t>(k)] = true;
        keysWentDown[static_cast<size_t>(k)] = true;
    } else if (keysDown[static_cast<size_t>(k)]) {
        keysDown[static_cast<size_t>(k)] = false;
        keysWentUp[static_cast<size_t>(k)] = true;
    }
}

void CSystem::TakeButton(const SDL_MouseButtonEvent& button) {
    mouseX = button.x;
    mouseY = button.y;
    screen.WindowToBuffer(mouseX, mouseY);
    const Uint8 bit = ButtonBit(button.button);
    if (button.type == SDL_MOUSEBUTTONDOWN) {
        buttonsDown = static_cast<Uint8>(buttonsDown | bit);
        buttonsWentDown = static_cast<Uint8>(buttonsWentDown | bit);
    } else if ((buttonsDown & bit) != 0) {
        buttonsDown = static_cast<Uint8>(buttonsDown & ~bit);
        buttonsWentUp = static_cast<Uint8>(buttonsWentUp | bit);
    }
}

void CSystem::TakeWheel(const SDL_MouseWheelEvent& wheel) {
    long long x = wheel.x;
    long long y = wheel.y;
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        x = -x;
        y = -y;
    }
    // An event's notches fit an int: only more than 2^32 events in one frame could carry a sum
    // past 64 bits.
    wheelSumX += x;
    wheelSumY += y;
    wheelX = Saturated(wheelSumX);
    wheelY = Saturated(wheelSumY);
}

// Reads stop at the first NUL and never go past `size` bytes.
void CSystem::QueueText(const char* text, int size) {
    int i = 0;
    while (i < size && text[i] != '\0') {
        const Utf8Char ch = DecodeUtf8(text + i, static_cast<std::size_t>(size - i));
        QueueChar(ch.code);
        i += ch.length;
    }
}

void CSystem::TakeWindowEvent(Uint8 event) {
    if (event == SDL_WINDOWEVENT_FOCUS_LOST) {
        keysWentUp |= keysDown;
        keysDown.reset();
    } else if (event == SDL_WINDOWEVENT_LEAVE) {
        buttonsWentUp = static_cast<Uint8>(buttonsWentUp | buttonsDown);
        buttonsDown = 0;
    }
}

void CSystem::TakeDrop(std::vector<std::string>& into, const char* what) {
    if (what == nullptr || dropsFull) {
        return;
    }
    const std::size_t length = std::strlen(what);
    if (length > kDropBytesPerFrame - dropBytes) {
        dropsFull = true;  // this one and the rest of the frame's are left out
        return;
    }
    dropBytes += length;
    into.emplace_back(what, length);
}

bool CSystem::SetClipboard(const char* utf8) {
    return utf8 != nullptr && std::strlen(utf8) <= kClipboardMaxBytes &&
           sdl.TrySetClipboardText(utf8) == 0;
}

std::string CSystem::Clipboard() {
    char* text = sdl.TryGetClipboardText();
    if (text == nullptr) {
        return {};
    }
    std::string copy;
    try {
        copy = text;
    } catch (const std::bad_alloc&) {
        copy.clear();  // too large to copy: read as no text
    }
    sdl.Free(text);
    return copy;
}

void CSystem::QueueChar(char32_t c) {
    if (charCount == kCharQueueSize) {
        return;  // full: the characters already waiting stay
    }
    chars[(charFirst + charCount) % kCharQueueSize] = c;
    ++charCount;
}

char32_t CSystem::ReadChar() {
    if (charCount == 0) {
        return 0;
    }
    const char32_t c = chars[charFirst];
    charFirst = (charFirst + 1) % kCharQueueSize;
    --charCount;
    return c;
}

bool CSystem::KeyHeld(SDL_Scancode k) const {
    const int i = KeyIndex(k);
    return i >= 0 && keysDown[static_cast<size_t>(i)];
}

bool CSystem::KeyPressed(SDL_Scancode k) const {
    const int i = KeyIndex(k);
    return i >= 0 && keysWentDown[static_cast<size_t>(i)];
}

bool CSystem::KeyReleased(SDL_Scancode k) const {
    const int i = KeyIndex(k);
    return i >= 0 && keysWentUp[static_cast<size_t>(i)];
}

bool CSystem::ButtonHeld(int button) const {
    return (buttonsDown & ButtonBit(button)) != 0;
}

bool CSystem::ButtonPressed(int button) const {
    return (buttonsWentDown & ButtonBit(button)) != 0;
}

bool CSystem::ButtonReleased(int button) const {
    return (buttonsWentUp & ButtonBit(button)) != 0;
}

void CSystem::Start() {
    startCount = sdl.GetPerformanceCounter();
}

float CSystem::ElapsedMs() const {
    const Uint64 ticks = sdl.GetPerformanceCounter() - startCount;
    return TicksToMs(ticks, sdl.GetPerformanceFrequency());  // the frequency is read second
}

float CSystem::TicksToMs(Uint64 ticks, Uint64 frequency) {
    const double scaled = static_cast<double>(static_cast<float>(ticks)) * 1000.0;
    return static_cast<float>(scaled / static_cast<double>(frequency));
}

CSystem::Pad* CSystem::PadOf(SDL_JoystickID id) {
    for (Pad& pad : pads) {
        if (pad.controller != nullptr && pad.id == id) {
            return &pad;
        }
    }
    return nullptr;
}

// `deviceIndex` is SDL's index of the joystick now (SDL renumbers the indices of queued additions
// when a joystick goes away); SDL may report a pad that is already open again, when a mapping
// is added for it.
void CSystem::TakePadAdded(int deviceIndex) {
    if (sdl.WasInit(SDL_INIT_GAMECONTROLLER) == 0 ||
        PadOf(sdl.JoystickGetDeviceInstanceID(deviceIndex)) != nullptr) {
        return;
    }
    SDL_GameController* const controller = sdl.GameControllerOpen(deviceIndex);
    if (controller == nullptr) {
        return;  // gone already, or SDL could not open it: no pad
    }
    const SDL_JoystickID id = sdl.JoystickInstanceID(sdl.GameControllerGetJoystick(controller));
    if (id < 0 || PadOf(id) != nullptr) {
        sdl.GameControllerClose(controller);  // SDL counts opens: this one is given back
        return;
    }
    Pad* pad = nullptr;
    for (Pad& free : pads) {
        if (free.controller == nullptr) {
            pad = &free;
            break;
        }
    }
    if (pad == nullptr) {
        pads.emplace_back();
        pad = &pads.back();
    }
    // The edges the number had this frame stay: they happened.
    pad->controller = controller;
    pad->id = id;
    pad->down = 0;
    std::fill(std::begin(pad->axes), std::end(pad->axes), Sint16{0});
    const char* const name = sdl.GameControllerName(controller);
    pad->name = name != nullptr ? name : "";
}

void CSystem::TakePadRemoved(SDL_JoystickID id) {
    Pad* const pad = PadOf(id);
    if (pad == nullptr) {
        return;
    }
    pad->wentUp = static_cast<Uint16>(pad->wentUp | pad->down);
    pad->down = 0;
    std::fill(std::begin(pad->axes), std::end(pad->axes), Sint16{0});
    sdl.GameControllerClose(pad->controller);
    pad->controller = nullptr;
    pad->id = -1;
    pad->name.clear();
}

void CSystem::TakePadRemapped(SDL_JoystickID id) {
    Pad* const pad = PadOf(id);
    if (pad != nullptr) {
        const char* const name = sdl.GameControllerName(pad->controller);
        pad->name = name != nullptr ? name : "";
    }
}

void CSystem::TakePadButton(const SDL_ControllerButtonEvent& button) {
    Pad* const pad = PadOf(button.which);
    const Uint16 bit = PadBit(button.button);
    if (pad == nullptr || bit == 0) {
        return;
    }
    if (button.type == SDL_CONTROLLERBUTTONDOWN) {
        pad->down = static_cast<Uint16>(pad->down | bit);
        pad->wentDown = static_cast<Uint16>(pad->wentDown | bit);
    } else if ((pad->down & bit) != 0) {
        pad->down = static_cast<Uint16>(pad->down & ~bit);
        pad->wentUp = static_cast<Uint16>(pad->wentUp | bit);
    }
}

void CSystem::TakePadAxis(const SDL_ControllerAxisEvent& axis) {
    Pad* const pad = PadOf(axis.which);
    if (pad != nullptr && axis.axis < kPadAxes) {
        pad->axes[axis.axis] = axis.value;
    }
}

namespace {

// Whether mapping line `line` (of `length` bytes) is for `platform`: its "platform:" field names
// it, up to the next comma, in any case. SDL's file reading takes only such lines.
bool ForPlatform(const char* line, std::size_t length, const char* platform) {
    static const char kField[] = "platform:";
    const std::string text(line, length);
    const std::size_t field = text.find(kField);
    if (field == std::string::npos) {
        return false;
    }
    const std::size_t start = field + sizeof kField - 1;
    const std::size_t comma = text.find(',', start);
    return comma != std::string::npos && comma - start == std::strlen(platform) &&
           SDL_strncasecmp(text.c_str() + start, platform, comma - start) == 0;
}

}  // namespace

// The file is read here line by line, as SDL_GameControllerAddMappingsFromFile reads it, so that
// a mapping SDL already had counts as taken (SDL counts only new ones) and a missing file's
// reason is SDL's "Couldn't open" rather than its "Invalid RWops".
bool CSystem::AddPadMappings(const char* path) {
    if (sdl.WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        padError = "the game controllers are not running (SDL could not start them)";
        return false;
    }
    std::size_t size = 0;
    SDL_RWops* const file = sdl.RWFromFile(path, "rb");
    char* const text =
        file != nullptr ? static_cast<char*>(sdl.LoadFile_RW(file, &size, 1)) : nullptr;
    if (text == nullptr) {
        padError = sdl.GetError();
        return false;
    }
    const char* const platform = sdl.GetPlatform();
    int taken = 0;
    std::string line;
    for (std::size_t start = 0; start < size;) {
        std::size_t end = start;
        while (end < size && text[end] != '\n' && text[end] != '\r') {
            ++end;
        }
        if (ForPlatform(text + start, end - start, platform)) {
            line.assign(text + start, end - start);
            if (sdl.GameControllerAddMapping(line.c_str()) >= 0) {
                ++taken;
            }
        }
        start = end + 1;
    }
    sdl.free(text);
    if (taken == 0) {
        padError = std::string("no mapping for ") + platform + " in " + path;
        return false;
    }
    padError.clear();
    // SDL 2 announces a mapping only to the pads already open (a remap): the joysticks it makes
    // game controllers connect at the next Update.
    scanPads = true;
    return true;
}

const CSystem::Pad* CSystem::PadNumber(int p) const {
    return p >= 0 && static_cast<size_t>(p) < pads.size() ? &pads[static_cast<size_t>(p)] : nullptr;
}

const CSystem::Pad* CSystem::ConnectedPad(int p) const {
    const Pad* const pad = PadNumber(p);
    return pad != nullptr && pad->controller != nullptr ? pad : nullptr;
}

int CSystem::PadCount() const {
    int count = static_cast<int>(pads.size());
    while (count > 0 && pads[static_cast<size_t>(count - 1)].controller == nullptr) {
        --count;
    }
    return count;
}

bool CSystem::PadConnected(int p) const {
    return ConnectedPad(p) != nullptr;
}

const char* CSystem::PadName(int p) const {
    const Pad* const pad = ConnectedPad(p);
    return pad != nullptr ? pad->name.c_str() : "";
}

bool CSystem::PadHeld(int p, CPad b) const {
    const Pad* const pad = ConnectedPad(p);
    return pad != nullptr && (pad->down & PadBit(static_cast<int>(b))) != 0;
}

bool CSystem::PadPressed(int p, CPad b) const {
    const Pad* const pad = PadNumber(p);
    return pad != nullptr && (pad->wentDown & PadBit(static_cast<int>(b))) != 0;
}

bool CSystem::PadReleased(int p, CPad b) const {
    const Pad* const pad = PadNumber(p);
    return pad != nullptr && (pad->wentUp & PadBit(static_cast<int>(b))) != 0;
}

float CSystem::PadAxis(int p, CPadAxis a) const {
    const Pad* const pad = ConnectedPad(p);
    const int i = static_cast<int>(a);
    if (pad == nullptr || i < 0 || i >= kPadAxes) {
        return 0.0f;
    }
    const float v = static_cast<float>(pad->axes[i]) / 32767.0f;
    const float low = a == CPadAxis::LeftTrigger || a == CPadAxis::RightTrigger ? 0.0f : -1.0f;
    return std::min(1.0f, std::max(low, v));
}
