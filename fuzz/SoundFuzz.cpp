// libFuzzer target for CSound's sound file loaders: every input goes to CSound::LoadMemory. A
// failure must be the empty sound (0 frames, mono, 48000, no samples) with one of CSound.h's
// reasons; a success must leave the reason alone and keep the loaders' promises: 1 or 2
// channels, a rate of 1 to kMaxRate, at most kMaxLoadSamples samples, every one in [-1, 1] (each
// is read, so ASan sees a store that is too short). An input made of Ogg pages is loaded a second
// time with every page's checksum made right (harness/SoundWriter.h), so that what the fuzzer
// changes inside a page reaches libvorbisfile instead of stopping at the checksum.
//
// `trisel_sound_fuzz --write-seeds DIR` writes the seed corpus (fuzz/corpus/sound): WAV files of
// every sample format, plain and extensible, mono and stereo, with chunks in another order and an
// odd-sized chunk, made by the tests' WAV writer; and Ogg Vorbis files that oggenc (vorbis-tools)
// makes from tones written here, one of them two chained streams. Nothing is downloaded.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "audio/CSound.h"
#include "harness/SoundWriter.h"

namespace {

[[noreturn]] void Broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "sound invariant broken: %s (%s)\n", what, detail.c_str());
    std::abort();
}

bool Documented(const std::string& reason) {
    static const char* const kReasons[] = {
        "empty file",         "not a sound file", "truncated sound file",
        "damaged sound file", "sound too long",   "out of memory",
    };
    for (const char* r : kReasons) {
        if (reason == r) {
            return true;
        }
    }
    const std::string unsupported = "unsupported format (";
    return reason.size() > unsupported.size() + 1 &&
           reason.compare(0, unsupported.size(), unsupported) == 0 && reason.back() == ')';
}

void Check(const std::uint8_t* data, std::size_t size) {
    std::string error = "untouched";
    const CSound sound = CSound::LoadMemory(data, size, &error);
    const std::string shape = std::to_string(sound.Frames()) + " frames, " +
                              std::to_string(sound.Channels()) + " channels at " +
                              std::to_string(sound.Rate());
    if (error != "untouched") {
        if (!Documented(error)) {
            Broken("a failure gave a reason not in CSound.h", error);
        }
        if (sound.Frames() != 0 || sound.Channels() != 1 || sound.Rate() != 48000 ||
            sound.Samples() != nullptr) {
            Broken("a failed load left a sound", error + ": " + shape);
        }
        return;
    }
    if (sound.Channels() < 1 || sound.Channels() > 2 || sound.Rate() < 1 ||
        sound.Rate() > CSound::kMaxRate || sound.Frames() < 0 ||
        static_cast<long long>(sound.Frames()) * sound.Channels() > CSound::kMaxLoadSamples) {
        Broken("a sound out of the loaders' range", shape);
    }
    const long long count = static_cast<long long>(sound.Frames()) * sound.Channels();
    if ((count == 0) != (sound.Samples() == nullptr)) {
        Broken("samples missing or left over", shape);
    }
    for (long long i = 0; i < count; ++i) {
        const float v = sound.Samples()[i];
        if (!(v >= -1.0f && v <= 1.0f)) {
            Broken("a sample out of [-1, 1] or NaN",
                   "sample " + std::to_string(i) + " of " + shape);
        }
    }
}

// Seeds -------------------------------------------------------------------------------------------

// `frames` frames of a 16-bit tone with a little noise.
harness::Bytes Tone(int channels, std::uint32_t rate, int frames) {
    harness::WavFormat f;
    f.channels = static_cast<std::uint16_t>(channels);
    f.rate = rate;
    std::vector<std::uint64_t> words;
    std::uint32_t noise = 1;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double v = 0.8 * std::sin(6.283185307179586 * (330.0 + 220 * c) * i / rate) +
                             0.05 * (static_cast<double>(noise >> 16) / 32768 - 1);
            words.push_back(
                static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 30000))));
        }
    }
    return harness::Wav(f, words);
}

