/*
 * Mixes up to kVoices sounds and one queued stream into stereo float blocks, for an SDL device or
 * for a caller that renders into memory. Play, Stop and the setters change voices and ramps inside
 * State under the device lock, and MixLocked reads and advances the same State, from Callback on
 * the audio thread or from Mix. A finished voice is only marked Ended by the mixer; Reap later
 * empties its slot and lets go of the samples on the program's thread. Open must succeed before
 * anything sounds, and Close shuts the device before it frees what the callback reads.
 */
#include "audio/CAudio.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "sdl/CSDL.h"

CAudio audio;

namespace {

// Below 0 and NaN count as 0.
float NonNegative(float v) {
    return v > 0 ? v : 0.0f;
}

// Clamped to [-1, 1]; NaN counts as 0.
float Balance(float p) {
    // The test p == p fails for NaN alone, which also fails both comparisons before it and so
    // falls through to 0.
    return p >= 1 ? 1.0f : p <= -1 ? -1.0f : p == p ? p : 0.0f;
}

float Clamp(float v) {
    return v >= 1 ? 1.0f : v <= -1 ? -1.0f : v == v ? v : 0.0f;
}

// A gain that moves to `to` over CAudio::kRampFrames frames from the one last put out.
struct Ramp {
    float from = 1;
    float to = 1;
    float last = 1;                  // the gain of the last frame put out
    int step = CAudio::kRampFrames;  // frames of the ramp done; kRampFrames: none runs

    void Set(float value) {
        from = to = last = value;
        step = CAudio::kRampFrames;
    }
    // Starts from the gain last put out, not from the old target, so a change in mid-ramp does not
    // jump. Halfway from 1 to 0 the gain is 0.5, and a MoveTo(1) then climbs from 0.5 over a full
    // new ramp.
    void MoveTo(float value) {
        from = last;
        to = value;
        step = 0;
    }
    bool Running() const { return step < CAudio::kRampFrames; }
    // The gain of the next frame out.
    float Next() {
        if (step >= CAudio::kRampFrames) {
            last = to;
        } else {
            // The step is raised first, so the ramp's first frame already moves and its last lands
            // on the target: from 1 to 0, step 1 gives 1 - 1/256 and step 256 gives 0.
            ++step;
            last = from + ((to - from) * static_cast<float>(step)) /
                              static_cast<float>(CAudio::kRampFrames);
        }
        return last;
    }
};

}  // namespace

// One slot of the mixer. Play takes it from Free to Playing, Stop to Stopping or straight to
// Ended, the mixer to Ended, and Reap back to Free. An Ended slot is still taken until Reap has
// run.
struct CAudio::Voice {
    enum class Phase { Free, Playing, Stopping, Ended };
    Phase phase = Phase::Free;
    int id = 0;
    // Borrowed: the same slot of keep[] owns the samples and must hold them for as long as the
    // mixer may read this voice.
    const float* samples = nullptr;
    int frames = 0;
    int channels = 1;
    bool loop = false;
    bool started = false;  // has put out a frame
    // The position: frame `index` and `remainder` / the mixer's rate, moved by `whole` and
    // `fraction` a frame out.
    long long index = 0;
    // Stays in 0 ... rate - 1, in units of one frame divided by rate.
    int remainder = 0;
    int whole = 1;
    int fraction = 0;
    float volume = 1;
    float pan = 0;
    Ramp gain[2];

    // Ramps to silence and ends.
    void Stop();
    // The gains volume and pan give, left and right.
    void Aim(bool ramp) {
        const float left = volume * (pan > 0 ? 1 - pan : 1.0f);
        const float right = volume * (pan < 0 ? 1 + pan : 1.0f);
        // Before the first frame out there is no heard gain to move from, so the new gains apply
        // at once.
        if (ramp && started) {
            gain[0].MoveTo(left);
            gain[1].MoveTo(right);
        } else {
            gain[0].Set(left);
            gain[1].Set(right);
        }
    }
};

