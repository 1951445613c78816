// Sound against SDL_mixer, side by side in one process, with the same sound on both sides:
//   1. mixing 16 voices for one second of audio (48000 stereo float frames in blocks of 1024):
//      the kit's CAudio::Mix without a device against SDL_mixer's own mixing callback called the
//      same way (Google Benchmark, medians of CPU time), then both through SDL's disk driver
//      flat out (SDL_DISKAUDIODELAY=0), the audio thread's CPU per second of audio;
//   2. loading a 10 s stereo 16-bit WAV and an Ogg Vorbis file made from it: CSound::Load
//      against Mix_LoadWAV (Google Benchmark);
//   3. latency from CAudio::Play and Mix_PlayChannel to the sound's first sample leaving the
//      callback, on SDL's disk driver at its real-time pace, 1024-frame blocks.
//
// SDL_mixer mixes inside the callback it gives SDL_OpenAudioDevice and has no call that mixes on
// demand. This program defines SDL_OpenAudioDevice itself: it notes the callback it is given,
// hands SDL a callback of its own that calls it and then looks at the block it filled, and opens
// the device through SDL's own function (dlsym RTLD_NEXT). The kit's device goes through the very
// same path, so both mixers are called, timed and watched the same way.
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "MedianCollector.h"
#include "audio/CAudio.h"
#include "audio/CSound.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 1024;
constexpr int kVoicesMixed = 16;

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long long ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// ---- The tap between SDL and a mixer's callback ----------------------------------------------

struct Tap {
    // The callback the last opened device was given, and the device.
    SDL_AudioCallback callback = nullptr;
    void* userdata = nullptr;
    SDL_AudioDeviceID device = 0;

    std::atomic<long long> blocks{0};
    std::atomic<bool> lastSilent{true};

    // Latency: armNs is the time just before Play (0: not armed). The first block begun after it
    // that holds a non-zero sample gives seenNs (when that block left the callback), the sample's
    // frame in it, and the frames put out by blocks begun after Play before that sample.
    std::atomic<long long> armNs{0};
    std::atomic<bool> seen{false};
    long long seenNs = 0;
    long long blockNs = 0;  // how long the callback took on that block
    int offset = 0;
    long long framesBefore = 0;

    // Throughput: once `measuring` is set, the audio thread counts its blocks in `counted` and
    // notes its CPU clock and the wall clock after `skip` of them and again after `skip` + `count`.
    long long skip = 0, count = 0, counted = 0;
    long long cpuFrom = 0, cpuTo = 0, wallFrom = 0, wallTo = 0;
    std::atomic<bool> measuring{false};
    std::atomic<bool> measured{false};
};

Tap tap;

void SDLCALL TapCallback(void*, Uint8* stream, int len) {
    const long long start = NowNs();
    tap.callback(tap.userdata, stream, len);
    const long long end = NowNs();
    const int frames = len / static_cast<int>(2 * sizeof(float));
    const float* out = reinterpret_cast<const float*>(stream);
    int first = -1;
    for (int i = 0; i < 2 * frames; ++i) {
        if (out[i] != 0.0f) {
            first = i / 2;
            break;
        }
    }
    tap.lastSilent.store(first < 0);
    const long long arm = tap.armNs.load(std::memory_order_acquire);
    if (arm != 0 && start >= arm) {
        if (first >= 0) {
            tap.seenNs = end;
            tap.blockNs = end - start;
            tap.offset = first;
            tap.framesBefore += first;
            tap.armNs.store(0, std::memory_order_relaxed);
            tap.seen.store(true, std::memory_order_release);
        } else {
            tap.framesBefore += frames;
        }
    }
    tap.blocks.fetch_add(1);
    if (tap.measuring.load(std::memory_order_acquire)) {
        ++tap.counted;
        if (tap.counted == tap.skip) {
            tap.cpuFrom = ThreadCpuNs();
            tap.wallFrom = NowNs();
        } else if (tap.counted == tap.skip + tap.count) {
            tap.cpuTo = ThreadCpuNs();
            tap.wallTo = NowNs();
            tap.measuring.store(false, std::memory_order_relaxed);
            tap.measured.store(true, std::memory_order_release);
        }
    }
}

}  // namespace

