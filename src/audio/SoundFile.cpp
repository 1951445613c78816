// CSound's sound files: Load, LoadMemory, the WAV reader and the Ogg Vorbis one. The contract is
// in CSound.h; this file keeps the platform's file calls (POSIX or Windows), the RIFF walk, the
// sample conversions and the use of libvorbisfile.
//
// WAV files are read here, not by SDL_LoadWAV_RW: SDL scales integer samples its own way (and the
// way has changed between its versions) and says why a file fails in its own words, where a sound
// must be v / 2^(b-1) exactly and a failure one of CSound.h's reasons.
//
// What it costs: LoadMemory never holds more than the samples it returns (4 bytes each, at most
// kMaxLoadSamples) besides the file, plus libvorbisfile's own state for an Ogg file. Load first
// reads the whole file, at most kMaxLoadFileBytes (see below), into memory.
#define OV_EXCLUDE_STATIC_CALLBACKS  // vorbisfile.h's static callback tables are not used here
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "audio/CSound.h"
#include "text/Widen.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char* const kEmpty = "empty file";
const char* const kNotSound = "not a sound file";
const char* const kTruncated = "truncated sound file";
const char* const kDamaged = "damaged sound file";
const char* const kTooLong = "sound too long";
const char* const kOutOfMemory = "out of memory";

bool Fail(std::string* error, const std::string& reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

std::string Unsupported(const std::string& which) {
    return "unsupported format (" + which + ")";
}

std::string Quoted(const char* path) {
    return std::string("'") + path + "'";
}

std::string SystemReason(int code) {
    return std::strerror(code);
}

// The largest file Load reads: a WAV file of kMaxLoadSamples 64-bit samples, the widest there
// are, with 1 MiB of other chunks beside them. A larger file cannot hold a sound Load would take
// in any format Load knows, short of megabytes of chunks it skips, and is refused as too long
// before a byte of it is read.
constexpr std::uint64_t kMaxLoadFileBytes =
    static_cast<std::uint64_t>(CSound::kMaxLoadSamples) * 8 + (std::uint64_t{1} << 20);

struct Free {
    void operator()(void* p) const { std::free(p); }
};

// Samples being made: malloc'd, so that they can grow in place with realloc, and handed to the
// sound whole at the end.
struct Decoded {
    float* data = nullptr;
    std::size_t count = 0;     // samples written
    std::size_t capacity = 0;  // samples room was made for
    int frames = 0;
    int channels = 1;
    int rate = 48000;

    Decoded() = default;
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    ~Decoded() { std::free(data); }

    // Room for `n` samples in all; false when the memory cannot be had.
    bool Reserve(std::size_t n) {
        if (n <= capacity) {
            return true;
        }
        void* more = std::realloc(data, n * sizeof(float));
        if (more == nullptr) {
            return false;
        }
        data = static_cast<float*>(more);
        capacity = n;
        return true;
    }
    // Gives back the room beyond what was written; keeps it when the system will not.
    void Fit() {
        if (count < capacity && count > 0) {
            void* less = std::realloc(data, count * sizeof(float));
            if (less != nullptr) {
                data = static_cast<float*>(less);
                capacity = count;
            }
        }
    }
};

// A loaded sample in the sound's range: NaN becomes 0, the rest is clamped to [-1, 1].
float Clamped(float v) {
    if (std::isnan(v)) {
        return 0.0f;
    }
    return std::min(1.0f, std::max(-1.0f, v));
}

// WAV ---------------------------------------------------------------------------------------------

std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Le64(const unsigned char* p) {
    return static_cast<std::uint64_t>(Le32(p)) | static_cast<std::uint64_t>(Le32(p + 4)) << 32;
}

constexpr std::uint16_t kTagPcm = 0x0001;
constexpr std::uint16_t kTagFloat = 0x0003;
constexpr std::uint16_t kTagExtensible = 0xFFFE;

// The last 14 bytes of the sub-format GUID of a WAVE_FORMAT_EXTENSIBLE file whose first two
// bytes are an ordinary format tag: xxxxxxxx-0000-0010-8000-00aa00389b71.
constexpr unsigned char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The name of a format tag for the reason a file is refused.
std::string TagName(std::uint16_t tag) {
    switch (tag) {
        case 0x0002:
            return "ADPCM";
        case 0x0006:
            return "A-law";
        case 0x0007:
            return "mu-law";
        case 0x0011:
            return "IMA ADPCM";
        case 0x0031:
            return "GSM 6.10";
        case 0x0050:
            return "MPEG";
        case 0x0055:
            return "MP3";
        case 0x2000:
            return "AC-3";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "format tag 0x%04X", static_cast<unsigned>(tag));
            return text;
        }
    }
}

