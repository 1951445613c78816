/*
 * Forwards each method to the SDL function of the same name, so the object itself holds nothing
 * and the state shared between calls is SDL's own. Methods that check a result hand failures to
 * Fatal, which reads SDL's current error text and does not return, so what they give back needs no
 * further check. Init comes before the calls that need a running subsystem. The two helpers at the
 * top serve Init alone: they tell a display driver that was asked for from one SDL fell back to.
 */
#include "sdl/CSDL.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// With no data members, it does not depend on the order in which globals are constructed.
CSDL sdl;

namespace {

// The video drivers that show nothing. SDL falls back to them when it finds no display, and
// would then run without a window and without a word.
bool ShowsNothing(const char* driver) {
    // SDL reports a null driver while video is not running, so null is ruled out before the
    // comparisons read it.
    return driver != nullptr &&
           (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

// Whether `list`, SDL's comma-separated list of video drivers to try, names `driver`.
bool Names(const char* list, const char* driver) {
    // An unset variable or hint comes back as null and names nothing.
    if (list == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(driver);
    // The loop ends from inside, since the last item has no comma after it. With "x11,dummy" and
    // "dummy", the first pass sees 3 bytes against 5 and moves on; the second matches.
    for (const char* item = list;;) {
        const char* end = std::strchr(item, ',');
        const std::size_t itemLength =
            end != nullptr ? static_cast<std::size_t>(end - item) : std::strlen(item);
        // Equal lengths are required first, so "dummy2" does not match "dummy" on its first five
        // bytes. Spaces count as part of an item.
        if (itemLength == length && SDL_strncasecmp(item, driver, length) == 0) {
            return true;
        }
        if (end == nullptr) {
            return false;
        }
        // After a trailing comma this lands on the closing NUL, which gives an empty last item
        // rather than a read past the end.
        item = end + 1;
    }
}

// True when SDL picked a driver that shows nothing although nobody asked for it, in the
// environment or in a hint.
bool FellBackToNoDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    // ShowsNothing must stay first: it is false for a null driver, which keeps null from reaching
    // strlen in Names. On "dummy", a hint of "x11,dummy" makes the result false, because dummy was
    // among the choices given.
    return ShowsNothing(driver) && !Names(SDL_getenv("SDL_VIDEODRIVER"), driver) &&
           !Names(SDL_GetHint(SDL_HINT_VIDEODRIVER), driver);
}

}  // namespace

void CSDL::Fatal(const char* where) {
    // The error text is read before anything else calls SDL, as another failure would replace it.
    std::printf("Error in %s : %s\n", where, SDL_GetError());
    std::exit(1);  // the ordinary exit path, so buffered standard output is flushed
}

void CSDL::Init(Uint32 flags) {
    if (SDL_Init(flags) != 0) {
        Fatal("CSDL::Init");
    }
    // This check has to follow SDL_Init, since no driver is chosen until video has started.
    if ((flags & SDL_INIT_VIDEO) != 0 && FellBackToNoDisplay()) {
        const char* driver = SDL_GetCurrentVideoDriver();
        // SDL_Init succeeded, so SDL has no error text for this case; one is set here for Fatal to
        // print. The driver is not null, as FellBackToNoDisplay was true.
        SDL_SetError(
            "No display found (SDL fell back to its '%s' video driver, which shows "
            "nothing): set DISPLAY or WAYLAND_DISPLAY, or SDL_VIDEODRIVER=%s to run "
            "without a window",
            driver, driver);
        Fatal("CSDL::Init");
    }
}

void CSDL::OutOfMemory(const char* where) {
    SDL_OutOfMemory();
    Fatal(where);
}

void CSDL::SetError(const char* text) {
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    SDL_SetError("%s", text);
}

void CSDL::Quit() {
    SDL_Quit();
}

SDL_Window* CSDL::CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    SDL_Window* window = SDL_CreateWindow(title, x, y, w, h, flags);
    if (window == nullptr) {
        Fatal("CSDL::CreateWindow");
    }
    return window;
}

void CSDL::DestroyWindow(SDL_Window* window) {
    SDL_DestroyWindow(window);
}

void CSDL::GetDisplayUsableBounds(int displayIndex, SDL_Rect* rect) {
    if (SDL_GetDisplayUsableBounds(displayIndex, rect) != 0) {
        Fatal("CSDL::GetDisplayUsableBounds");
    }
}

void CSDL::SetWindowFullscreen(SDL_Window* window, Uint32 flags) {
    if (SDL_SetWindowFullscreen(window, flags) != 0) {
        Fatal("CSDL::SetWindowFullscreen");
    }
}

Uint32 CSDL::GetWindowFlags(SDL_Window* window) {
    return SDL_GetWindowFlags(window);
}

void CSDL::GetWindowSize(SDL_Window* window, int* w, int* h) {
    SDL_GetWindowSize(window, w, h);
}

void CSDL::SetWindowTitle(SDL_Window* window, const char* title) {
    SDL_SetWindowTitle(window, title);
}

void CSDL::SetWindowIcon(SDL_Window* window, SDL_Surface* icon) {
    SDL_SetWindowIcon(window, icon);
}

SDL_Renderer* CSDL::CreateRenderer(SDL_Window* window, int index, Uint32 flags) {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, index, flags);
    if (renderer == nullptr) {
        Fatal("CSDL::CreateRenderer");
    }
    return renderer;
}

