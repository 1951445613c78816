#pragma once

#include <SDL.h>

#include <cstddef>

// The one doorway to SDL. Every SDL call the program makes goes through a method of the same name
// on the global `sdl`. Calls that SDL lets fail are checked here, so callers never see a failure:
// a failed call prints "Error in <method> : <SDL's error text>" on standard output and ends the
// process with status 1, releasing nothing. Calls that cannot fail are passed straight through.
// The few calls whose failure the caller handles itself say so: TryCreateRenderer, the surfaces
// and the cursor, the clipboard, the pads and the sound.
class CSDL {
public:
    // Besides SDL's own failures, a video start on the offscreen or dummy driver fails too when
    // SDL fell back to it for want of a display rather than because SDL_VIDEODRIVER asked for it.
    void Init(Uint32 flags);
    void Quit();

    SDL_Window* CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags);
    void DestroyWindow(SDL_Window* window);
    // The display's area for windows (without panels, docks and the like), in the window
    // system's coordinates.
    void GetDisplayUsableBounds(int displayIndex, SDL_Rect* rect);
    // 0 for a window, SDL_WINDOW_FULLSCREEN_DESKTOP or SDL_WINDOW_FULLSCREEN.
    void SetWindowFullscreen(SDL_Window* window, Uint32 flags);
    Uint32 GetWindowFlags(SDL_Window* window);
    // The window's size in points, as mouse positions are given.
    void GetWindowSize(SDL_Window* window, int* w, int* h);
    void SetWindowTitle(SDL_Window* window, const char* title);
    void SetWindowIcon(SDL_Window* window, SDL_Surface* icon);

    SDL_Renderer* CreateRenderer(SDL_Window* window, int index, Uint32 flags);
    // The one renderer creation that may fail without ending the process, for a caller that has
    // another kind of renderer to try next: null on failure, with SDL's reason in GetError.
    SDL_Renderer* TryCreateRenderer(SDL_Window* window, int index, Uint32 flags);
    void DestroyRenderer(SDL_Renderer* renderer);
    void SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
    void RenderClear(SDL_Renderer* renderer);
    void RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src,
                    const SDL_Rect* dst);
    void RenderPresent(SDL_Renderer* renderer);
    // The render target's size in device pixels (more than the window's size in points on a
    // HiDPI display).
    void GetRendererOutputSize(SDL_Renderer* renderer, int* w, int* h);

    SDL_Texture* CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int w, int h);
    void UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch);
    void DestroyTexture(SDL_Texture* texture);
    void SetTextureScaleMode(SDL_Texture* texture, SDL_ScaleMode scaleMode);

    // Surfaces and the mouse cursor. The window's look is not worth ending a program for, so
    // these failures are returned to the caller (CScreen's cursor and icon), never fatal: the Try
    // calls give null, or a negative number, on failure, with SDL's reason in GetError.
    SDL_Surface* TryCreateRGBSurfaceWithFormat(Uint32 flags, int width, int height, int depth,
                                               Uint32 format);
    SDL_Surface* TryCreateRGBSurfaceWithFormatFrom(void* pixels, int width, int height, int depth,
                                                   int pitch, Uint32 format);
    void FreeSurface(SDL_Surface* surface);
    SDL_Cursor* TryCreateColorCursor(SDL_Surface* surface, int hot_x, int hot_y);
    void SetCursor(SDL_Cursor* cursor);
    // The system's cursor; null where there is none (before SDL's video starts).
    SDL_Cursor* GetDefaultCursor();
    void FreeCursor(SDL_Cursor* cursor);
    // SDL_ENABLE or SDL_DISABLE: 1 or 0, the cursor's state now, or negative on failure.
    int TryShowCursor(int toggle);

    // 1 when an event was taken into *event, 0 when the queue was empty.
    int PollEvent(SDL_Event* event);
    // SDL_ENABLE or SDL_DISABLE, as SDL_EventState gives them: with SDL_QUERY only asks.
    Uint8 EventState(Uint32 type, int state);
    // Frees memory SDL allocated for the caller (a drop event's file, the clipboard's text).
    void Free(void* memory);

    // The clipboard. A program must run where there is none (no display, a window system that
    // refuses), so these calls' failures are returned to the caller (CSystem), never fatal:
    // TrySetClipboardText gives 0 on success and a negative number on failure, with SDL's reason
    // in GetError; TryGetClipboardText gives SDL's copy of the text, to be freed with Free, which
    // is "" when the clipboard is empty or unreadable and null when SDL could not allocate it.
    int TrySetClipboardText(const char* text);
    char* TryGetClipboardText();
    void Delay(Uint32 ms);

    Uint64 GetPerformanceCounter();
    Uint64 GetPerformanceFrequency();

    // Sound. A program must run on a machine without sound, so these calls' failures are returned
    // to the caller (CAudio), never fatal: InitSubSystem gives 0 on success and a negative number
    // on failure, OpenAudioDevice 0 on failure, with SDL's reason in GetError.
    int InitSubSystem(Uint32 flags);
    void QuitSubSystem(Uint32 flags);
    SDL_AudioDeviceID OpenAudioDevice(const char* device, int iscapture,
                                      const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                      int allowed_changes);
    void CloseAudioDevice(SDL_AudioDeviceID dev);
    void PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on);
    void LockAudioDevice(SDL_AudioDeviceID dev);
    void UnlockAudioDevice(SDL_AudioDeviceID dev);
    SDL_AudioStatus GetAudioDeviceStatus(SDL_AudioDeviceID dev);
    const char* GetError();
    void ClearError();
    Uint32 WasInit(Uint32 flags);

    // Game controllers. A machine may have no joystick support and a pad may go away at any time,
    // so these calls' failures are returned to the caller (CSystem), never fatal:
    // GameControllerOpen, RWFromFile and LoadFile_RW give null, GameControllerAddMapping -1, with
    // SDL's reason in GetError; JoystickGetDeviceInstanceID and JoystickInstanceID give -1 for no
    // joystick.
    SDL_GameController* GameControllerOpen(int joystick_index);
    void GameControllerClose(SDL_GameController* gamecontroller);
    // Null when SDL has no name for it.
    const char* GameControllerName(SDL_GameController* gamecontroller);
    SDL_Joystick* GameControllerGetJoystick(SDL_GameController* gamecontroller);
    SDL_JoystickID JoystickInstanceID(SDL_Joystick* joystick);
    SDL_JoystickID JoystickGetDeviceInstanceID(int device_index);
    const char* GetPlatform();
    int NumJoysticks();
    SDL_bool IsGameController(int joystick_index);
    // 1 for a new mapping, 0 for one that replaced SDL's, -1 for a line SDL could not take.
    int GameControllerAddMapping(const char* mappingString);
    SDL_RWops* RWFromFile(const char* file, const char* mode);
    // The whole of `src` (closed when freesrc is non-zero), with a NUL after it, to be given back
    // with free; null on failure.
    void* LoadFile_RW(SDL_RWops* src, std::size_t* datasize, int freesrc);
    void free(void* mem);

    // Prints the failure line for `where` with SDL's current error text and exits with status 1.
    [[noreturn]] void Fatal(const char* where);
    // The same for a failed allocation: SDL's out-of-memory text after `where`.
    [[noreturn]] void OutOfMemory(const char* where);
    // Makes `text` SDL's current error text, for a failure of the program's own that ends through
    // Fatal like SDL's.
    void SetError(const char* text);
};

extern CSDL sdl;
