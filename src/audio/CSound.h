#pragma once

#include <cstddef>
#include <memory>
#include <string>

// A sound in memory, which it owns: frames x channels 32-bit float samples, interleaved (left,
// right, left, ... for stereo), played at Rate() frames a second. Samples are meant to lie in
// [-1, 1]; the loaders keep them there, a sound made in code may hold anything and the mixer
// clamps what it puts out. Copying copies the samples; moving leaves the source empty (0 frames,
// 1 channel, rate 48000).
//
// A sound that plays (CAudio::Play) may be changed, moved or destroyed at any time: the voice
// keeps the samples it plays alive and plays them as they were at Play. Samples() (not const) on
// a sound whose samples a voice holds first gives the sound a copy of its own, so that writing
// never touches what plays. All of this holds for one thread: a sound is used from the thread that
// calls CAudio's functions.
class CSound {
public:
    // The longest sound: this many samples in all (frames x channels), so every index is an int.
    static constexpr long long kMaxSamples = 0x7FFFFFFF;
    static constexpr int kMaxRate = 384000;

    // 0 frames, mono, 48000 frames a second.
    CSound() = default;
    // `frames` frames of silence. Fewer than 0 frames, more than kMaxSamples samples, a channel
    // count other than 1 or 2 or a rate outside 1 ... kMaxRate ends the process with
    // "Error in CSound::CSound : ...", status 1, as a failed SDL call does; so does memory that
    // cannot be had ("... : Out of memory").
    CSound(int frames, int channels, int rate);
    CSound(const CSound& other);
    CSound(CSound&& other) noexcept;
    CSound& operator=(const CSound& other);
    CSound& operator=(CSound&& other) noexcept;
    ~CSound() = default;

    int Frames() const { return frames; }
    int Channels() const { return channels; }
    int Rate() const { return rate; }
    bool Empty() const { return frames == 0; }
    // Frames() x Channels() samples; null for an empty sound.
    float* Samples();
    const float* Samples() const { return store.get(); }

    // Sound files --------------------------------------------------------------------------------
    //
    // Load reads the sound file at `path` (UTF-8), LoadMemory the file held in `size` bytes at
    // `data`. The format is told by the content, never by the name:
    //   WAV (RIFF WAVE): PCM unsigned 8-bit and signed 16-, 24- and 32-bit, IEEE float 32- and
    //     64-bit, also as WAVE_FORMAT_EXTENSIBLE with those sub-formats; 1 or 2 channels. The
    //     chunks may come in any order; unknown chunks are skipped, and a chunk of odd size is
    //     followed by its pad byte, as RIFF says. Integer samples of b bits become v / 2^(b-1)
    //     (8-bit: (v - 128) / 128), exactly for 8, 16 and 24 bits, so full scale gives -1 and
    //     (2^(b-1) - 1) / 2^(b-1); 32-bit ones rounded to the nearest float (the largest gives 1).
    //     An extensible file with fewer valid bits than its container is read by its container.
    //     Float samples are kept (64-bit ones rounded to the nearest float), clamped to [-1, 1];
    //     a NaN becomes 0. Samples past the data chunk's whole frames are ignored.
    //   Ogg Vorbis: decoded by libvorbisfile, the reference decoder, 1 or 2 channels; the pages
    //     are checked first (checksums, order, an end), so that a cut file and a damaged one are
    //     told apart. A file of chained streams (at most 64) keeps one rate and channel count
    //     throughout; a file that interleaves several streams is not taken.
    // A well-formed file that holds no samples gives an empty sound (with its channels and rate)
    // and leaves *error as it was.
    //
    // Failure never ends the process and prints nothing: the result is then an empty sound, and
    // *error (when error is not null) holds one of these reasons:
    //   "cannot open '<path>': <the system's reason>"    (Load: no such file, a directory, ...)
    //   "cannot read '<path>': <the system's reason>"
    //   "not a regular file '<path>'"                    (Load: a FIFO, a device, ...)
    //   "empty file"                                     (no bytes at all)
    //   "not a sound file"                               (neither RIFF WAVE nor Ogg)
    //   "truncated sound file"                           (cut short before its data's end)
    //   "damaged sound file"                             (anything else the format does not allow)
    //   "unsupported format (<which>)"                   (e.g. "3 channels", "12-bit",
    //                                                      "format tag 0x0002", "Opus",
    //                                                      "multiplexed streams",
    //                                                      "more than 64 chained streams")
    //   "sound too long"                                 (over kMaxLoadSamples)
    //   "out of memory"
    // The length is checked from the header (WAV's data chunk, Ogg's last granule position)
    // before any sample memory is taken, and the decoding stops at the limit whatever the header
    // said. Load refuses a file larger than any sound within the limit could need
    // (kMaxLoadSamples x 8 bytes and 1 MiB more) as too long before reading it.
    static constexpr long long kMaxLoadSamples = 2LL * 48000 * 600;  // 10 minutes, 48 kHz stereo
    static CSound Load(const char* path, std::string* error = nullptr);
    static CSound LoadMemory(const void* data, std::size_t size, std::string* error = nullptr);

private:
    int frames = 0;
    int channels = 1;
    int rate = 48000;
    // Shared only with the voices that play these samples (never with another CSound).
    std::shared_ptr<float[]> store;

    friend class CAudio;
    static std::shared_ptr<float[]> Allocate(int frames, int channels, int rate);
};