SDL_Renderer* CSDL::TryCreateRenderer(SDL_Window* window, int index, Uint32 flags) {
    return SDL_CreateRenderer(window, index, flags);
}

// SDL destroys the renderer's textures along with it, so a texture must not be used or destroyed
// after this.
void CSDL::DestroyRenderer(SDL_Renderer* renderer) {
    SDL_DestroyRenderer(renderer);
}

void CSDL::SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
    if (SDL_SetRenderDrawColor(renderer, r, g, b, a) != 0) {
        Fatal("CSDL::SetRenderDrawColor");
    }
}

// Fills the whole target with the colour last given to SetRenderDrawColor, so that call comes
// first.
void CSDL::RenderClear(SDL_Renderer* renderer) {
    if (SDL_RenderClear(renderer) != 0) {
        Fatal("CSDL::RenderClear");
    }
}

// A null src means the whole texture and a null dst the whole target; SDL scales when the sizes
// differ.
void CSDL::RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src,
                      const SDL_Rect* dst) {
    if (SDL_RenderCopy(renderer, texture, src, dst) != 0) {
        Fatal("CSDL::RenderCopy");
    }
}

// The back buffer's contents are not to be relied on afterwards, so each frame is drawn in full.
void CSDL::RenderPresent(SDL_Renderer* renderer) {
    SDL_RenderPresent(renderer);
}

void CSDL::GetRendererOutputSize(SDL_Renderer* renderer, int* w, int* h) {
    if (SDL_GetRendererOutputSize(renderer, w, h) != 0) {
        Fatal("CSDL::GetRendererOutputSize");
    }
}

SDL_Texture* CSDL::CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h) {
    SDL_Texture* texture = SDL_CreateTexture(renderer, format, access, w, h);
    if (texture == nullptr) {
        Fatal("CSDL::CreateTexture");
    }
    return texture;
}

// The pitch is in bytes per row, not pixels: 640 pixels of 4 bytes make 2560. A null rect updates
// the whole texture.
void CSDL::UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels,
                         int pitch) {
    if (SDL_UpdateTexture(texture, rect, pixels, pitch) != 0) {
        Fatal("CSDL::UpdateTexture");
    }
}

void CSDL::DestroyTexture(SDL_Texture* texture) {
    SDL_DestroyTexture(texture);
}

void CSDL::SetTextureScaleMode(SDL_Texture* texture, SDL_ScaleMode scaleMode) {
    if (SDL_SetTextureScaleMode(texture, scaleMode) != 0) {
        Fatal("CSDL::SetTextureScaleMode");
    }
}

SDL_Surface* CSDL::TryCreateRGBSurfaceWithFormat(Uint32 flags, int width, int height, int depth,
                                                 Uint32 format) {
    return SDL_CreateRGBSurfaceWithFormat(flags, width, height, depth, format);
}

// SDL does not copy the pixels, so the caller's buffer must outlive the surface.
SDL_Surface* CSDL::TryCreateRGBSurfaceWithFormatFrom(void* pixels, int width, int height, int depth,
                                                     int pitch, Uint32 format) {
    return SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, depth, pitch, format);
}

void CSDL::FreeSurface(SDL_Surface* surface) {
    SDL_FreeSurface(surface);
}

SDL_Cursor* CSDL::TryCreateColorCursor(SDL_Surface* surface, int hot_x, int hot_y) {
    return SDL_CreateColorCursor(surface, hot_x, hot_y);
}

void CSDL::SetCursor(SDL_Cursor* cursor) {
    SDL_SetCursor(cursor);
}

SDL_Cursor* CSDL::GetDefaultCursor() {
    return SDL_GetDefaultCursor();
}

void CSDL::FreeCursor(SDL_Cursor* cursor) {
    SDL_FreeCursor(cursor);
}

int CSDL::TryShowCursor(int toggle) {
    return SDL_ShowCursor(toggle);
}

// Also gathers the system's pending events, so it belongs on the thread that started video.
int CSDL::PollEvent(SDL_Event* event) {
    return SDL_PollEvent(event);
}

