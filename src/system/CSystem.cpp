#include "system/CSystem.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

#include "gfx/CScreen.h"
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