// SDL's own SDL_OpenAudioDevice with the tap put between the device and the callback asked for.
// SDL_mixer (through the dynamic linker) and the kit (linked in here) both call this one.
extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* name, int iscapture,
                                                 const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int allowed_changes) {
    using Open = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
    static const Open real = [] {
        void* symbol = dlsym(RTLD_NEXT, "SDL_OpenAudioDevice");
        Open function = nullptr;
        std::memcpy(&function, &symbol, sizeof function);
        return function;
    }();
    if (real == nullptr) {
        std::printf("SDL's SDL_OpenAudioDevice not found: %s\n", dlerror());
        std::exit(1);
    }
    if (desired == nullptr || desired->callback == nullptr || iscapture != 0) {
        return real(name, iscapture, desired, obtained, allowed_changes);
    }
    SDL_AudioSpec tapped = *desired;
    tap.callback = desired->callback;
    tap.userdata = desired->userdata;
    tap.blocks = 0;
    tapped.callback = TapCallback;
    tapped.userdata = nullptr;
    tap.device = real(name, iscapture, &tapped, obtained, allowed_changes);
    return tap.device;
}

namespace {

// ---- The sounds -----------------------------------------------------------------------------

// `seconds` of a stereo tone at 48 kHz, amplitude `amplitude`: 440 Hz on the left, 660 Hz on the
// right, cosines, so that the first sample is not 0 (the latency probe looks for it) and whole
// periods fit a second (a loop wraps without a step).
CSound Tone(int seconds, double amplitude) {
    const int frames = seconds * kRate;
    CSound sound(frames, 2, kRate);
    float* s = sound.Samples();
    const double twoPi = 6.283185307179586;
    for (int k = 0; k < frames; ++k) {
        const double t = static_cast<double>(k) / kRate;
        s[2 * k] = static_cast<float>(amplitude * std::cos(twoPi * 440.0 * t));
        s[2 * k + 1] = static_cast<float>(amplitude * std::cos(twoPi * 660.0 * t));
    }
    return sound;
}

// The sound every mixing and latency row plays: 1 s, amplitude 0.05, so that 16 voices add up to
// at most 0.8 and neither mixer clips.
const CSound& MixTone() {
    static const CSound tone = Tone(1, 0.05);
    return tone;
}

std::filesystem::path BenchDirectory() {
    static const std::filesystem::path dir = bench::NewFolder("trisel-audio-bench-");
    return dir;
}

void PutLE(std::vector<unsigned char>& bytes, std::uint32_t v, int count) {
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

// tone.wav (10 s, 48 kHz, stereo, 16-bit PCM, amplitude 0.5) and tone.ogg, oggenc's encoding of
// it at its default quality. False when either cannot be made.
bool MakeFiles(std::string* why) {
    const CSound tone = Tone(10, 0.5);
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(tone.Frames()) * 4;
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + dataBytes);
    const char* riff = "RIFF";
    bytes.insert(bytes.end(), riff, riff + 4);
    PutLE(bytes, 36 + dataBytes, 4);
    const char* wave = "WAVEfmt ";
    bytes.insert(bytes.end(), wave, wave + 8);
    PutLE(bytes, 16, 4);
    PutLE(bytes, 1, 2);  // PCM
    PutLE(bytes, 2, 2);
    PutLE(bytes, kRate, 4);
    PutLE(bytes, kRate * 4, 4);
    PutLE(bytes, 4, 2);
    PutLE(bytes, 16, 2);
    const char* data = "data";
    bytes.insert(bytes.end(), data, data + 4);
    PutLE(bytes, dataBytes, 4);
    const float* s = tone.Samples();
    for (int i = 0; i < 2 * tone.Frames(); ++i) {
        const long v = std::lround(static_cast<double>(s[i]) * 32767.0);
        PutLE(bytes, static_cast<std::uint32_t>(v), 2);
    }
    const std::string wav = (BenchDirectory() / "tone.wav").string();
    std::FILE* f = std::fopen(wav.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
        *why = "cannot write " + wav;
        return false;
    }
    const std::string ogg = (BenchDirectory() / "tone.ogg").string();
    const std::string command = "oggenc -Q -o '" + ogg + "' '" + wav + "'";
    if (std::system(command.c_str()) != 0) {
        *why = "oggenc (Debian: vorbis-tools) failed or is not installed";
        return false;
    }
    return true;
}

std::string FilePath(int which) {
    return (BenchDirectory() / (which == 0 ? "tone.wav" : "tone.ogg")).string();
}

// ---- Mixing ---------------------------------------------------------------------------------

// SDL_mixer's chunk of the tone: its samples as they are (the device is 48 kHz stereo float, so
// SDL_mixer converts nothing).
std::vector<float> mixerSamples;
Mix_Chunk* mixerChunk = nullptr;

// One second of output, 48000 frames, in blocks of 1024 (46 of them and one of 896).
template <typename MixBlock>
void MixSecond(float* out, MixBlock mixBlock) {
    for (int done = 0; done < kRate; done += kBlock) {
        mixBlock(out, std::min(kBlock, kRate - done));
    }
}

std::vector<float> mixOut(2 * kBlock);

void BM_Mix16_CAudio(benchmark::State& state) {
    for (auto _ : state) {
        MixSecond(mixOut.data(), [](float* out, int frames) { audio.Mix(out, frames); });
        benchmark::ClobberMemory();
    }
}

void BM_Mix16_SDLMixer(benchmark::State& state) {
    for (auto _ : state) {
        MixSecond(mixOut.data(), [](float* out, int frames) {
            tap.callback(tap.userdata, reinterpret_cast<Uint8*>(out),
                         frames * static_cast<int>(2 * sizeof(float)));
        });
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_Mix16_CAudio);
BENCHMARK(BM_Mix16_SDLMixer);

// ---- Loading --------------------------------------------------------------------------------

void BM_Load_CSound(benchmark::State& state) {
    const std::string path = FilePath(static_cast<int>(state.range(0)));
    std::string error;
    for (auto _ : state) {
        CSound sound = CSound::Load(path.c_str(), &error);
        if (sound.Empty()) {
            state.SkipWithError(("CSound::Load: " + error).c_str());
            break;
        }
        benchmark::DoNotOptimize(sound.Samples());
    }
}

void BM_Load_MixLoadWAV(benchmark::State& state) {
    const std::string path = FilePath(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        if (chunk == nullptr) {
            state.SkipWithError((std::string("Mix_LoadWAV: ") + Mix_GetError()).c_str());
            break;
        }
        benchmark::DoNotOptimize(chunk->abuf);
        Mix_FreeChunk(chunk);
    }
}

BENCHMARK(BM_Load_CSound)->ArgName("file")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_MixLoadWAV)->ArgName("file")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Whether both loaders read the same samples from each file: the frame counts and the largest
// difference between the kit's samples and SDL_mixer's (both 48 kHz stereo float here).
void CheckSameSamples() {
    for (int which = 0; which < 2; ++which) {
        const std::string path = FilePath(which);
        std::string error;
        const CSound sound = CSound::Load(path.c_str(), &error);
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        if (sound.Empty() || chunk == nullptr) {
            std::printf("%s: CSound::Load %s, Mix_LoadWAV %s\n", path.c_str(),
                        sound.Empty() ? error.c_str() : "ok",
                        chunk == nullptr ? Mix_GetError() : "ok");
            Mix_FreeChunk(chunk);
            continue;
        }
        const long long chunkFrames = chunk->alen / (2 * sizeof(float));
        const float* theirs = reinterpret_cast<const float*>(chunk->abuf);
        const long long common = std::min<long long>(chunkFrames, sound.Frames());
        double most = 0;
        for (long long i = 0; i < 2 * common; ++i) {
            most = std::max(most, std::fabs(static_cast<double>(sound.Samples()[i] - theirs[i])));
        }
        std::printf(
            "%s: CSound::Load %d frames, %d channels, %d Hz; Mix_LoadWAV %lld frames; "
            "largest difference %.3g\n",
            which == 0 ? "WAV" : "Ogg", sound.Frames(), sound.Channels(), sound.Rate(), chunkFrames,
            most);
        Mix_FreeChunk(chunk);
    }
}

// ---- The table ------------------------------------------------------------------------------

using bench::MedianCollector;

struct Row {
    const char* what;
    const char* name;
    const char* reference;
    const char* target;  // "" for rows shown for context
};

// clang-format off
const Row kRows[] = {
    {"Mix 16 voices, 1 s",   "BM_Mix16_CAudio",       "BM_Mix16_SDLMixer",          ">= 1.00"},
    {"Load 10 s WAV 16-bit", "BM_Load_CSound/file:0", "BM_Load_MixLoadWAV/file:0",  ""},
    {"Load 10 s Ogg Vorbis", "BM_Load_CSound/file:1", "BM_Load_MixLoadWAV/file:1",  ""},
};
// clang-format on

void PrintTable(const std::map<std::string, double>& medianNs) {
    std::printf("\n%-22s %12s %12s  %7s  %-8s\n", "row (median CPU)", "kit", "SDL_mixer", "ratio",
                "target");
    for (const Row& row : kRows) {
        const auto it = medianNs.find(row.name);
        const auto ref = medianNs.find(row.reference);
        if (it == medianNs.end() || ref == medianNs.end()) {
            continue;  // filtered out or skipped
        }
        const double ratio = ref->second / it->second;
        const char* verdict = "";
        if (row.target[0] != '\0') {
            verdict = ratio >= std::atof(row.target + 3) ? "met" : "MISSED";
        }
        std::printf("%-22s %9.3f ms %9.3f ms  %7.2f  %-8s %s\n", row.what, it->second / 1e6,
                    ref->second / 1e6, ratio, row.target, verdict);
    }
    std::printf("(ratio: SDL_mixer's time / the kit's, higher is better)\n");
}

// ---- Through SDL: the kit and SDL_mixer on SDL's disk driver ---------------------------------

// The two contestants behind one interface: open on SDL's default device (the disk driver),
// start the 16 voices, play one voice, stop it, close.
struct Contestant {
    const char* name;
    bool (*open)();
    void (*close)();
    int (*play)(bool loop);
    void (*stop)(int id);
};

bool KitOpen() {
    std::string error;
    if (!audio.Open(&error)) {  // 48000 Hz, 1024 frames: the defaults
        std::printf("CAudio::Open: %s\n", error.c_str());
        return false;
    }
    return true;
}
void KitClose() {
    audio.Close();
}
int KitPlay(bool loop) {
    CPlayOptions options;
    options.loop = loop;
    return audio.Play(MixTone(), options);
}
void KitStop(int id) {
    audio.Stop(id);
}

bool MixerOpen() {
    if (Mix_OpenAudioDevice(kRate, AUDIO_F32SYS, 2, kBlock, nullptr, 0) != 0) {
        std::printf("Mix_OpenAudioDevice: %s\n", Mix_GetError());
        return false;
    }
    Mix_AllocateChannels(kVoicesMixed);
    return true;
}
void MixerClose() {
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
}
int MixerPlay(bool loop) {
    const int channel = Mix_PlayChannel(-1, mixerChunk, loop ? -1 : 0);
    return channel + 1;  // 0 on failure, as the kit's Play
}
void MixerStop(int id) {
    Mix_HaltChannel(id - 1);
}

const Contestant kContestants[2] = {
    {"kit (CAudio)", KitOpen, KitClose, KitPlay, KitStop},
    {"SDL_mixer", MixerOpen, MixerClose, MixerPlay, MixerStop},
};

void WaitFor(const std::atomic<bool>& flag, int timeoutMs) {
    for (int waited = 0; !flag.load(std::memory_order_acquire) && waited < timeoutMs; ++waited) {
        SDL_Delay(1);
    }
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    if (v.empty()) {
        return 0.0;
    }
    const std::size_t i = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::min(v.size(), std::max<std::size_t>(i, 1)) - 1];
}

