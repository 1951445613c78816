// CSound's sound files. WAV fixtures are written chunk by chunk from raw sample words by the
// tests' own writer (harness/SoundWriter.h); what each word must load as is written out here by
// WAV's rules, as literal values. Ogg fixtures are made at test time: the test writes a WAV, runs
// oggenc on it, and compares what CSound::Load makes of the .ogg with oggdec's decode of the same
// file. oggenc and oggdec run as child processes, which is POSIX only: a Windows build skips
// those tests. Files go to a folder of the test's own under the system's temporary folder,
// removed at the end.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "audio/CSound.h"
#include "draw/Sanitizer.h"
#include "harness/Files.h"
#include "harness/SoundWriter.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "harness/Process.h"
#endif

#ifdef TRISEL_ASAN
// libvorbisfile 1.3.7 loses 8 bytes of its own when opening a file whose first page is good and
// a header packet after it is not, as the damaged files below may be (see fuzz/SoundFuzz.cpp);
// only blocks whose allocation stack shows libvorbisfile match.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbisfile.so\n";
}
#endif

namespace {

namespace fs = std::filesystem;
using harness::Bytes;
using harness::FormatBody;
using harness::Riff;
using harness::SampleWords;
using harness::Wav;
using harness::WavChunk;
using harness::WavFormat;

const char* const kTruncated = "truncated sound file";
const char* const kDamaged = "damaged sound file";

using harness::ReadFile;
using harness::WriteFile;

// A folder of the test's own, removed with what it holds at the end.
class Folder : public harness::Folder {
public:
    Folder() : harness::Folder("trisel-sound-test-") {}
};

std::uint32_t Bits(float v) {
    return harness::FloatBits(v);
}

// The sound has these samples, bit for bit (so -0 is not 0), and this shape.
::testing::AssertionResult SameSound(const CSound& got, int channels, int rate,
                                     const std::vector<float>& want) {
    const auto frames = static_cast<int>(want.size()) / channels;
    if (got.Frames() != frames || got.Channels() != channels || got.Rate() != rate) {
        return ::testing::AssertionFailure()
               << got.Frames() << " frames, " << got.Channels() << " channels at " << got.Rate()
               << ", expected " << frames << ", " << channels << " at " << rate;
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (Bits(got.Samples()[i]) != Bits(want[i])) {
            return ::testing::AssertionFailure()
                   << "sample " << i << " is " << got.Samples()[i] << " (bits 0x" << std::hex
                   << Bits(got.Samples()[i]) << "), expected " << std::dec << want[i] << " (bits 0x"
                   << std::hex << Bits(want[i]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Loads `file` from memory and expects failure with `reason`.
void ExpectFailure(const Bytes& file, const std::string& reason, const std::string& what) {
    std::string error;
    const CSound sound = CSound::LoadMemory(file.data(), file.size(), &error);
    EXPECT_EQ(sound.Frames(), 0) << what;
    EXPECT_EQ(sound.Samples(), nullptr) << what;
    EXPECT_EQ(error, reason) << what;
}

#ifndef _WIN32  // the Ogg tests' alone
// Either a failure (an empty mono sound at 48000 with a reason) or a sound within the loader's
// promises: 1 or 2 channels, a rate in range, at most kMaxLoadSamples samples, each in [-1, 1].
::testing::AssertionResult SoundOrReason(const Bytes& file) {
    std::string error = "untouched";
    const CSound s = CSound::LoadMemory(file.data(), file.size(), &error);
    if (error != "untouched") {
        if (error.empty() || s.Frames() != 0 || s.Channels() != 1 || s.Rate() != 48000) {
            return ::testing::AssertionFailure() << "failure '" << error << "' left a sound";
        }
        return ::testing::AssertionSuccess();
    }
    if (s.Channels() < 1 || s.Channels() > 2 || s.Rate() < 1 || s.Rate() > CSound::kMaxRate ||
        static_cast<long long>(s.Frames()) * s.Channels() > CSound::kMaxLoadSamples) {
        return ::testing::AssertionFailure() << "a sound out of range";
    }
    for (long long i = 0; i < static_cast<long long>(s.Frames()) * s.Channels(); ++i) {
        const float v = s.Samples()[i];
        if (!(v >= -1.0f && v <= 1.0f)) {
            return ::testing::AssertionFailure() << "sample " << i << " is " << v;
        }
    }
    return ::testing::AssertionSuccess();
}
#endif

// WAV formats -------------------------------------------------------------------------------------

constexpr float kP23 = 1.0f / 8388608;  // 2^-23
constexpr float kP24 = kP23 / 2;
constexpr float kP31 = kP23 / 256;

struct FormatCase {
    const char* name;
    std::uint16_t tag;
    std::uint16_t channels;
    std::uint16_t bits;
    std::uint32_t rate;
    std::vector<std::uint64_t> words;
    std::vector<float> want;
};

const std::vector<FormatCase>& FormatCases() {
    using harness::DoubleBits;
    using harness::FloatBits;
    static const std::vector<FormatCase> cases = {
        {"unsigned 8-bit: 0 and 255 at full scale, 128 is 0",
         1,
         1,
         8,
         8000,
         {0, 1, 127, 128, 129, 255},
         {-1.0f, -127.0f / 128, -1.0f / 128, 0.0f, 1.0f / 128, 127.0f / 128}},
        {"signed 16-bit",
         1,
         1,
         16,
         44100,
         {0x8000, 0x8001, 0xFFFF, 0, 1, 0x7FFF},
         {-1.0f, -32767.0f / 32768, -1.0f / 32768, 0.0f, 1.0f / 32768, 32767.0f / 32768}},
        {"signed 24-bit",
         1,
         1,
         24,
         96000,
         {0x800000, 0xFFFFFF, 0, 1, 0x7FFFFF, 0x123456},
         {-1.0f, -kP23, 0.0f, kP23, 8388607.0f / 8388608, 0x123456 * kP23}},
        // 2^31 - 1 over 2^31 has no float of its own: the nearest is 1. Between two floats the
        // nearest is taken, a tie to the even one.
        {"signed 32-bit, rounded to the nearest float",
         1,
         1,
         32,
         48000,
         {0x80000000, 0xFFFFFFFF, 1, 0x7FFFFF00, 0x7FFFFFFF, 0x40000001, 0x40000080, 0x400000C0},
         {-1.0f, -kP31, kP31, 1.0f - kP23, 1.0f, 0.5f, 0.5f + kP24, 0.5f + kP23}},
        {"32-bit float kept, clamped to [-1, 1], NaN to 0",
         3,
         1,
         32,
         48000,
         {FloatBits(0.25f), FloatBits(-0.75f), FloatBits(1.0f), FloatBits(-1.0f), FloatBits(1.5f),
          FloatBits(-2.0f), 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFFFFFFF, 0x00000001, 0x80000000},
         {0.25f, -0.75f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.4e-45f, -0.0f}},
        // 0.5 + 2^-26 lies nearer 0.5, 0.5 + 3 x 2^-26 nearer 0.5 + 2^-24; 1e300 has no float.
        {"64-bit float rounded to the nearest float, clamped, NaN to 0",
         3,
         1,
         64,
         48000,
         {DoubleBits(0.1), DoubleBits(0.5 + std::ldexp(1.0, -26)),
          DoubleBits(0.5 + 3 * std::ldexp(1.0, -26)), DoubleBits(1e300), DoubleBits(-1e300),
          DoubleBits(1.0 + std::ldexp(1.0, -30)), 0x7FF8000000000000, 0xFFF0000000000000,
          DoubleBits(std::ldexp(1.0, -149)), DoubleBits(1e-50), DoubleBits(-0.0)},
         {0.1f, 0.5f, 0.5f + kP24, 1.0f, -1.0f, 1.0f, 0.0f, -1.0f, 1.4e-45f, 0.0f, -0.0f}},
        {"stereo 16-bit, left then right",
         1,
         2,
         16,
         22050,
         {0x8000, 0x7FFF, 1, 0xFFFF},
         {-1.0f, 32767.0f / 32768, 1.0f / 32768, -1.0f / 32768}},
        {"stereo unsigned 8-bit at 1 frame a second",
         1,
         2,
         8,
         1,
         {0, 255, 64, 192},
         {-1.0f, 127.0f / 128, -0.5f, 0.5f}},
        {"stereo 24-bit at the highest rate",
         1,
         2,
         24,
         384000,
         {0x800000, 0x7FFFFF, 0x400000, 0xC00000},
         {-1.0f, 8388607.0f / 8388608, 0.5f, -0.5f}},
        {"stereo 32-bit float",
         3,
         2,
         32,
         48000,
         {FloatBits(-0.5f), FloatBits(0.125f), FloatBits(3.0f), 0x7FC00000},
         {-0.5f, 0.125f, 1.0f, 0.0f}},
        {"stereo 64-bit float",
         3,
         2,
         64,
         48000,
         {DoubleBits(0.75), DoubleBits(-0.25), DoubleBits(-7.0), DoubleBits(0.0)},
         {0.75f, -0.25f, -1.0f, 0.0f}},
    };
    return cases;
}

WavFormat FormatOf(const FormatCase& k, bool extensible) {
    WavFormat f;
    f.tag = k.tag;
    f.channels = k.channels;
    f.bits = k.bits;
    f.rate = k.rate;
    f.extensible = extensible;
    return f;
}

TEST(WavLoad, EveryFormatLoadsToItsExactValues) {
    Folder folder;
    for (const FormatCase& k : FormatCases()) {
        for (const bool extensible : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (extensible ? ", extensible" : ""));
            const Bytes wav = Wav(FormatOf(k, extensible), k.words);
            std::string error = "untouched";
            const CSound got = CSound::LoadMemory(wav.data(), wav.size(), &error);
            EXPECT_TRUE(SameSound(got, k.channels, static_cast<int>(k.rate), k.want));
            EXPECT_EQ(error, "untouched");  // success leaves the reason alone
            // The same from a file.
            const std::string path = folder / "sound.wav";
            WriteFile(path, wav);
            EXPECT_TRUE(SameSound(CSound::Load(path.c_str(), &error), k.channels,
                                  static_cast<int>(k.rate), k.want));
            EXPECT_EQ(error, "untouched");
        }
    }
}

TEST(WavLoad, ExtensibleFilesWithFewerValidBitsScaleByTheirContainer) {
    // 24 valid bits in 32: the samples sit high in their words, so v / 2^31 is still their value.
    WavFormat f;
    f.bits = 32;
    f.extensible = true;
    f.validBits = 24;
    const Bytes wav = Wav(f, {0x80000000, 0x7FFFFF00, 0x00000100});
    EXPECT_TRUE(SameSound(CSound::LoadMemory(wav.data(), wav.size()), 1, 48000,
                          {-1.0f, 1.0f - kP23, kP23}));
}

// Chunk layouts -----------------------------------------------------------------------------------

// The samples every layout below holds: 3 frames of 16-bit stereo.
const std::vector<std::uint64_t> kLayoutWords = {0x8000, 0x7FFF, 0x0001, 0xFFFF, 0x4000, 0xC000};
const std::vector<float> kLayoutSamples = {
    -1.0f, 32767.0f / 32768, 1.0f / 32768, -1.0f / 32768, 0.5f, -0.5f};

WavFormat StereoFormat() {
    WavFormat f;
    f.channels = 2;
    f.rate = 32000;
    return f;
}

Bytes FmtChunk() {
    return WavChunk("fmt ", FormatBody(StereoFormat()));
}

Bytes DataChunk() {
    return WavChunk("data", SampleWords(2, kLayoutWords));
}

// A chunk of odd size whose pad byte is not 0, so that a reader that takes it for the next
// chunk's first byte goes astray.
Bytes OddChunk(const char* id) {
    Bytes c = WavChunk(id, {'a', 'b', 'c'});
    c.back() = 'X';
    return c;
}

// A file whose data chunk ends in a part frame (2 of a frame's 4 bytes), odd-sized too when
// `odd` (3 bytes).
Bytes DataWithPartFrame(bool odd) {
    Bytes body = SampleWords(2, kLayoutWords);
    body.push_back(0x11);
    if (!odd) {
        body.push_back(0x22);
    }
    return WavChunk("data", body);
}

Bytes Appended(Bytes file, const Bytes& more) {
    file.insert(file.end(), more.begin(), more.end());
    return file;
}

struct Layout {
    const char* name;
    Bytes file;
};

std::vector<Layout> Layouts() {
    const Bytes list = WavChunk("LIST", {'I', 'N', 'F', 'O'});
    Bytes longFmt = FormatBody(StereoFormat());
    longFmt.insert(longFmt.end(), {0, 0});  // cbSize 0, as many writers add for PCM
    const Bytes oddLast = OddChunk("note");
    return {
        {"fmt, then data", Riff({FmtChunk(), DataChunk()})},
        {"data before fmt", Riff({DataChunk(), FmtChunk()})},
        {"unknown chunks before, between and after",
         Riff({list, FmtChunk(), WavChunk("fact", {4, 0, 0, 0}), DataChunk(), list})},
        {"an odd-sized chunk, its pad byte, then fmt",
         Riff({OddChunk("odd "), FmtChunk(), DataChunk()})},
        {"an odd-sized chunk between fmt and data",
         Riff({FmtChunk(), OddChunk("odd "), DataChunk()})},
        {"a part frame at the data's end is ignored", Riff({FmtChunk(), DataWithPartFrame(false)})},
        {"an odd-sized data chunk, its pad byte, then a chunk",
         Riff({FmtChunk(), DataWithPartFrame(true), list})},
        {"an 18-byte fmt chunk", Riff({WavChunk("fmt ", longFmt), DataChunk()})},
        {"bytes after the RIFF chunk are ignored",
         Appended(Riff({FmtChunk(), DataChunk()}), {'I', 'D', '3', 4, 0})},
        // RIFF's size counts the last chunk's body but not its pad byte, which is not there.
        {"the last chunk odd, with its pad byte",
         Riff({FmtChunk(), DataChunk(), OddChunk("note")})},
        {"the last chunk odd, without its pad byte at the RIFF chunk's end",
         Riff({FmtChunk(), DataChunk(), Bytes(oddLast.begin(), oddLast.end() - 1)})},
    };
}

TEST(WavLoad, ChunksMayComeInAnyOrderUnknownOnesSkippedOddOnesPadded) {
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE(layout.name);
        std::string error = "untouched";
        EXPECT_TRUE(SameSound(CSound::LoadMemory(layout.file.data(), layout.file.size(), &error), 2,
                              32000, kLayoutSamples));
        EXPECT_EQ(error, "untouched");
    }
}

TEST(WavLoad, EveryPrefixOfAFileIsTruncated) {
    for (const Layout& layout : Layouts()) {
        if (std::strncmp(layout.name, "bytes after", 11) == 0) {
            continue;  // what follows the RIFF chunk may be cut off and nothing is missing
        }
        SCOPED_TRACE(layout.name);
        const Bytes& good = layout.file;
        for (std::size_t n = 0; n < good.size(); ++n) {
            ExpectFailure(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)),
                          n == 0 ? "empty file" : kTruncated,
                          "cut after " + std::to_string(n) + " of " + std::to_string(good.size()));
        }
    }
    // The same from a file.
    Folder folder;
    const std::string path = folder / "cut.wav";
    const Bytes good = Layouts()[0].file;
    WriteFile(path, Bytes(good.begin(), good.end() - 1));
    std::string error;
    EXPECT_EQ(CSound::Load(path.c_str(), &error).Frames(), 0);
    EXPECT_EQ(error, kTruncated);
}

// Failures ----------------------------------------------------------------------------------------

struct Refusal {
    const char* name;
    Bytes file;
    std::string reason;
};

Bytes WithFormat(const WavFormat& f) {
    return Riff({WavChunk("fmt ", FormatBody(f)), DataChunk()});
}

std::vector<Refusal> Refusals() {
    const Bytes fmt = FmtChunk();
    const Bytes data = DataChunk();
    const Bytes good = Riff({fmt, data});
    std::vector<Refusal> r;
    auto format = [&](const char* name, const std::string& reason, auto change) {
        WavFormat f = StereoFormat();
        change(f);
        r.push_back({name, WithFormat(f), reason});
    };
    r.push_back({"three bytes of something else", {'G', 'I', 'F'}, "not a sound file"});
    r.push_back({"text", Bytes(40, 'a'), "not a sound file"});
    Bytes avi = good;
    std::memcpy(&avi[8], "AVI ", 4);
    r.push_back({"RIFF, but AVI", avi, "not a sound file"});
    r.push_back({"RIFF, but the form cut after 2 wrong bytes",
                 {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'X'},
                 "not a sound file"});
    Bytes big = good;
    std::memcpy(&big[0], "RIFX", 4);
    r.push_back({"RIFX (big-endian)", big, "not a sound file"});
    r.push_back({"no fmt chunk", Riff({data}), kDamaged});
    r.push_back({"no data chunk", Riff({fmt}), kDamaged});
    r.push_back({"nothing but WAVE", Riff({}), kDamaged});
    r.push_back({"two fmt chunks", Riff({fmt, fmt, data}), kDamaged});
    r.push_back({"two data chunks", Riff({fmt, data, data}), kDamaged});
    r.push_back({"a 14-byte fmt chunk",
                 Riff({WavChunk("fmt ", Bytes(fmt.begin() + 8, fmt.begin() + 22)), data}),
                 kDamaged});
    // The RIFF chunk ends inside a chunk while the file goes on.
    r.push_back(
        {"RIFF's size ends inside the data chunk", Riff({fmt, data}, 4 + 24 + 8 + 4), kDamaged});
    r.push_back(
        {"RIFF's size ends inside a chunk header", Riff({fmt, data}, 4 + 24 + 4), kDamaged});
    // Past the file's end.
    r.push_back(
        {"RIFF's size past the file's end", Riff({fmt, data}, 4 + 24 + 20 + 1), kTruncated});
    r.push_back({"the data chunk past the file's end",
                 Riff({fmt, WavChunk("data", SampleWords(2, kLayoutWords), true, 14)}),
                 kTruncated});
    r.push_back({"an unknown chunk past the file's end",
                 Riff({fmt, data, WavChunk("LIST", {1, 2}, true, 3)}), kTruncated});
    format("0 channels", kDamaged, [](WavFormat& f) {
        f.channels = 0;
        f.blockAlign = 4;
    });
    format("0 bits", kDamaged, [](WavFormat& f) {
        f.bits = 0;
        f.blockAlign = 4;
    });
    format("block align 2 for 16-bit stereo", kDamaged, [](WavFormat& f) { f.blockAlign = 2; });
    format("block align 6 for 16-bit stereo", kDamaged, [](WavFormat& f) { f.blockAlign = 6; });
    format("3 channels", "unsupported format (3 channels)", [](WavFormat& f) { f.channels = 3; });
    format("6 channels", "unsupported format (6 channels)", [](WavFormat& f) { f.channels = 6; });
    format("12-bit", "unsupported format (12-bit)", [](WavFormat& f) {
        f.bits = 12;
        f.blockAlign = 4;
    });
    format("20-bit", "unsupported format (20-bit)", [](WavFormat& f) {
        f.bits = 20;
        f.blockAlign = 6;
    });
    format("16-bit float", "unsupported format (16-bit float)", [](WavFormat& f) { f.tag = 3; });
    format("ADPCM", "unsupported format (ADPCM)", [](WavFormat& f) { f.tag = 2; });
    format("mu-law", "unsupported format (mu-law)", [](WavFormat& f) {
        f.tag = 7;
        f.bits = 8;
    });
    format("a tag nobody knows", "unsupported format (format tag 0x1234)",
           [](WavFormat& f) { f.tag = 0x1234; });
    format("rate 0", "unsupported format (rate 0)", [](WavFormat& f) { f.rate = 0; });
    format("rate 384001", "unsupported format (rate 384001)",
           [](WavFormat& f) { f.rate = 384001; });
    format("rate 2^32 - 1", "unsupported format (rate 4294967295)",
           [](WavFormat& f) { f.rate = 0xFFFFFFFF; });
    format("extensible, a sub-format GUID of another family",
           "unsupported format (unknown sub-format)", [](WavFormat& f) {
               f.extensible = true;
               f.standardGuid = false;
           });
    format("extensible ADPCM", "unsupported format (ADPCM)", [](WavFormat& f) {
        f.extensible = true;
        f.tag = 2;
    });
    format("extensible, 3 channels", "unsupported format (3 channels)", [](WavFormat& f) {
        f.extensible = true;
        f.channels = 3;
    });
    format("extensible, cbSize 0", kDamaged, [](WavFormat& f) {
        f.extensible = true;
        f.cbSize = 0;
    });
    format("extensible, 17 valid bits of 16", kDamaged, [](WavFormat& f) {
        f.extensible = true;
        f.validBits = 17;
    });
    // An extensible tag with the 16 bytes of a plain fmt chunk, no extension.
    Bytes shortExtensible = FormatBody(StereoFormat());
    shortExtensible[0] = 0xFE;
    shortExtensible[1] = 0xFF;
    r.push_back({"extensible without its extension",
                 Riff({WavChunk("fmt ", shortExtensible), data}), kDamaged});
    return r;
}

TEST(WavLoad, DamagedAndUnsupportedFilesFailWithTheirReasons) {
    for (const Refusal& k : Refusals()) {
        ExpectFailure(k.file, k.reason, k.name);
    }
    std::string error;
    EXPECT_EQ(CSound::LoadMemory(nullptr, 0, &error).Frames(), 0);
    EXPECT_EQ(error, "empty file");
    // No reason asked for: the failure is still only the empty sound.
    const Bytes text(40, 'a');
    EXPECT_EQ(CSound::LoadMemory(text.data(), text.size()).Frames(), 0);
}

// A file whose header claims a data chunk of `dataBytes` bytes, and holds 8 bytes of it.
Bytes Claim(std::uint16_t channels, std::uint16_t bits, std::uint32_t dataBytes, bool dataFirst) {
    WavFormat f;
    f.channels = channels;
    f.bits = bits;
    const Bytes fmt = WavChunk("fmt ", FormatBody(f));
    Bytes data = WavChunk("data", Bytes(8, 0), true, dataBytes);
    return dataFirst ? Riff({data, fmt}, 0xFFFFFFF0) : Riff({fmt, data}, 0xFFFFFFF0);
}

constexpr auto kLimit = static_cast<std::uint32_t>(CSound::kMaxLoadSamples);

TEST(WavLoad, ASoundOverTheLimitFailsFromItsHeaderAlone) {
    struct Row {
        const char* name;
        std::uint16_t channels, bits;
        std::uint32_t dataBytes;
        bool dataFirst;
        const char* reason;
    };
    // Each file is a few dozen bytes: one whose claim is within the limit is then found cut
    // short; one whose claim is not is refused as too long, before it is found cut short.
    const Row rows[] = {
        {"8-bit mono, the limit", 1, 8, kLimit, false, kTruncated},
        {"8-bit mono, one sample more", 1, 8, kLimit + 1, false, "sound too long"},
        {"16-bit stereo, the limit", 2, 16, kLimit * 2, false, kTruncated},
        {"16-bit stereo, the limit and a part frame", 2, 16, kLimit * 2 + 3, false, kTruncated},
        {"16-bit stereo, one frame more", 2, 16, kLimit * 2 + 4, false, "sound too long"},
        {"32-bit mono, 4 GiB", 1, 32, 0xFFFFFFFC, false, "sound too long"},
        // With the data first its size is known before its format: its end, past the file's,
        // comes first.
        {"8-bit mono, one sample more, data first", 1, 8, kLimit + 1, true, kTruncated},
    };
    for (const Row& row : rows) {
        ExpectFailure(Claim(row.channels, row.bits, row.dataBytes, row.dataFirst), row.reason,
                      row.name);
    }
}

#if !defined(_WIN32) && !defined(TRISEL_ASAN)
// The process's address space in bytes, from /proc/self/statm.
std::uint64_t AddressSpace() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long long pages = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%llu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(f);
    }
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Runs `body` in a child process whose address space may grow by 64 MiB at most: far less than
// the 230 MB of samples a sound at the limit takes. What the child prints comes back.
std::string UnderMemoryLimit(const std::function<void()>& body) {
    harness::Process child = harness::Process::Fork([&] {
        const rlim_t limit = AddressSpace() + (rlim_t{64} << 20);
        const rlimit r = {limit, limit};
        setrlimit(RLIMIT_AS, &r);
        // The limit holds: half the samples' memory cannot be had. (Through a volatile, or a
        // compiler may drop the malloc and free as unused and take the malloc as granted.)
        void* volatile probe = std::malloc(static_cast<std::size_t>(CSound::kMaxLoadSamples) * 2);
        std::printf("probe %s\n", probe == nullptr ? "refused" : "granted");
        std::free(probe);
        body();
    });
    EXPECT_TRUE(child.Wait(std::chrono::seconds(30))) << "the child did not end";
    EXPECT_TRUE(child.Exited() && child.ExitCode() == 0) << child.Describe();
    return child.Output();
}