struct WavFormat {
    bool isFloat = false;
    int channels = 0;
    int rate = 0;
    int bytes = 0;  // per sample
};

// Checks a "fmt " chunk's `size` bytes at `p`; fills `format` when they describe a format this
// reader takes.
bool ParseFormat(const unsigned char* p, std::uint32_t size, WavFormat& format,
                 std::string* error) {
    if (size < 16) {
        return Fail(error, kDamaged);
    }
    std::uint16_t tag = Le16(p);
    const unsigned channels = Le16(p + 2);
    const std::uint32_t rate = Le32(p + 4);
    const unsigned blockAlign = Le16(p + 12);
    const unsigned bits = Le16(p + 14);
    // The byte rate (p + 8) is rate x block align by definition and read by nothing here: writers
    // get it wrong and no sample depends on it.
    if (tag == kTagExtensible) {
        // cbSize, then the valid bits, the channel mask and the sub-format GUID.
        if (size < 40 || Le16(p + 16) < 22) {
            return Fail(error, kDamaged);
        }
        const unsigned validBits = Le16(p + 18);
        if (std::memcmp(p + 26, kGuidTail, sizeof kGuidTail) != 0) {
            return Fail(error, Unsupported("unknown sub-format"));
        }
        // Fewer valid bits than the container's: the samples are kept high in their container,
        // with the bits below them 0, so v / 2^(b-1) of the container's b bits is still right.
        if (validBits > bits) {
            return Fail(error, kDamaged);
        }
        tag = Le16(p + 24);
    }
    if (tag != kTagPcm && tag != kTagFloat) {
        return Fail(error, Unsupported(TagName(tag)));
    }
    if (channels == 0 || bits == 0) {
        return Fail(error, kDamaged);
    }
    if (channels > 2) {
        return Fail(error, Unsupported(std::to_string(channels) + " channels"));
    }
    const bool isFloat = tag == kTagFloat;
    if (isFloat ? bits != 32 && bits != 64 : bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return Fail(error, Unsupported(std::to_string(bits) + (isFloat ? "-bit float" : "-bit")));
    }
    if (blockAlign != channels * bits / 8) {
        return Fail(error, kDamaged);
    }
    if (rate < 1 || rate > static_cast<std::uint32_t>(CSound::kMaxRate)) {
        return Fail(error, Unsupported("rate " + std::to_string(rate)));
    }
    format.isFloat = isFloat;
    format.channels = static_cast<int>(channels);
    format.rate = static_cast<int>(rate);
    format.bytes = static_cast<int>(bits / 8);
    return true;
}

// Integer samples of b bits become v / 2^(b-1): the division by a power of two is exact, and the
// one rounding to float is the conversion of v (exact below 25 bits).
float FromInteger(std::int32_t v, float scale) {
    return static_cast<float>(v) * scale;
}

void ConvertWav(const unsigned char* p, const WavFormat& f, Decoded& out) {
    float* to = out.data;
    const std::size_t n = out.count;
    if (f.isFloat && f.bytes == 4) {
        for (std::size_t i = 0; i < n; ++i, p += 4) {
            const std::uint32_t bits = Le32(p);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            to[i] = Clamped(v);
        }
    } else if (f.isFloat) {
        for (std::size_t i = 0; i < n; ++i, p += 8) {
            const std::uint64_t bits = Le64(p);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            // Clamped before the rounding to float: a double beyond float's range has no float.
            to[i] = std::isnan(v) ? 0.0f : static_cast<float>(std::min(1.0, std::max(-1.0, v)));
        }
    } else if (f.bytes == 1) {
        for (std::size_t i = 0; i < n; ++i) {
            to[i] = FromInteger(p[i] - 128, 1.0f / 128);
        }
    } else if (f.bytes == 2) {
        std::size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // The common format, 16 samples at a time in the host's own order: a loop of a fixed
        // count, which the compiler turns into vector code at -O2 too. The same values.
        for (; i + 16 <= n; i += 16) {
            std::int16_t v[16];
            std::memcpy(v, p + 2 * i, sizeof v);
            for (int k = 0; k < 16; ++k) {
                to[i + static_cast<std::size_t>(k)] = FromInteger(v[k], 1.0f / 32768);
            }
        }
#endif
        for (p += 2 * i; i < n; ++i, p += 2) {
            to[i] = FromInteger(static_cast<std::int16_t>(Le16(p)), 1.0f / 32768);
        }
    } else if (f.bytes == 3) {
        for (std::size_t i = 0; i < n; ++i, p += 3) {
            // The 24 bits at the top of 32, then shifted down with their sign.
            const std::uint32_t high = static_cast<std::uint32_t>(p[0]) << 8 |
                                       static_cast<std::uint32_t>(p[1]) << 16 |
                                       static_cast<std::uint32_t>(p[2]) << 24;
            to[i] = FromInteger(static_cast<std::int32_t>(high) / 256, 1.0f / 8388608);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i, p += 4) {
            to[i] = FromInteger(static_cast<std::int32_t>(Le32(p)), 1.0f / 2147483648.0f);
        }
    }
}