Uint8 CSDL::EventState(Uint32 type, int state) {
    return SDL_EventState(type, state);
}

void CSDL::Free(void* memory) {
    SDL_free(memory);
}

int CSDL::TrySetClipboardText(const char* text) {
    return SDL_SetClipboardText(text);
}

char* CSDL::TryGetClipboardText() {
    return SDL_GetClipboardText();
}

void CSDL::Delay(Uint32 ms) {
    SDL_Delay(ms);
}

// A single reading means nothing; subtract two and divide by GetPerformanceFrequency. At
// 10,000,000 ticks a second, 50,000 ticks are 5 ms.
Uint64 CSDL::GetPerformanceCounter() {
    return SDL_GetPerformanceCounter();
}

Uint64 CSDL::GetPerformanceFrequency() {
    return SDL_GetPerformanceFrequency();
}

// SDL counts starts per subsystem, so each success needs its own QuitSubSystem. Init's check of
// the video driver is not made here.
int CSDL::InitSubSystem(Uint32 flags) {
    return SDL_InitSubSystem(flags);
}

void CSDL::QuitSubSystem(Uint32 flags) {
    SDL_QuitSubSystem(flags);
}

// The device opens paused: no sound is heard until PauseAudioDevice is called with 0.
SDL_AudioDeviceID CSDL::OpenAudioDevice(const char* device, int iscapture,
                                        const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                        int allowed_changes) {
    return SDL_OpenAudioDevice(device, iscapture, desired, obtained, allowed_changes);
}

void CSDL::CloseAudioDevice(SDL_AudioDeviceID dev) {
    SDL_CloseAudioDevice(dev);
}

void CSDL::PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on) {
    SDL_PauseAudioDevice(dev, pause_on);
}

// Keeps the device's callback from running until the matching UnlockAudioDevice, so hold it
// briefly.
void CSDL::LockAudioDevice(SDL_AudioDeviceID dev) {
    SDL_LockAudioDevice(dev);
}

void CSDL::UnlockAudioDevice(SDL_AudioDeviceID dev) {
    SDL_UnlockAudioDevice(dev);
}

SDL_AudioStatus CSDL::GetAudioDeviceStatus(SDL_AudioDeviceID dev) {
    return SDL_GetAudioDeviceStatus(dev);
}

// The text lives in SDL's buffer and a later failure overwrites it, so copy it to keep it. Success
// does not clear it: read it only after a call has reported failure.
const char* CSDL::GetError() {
    return SDL_GetError();
}

void CSDL::ClearError() {
    SDL_ClearError();
}

Uint32 CSDL::WasInit(Uint32 flags) {
    return SDL_WasInit(flags);
}

// Takes a device index, which can shift as joysticks come and go, not the lasting instance id that
// JoystickInstanceID gives.
SDL_GameController* CSDL::GameControllerOpen(int joystick_index) {
    return SDL_GameControllerOpen(joystick_index);
}

void CSDL::GameControllerClose(SDL_GameController* gamecontroller) {
    SDL_GameControllerClose(gamecontroller);
}

const char* CSDL::GameControllerName(SDL_GameController* gamecontroller) {
    return SDL_GameControllerName(gamecontroller);
}

// The joystick belongs to the controller and goes with it, so it is not closed separately.
SDL_Joystick* CSDL::GameControllerGetJoystick(SDL_GameController* gamecontroller) {
    return SDL_GameControllerGetJoystick(gamecontroller);
}

SDL_JoystickID CSDL::JoystickInstanceID(SDL_Joystick* joystick) {
    return SDL_JoystickInstanceID(joystick);
}

SDL_JoystickID CSDL::JoystickGetDeviceInstanceID(int device_index) {
    return SDL_JoystickGetDeviceInstanceID(device_index);
}

int CSDL::NumJoysticks() {
    return SDL_NumJoysticks();
}

SDL_bool CSDL::IsGameController(int joystick_index) {
    return SDL_IsGameController(joystick_index);
}

int CSDL::GameControllerAddMapping(const char* mappingString) {
    return SDL_GameControllerAddMapping(mappingString);
}

SDL_RWops* CSDL::RWFromFile(const char* file, const char* mode) {
    return SDL_RWFromFile(file, mode);
}

// With freesrc non-zero, src is closed even when the load fails, so the caller must not close it
// again.
void* CSDL::LoadFile_RW(SDL_RWops* src, std::size_t* datasize, int freesrc) {
    return SDL_LoadFile_RW(src, datasize, freesrc);
}

// Inside this class the name hides the C library's free, so an unqualified call in a method lands
// here, on SDL's allocator.
void CSDL::free(void* mem) {
    SDL_free(mem);
}

const char* CSDL::GetPlatform() {
    return SDL_GetPlatform();
}
