#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "audio/CSound.h"

// How Play starts a voice. volume: the voice's gain (below 0, or NaN, counts as 0); pan: the
// balance, -1 (left only) ... 0 (both as they are) ... 1 (right only), clamped to that range (NaN
// counts as 0); loop: the sound starts again at its first frame after its last, until Stop.
struct CPlayOptions {
    float volume = 1;
    float pan = 0;
    bool loop = false;
};

// The sound output and its mixer; one global instance, `audio`.
//
// A program must run on a machine without sound: a missing or failing device never ends the
// process. Open then returns false with SDL's reason and prints nothing, and every later call is
// a quiet no-op until an Open succeeds (Play returns 0, Queue false, IsPlaying false). The same
// holds after the device is lost while it runs (unplugged, its server gone: SDL's
// SDL_AUDIODEVICEREMOVED): IsOpen() turns false and the program goes on in silence; Close and
// Open again to try anew.
//
// The mixer. The output is stereo 32-bit float at Rate() frames a second; SDL converts it to
// whatever the device takes. Each call of Mix (the device calls it for every block of
// BufferFrames() frames) fills its frames one after the other. For output frame n and channel c
// (0 left, 1 right):
//
//   out = clamp(sum over the voices, in slot order, of (x * g) * m,  then + q * m)
//
// where x is the voice's sample of channel c (a mono sound gives its one sample to both
// channels), g the voice's gain for channel c, m the master volume, q the queued stream's sample
// (0 when the queue is empty: an underrun is silence) and clamp limits to [-1, 1] once, at the end
// (a NaN sum gives 0). Every product and sum is one single-precision operation, in the order
// written. A new voice takes the lowest free slot of kVoices.
//
//   Gain. A voice's gain for channel c is volume * b(c) with the balance b(left) = 1 - p for
//   p > 0 and 1 otherwise, b(right) = 1 + p for p < 0 and 1 otherwise: p = 0 changes nothing.
//   Changes never jump (no clicks): SetVolume, SetPan and Stop move each channel's gain from g0,
//   the gain of the last frame put out, to the new g1 over the next kRampFrames frames mixed,
//   frame k (0 ... kRampFrames - 1) of the ramp at g0 + ((g1 - g0) * (k + 1)) / kRampFrames, and at
//   g1 after. A stopped voice ends with its ramp's last frame (at gain 0). The master volume
//   (SetVolume(float)) ramps the same way. Play starts at the full gain: frame 0 of the sound is
//   its first frame out, as it is.
//
//   Timing and rate. A voice starts at the first frame of the first block mixed after Play;
//   changes too take effect at the start of the next block. A sound at the mixer's rate plays
//   sample for sample: its frame k is the voice's frame k of output. A sound at another rate R is
//   resampled by linear interpolation: output frame k reads the sound at position k * R / Rate(),
//   held exactly (a whole frame i and the remainder r in units of 1 / Rate(), integers, so it
//   never drifts and is the same on every platform), as x = s[i] + (s[i + 1] - s[i]) * t with
//   t = float(r) / float(Rate()) (x = s[i] when r = 0). s[i + 1] past the last frame is the first
//   frame again for a looped sound and the last frame itself otherwise. A sound ends on its own
//   last sample: the voice ends when i passes its last frame; a looped one goes on at i - Frames(),
//   sample-exactly.
//
// Threads. The device calls Mix on SDL's audio thread; every other function is for one thread,
// the program's, and holds SDL's audio lock only for the moment it changes the mixer's state. The
// mixing itself allocates, frees and waits for nothing, and nothing it reads is freed under it:
// a voice keeps its sound's samples alive (see CSound), and they are let go on the program's
// thread, by the next Play or Close after the voice ended.
class CAudio {
public:
    static constexpr int kVoices = 32;
    static constexpr int kRampFrames = 256;
    // How many frames the stream of Queue holds at most (about 1.4 s at 48000 frames a second).
    static constexpr int kQueueFrames = 65536;
    // How many of the latest frames put out Recent can give.
    static constexpr int kRecentFrames = 8192;