struct CAudio::State {
    Voice voices[kVoices];
    Ramp master;
    // The stream: `queued` frames from `queueFirst` on, wrapping around.
    float queue[2 * kQueueFrames] = {};
    int queueFirst = 0;
    int queued = 0;
    // The latest frames put out, `recentCount` of them ending before `recentNext`.
    float recent[2 * kRecentFrames] = {};
    int recentNext = 0;
    int recentCount = 0;
};

CAudio::CAudio() = default;

CAudio::~CAudio() {
    Close();
}

bool CAudio::Open(std::string* error) {
    return Open(Options{}, error);
}

bool CAudio::Open(const Options& options, std::string* error) {
    // Comes before the checks, so a call with bad options also leaves the audio closed.
    Close();
    if (options.rate < 1 || options.rate > CSound::kMaxRate || options.bufferFrames < 1 ||
        options.bufferFrames > 32768) {
        if (error != nullptr) {
            *error =
                "cannot open audio: the rate must be 1 to 384000 and the buffer 1 to 32768 "
                "frames";
        }
        return false;
    }
    // Without nothrow a failed allocation would throw instead of returning false with a reason.
    std::unique_ptr<State> made(new (std::nothrow) State);
    if (made == nullptr) {
        if (error != nullptr) {
            *error = "cannot open audio: out of memory";
        }
        return false;
    }
    made->master.Set(1);
    rate = options.rate;
    bufferFrames = options.bufferFrames;
    masterTarget = 1;
    state = std::move(made);
    // device stays 0 here, which IsOpen, Lock and Unlock take to mean that there is no audio
    // thread.
    if (!options.device) {
        open = true;
        return true;
    }

    if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error != nullptr) {
            *error = std::string("cannot open audio: ") + sdl.GetError();
        }
        state.reset();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(bufferFrames);
    want.callback = Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device takes, and the callback always
    // gets blocks of bufferFrames stereo float frames at `rate`.
    device = sdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        if (error != nullptr) {
            *error = std::string("cannot open audio: ") + sdl.GetError();
        }
        // Pairs with the InitSubSystem above, since Close does so only when device is not 0.
        sdl.QuitSubSystem(SDL_INIT_AUDIO);
        state.reset();
        return false;
    }
    // Set while the new device is still paused: MixLocked writes silence as long as open is false,
    // so the first block must already find it true.
    open = true;
    sdl.PauseAudioDevice(device, 0);
    return true;
}

bool CAudio::IsOpen() const {
    if (!open) {
        return false;
    }
    return device == 0 || sdl.GetAudioDeviceStatus(device) != SDL_AUDIO_STOPPED;
}

void CAudio::Close() {
    if (device != 0) {
        // Joins SDL's audio thread: nothing mixes after this.
        sdl.CloseAudioDevice(device);
        sdl.QuitSubSystem(SDL_INIT_AUDIO);
        device = 0;
    }
    // These may go only now that the device is closed, because the callback reads state and,
    // through its voices, the samples in keep. lastId is left alone, so ids from before a Close
    // are not given again after the next Open.
    open = false;
    state.reset();
    for (auto& samples : keep) {
        samples.reset();
    }
}

void CAudio::Lock() const {
    if (device != 0) {
        sdl.LockAudioDevice(device);
    }
}

void CAudio::Unlock() const {
    if (device != 0) {
        sdl.UnlockAudioDevice(device);
    }
}

void CAudio::Reap() {
    if (state == nullptr) {
        return;
    }
    std::shared_ptr<float[]> done[kVoices];
    Lock();
    for (int v = 0; v < kVoices; ++v) {
        Voice& voice = state->voices[v];
        if (voice.phase == Voice::Phase::Ended) {
            // A fresh Voice is Free with id 0, so the slot can be taken again and the old id finds
            // nothing.
            voice = Voice{};
            done[v] = std::move(keep[v]);
        }
    }
    Unlock();
    // `done` lets go of the samples here, with the lock free.
}