// The RIFF WAVE file in `size` bytes at `d` (which begins "RIFF", and "WAVE" at 8 when size >= 12).
//
// The RIFF chunk's size says where the file ends: a file shorter than that is truncated, bytes
// past it are ignored. Every chunk inside it is walked, the last one too, so that a file cut
// anywhere short of its end (even inside a chunk after the data) is found out. A chunk that runs
// past the file's end is truncation; one that runs past the RIFF chunk's own end while the file
// goes on is damage. An odd-sized chunk is followed by its pad byte, except that a last chunk
// may end exactly at the RIFF chunk's end without it.
//
// The length is checked as soon as both the format and the data chunk's size are known, before
// the data chunk is known to be whole: a header that claims too long a sound is refused as such
// even in a file cut short, and costs no sample memory.
bool ParseWav(const unsigned char* d, std::size_t size, Decoded& out, std::string* error) {
    if (size < 12) {
        return Fail(error, kTruncated);
    }
    const std::uint64_t riffEnd = std::uint64_t{8} + Le32(d + 4);
    WavFormat format;
    bool haveFormat = false;
    bool haveData = false;
    std::uint64_t dataAt = 0;
    std::uint64_t dataSize = 0;
    std::uint64_t frames = 0;
    std::uint64_t at = 12;
    while (at < riffEnd) {
        if (at + 8 > size) {
            return Fail(error, kTruncated);
        }
        if (at + 8 > riffEnd) {
            return Fail(error, kDamaged);
        }
        const unsigned char* chunk = d + at;
        const std::uint32_t chunkSize = Le32(chunk + 4);
        const std::uint64_t bodyEnd = at + 8 + chunkSize;
        const bool isFormat = std::memcmp(chunk, "fmt ", 4) == 0;
        const bool isData = std::memcmp(chunk, "data", 4) == 0;
        if ((isFormat && haveFormat) || (isData && haveData)) {
            return Fail(error, kDamaged);  // two formats or two sets of samples: which one?
        }
        if (isData) {
            haveData = true;
            dataAt = at + 8;
            dataSize = chunkSize;
        }
        if (isFormat) {
            if (bodyEnd > size) {
                return Fail(error, kTruncated);
            }
            if (bodyEnd > riffEnd) {
                return Fail(error, kDamaged);
            }
            if (!ParseFormat(chunk + 8, chunkSize, format, error)) {
                return false;
            }
            haveFormat = true;
        }
        if ((isFormat || isData) && haveFormat && haveData) {
            const std::uint64_t blockAlign = static_cast<std::uint64_t>(format.channels) *
                                             static_cast<std::uint64_t>(format.bytes);
            frames = dataSize / blockAlign;  // a part frame at the end is ignored
            if (frames * static_cast<std::uint64_t>(format.channels) >
                static_cast<std::uint64_t>(CSound::kMaxLoadSamples)) {
                return Fail(error, kTooLong);
            }
        }
        if (bodyEnd > size) {
            return Fail(error, kTruncated);
        }
        if (bodyEnd > riffEnd) {
            return Fail(error, kDamaged);
        }
        at = bodyEnd;
        if (chunkSize % 2 != 0 && at < riffEnd) {
            ++at;  // the pad byte
        }
    }
    if (riffEnd > size) {
        return Fail(error, kTruncated);
    }
    if (!haveFormat || !haveData) {
        return Fail(error, kDamaged);
    }
    const std::size_t count =
        static_cast<std::size_t>(frames) * static_cast<std::size_t>(format.channels);
    if (!out.Reserve(count)) {
        return Fail(error, kOutOfMemory);
    }
    out.count = count;
    out.frames = static_cast<int>(frames);
    out.channels = format.channels;
    out.rate = format.rate;
    ConvertWav(d + dataAt, format, out);
    return true;
}

