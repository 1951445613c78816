// audio-check: opens the sound device with the default options, keeps the kit's stream
// (CAudio::Queue) fed with a quiet 440 Hz tone for five seconds, a few blocks ahead of the
// device, and tells, every quarter of a second, how many frames the device has taken from the
// stream so far. The browser's check (tools/web/check.mjs) holds the rate at which they go to the
// device's Rate(): a device that runs slow, fast or not at all, or a stream that runs dry, shows.
//
// It prints, one line each:
//   audio-check: open, rate R, buffer B
//   audio-check: at T ms, drained D frames, queued Q, open yes|no      (every 250 ms)
//   audio-check: done
// and ends with status 0; or "audio-check: <Open's reason>" or "audio-check: the stream refused
// N frames" and status 1. T is the program's own clock (the page's, in a browser) from the first
// report; D counts every frame handed to Queue less those still queued.
#include <SDL.h>  // may rename main for SDL's entry convention

#include <audio/CAudio.h>
#include <system/CSystem.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kChunkFrames = 1024;
// How far ahead of the device the stream is kept: the page's timers (a loop every 20 ms, later
// when the page is busy) must never let it run dry, or the drain would fall behind the device.
constexpr int kAheadFrames = 8192;
constexpr Uint32 kLoopMs = 20;
constexpr double kReportEveryMs = 250;
constexpr double kRunMs = 5000;
constexpr double kToneHz = 440;
constexpr double kToneGain = 0.1;
constexpr double kTwoPi = 6.283185307179586;

double NowMs() {
    return static_cast<double>(SDL_GetPerformanceCounter()) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace

int main(int, char**) {
    std::string error;
    if (!audio.Open(&error)) {
        std::printf("audio-check: %s\n", error.c_str());
        return 1;
    }
    std::printf("audio-check: open, rate %d, buffer %d\n", audio.Rate(), audio.BufferFrames());

    std::vector<float> chunk(2 * kChunkFrames);
    long long queued = 0;  // frames handed to Queue so far
    double start = -1;
    double nextReport = 0;
    for (;;) {
        while (audio.QueuedFrames() < kAheadFrames) {
            for (int i = 0; i < kChunkFrames; ++i) {
                const double t = static_cast<double>(queued + i) / audio.Rate();
                const auto sample = static_cast<float>(kToneGain * std::sin(kTwoPi * kToneHz * t));
                chunk[static_cast<std::size_t>(2 * i)] = sample;
                chunk[static_cast<std::size_t>(2 * i + 1)] = sample;
            }
            if (!audio.Queue(chunk.data(), kChunkFrames)) {
                std::printf("audio-check: the stream refused %d frames\n", kChunkFrames);
                return 1;
            }
            queued += kChunkFrames;
        }
        const double now = NowMs();
        const int waiting = audio.QueuedFrames();
        if (start < 0) {
            start = now;
        }
        if (now - start >= nextReport) {
            std::printf("audio-check: at %.3f ms, drained %lld frames, queued %d, open %s\n",
                        now - start, queued - waiting, waiting, audio.IsOpen() ? "yes" : "no");
            nextReport += kReportEveryMs;
            if (now - start >= kRunMs) {
                break;
            }
        }
        sys.Delay(kLoopMs);
    }
    audio.Close();
    std::printf("audio-check: done\n");
    return 0;
}