    struct Options {
        int rate = 48000;         // frames a second, 1 ... CSound::kMaxRate
        int bufferFrames = 1024;  // frames a block, 1 ... 32768: the device's latency
        // false: no device at all, the mixer alone, run by the caller's Mix (rendering into
        // memory, tests). Open then needs no SDL and cannot fail on valid options.
        bool device = true;
    };

    CAudio();
    CAudio(const CAudio&) = delete;
    CAudio& operator=(const CAudio&) = delete;
    // Closes the device, as Close does.
    ~CAudio();

    // Opens SDL's default audio device (initialising SDL's audio on the way) with the default
    // Options, or with `options`, and starts it; an open audio is closed first. False, with the
    // reason in *error (when error is not null) and nothing printed, when options are out of range
    // or SDL cannot open a device: "cannot open audio: <SDL's reason>".
    bool Open(std::string* error = nullptr);
    bool Open(const Options& options, std::string* error = nullptr);
    // Whether the mixer runs: Open succeeded, no Close since, and the device was not lost.
    bool IsOpen() const;
    // Stops and closes the device and forgets every voice and the queue. Safe at any time, twice,
    // before any Open and after SDL was shut down.
    void Close();
    int Rate() const { return rate; }
    int BufferFrames() const { return bufferFrames; }

    // Starts `sound`; returns the voice's id, above 0 and never given twice in a run, or 0 when
    // the sound is empty, the audio is not open or all kVoices voices are busy (a voice that
    // plays is never cut off for a new one).
    int Play(const CSound& sound, const CPlayOptions& options = {});
    // Ramps the voice down to silence and ends it (see the mixer); from now on IsPlaying(id) is
    // false. An id that is not playing is ignored, by these four.
    void Stop(int id);
    bool IsPlaying(int id) const;
    void SetVolume(int id, float volume);
    void SetPan(int id, float pan);
    // Stop for every voice.
    void StopAll();
    // How many voices play (Stopped ones not counted).
    int PlayingCount() const;
    // The master volume, 1 at Open; below 0 or NaN counts as 0. Ramps as a voice's gain does.
    void SetVolume(float master);
    float Volume() const { return masterTarget; }

    // Appends `frames` stereo frames (2 * frames floats, left then right) at Rate() to the stream
    // that plays mixed with the voices (a synthesiser's, an emulator's). All or nothing: false,
    // with nothing queued, when they do not fit in kQueueFrames - QueuedFrames() or the audio is
    // not open. Frames arriving late leave a gap of silence.
    bool Queue(const float* stereo, int frames);
    // Stream frames queued and not yet mixed.
    int QueuedFrames() const;

    // Mixes the next `frames` frames into `out` (2 * frames floats), as described above. The
    // device calls it; without a device (Options::device false) the caller does, to render into
    // memory. Does nothing when frames < 1; writes silence when the audio is not open.
    void Mix(float* out, int frames);
    // Copies the latest min(frames, kRecentFrames) stereo frames put out by Mix into `stereo`,
    // oldest first, and returns how many (fewer before that many were mixed). For a display of
    // the waveform.
    int Recent(float* stereo, int frames) const;

private:
    struct Voice;
    struct State;

    int rate = 48000;
    int bufferFrames = 1024;
    SDL_AudioDeviceID device = 0;
    bool open = false;
    float masterTarget = 1;
    int lastId = 0;
    // Everything the audio thread touches, made at Open. Its sounds' samples are kept alive in
    // keep[] (the program's thread only).
    std::unique_ptr<State> state;
    std::shared_ptr<float[]> keep[kVoices];

    static void SDLCALL Callback(void* userdata, Uint8* stream, int len);
    void MixLocked(float* out, int frames);
    static int MixSteady(Voice& voice, float m, float* out, int frames);
    void Lock() const;
    void Unlock() const;
    // Lets go of the samples of voices that ended; called with the lock not held.
    void Reap();
    Voice* Find(int id) const;
};

extern CAudio audio;