std::string Reason(const Bytes& file) {
    std::string error = "loaded";
    const CSound s = CSound::LoadMemory(file.data(), file.size(), &error);
    return error + " " + std::to_string(s.Frames());
}

TEST(WavLoad, AClaimWithinTheLimitTakesNoSampleMemoryBeforeTheDataIsThere) {
    // A loader that took the claimed 230 MB first would run out of memory here, not find the cut.
    const std::string out = UnderMemoryLimit([] {
        std::printf("%s\n", Reason(Claim(1, 8, kLimit, false)).c_str());
        std::printf("%s\n", Reason(Claim(2, 16, kLimit * 2, false)).c_str());
        std::printf("%s\n", Reason(Riff({FmtChunk(), DataChunk()})).c_str());
    });
    EXPECT_EQ(out, "probe refused\ntruncated sound file 0\ntruncated sound file 0\nloaded 3\n");
}
#endif

// Load --------------------------------------------------------------------------------------------

TEST(SoundLoad, LoadReadsTheSameSoundAsLoadMemoryUnderAUtf8Name) {
    Folder folder;
    const std::string path = folder / "kl\xC3\xA4ng.wav";
    const Bytes wav = Riff({FmtChunk(), DataChunk()});
    WriteFile(path, wav);
    std::string error = "untouched";
    EXPECT_TRUE(SameSound(CSound::Load(path.c_str(), &error), 2, 32000, kLayoutSamples));
    EXPECT_EQ(error, "untouched");
}