// 16 looped voices, SDL_DISKAUDIODELAY=0: the audio thread mixes and writes to /dev/null as fast
// as it can. Its CPU time over `seconds` of audio, after 50 blocks to settle, per second of audio.
bool MeasureThroughput(const Contestant& c, int seconds, double* cpuMsPerSecond,
                       double* wallMsPerSecond) {
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    if (!c.open()) {
        return false;
    }
    for (int v = 0; v < kVoicesMixed; ++v) {
        if (c.play(true) == 0) {
            std::printf("%s: Play failed\n", c.name);
            c.close();
            return false;
        }
    }
    const long long blocks = static_cast<long long>(seconds) * kRate / kBlock;
    tap.measured = false;
    tap.skip = 50;
    tap.count = blocks;
    tap.counted = 0;
    tap.measuring.store(true, std::memory_order_release);
    WaitFor(tap.measured, 60000);
    tap.measuring = false;
    c.close();
    if (!tap.measured.load()) {
        std::printf("%s: the device did not produce %d s of audio in 60 s\n", c.name, seconds);
        return false;
    }
    const double audioSeconds = static_cast<double>(blocks * kBlock) / kRate;
    *cpuMsPerSecond = static_cast<double>(tap.cpuTo - tap.cpuFrom) / 1e6 / audioSeconds;
    *wallMsPerSecond = static_cast<double>(tap.wallTo - tap.wallFrom) / 1e6 / audioSeconds;
    return true;
}