// The Ogg Vorbis file oggenc makes of `wav`, through files in `dir`.
harness::Bytes Encode(const std::string& dir, const harness::Bytes& wav, int serial) {
    const std::string in = dir + "/tone.wav";
    const std::string out = dir + "/tone.ogg";
    fuzz::WriteFile(in.c_str(), wav);
    const std::string command =
        "oggenc -Q -q 0 -s " + std::to_string(serial) + " -o '" + out + "' '" + in + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "'%s' failed (Debian: vorbis-tools)\n", command.c_str());
        std::exit(1);
    }
    harness::Bytes ogg = fuzz::ReadFile(out.c_str());
    std::remove(in.c_str());
    std::remove(out.c_str());
    return ogg;
}

void WriteSeeds(const char* dir) {
    using harness::Bytes;
    using harness::WavChunk;
    int n = 0;
    auto write = [&](const Bytes& file) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/seed-%02d", dir, n++);
        fuzz::WriteFile(name, file);
    };
    struct Format {
        std::uint16_t tag, bits;
    };
    const Format formats[] = {{1, 8}, {1, 16}, {1, 24}, {1, 32}, {3, 32}, {3, 64}};
    std::uint32_t state = 7;
    for (const Format& format : formats) {
        for (const bool extensible : {false, true}) {
            harness::WavFormat f;
            f.tag = format.tag;
            f.bits = format.bits;
            f.channels = extensible ? 2 : 1;
            f.rate = extensible ? 44100 : 8000;
            f.extensible = extensible;
            std::vector<std::uint64_t> words;
            for (int i = 0; i < 12; ++i) {
                state = state * 1664525u + 1013904223u;
                words.push_back(
                    format.tag == 3 && format.bits == 32
                        ? harness::FloatBits(static_cast<float>(state) / 4294967296.0f)
                    : format.tag == 3
                        ? harness::DoubleBits(static_cast<double>(state) / 2147483648.0 - 1)
                        : state);
            }
            write(harness::Wav(f, words));
        }
    }
    // Data first, an odd-sized chunk with its pad byte, a chunk after the data.
    harness::WavFormat stereo;
    stereo.channels = 2;
    const Bytes data = WavChunk("data", harness::SampleWords(2, {1, 2, 3, 4, 0x8000, 0x7FFF}));
    write(harness::Riff({data, WavChunk("odd ", {'a', 'b', 'c'}),
                         WavChunk("fmt ", harness::FormatBody(stereo)),
                         WavChunk("LIST", {'I', 'N', 'F', 'O'})}));

    const std::string scratch = dir;
    write(Encode(scratch, Tone(1, 8000, 1600), 1));
    write(Encode(scratch, Tone(2, 11025, 6000), 2));  // several pages of sound
    Bytes chained = Encode(scratch, Tone(1, 8000, 800), 3);
    const Bytes second = Encode(scratch, Tone(1, 8000, 600), 4);
    chained.insert(chained.end(), second.begin(), second.end());
    write(chained);
}

}  // namespace

// libvorbisfile 1.3.7 loses a block of its own (8 bytes: the list of serial numbers it made)
// when a stream's first page is good but a header packet after it is not, and opening fails.
// Nothing the caller can free (see docs/reliability.md). Only blocks whose allocation stack
// shows libvorbisfile itself match: the loaders' own never do, and neither do libvorbis's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbisfile.so\n";
}

// Besides libFuzzer's own options:
//   trisel_sound_fuzz --write-seeds DIR   writes the seed corpus (see WriteSeeds())
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Option(*argc, *argv, "--write-seeds", WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Check(data, size);
    if (size >= 27 && std::memcmp(data, "OggS", 4) == 0) {
        harness::Bytes fixed(data, data + size);
        harness::FixOggCrcs(fixed);
        if (std::memcmp(fixed.data(), data, size) != 0) {
            Check(fixed.data(), fixed.size());
        }
    }
    return 0;
}