TEST(SoundLoad, AFileThatCannotBeOpenedGivesTheSystemsReason) {
    Folder folder;
    const std::string missing = folder / "missing.wav";
    std::string error;
    EXPECT_EQ(CSound::Load(missing.c_str(), &error).Frames(), 0);
    EXPECT_EQ(error, "cannot open '" + missing + "': " + std::strerror(ENOENT));

    const std::string dir = folder.Path().u8string();
    EXPECT_EQ(CSound::Load(dir.c_str(), &error).Frames(), 0);
    EXPECT_EQ(error, "cannot open '" + dir + "': " + std::strerror(EISDIR));

    const std::string empty = folder / "empty.wav";
    WriteFile(empty, {});
    EXPECT_EQ(CSound::Load(empty.c_str(), &error).Frames(), 0);
    EXPECT_EQ(error, "empty file");
    EXPECT_EQ(CSound::Load(missing.c_str()).Frames(), 0);
}

#ifndef _WIN32
TEST(SoundLoad, AFifoOrADeviceIsRefusedWithoutWaiting) {
    Folder folder;
    const std::string fifo = folder / "pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // In a child, bounded: a loader that opened the FIFO to read would wait for a writer forever.
    harness::Process child = harness::Process::Fork([&] {
        std::string error;
        CSound::Load(fifo.c_str(), &error);
        std::printf("%s\n", error.c_str());
        CSound::Load("/dev/null", &error);
        std::printf("%s\n", error.c_str());
    });
    ASSERT_TRUE(child.Wait(std::chrono::seconds(20))) << "Load waited on the FIFO";
    EXPECT_EQ(child.Output(),
              "not a regular file '" + fifo + "'\nnot a regular file '/dev/null'\n");
}