struct Latencies {
    std::vector<double> ms;
    std::vector<double> blockMs;
    long long framesBeforeMax = 0;
    int offsetMax = 0;
    int missed = 0;
};

// `plays` times: wait until the output is silent, then a random 0-25 ms so that Play falls
// anywhere in a block, note the time, Play the tone once and wait for the tap to see it; stop it.
void MeasureLatency(const Contestant& c, int plays, std::mt19937& rng, Latencies* result) {
    unsetenv("SDL_DISKAUDIODELAY");  // SDL's own pace: one block's duration a block
    if (!c.open()) {
        result->missed += plays;
        return;
    }
    std::uniform_int_distribution<int> jitter(0, 25);
    for (int p = 0; p < plays; ++p) {
        // Two whole blocks after the stop, the last of them silent.
        const long long stopped = tap.blocks.load();
        for (int waited = 0; waited < 1000; ++waited) {
            SDL_Delay(2);
            if (tap.lastSilent.load() && tap.blocks.load() >= stopped + 2) {
                break;
            }
        }
        SDL_Delay(static_cast<Uint32>(jitter(rng)));
        tap.seen = false;
        tap.framesBefore = 0;
        const long long arm = NowNs();
        tap.armNs.store(arm, std::memory_order_release);
        const int id = c.play(false);
        if (id == 0) {
            tap.armNs = 0;
            ++result->missed;
            continue;
        }
        WaitFor(tap.seen, 1000);
        if (tap.seen.load(std::memory_order_acquire)) {
            result->ms.push_back(static_cast<double>(tap.seenNs - arm) / 1e6);
            result->blockMs.push_back(static_cast<double>(tap.blockNs) / 1e6);
            result->framesBeforeMax = std::max(result->framesBeforeMax, tap.framesBefore);
            result->offsetMax = std::max(result->offsetMax, tap.offset);
        } else {
            tap.armNs = 0;
            ++result->missed;
        }
        c.stop(id);
    }
    c.close();
}

}  // namespace

