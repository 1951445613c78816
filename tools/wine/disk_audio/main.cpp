// disk-audio.exe: plays one known sound through the kit's audio device, at the device's rate, at
// full volume and centred, waits until it has ended and closes the device. Run on SDL's disk
// driver (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE=FILE), FILE then holds every stereo 32-bit
// float frame the device took, and tools/wine/check_disk_audio.py holds it to the sound: after
// whole blocks of silence, exactly the sound's frames, then silence only.
//
// The sound: kFrames stereo frames, frame k being ((k mod 2048) + 1) / 2048 on the left and
// minus half that on the right. Every value is exact in float, none is 0 (the first frame marks
// where the sound starts) and none is beyond [-1, 1], so the mixer gives them out unchanged.
// Prints "disk-audio: rate R, buffer B, played N frames" and exits with 0; or one line with the
// reason and 1.
#include <SDL.h>  // may rename main for SDL's entry convention

#include <audio/CAudio.h>
#include <audio/CSound.h>
#include <system/CSystem.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kFrames = 12000;
constexpr int kPeriod = 2048;
constexpr int kRate = 48000;
constexpr int kBufferFrames = 1024;
constexpr Uint32 kWaitLimitMs = 10000;

}  // namespace

int main(int, char**) {
    CAudio::Options options;
    options.rate = kRate;
    options.bufferFrames = kBufferFrames;
    std::string error;
    if (!audio.Open(options, &error)) {
        std::printf("disk-audio: %s\n", error.c_str());
        return 1;
    }
    CSound sound(kFrames, 2, audio.Rate());
    float* samples = sound.Samples();
    for (int k = 0; k < kFrames; ++k) {
        const float value = static_cast<float>(k % kPeriod + 1) / kPeriod;
        samples[2 * k] = value;
        samples[2 * k + 1] = -value / 2;
    }
    const int id = audio.Play(sound);
    if (id == 0) {
        std::printf("disk-audio: Play refused the sound\n");
        return 1;
    }
    Uint32 waited = 0;
    while (audio.IsPlaying(id) && waited < kWaitLimitMs) {
        sys.Delay(10);
        waited += 10;
    }
    if (audio.IsPlaying(id) || !audio.IsOpen()) {
        std::printf("disk-audio: the sound did not end within %u ms (device open: %s)\n",
                    kWaitLimitMs, audio.IsOpen() ? "yes" : "no");
        return 1;
    }
    // A few blocks more, so that the file shows the silence after the sound (the disk driver
    // writes at about the real rate unless SDL_DISKAUDIODELAY says otherwise).
    sys.Delay(50);
    std::printf("disk-audio: rate %d, buffer %d, played %d frames\n", audio.Rate(),
                audio.BufferFrames(), kFrames);
    audio.Close();
    return 0;
}