TEST(SoundLoad, AFileTooLargeForAnySoundIsRefusedBeforeItIsRead) {
    // A whole sound, then a hole that makes the file one byte larger than a WAV of
    // kMaxLoadSamples 64-bit samples with 1 MiB of other chunks. Read, it would load: what
    // follows the RIFF chunk is ignored.
    Folder folder;
    const std::string path = folder / "large.wav";
    WriteFile(path, Riff({FmtChunk(), DataChunk()}));
    const auto bound = static_cast<std::uintmax_t>(CSound::kMaxLoadSamples) * 8 + (1u << 20);
    fs::resize_file(fs::u8path(path), bound + 1);
    std::string error;
    EXPECT_EQ(CSound::Load(path.c_str(), &error).Frames(), 0);
    EXPECT_EQ(error, "sound too long");
    fs::resize_file(fs::u8path(path), 4096);
    EXPECT_EQ(CSound::Load(path.c_str(), &error).Frames(), 3);
}
#endif

// Ogg Vorbis --------------------------------------------------------------------------------------

#ifndef _WIN32
// Runs a tool of vorbis-tools, bounded in time; fails the test when it does not succeed.
::testing::AssertionResult RunTool(const std::vector<std::string>& argv,
                                   const std::string& errPath) {
    harness::Process tool(argv, {}, errPath);
    if (!tool.Wait(std::chrono::seconds(60))) {
        return ::testing::AssertionFailure() << argv[0] << " took over 60 s";
    }
    if (tool.Exited() && tool.ExitCode() == 127) {
        return ::testing::AssertionFailure()
               << argv[0] << " could not be started (Debian: vorbis-tools)";
    }
    if (!tool.Exited() || tool.ExitCode() != 0) {
        return ::testing::AssertionFailure()
               << argv[0] << ": " << tool.Describe() << ": "
               << std::string(ReadFile(errPath).begin(), ReadFile(errPath).end());
    }
    return ::testing::AssertionSuccess();
}