// Defaults suited to a noisy two-core machine; any --benchmark_* flag given overrides them.
// --latency-plays N (plays per program per round, 4 rounds; 0 leaves the latency out) and
// --throughput-seconds S (seconds of audio per run, 5 runs each; 0 leaves it out) are this
// program's own.
int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows as it comes
    int latencyPlays = 30;
    int throughputSeconds = 20;
    std::vector<char*> args = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--latency-plays") == 0 && i + 1 < argc) {
            latencyPlays = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--throughput-seconds") == 0 && i + 1 < argc) {
            throughputSeconds = std::atoi(argv[++i]);
        } else {
            args.push_back(argv[i]);
        }
    }
    if (!bench::Initialize(args)) {
        return 1;
    }

    // SDL's disk driver warns on every open that it writes to a file; that is what it is for here.
    SDL_LogSetOutputFunction(
        [](void*, int category, SDL_LogPriority, const char* message) {
            if (category != SDL_LOG_CATEGORY_AUDIO) {
                std::fprintf(stderr, "%s\n", message);
            }
        },
        nullptr);
    // Every device here is SDL's disk driver writing to /dev/null; its pace is set per open.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    // SDL's audio brings up its events, which would turn SIGTERM (a timeout's) into a quit event
    // that nothing here reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::printf("SDL_InitSubSystem(SDL_INIT_AUDIO): %s\n", SDL_GetError());
        return 1;
    }
    std::printf("SDL %d.%d.%d, SDL_mixer %d.%d.%d, audio driver %s\n", SDL_MAJOR_VERSION,
                SDL_MINOR_VERSION, SDL_PATCHLEVEL, Mix_Linked_Version()->major,
                Mix_Linked_Version()->minor, Mix_Linked_Version()->patch,
                SDL_GetCurrentAudioDriver());
    Mix_Init(MIX_INIT_OGG);
    std::string why;
    if (!MakeFiles(&why)) {
        std::printf("No sound files, so no load rows: %s\n", why.c_str());
    }
    const CSound& tone = MixTone();
    mixerSamples.assign(tone.Samples(), tone.Samples() + 2 * tone.Frames());

    // The micro-benchmarks: the kit without a device, SDL_mixer on a paused device whose
    // callback this thread calls; 16 looped voices each.
    CAudio::Options options;
    options.device = false;
    std::string error;
    if (!audio.Open(options, &error) || !MixerOpen()) {
        std::printf("cannot open: %s %s\n", error.c_str(), Mix_GetError());
        return 1;
    }
    CheckSameSamples();
    // A chunk needs an open mixer; it outlives every later open.
    mixerChunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(mixerSamples.data()),
                                   static_cast<Uint32>(mixerSamples.size() * sizeof(float)));
    if (mixerChunk == nullptr) {
        std::printf("Mix_QuickLoad_RAW: %s\n", Mix_GetError());
        return 1;
    }
    SDL_PauseAudioDevice(tap.device, 1);  // from here on only this thread mixes
    for (int v = 0; v < kVoicesMixed; ++v) {
        CPlayOptions looped;
        looped.loop = true;
        if (audio.Play(tone, looped) == 0 || Mix_PlayChannel(-1, mixerChunk, -1) < 0) {
            std::printf("cannot start voice %d\n", v);
            return 1;
        }
    }
    MedianCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable(reporter.medianNs);
    audio.Close();
    MixerClose();

    std::mt19937 rng(20261218);
    if (throughputSeconds > 0) {
        std::printf(
            "\nThrough SDL's disk driver, SDL_DISKAUDIODELAY=0, 16 looped voices: the audio "
            "thread's CPU (and wall) time per second of audio, %d s of audio a run\n",
            throughputSeconds);
        std::vector<double> cpu[2], wall[2];
        for (int round = 0; round < 5; ++round) {
            for (int k = 0; k < 2; ++k) {
                const int which = (round + k) % 2;
                double c = 0, w = 0;
                if (MeasureThroughput(kContestants[which], throughputSeconds, &c, &w)) {
                    cpu[which].push_back(c);
                    wall[which].push_back(w);
                }
            }
        }
        for (int which = 0; which < 2; ++which) {
            std::printf(
                "  %-14s CPU median %7.3f ms (min %7.3f, max %7.3f), wall median %7.3f ms\n",
                kContestants[which].name, Median(cpu[which]),
                cpu[which].empty() ? 0.0 : *std::min_element(cpu[which].begin(), cpu[which].end()),
                cpu[which].empty() ? 0.0 : *std::max_element(cpu[which].begin(), cpu[which].end()),
                Median(wall[which]));
        }
        if (!cpu[0].empty() && !cpu[1].empty()) {
            const double ratio = Median(cpu[1]) / Median(cpu[0]);
            std::printf("  ratio (SDL_mixer / kit, CPU) %.2f  >= 1.00 %s\n", ratio,
                        ratio >= 1.0 ? "met" : "MISSED");
        }
    }

    if (latencyPlays > 0) {
        std::printf(
            "\nLatency, Play to the first sample leaving the callback, disk driver at SDL's pace, "
            "%d-frame blocks at %d Hz (one block %.2f ms), 4 rounds of %d plays each\n",
            kBlock, kRate, 1000.0 * kBlock / kRate, latencyPlays);
        Latencies lat[2];
        for (int round = 0; round < 4; ++round) {
            for (int k = 0; k < 2; ++k) {
                const int which = (round + k) % 2;
                MeasureLatency(kContestants[which], latencyPlays, rng, &lat[which]);
            }
        }
        for (int which = 0; which < 2; ++which) {
            const Latencies& l = lat[which];
            const double median = Median(l.ms);
            const double p95 = Percentile(l.ms, 0.95);
            const double max = l.ms.empty() ? 0.0 : *std::max_element(l.ms.begin(), l.ms.end());
            const double min = l.ms.empty() ? 0.0 : *std::min_element(l.ms.begin(), l.ms.end());
            const double perMs = kRate / 1000.0;
            std::printf(
                "  %-14s %3zu plays: min %6.2f ms, median %6.2f ms (%4.0f frames), p95 %6.2f ms, "
                "max %6.2f ms (%4.0f frames); frames out after Play before the sound: at most "
                "%lld; missed %d\n",
                kContestants[which].name, l.ms.size(), min, median, median * perMs, p95, max,
                max * perMs, l.framesBeforeMax, l.missed);
            std::printf(
                "  %-14s the callback of the sound's first block took median %.3f ms, "
                "max %.3f ms\n",
                "", Median(l.blockMs),
                l.blockMs.empty() ? 0.0 : *std::max_element(l.blockMs.begin(), l.blockMs.end()));
        }
        if (!lat[0].ms.empty() && !lat[1].ms.empty()) {
            const double kitMedian = Median(lat[0].ms);
            const double mixerMedian = Median(lat[1].ms);
            const double kitMax = *std::max_element(lat[0].ms.begin(), lat[0].ms.end());
            const double block = 1000.0 * kBlock / kRate;
            std::printf("  kit's median %.2f ms <= SDL_mixer's %.2f ms: %s\n", kitMedian,
                        mixerMedian, kitMedian <= mixerMedian ? "met" : "MISSED");
            std::printf("  kit's max %.2f ms <= one block %.2f ms: %s\n", kitMax, block,
                        kitMax <= block ? "met" : "MISSED");
        }
    }

    std::error_code ignored;
    std::filesystem::remove_all(BenchDirectory(), ignored);
    Mix_FreeChunk(mixerChunk);
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    benchmark::Shutdown();
    return 0;
}