// Takes no lock itself: the caller holds it for as long as it uses the pointer. A Stopping voice
// is not found, so a later SetVolume or SetPan cannot turn its fade to silence around.
CAudio::Voice* CAudio::Find(int id) const {
    if (state == nullptr || id <= 0) {
        return nullptr;
    }
    for (Voice& voice : state->voices) {
        if (voice.id == id && voice.phase == Voice::Phase::Playing) {
            return &voice;
        }
    }
    return nullptr;
}

int CAudio::Play(const CSound& sound, const CPlayOptions& options) {
    // The last test refuses to play once lastId is the largest int, where another increment would
    // overflow.
    if (sound.Empty() || !IsOpen() || lastId == 0x7FFFFFFF) {
        return 0;
    }
    // Runs before the search so that ended voices' slots count as free, and before Lock because it
    // takes the lock itself.
    Reap();
    Lock();
    int slot = 0;
    while (slot < kVoices && state->voices[slot].phase != Voice::Phase::Free) {
        ++slot;
    }
    if (slot == kVoices) {
        Unlock();
        return 0;
    }
    Voice& voice = state->voices[slot];
    voice = Voice{};
    voice.id = ++lastId;
    voice.samples = sound.store.get();
    voice.frames = sound.frames;
    voice.channels = sound.channels;
    voice.loop = options.loop;
    // The step through the sound per output frame, split into whole frames and a rest: 44100
    // played at 48000 gives 0 and 44100, 96000 at 48000 gives 2 and 0.
    voice.whole = sound.rate / rate;
    voice.fraction = sound.rate % rate;
    voice.volume = NonNegative(options.volume);
    voice.pan = Balance(options.pan);
    voice.Aim(false);
    // The slot's old pointer was moved out by Reap, so this assignment frees no samples while the
    // lock is held.
    keep[slot] = sound.store;
    voice.phase = Voice::Phase::Playing;
    const int id = voice.id;
    Unlock();
    return id;
}

void CAudio::Voice::Stop() {
    if (started) {
        gain[0].MoveTo(0);
        gain[1].MoveTo(0);
        phase = Phase::Stopping;
    } else {
        phase = Phase::Ended;  // not heard yet: nothing to ramp down
    }
}

void CAudio::Stop(int id) {
    if (!IsOpen()) {
        return;
    }
    Lock();
    if (Voice* voice = Find(id)) {
        voice->Stop();
    }
    Unlock();
}

void CAudio::StopAll() {
    if (!IsOpen()) {
        return;
    }
    Lock();
    for (Voice& voice : state->voices) {
        if (voice.phase == Voice::Phase::Playing) {
            voice.Stop();
        }
    }
    Unlock();
}

bool CAudio::IsPlaying(int id) const {
    if (!IsOpen()) {
        return false;
    }
    Lock();
    const bool playing = Find(id) != nullptr;
    Unlock();
    return playing;
}

int CAudio::PlayingCount() const {
    if (!IsOpen()) {
        return 0;
    }
    Lock();
    int count = 0;
    for (const Voice& voice : state->voices) {
        count += voice.phase == Voice::Phase::Playing ? 1 : 0;
    }
    Unlock();
    return count;
}

void CAudio::SetVolume(int id, float volume) {
    if (!IsOpen()) {
        return;
    }
    Lock();
    if (Voice* voice = Find(id)) {
        voice->volume = NonNegative(volume);
        voice->Aim(true);
    }
    Unlock();
}

void CAudio::SetPan(int id, float pan) {
    if (!IsOpen()) {
        return;
    }
    Lock();
    if (Voice* voice = Find(id)) {
        voice->pan = Balance(pan);
        voice->Aim(true);
    }
    Unlock();
}

void CAudio::SetVolume(float master) {
    if (!IsOpen()) {
        return;
    }
    // Kept outside the lock because the mixer never reads it. Volume() therefore returns the
    // target at once, while the ramp is still on its way.
    masterTarget = NonNegative(master);
    Lock();
    state->master.MoveTo(masterTarget);
    Unlock();
}