// A tone of `frames` frames: a sine per channel, at 0.9 of full scale, with a little noise, so
// that the encoder has something to keep in every band.
Bytes Tone(int channels, std::uint32_t rate, int frames, unsigned seed) {
    WavFormat f;
    f.channels = static_cast<std::uint16_t>(channels);
    f.rate = rate;
    std::mt19937 random(seed);
    std::vector<std::uint64_t> words;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double t = static_cast<double>(i) / rate;
            const double v = 0.9 * std::sin(2 * 3.141592653589793 * (440.0 + 110 * c) * t) +
                             0.05 * (static_cast<double>(random() % 2001) / 1000 - 1);
            words.push_back(
                static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 30000))));
        }
    }
    return Wav(f, words);
}

class OggLoad : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef SOUND_TEST_WITHOUT_OGG_TOOLS
        GTEST_SKIP() << "oggenc and oggdec are not installed (Debian: vorbis-tools): the quick "
                        "loop leaves the Ogg tests out, the full build asks for them";
#endif
    }
    // The .ogg oggenc makes of `wav` (serial number `serial`, so the file is the same every time).
    Bytes Encode(const Bytes& wav, int serial, const char* name = "tone") {
        const std::string in = folder / (std::string(name) + ".wav").c_str();
        const std::string out = folder / (std::string(name) + ".ogg").c_str();
        WriteFile(in, wav);
        EXPECT_TRUE(
            RunTool({"oggenc", "-Q", "-q", "1", "-s", std::to_string(serial), "-o", out, in},
                    folder / "oggenc.err"));
        return ReadFile(out);
    }
    // oggdec's 16-bit decode of `ogg`: its samples, its channels and rate.
    std::vector<std::int16_t> Reference(const Bytes& ogg, int& channels, int& rate) {
        const std::string in = folder / "ref.ogg";
        const std::string out = folder / "ref.wav";
        WriteFile(in, ogg);
        EXPECT_TRUE(RunTool({"oggdec", "-Q", "-b", "16", "-o", out, in}, folder / "oggdec.err"));
        // A plain 16-bit PCM file: fmt at 12, then data (oggdec writes no other chunk).
        const Bytes wav = ReadFile(out);
        std::vector<std::int16_t> samples;
        if (wav.size() < 44 || std::memcmp(&wav[12], "fmt ", 4) != 0 ||
            std::memcmp(&wav[36], "data", 4) != 0) {
            ADD_FAILURE() << "oggdec wrote an unexpected WAV layout";
            return samples;
        }
        channels = wav[22] | wav[23] << 8;
        rate = wav[24] | wav[25] << 8 | wav[26] << 16 | wav[27] << 24;
        for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
            samples.push_back(static_cast<std::int16_t>(wav[i] | wav[i + 1] << 8));
        }
        return samples;
    }
    // Load's sound of `ogg` is oggdec's decode of `parts`, one after the other (by default of
    // `ogg` itself). oggdec decodes a chained file with the libvorbisfile Load uses, whose
    // version 1.3.7 starts such a file at its second stream (see SoundFile.cpp): its streams
    // are decoded one by one as files of their own instead.
    void ExpectSameAsOggdec(const Bytes& ogg, const std::string& what,
                            std::vector<Bytes> parts = {}) {
        SCOPED_TRACE(what);
        if (parts.empty()) {
            parts.push_back(ogg);
        }
        int channels = 0;
        int rate = 0;
        std::vector<std::int16_t> want;
        for (const Bytes& part : parts) {
            const std::vector<std::int16_t> some = Reference(part, channels, rate);
            want.insert(want.end(), some.begin(), some.end());
        }
        const std::string path = folder / "load.ogg";
        WriteFile(path, ogg);
        std::string error = "untouched";
        const CSound got = CSound::Load(path.c_str(), &error);
        ASSERT_EQ(error, "untouched");
        ASSERT_EQ(got.Channels(), channels);
        ASSERT_EQ(got.Rate(), rate);
        ASSERT_EQ(static_cast<std::size_t>(got.Frames()) * static_cast<std::size_t>(channels),
                  want.size());
        // oggdec makes each float x into (int)(32768 x + 0.5), clipped to 16 bits: within one
        // step of 32768 x (a whole step high for some negative values, whose + 0.5 is then
        // truncated towards 0). Not more: a sample out of place, a channel swapped or a frame
        // lost shows as far more than one step in this tone.
        int worst = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            const float x = got.Samples()[i] * 32768.0f;
            if (!(std::fabs(x - static_cast<float>(want[i])) <= 1.0f)) {
                ADD_FAILURE() << "sample " << i << " is " << got.Samples()[i] << " (x 32768 = " << x
                              << "), oggdec says " << want[i];
                return;
            }
            worst = std::max(worst, std::abs(static_cast<int>(want[i])));
        }
        EXPECT_GT(worst, 20000) << "the tone is loud enough to show a fault";
    }

    Folder folder;
};