// Ogg Vorbis --------------------------------------------------------------------------------------

// Ogg's CRC-32: polynomial 0x04C11DB7, most significant bit first, starting at 0, nothing
// XORed at the end.
struct OggCrcTable {
    std::uint32_t entry[256] = {};
    constexpr OggCrcTable() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) {
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
            }
            entry[i] = r;
        }
    }
};
constexpr OggCrcTable kOggCrc;

std::uint32_t OggCrc(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        crc = (crc << 8) ^ kOggCrc.entry[((crc >> 24) ^ p[i]) & 0xFF];
    }
    return crc;
}

// The most streams a chained file may have. libvorbisfile keeps every stream's decoded headers
// from the moment it opens the file, some 85 KB for oggenc's (2.7 KB in the file): a file of
// nothing but tiny streams would make it hold some 30 bytes for every byte of the file. 64
// streams cost at most some 6 MB that way; a game's sound has one.
constexpr int kMaxChainedStreams = 64;

// The file's pages, before libvorbisfile sees it: the file must be whole pages from its first
// byte to its last, each with its checksum right, making one stream or several chained ones
// (not multiplexed), the last one closed by its end-of-stream page. This is what tells a cut
// file (a part page at the end, or no end-of-stream mark on the last page: libvorbisfile plays
// what there is without a word) from a damaged one (a bad checksum, a page missing, bytes that
// are no page; libvorbisfile would skip them and go on). It also keeps from libvorbisfile 1.3.7
// the chained files whose opening fails inside it, which lose the memory of a whole stream
// header each time (see docs/reliability.md). It reads every byte once. On success, `first`
// and `firstSize` are the first page's body: the first packet of the stream.
bool CheckPages(const unsigned char* d, std::size_t size, const unsigned char*& first,
                std::size_t& firstSize, std::string* error) {
    std::size_t at = 0;
    int streams = 0;
    bool inStream = false;
    std::uint32_t streamSerial = 0;
    std::uint32_t next = 0;  // the sequence number the stream's next page must have
    while (at < size) {
        const std::size_t left = size - at;
        const unsigned char* page = d + at;
        if (std::memcmp(page, "OggS", std::min<std::size_t>(left, 4)) != 0 ||
            (left > 4 && page[4] != 0)) {
            return Fail(error, kDamaged);  // no page here, or a version there is none of
        }
        if (left < 27 || left < 27 + std::size_t{page[26]}) {
            return Fail(error, kTruncated);
        }
        const std::size_t segments = page[26];
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) {
            body += page[27 + i];
        }
        const std::size_t pageSize = 27 + segments + body;
        if (left < pageSize) {
            return Fail(error, kTruncated);
        }
        static const unsigned char kZero[4] = {0, 0, 0, 0};
        std::uint32_t crc = OggCrc(0, page, 22);
        crc = OggCrc(crc, kZero, 4);
        crc = OggCrc(crc, page + 26, pageSize - 26);
        if (crc != Le32(page + 22)) {
            return Fail(error, kDamaged);
        }
        if (at == 0) {
            first = page + 27 + segments;
            firstSize = body;
        }
        // One stream at a time, its pages numbered one after the other, each begun by its
        // first page and closed by its last before the next begins.
        const std::uint32_t serial = Le32(page + 14);
        const std::uint32_t sequence = Le32(page + 18);
        const bool begins = (page[5] & 0x02) != 0;
        if (begins && inStream) {
            return Fail(error, Unsupported("multiplexed streams"));
        }
        if (begins && ++streams > kMaxChainedStreams) {
            return Fail(error, Unsupported("more than " + std::to_string(kMaxChainedStreams) +
                                           " chained streams"));
        }
        if (begins != !inStream || (inStream && (serial != streamSerial || sequence != next))) {
            return Fail(error, kDamaged);
        }
        streamSerial = serial;
        next = sequence + 1;
        inStream = (page[5] & 0x04) == 0;
        at += pageSize;
    }
    if (inStream) {
        return Fail(error, kTruncated);  // the last stream has no last page
    }
    return true;
}