bool CAudio::Queue(const float* stereo, int frames) {
    if (!IsOpen() || frames < 0 || (frames > 0 && stereo == nullptr)) {
        return false;
    }
    Lock();
    State& s = *state;
    // Written as a subtraction because queued + frames could overflow for a huge frames; queued
    // never exceeds kQueueFrames.
    const bool fits = frames <= kQueueFrames - s.queued;
    if (fits) {
        int at = (s.queueFirst + s.queued) % kQueueFrames;
        for (int done = 0; done < frames;) {
            // Copies up to the ring's end, then goes on at its start: 1000 frames at position
            // 65000 go in as 536 and then 464.
            const int run = std::min(frames - done, kQueueFrames - at);
            std::memcpy(s.queue + 2 * at, stereo + 2 * static_cast<std::ptrdiff_t>(done),
                        sizeof(float) * 2 * static_cast<std::size_t>(run));
            done += run;
            at = (at + run) % kQueueFrames;
        }
        s.queued += frames;
    }
    Unlock();
    return fits;
}

int CAudio::QueuedFrames() const {
    if (!IsOpen()) {
        return 0;
    }
    Lock();
    const int queued = state->queued;
    Unlock();
    return queued;
}

void CAudio::Mix(float* out, int frames) {
    if (frames < 1 || out == nullptr) {
        return;
    }
    Lock();
    MixLocked(out, frames);
    Unlock();
}

// SDL already holds the device's lock when it calls back, so this goes to MixLocked directly
// instead of through Mix. len counts bytes, 8 to a stereo frame: 8192 bytes are 1024 frames.
void SDLCALL CAudio::Callback(void* userdata, Uint8* stream, int len) {
    static_cast<CAudio*>(userdata)->MixLocked(reinterpret_cast<float*>(stream),
                                              len / static_cast<int>(2 * sizeof(float)));
}

namespace {

// The common case of the loop in MixLocked, with the same arithmetic: no gain moves and the sound
// is at the mixer's rate. Mixes the frames from the voice's position up to its last frame or
// `frames`, whichever comes first, and returns how many.
template <int kChannels>
void AddSteady(const float* samples, float gl, float gr, float m, float* out, int count) {
    for (int k = 0; k < count; ++k) {
        const float xl = samples[kChannels * k];
        // For a mono sound this is the same index as the left one; for stereo it is the next
        // float.
        const float xr = samples[kChannels * k + kChannels - 1];
        out[2 * k] += (xl * gl) * m;
        out[2 * k + 1] += (xr * gr) * m;
    }
}

}  // namespace

// Needs a position inside the sound, no ramp running and a step of exactly one frame; the caller
// checks all three. The count is then at least 1, so the caller's loop moves on.
int CAudio::MixSteady(Voice& voice, float m, float* out, int frames) {
    const int count = static_cast<int>(std::min<long long>(frames, voice.frames - voice.index));
    const float* from = voice.samples + voice.index * voice.channels;
    if (voice.channels == 2) {
        AddSteady<2>(from, voice.gain[0].to, voice.gain[1].to, m, out, count);
    } else {
        AddSteady<1>(from, voice.gain[0].to, voice.gain[1].to, m, out, count);
    }
    // What the frame-by-frame path leaves behind.
    voice.gain[0].last = voice.gain[0].to;
    voice.gain[1].last = voice.gain[1].to;
    voice.started = true;
    voice.index += count;
    return count;
}