// The file with its last page's flags changed to `flags` and its granule position to `granule`
// (each when not -1), the checksums made right again.
Bytes WithLastPage(Bytes ogg, int flags, long long granule) {
    const auto pages = harness::OggPages(ogg);
    const std::size_t at = pages.back().at;
    if (flags >= 0) {
        ogg[at + 5] = static_cast<unsigned char>(flags);
    }
    if (granule >= 0) {
        for (int i = 0; i < 8; ++i) {
            ogg[at + 6 + static_cast<std::size_t>(i)] =
                static_cast<unsigned char>(granule >> (8 * i));
        }
    }
    harness::FixOggCrcs(ogg);
    return ogg;
}

TEST_F(OggLoad, SoundsMatchOggdecsDecodeOfTheSameFile) {
    struct Row {
        const char* name;
        int channels;
        std::uint32_t rate;
        int frames;
    };
    const Row rows[] = {
        {"mono at 22050", 1, 22050, 6000},
        {"stereo at 44100", 2, 44100, 11025},
        {"stereo at 8000", 2, 8000, 3001},
    };
    unsigned seed = 1;
    for (const Row& row : rows) {
        const Bytes ogg = Encode(Tone(row.channels, row.rate, row.frames, seed++), 7);
        ASSERT_FALSE(ogg.empty());
        ExpectSameAsOggdec(ogg, row.name);
        // From memory as from the file.
        const CSound sound = CSound::LoadMemory(ogg.data(), ogg.size());
        EXPECT_EQ(sound.Frames(), row.frames) << row.name;
    }
}