// The codec of a stream that is not Vorbis, told by its first packet, for the reason it is
// refused; empty when it is none known.
std::string OtherCodec(const unsigned char* packet, std::size_t size) {
    struct Known {
        const char* magic;
        std::size_t length;
        const char* name;
    };
    static const Known kKnown[] = {
        {"OpusHead", 8, "Opus"},     {"\177FLAC", 5, "FLAC"},      {"Speex   ", 8, "Speex"},
        {"\200theora", 7, "Theora"}, {"fishead\0", 8, "Skeleton"},
    };
    for (const Known& k : kKnown) {
        if (size >= k.length && std::memcmp(packet, k.magic, k.length) == 0) {
            return k.name;
        }
    }
    return std::string();
}

// libvorbisfile reads the file from memory through these, seeking as it likes.
struct Memory {
    const unsigned char* data;
    std::size_t size;
    std::size_t at;
};

std::size_t MemoryRead(void* to, std::size_t size, std::size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    if (size == 0) {
        return 0;
    }
    const std::size_t n = std::min(count, (m->size - m->at) / size);
    std::memcpy(to, m->data + m->at, n * size);
    m->at += n * size;
    return n;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = static_cast<ogg_int64_t>(m->at);
    } else if (whence == SEEK_END) {
        base = static_cast<ogg_int64_t>(m->size);
    } else if (whence != SEEK_SET) {
        return -1;
    }
    if (offset < -base || offset > static_cast<ogg_int64_t>(m->size) - base) {
        return -1;
    }
    m->at = static_cast<std::size_t>(base + offset);
    return 0;
}

long MemoryTell(void* source) {
    return static_cast<long>(static_cast<Memory*>(source)->at);
}

struct VorbisFile {
    OggVorbis_File file{};
    bool open = false;
    ~VorbisFile() {
        if (open) {
            ov_clear(&file);
        }
    }
};