void CAudio::MixLocked(float* out, int frames) {
    // Comes before the test for open because the voices add into this buffer and a closed mixer
    // must still give silence.
    std::fill_n(out, 2 * static_cast<std::ptrdiff_t>(frames), 0.0f);
    if (!open || state == nullptr) {
        return;
    }
    State& s = *state;
    // Each voice steps through a copy of the master's ramp, so that every voice and the stream
    // see the same master gain in a frame; the stream's loop moves the ramp itself on.
    for (Voice& voice : s.voices) {
        if (voice.phase != Voice::Phase::Playing && voice.phase != Voice::Phase::Stopping) {
            continue;
        }
        Ramp master = s.master;
        const float* samples = voice.samples;
        const int channels = voice.channels;
        const long long last = voice.frames - 1;
        for (int n = 0; n < frames; ++n) {
            // Tested before a frame is mixed, so a sound whose last sample fills the end of a
            // block still counts as playing until the next block.
            if (voice.index > last) {
                if (!voice.loop) {
                    voice.phase = Voice::Phase::Ended;
                    break;
                }
                // A remainder, not one subtraction, since a step can be longer than the sound:
                // with 2 frames and a step of 8, index 1 goes to 9 and wraps to 1.
                voice.index %= voice.frames;
            }
            if (!master.Running() && !voice.gain[0].Running() && !voice.gain[1].Running() &&
                voice.whole == 1 && voice.fraction == 0) {
                // The loop's own ++n adds the last frame: at n = 256 with 500 frames mixed, n
                // becomes 755 and then 756. Reaching the sound's end this way leaves the loop or
                // end decision to the next pass.
                n += MixSteady(voice, master.to, out + 2 * n, frames - n) - 1;
                continue;
            }
            const float m = master.Next();
            const float gl = voice.gain[0].Next();
            const float gr = voice.gain[1].Next();
            const long long i = voice.index;
            const long long j = i < last ? i + 1 : voice.loop ? 0 : i;
            float xl = samples[i * channels];
            float xr = samples[i * channels + channels - 1];
            if (voice.remainder != 0) {
                // With 44100 played at 48000, output frame 1 has index 0 and remainder 44100, so t
                // is 0.91875.
                const float t = static_cast<float>(voice.remainder) / static_cast<float>(rate);
                xl = xl + (samples[j * channels] - xl) * t;
                xr = xr + (samples[j * channels + channels - 1] - xr) * t;
            }
            out[2 * n] += (xl * gl) * m;
            out[2 * n + 1] += (xr * gr) * m;
            voice.started = true;
            voice.index += voice.whole;
            voice.remainder += voice.fraction;
            // One subtraction is enough, as both parts were below rate: in the same example 88200
            // becomes 40200 and index moves to 1.
            if (voice.remainder >= rate) {
                voice.remainder -= rate;
                ++voice.index;
            }
            // Checked after the frame is added, so the ramp's final frame at gain 0 is still
            // counted out. Stop starts both channels' ramps together, so they finish on the same
            // frame.
            if (voice.phase == Voice::Phase::Stopping && !voice.gain[0].Running() &&
                !voice.gain[1].Running()) {
                voice.phase = Voice::Phase::Ended;
                break;
            }
        }
    }
    for (int n = 0; n < frames; ++n) {
        // Advances once per frame even with an empty queue, so a master ramp keeps its length
        // whether or not the stream has data.
        const float m = s.master.Next();
        if (s.queued > 0) {
            out[2 * n] += s.queue[2 * s.queueFirst] * m;
            out[2 * n + 1] += s.queue[2 * s.queueFirst + 1] * m;
            s.queueFirst = (s.queueFirst + 1) % kQueueFrames;
            --s.queued;
        }
        out[2 * n] = Clamp(out[2 * n]);
        out[2 * n + 1] = Clamp(out[2 * n + 1]);
        s.recent[2 * s.recentNext] = out[2 * n];
        s.recent[2 * s.recentNext + 1] = out[2 * n + 1];
        s.recentNext = (s.recentNext + 1) % kRecentFrames;
    }
    s.recentCount = std::min(s.recentCount + frames, kRecentFrames);
}

int CAudio::Recent(float* stereo, int frames) const {
    // Tests state rather than IsOpen, so the latest frames can still be read after the device is
    // lost, until Close.
    if (state == nullptr || stereo == nullptr || frames < 1) {
        return 0;
    }
    Lock();
    const State& s = *state;
    const int count = std::min(frames, s.recentCount);
    // Adding kRecentFrames keeps the left side of the remainder from going negative: with
    // recentNext 100 and count 1000 the copy starts at 7292.
    int at = (s.recentNext - count + kRecentFrames) % kRecentFrames;
    for (int n = 0; n < count; ++n) {
        stereo[2 * n] = s.recent[2 * at];
        stereo[2 * n + 1] = s.recent[2 * at + 1];
        at = (at + 1) % kRecentFrames;
    }
    Unlock();
    return count;
}