TEST_F(OggLoad, ChainedStreamsPlayOneAfterTheOtherWhenTheyAgree) {
    const Bytes a = Encode(Tone(2, 44100, 5000, 1), 1, "a");
    const Bytes b = Encode(Tone(2, 44100, 3000, 2), 2, "b");
    const Bytes chained = Appended(a, b);
    ExpectSameAsOggdec(chained, "two stereo streams at 44100", {a, b});
    EXPECT_EQ(CSound::LoadMemory(chained.data(), chained.size()).Frames(), 8000);

    const Bytes otherRate = Encode(Tone(2, 22050, 3000, 3), 3, "c");
    ExpectFailure(Appended(a, otherRate),
                  "unsupported format (chained streams change channels or rate)",
                  "44100, then 22050");
    // At most 64 streams, each with a serial number of its own.
    const Bytes one = Encode(Tone(1, 8000, 100, 5), 100, "e");
    Bytes many;
    for (int k = 0; k < 65; ++k) {
        Bytes next = one;
        for (const auto& p : harness::OggPages(next)) {
            next[p.at + 14] = static_cast<unsigned char>(k);
        }
        harness::FixOggCrcs(next);
        many = Appended(many, next);
        if (k == 63) {
            EXPECT_EQ(CSound::LoadMemory(many.data(), many.size()).Frames(), 6400) << "64 streams";
        }
    }
    ExpectFailure(many, "unsupported format (more than 64 chained streams)", "65 streams");
    const Bytes mono = Encode(Tone(1, 44100, 3000, 4), 4, "d");
    ExpectFailure(Appended(a, mono), "unsupported format (chained streams change channels or rate)",
                  "stereo, then mono");
}

TEST_F(OggLoad, UnsupportedStreamsFailWithTheirReasons) {
    ExpectFailure(Encode(Tone(3, 44100, 2000, 5), 5), "unsupported format (3 channels)",
                  "3 channels");
    // The identification header's rate (at 12 in the first packet) made too high.
    Bytes fast = Encode(Tone(1, 44100, 2000, 6), 6);
    const std::size_t body = harness::OggPages(fast).at(0).Body();
    const std::uint32_t rate = 400000;
    for (int i = 0; i < 4; ++i) {
        fast[body + 12 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(rate >> (8 * i));
    }
    harness::FixOggCrcs(fast);
    ExpectFailure(fast, "unsupported format (rate 400000)", "rate 400000");
    // Another codec in Ogg pages, told by its first packet.
    Bytes opus = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0, 0, 0x80, 0xBB, 0, 0, 0, 0, 0};
    ExpectFailure(harness::OggPageOf(opus, 2 | 4, 0, 9, 0), "unsupported format (Opus)", "Opus");
    ExpectFailure(harness::OggPageOf({'h', 'e', 'l', 'l', 'o'}, 2 | 4, 0, 9, 0), kDamaged,
                  "a page of something else");
}

