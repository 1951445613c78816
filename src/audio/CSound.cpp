/*
 * Creates, copies and moves sounds whose samples sit in a reference-counted block. Allocate checks
 * the sizes and returns unfilled memory, which the constructors then fill with silence or another
 * sound's samples. Copies never share a block, so a count above one means a voice holds it, and
 * Samples() then detaches the sound first.
 */
#include "audio/CSound.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "sdl/CSDL.h"

std::shared_ptr<float[]> CSound::Allocate(int frames, int channels, int rate) {
    // The product is taken in 64 bits: 1073741824 stereo frames make 2147483648 samples, one over
    // the limit, where an int would overflow.
    if (frames < 0 || (channels != 1 && channels != 2) || rate < 1 || rate > kMaxRate ||
        static_cast<long long>(frames) * channels > kMaxSamples) {
        sdl.SetError(
            "frames must be 0 or more (at most 2147483647 samples in all), channels 1 or 2, and "
            "the rate 1 to 384000");
        sdl.Fatal("CSound::CSound");
    }
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
    // A null store goes with a count of 0, so the callers' fills and copies touch nothing.
    if (count == 0) {
        return nullptr;
    }
    std::shared_ptr<float[]> samples(new (std::nothrow) float[count]);
    if (samples == nullptr) {
        sdl.OutOfMemory("CSound::CSound");
    }
    return samples;
}

CSound::CSound(int frames_, int channels_, int rate_)
    : frames(frames_),
      channels(channels_),
      rate(rate_),
      store(Allocate(frames_, channels_, rate_)) {
    std::fill_n(store.get(), static_cast<std::ptrdiff_t>(frames) * channels, 0.0f);
}

CSound::CSound(const CSound& other)
    : frames(other.frames),
      channels(other.channels),
      rate(other.rate),
      store(Allocate(other.frames, other.channels, other.rate)) {
    std::copy_n(other.store.get(), static_cast<std::ptrdiff_t>(frames) * channels, store.get());
}

CSound::CSound(CSound&& other) noexcept
    : frames(std::exchange(other.frames, 0)),
      channels(std::exchange(other.channels, 1)),
      rate(std::exchange(other.rate, 48000)),
      store(std::move(other.store)) {}

CSound& CSound::operator=(const CSound& other) {
    // The copy is complete before the move drops this sound's hold on its old block.
    if (this != &other) {
        *this = CSound(other);
    }
    return *this;
}

CSound& CSound::operator=(CSound&& other) noexcept {
    if (this != &other) {
        frames = std::exchange(other.frames, 0);
        channels = std::exchange(other.channels, 1);
        rate = std::exchange(other.rate, 48000);
        store = std::move(other.store);
    }
    return *this;
}

float* CSound::Samples() {
    // A voice holds these samples: writing goes into a copy of the sound's own.
    if (store != nullptr && store.use_count() > 1) {
        // A pointer fetched before Play still leads to the voice's block, so fetch it again before
        // writing.
        std::shared_ptr<float[]> own = Allocate(frames, channels, rate);
        std::copy_n(store.get(), static_cast<std::ptrdiff_t>(frames) * channels, own.get());
        store = std::move(own);
    }
    return store.get();
}