// The Ogg file in `size` bytes at `d` (which begins with as much of "OggS" as it holds).
bool ParseOgg(const unsigned char* d, std::size_t size, Decoded& out, std::string* error) {
    const unsigned char* first = nullptr;
    std::size_t firstSize = 0;
    if (!CheckPages(d, size, first, firstSize, error)) {
        return false;
    }
    // A file at most this long (the largest Load reads) keeps every offset within a long, which
    // is 32 bits on Windows. LoadMemory may be handed more.
    if (size > static_cast<std::size_t>(0x7FFFFFFF)) {
        return Fail(error, kTooLong);
    }
    Memory memory{d, size, 0};
    const ov_callbacks callbacks = {MemoryRead, MemorySeek, nullptr, MemoryTell};
    VorbisFile vf;
    // libvorbisfile clears the file itself when it cannot open it.
    const int opened = ov_open_callbacks(&memory, &vf.file, nullptr, 0, callbacks);
    if (opened != 0) {
        if (opened == OV_ENOTVORBIS) {
            const std::string other = OtherCodec(first, firstSize);
            if (!other.empty()) {
                return Fail(error, Unsupported(other));
            }
        }
        if (opened == OV_EVERSION) {
            return Fail(error, Unsupported("Vorbis version"));
        }
        // OV_ENOTVORBIS, OV_EBADHEADER, OV_EREAD (at a place the file does not have) and the rest:
        // whole pages with good checksums whose contents are not a Vorbis stream.
        return Fail(error, kDamaged);
    }
    vf.open = true;

    // Every stream of a chained file must have the first one's channels and rate.
    const vorbis_info* info = ov_info(&vf.file, 0);
    if (info == nullptr) {
        return Fail(error, kDamaged);
    }
    const int channels = info->channels;
    const long rate = info->rate;
    if (channels < 1) {
        return Fail(error, kDamaged);
    }
    if (channels > 2) {
        return Fail(error, Unsupported(std::to_string(channels) + " channels"));
    }
    if (rate < 1 || rate > CSound::kMaxRate) {
        return Fail(error, Unsupported("rate " + std::to_string(rate)));
    }
    const long links = ov_streams(&vf.file);
    for (long i = 1; i < links; ++i) {
        const vorbis_info* other = ov_info(&vf.file, static_cast<int>(i));
        if (other == nullptr) {
            return Fail(error, kDamaged);
        }
        if (other->channels != channels || other->rate != rate) {
            return Fail(error, Unsupported("chained streams change channels or rate"));
        }
    }
    // libvorbisfile 1.3.7 (Debian 12's) opens a chained file ready to decode its second stream,
    // not its first: the first would be lost. A seek to the file's start puts it right.
    if (links > 1 && ov_raw_seek(&vf.file, 0) != 0) {
        return Fail(error, kDamaged);
    }
    // The length the last page's granule position says, checked before any sample memory is
    // taken.
    const ogg_int64_t claimed = ov_pcm_total(&vf.file, -1);
    if (claimed < 0) {
        return Fail(error, kDamaged);
    }
    const auto maxFrames = static_cast<std::size_t>(CSound::kMaxLoadSamples / channels);
    if (static_cast<std::uint64_t>(claimed) > maxFrames) {
        return Fail(error, kTooLong);
    }
    // Room for what the header claims, but no more to begin with than a Vorbis file of this size
    // holds at a low bit rate (some 16 samples a byte); the room grows by doubling if the claim
    // was honest, and the decoding stops at the limit whatever the claim said.
    const auto ch = static_cast<std::size_t>(channels);
    const std::size_t maxCount = maxFrames * ch;
    const std::size_t room = std::min(static_cast<std::size_t>(claimed) * ch,
                                      std::min(maxCount, size * 32 + (std::size_t{1} << 16)));
    if (!out.Reserve(std::max<std::size_t>(room, 1))) {
        return Fail(error, kOutOfMemory);
    }
    std::size_t frames = 0;
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        const long n = ov_read_float(&vf.file, &pcm, 4096, &link);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            // OV_HOLE (a page missing: the pages were all whole and good, so it is a sequence
            // number out of step), OV_EBADLINK, OV_EINVAL.
            return Fail(error, kDamaged);
        }
        const auto got = static_cast<std::size_t>(n);
        if (got > maxFrames - frames) {
            return Fail(error, kTooLong);
        }
        const std::size_t need = (frames + got) * ch;
        if (need > out.capacity) {
            const std::size_t grown = std::min(maxCount, std::max(need, out.capacity * 2));
            if (!out.Reserve(grown)) {
                return Fail(error, kOutOfMemory);
            }
        }
        float* to = out.data + frames * ch;
        for (std::size_t i = 0; i < got; ++i) {
            for (std::size_t c = 0; c < ch; ++c) {
                to[i * ch + c] = Clamped(pcm[c][i]);
            }
        }
        frames += got;
    }
    out.count = frames * ch;
    out.Fit();
    out.frames = static_cast<int>(frames);
    out.channels = channels;
    out.rate = static_cast<int>(rate);
    return true;
}

// What the first bytes say the file is. A file too short to hold a whole signature is taken for
// a cut sound file when the bytes it has agree with one ("RIFF" with "WAVE" at 8, or "OggS").
enum class Kind { kWav, kOgg, kOther, kCutSignature };

Kind KindOf(const unsigned char* d, std::size_t size) {
    const auto agrees = [&](std::size_t at, const char* text) {
        if (size <= at) {
            return true;
        }
        return std::memcmp(d + at, text, std::min<std::size_t>(size - at, 4)) == 0;
    };
    if (agrees(0, "RIFF") && agrees(8, "WAVE")) {
        return size < 12 ? Kind::kCutSignature : Kind::kWav;
    }
    if (agrees(0, "OggS")) {
        return Kind::kOgg;  // the page check says whether it is cut
    }
    return Kind::kOther;
}

}  // namespace