TEST_F(OggLoad, EveryPrefixOfAFileIsTruncated) {
    const Bytes good = Encode(Tone(1, 8000, 800, 7), 8);
    ASSERT_FALSE(good.empty());
    for (std::size_t n = 1; n < good.size(); ++n) {
        ExpectFailure(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)),
                      kTruncated,
                      "cut after " + std::to_string(n) + " of " + std::to_string(good.size()));
    }
    EXPECT_EQ(CSound::LoadMemory(good.data(), good.size()).Frames(), 800);
    // Whole pages, but the last without its end-of-stream mark.
    ExpectFailure(WithLastPage(good, 0, -1), kTruncated, "no end of stream");
}

TEST_F(OggLoad, DamagedPagesFailAndDamagedContentsNeverCrash) {
    const Bytes good = Encode(Tone(2, 11025, 2000, 8), 9);
    const auto pages = harness::OggPages(good);
    ASSERT_GE(pages.size(), 3u);
    // A bit flipped anywhere: the page's checksum no longer matches. A flip in a page's
    // segment table may instead make the page reach past the file's end.
    for (std::size_t i = 0; i < good.size(); i += 3) {
        Bytes bad = good;
        bad[i] ^= static_cast<unsigned char>(1u << (i % 8));
        bool inTable = false;
        for (const auto& p : pages) {
            inTable = inTable || (i >= p.at + 26 && i < p.Body());
        }
        std::string error;
        CSound::LoadMemory(bad.data(), bad.size(), &error);
        if ((inTable && error == kTruncated) || (i < 4 && error == "not a sound file")) {
            continue;  // a page reaching past the end, or no "OggS" to begin with
        }
        EXPECT_EQ(error, kDamaged) << "bit " << i % 8 << " of byte " << i;
    }
    // Bytes after the last page that are no page.
    ExpectFailure(Appended(good, {'I', 'D', '3', 0, 0}), kDamaged, "junk after the end");
    // Whole pages with good checksums, out of order: one missing, one of another stream, one
    // outside any stream.
    const auto page = [&](std::size_t i) {
        return Bytes(good.begin() + static_cast<std::ptrdiff_t>(pages[i].at),
                     good.begin() + static_cast<std::ptrdiff_t>(pages[i].at + pages[i].size));
    };
    Bytes missing = page(0);
    for (std::size_t i = 2; i < pages.size(); ++i) {
        missing = Appended(missing, page(i));
    }
    ExpectFailure(missing, kDamaged, "the second page left out");
    Bytes twice = page(0);
    for (std::size_t i = 1; i < pages.size(); ++i) {
        twice = Appended(twice, page(i));
        if (i == 2) {
            twice = Appended(twice, page(i));
        }
    }
    ExpectFailure(twice, kDamaged, "the first page of sound twice");
    Bytes stranger = good;
    stranger[pages[1].at + 14] ^= 1;  // its serial number
    harness::FixOggCrcs(stranger);
    ExpectFailure(stranger, kDamaged, "a page of another stream");
    ExpectFailure(Appended(good, page(1)), kDamaged, "a page after the stream's end");
    // Two chained streams, the second begun by a page numbered 77. libvorbisfile 1.3.7 fails to
    // open such a file and loses a whole stream header's memory doing so (some 18 KB here); it
    // is refused before libvorbisfile sees it, which a LeakSanitizer build checks.
    Bytes late = Appended(good, good);
    for (std::size_t i = 0; i < 4; ++i) {
        late[good.size() + 14 + i] ^= 0x10;            // another serial number
        late[good.size() + 18 + i] = i == 0 ? 77 : 0;  // the first page's number
    }
    harness::FixOggCrcs(late);
    ExpectFailure(late, kDamaged, "a stream begun by page 77");
    // Two streams at once, their pages interleaved, as a file with video or a Skeleton track
    // has them.
    Bytes other = page(0);
    other[14] ^= 1;
    harness::FixOggCrcs(other);
    ExpectFailure(Appended(page(0), other), "unsupported format (multiplexed streams)",
                  "two streams begun together");
    // Bits flipped in the contents with the checksums made right again, as a damaged encoder or
    // a deliberate file would have them: libvorbisfile decodes what it can, and the result is
    // either a reason or a sound within the promises.
    std::mt19937 random(11);
    for (int k = 0; k < 300; ++k) {
        Bytes bad = good;
        const std::size_t i = pages[0].Body() + random() % (good.size() - pages[0].Body());
        bad[i] ^= static_cast<unsigned char>(1u << (random() % 8));
        harness::FixOggCrcs(bad);
        EXPECT_TRUE(SoundOrReason(bad)) << "bit flipped in byte " << i;
    }
}

TEST_F(OggLoad, ALengthOverTheLimitFailsFromTheLastGranulePosition) {
    // Two pages of sound at least: libvorbisfile counts the length from the first page's
    // granule position to the last's.
    const Bytes good = Encode(Tone(2, 44100, 20000, 9), 10);
    ASSERT_GE(harness::OggPages(good).size(), 4u);
    const long long frames = CSound::kMaxLoadSamples / 2;
    ExpectFailure(WithLastPage(good, -1, frames + 1), "sound too long", "one frame over");
    // A claim at the limit from a small file costs no more memory than the file's true length:
    // the samples grow as they come.
    const Bytes claim = WithLastPage(good, -1, frames);
#ifndef TRISEL_ASAN
    const std::string out = UnderMemoryLimit([&] { std::printf("%s\n", Reason(claim).c_str()); });
    EXPECT_EQ(out.rfind("probe refused\nloaded ", 0), 0u) << out;
#else
    EXPECT_TRUE(SoundOrReason(claim));
#endif
}
#else
TEST(OggLoad, NeedsOggencAndOggdec) {
    GTEST_SKIP() << "the Ogg tests run oggenc and oggdec as child processes: POSIX only";
}
#endif

}  // namespace