CSound CSound::LoadMemory(const void* data, std::size_t size, std::string* error) {
    const auto* d = static_cast<const unsigned char*>(data);
    if (d == nullptr || size == 0) {
        Fail(error, kEmpty);
        return CSound();
    }
    Decoded samples;
    bool ok = false;
    switch (KindOf(d, size)) {
        case Kind::kWav:
            ok = ParseWav(d, size, samples, error);
            break;
        case Kind::kOgg:
            ok = ParseOgg(d, size, samples, error);
            break;
        case Kind::kCutSignature:
            ok = Fail(error, kTruncated);
            break;
        case Kind::kOther:
            ok = Fail(error, kNotSound);
            break;
    }
    if (!ok) {
        return CSound();
    }
    CSound sound;
    if (samples.count > 0) {
        // The store takes the malloc'd samples as they are; making its control block is the one
        // allocation left that could fail, and shared_ptr frees the samples when it does.
        try {
            sound.store = std::shared_ptr<float[]>(samples.data, Free());
        } catch (const std::bad_alloc&) {
            samples.data = nullptr;
            Fail(error, kOutOfMemory);
            return CSound();
        }
        samples.data = nullptr;
    }
    sound.frames = samples.frames;
    sound.channels = samples.channels;
    sound.rate = samples.rate;
    return sound;
}

// Load: the whole file into memory, then LoadMemory. Only a regular file is opened: stat says
// what the path is before anything opens it (so a device is never opened, and a FIFO never waits
// for a writer), and the file, once opened (without waiting, should it have been swapped for a
// FIFO meanwhile), must still be a regular file.
CSound CSound::Load(const char* path, std::string* error) {
#ifdef _WIN32
    const std::wstring wide = Widen(path);
    struct _stat64 info = {};
    if (_wstat64(wide.c_str(), &info) != 0) {
        Fail(error, "cannot open " + Quoted(path) + ": " + SystemReason(errno));
        return CSound();
    }
    if ((info.st_mode & _S_IFDIR) != 0) {
        Fail(error, "cannot open " + Quoted(path) + ": " + SystemReason(EISDIR));
        return CSound();
    }
    if ((info.st_mode & _S_IFREG) == 0) {
        Fail(error, "not a regular file " + Quoted(path));
        return CSound();
    }
    const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    struct stat info = {};
    if (stat(path, &info) != 0) {
        Fail(error, "cannot open " + Quoted(path) + ": " + SystemReason(errno));
        return CSound();
    }
    if (S_ISDIR(info.st_mode)) {
        Fail(error, "cannot open " + Quoted(path) + ": " + SystemReason(EISDIR));
        return CSound();
    }
    if (!S_ISREG(info.st_mode)) {
        Fail(error, "not a regular file " + Quoted(path));
        return CSound();
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
#endif
    if (fd < 0) {
        Fail(error, "cannot open " + Quoted(path) + ": " + SystemReason(errno));
        return CSound();
    }
    struct Closer {
        int fd;
        ~Closer() {
#ifdef _WIN32
            _close(fd);
#else
            close(fd);
#endif
        }
    } closer{fd};
#ifdef _WIN32
    const bool regular = _fstat64(fd, &info) == 0 && (info.st_mode & _S_IFREG) != 0;
#else
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
#endif
    if (!regular) {
        Fail(error, "not a regular file " + Quoted(path));
        return CSound();
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxLoadFileBytes) {
        Fail(error, kTooLong);
        return CSound();
    }
    // Room for the size the file has now and one byte more, to see its end without growing; a
    // file that grows while it is read (or says it has no size, as some system files do) gets
    // more room by doubling, up to the limit.
    std::size_t room = static_cast<std::size_t>(info.st_size) + 1;
    std::unique_ptr<unsigned char, Free> bytes(static_cast<unsigned char*>(std::malloc(room)));
    if (bytes == nullptr) {
        Fail(error, kOutOfMemory);
        return CSound();
    }
    std::size_t size = 0;
    for (;;) {
        if (size == room) {
            if (room > kMaxLoadFileBytes) {
                Fail(error, kTooLong);
                return CSound();
            }
            const std::size_t more = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::uint64_t{room} * 2, kMaxLoadFileBytes + 1));
            void* grown = std::realloc(bytes.get(), more);
            if (grown == nullptr) {
                Fail(error, kOutOfMemory);
                return CSound();
            }
            bytes.release();
            bytes.reset(static_cast<unsigned char*>(grown));
            room = more;
        }
        const std::size_t want = std::min<std::size_t>(room - size, std::size_t{1} << 30);
#ifdef _WIN32
        const int got = _read(fd, bytes.get() + size, static_cast<unsigned>(want));
#else
        const ssize_t got = read(fd, bytes.get() + size, want);
#endif
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(error, "cannot read " + Quoted(path) + ": " + SystemReason(errno));
            return CSound();
        }
        if (got == 0) {
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    return LoadMemory(bytes.get(), size, error);
}
