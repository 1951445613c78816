#pragma once
// The sound tests' own file writers, independent of the kit's loaders. WAV files are put together
// chunk by chunk from raw sample words, so that a test can lay out any chunk order, size or
// header field it likes. Ogg files (made by oggenc) are taken apart into their pages and put
// back with each page's checksum recomputed (Ogg's CRC-32), so that a test can change a page's
// flags, granule position or contents and still hand over a file whose pages are whole and
// good. The sound tests and the sound fuzz target use them. Header only, the C++ library alone.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace harness {

using Bytes = std::vector<unsigned char>;

// `bytes` bytes of v, least significant first.
inline void PutLe(Bytes& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

inline std::uint32_t FloatBits(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

inline std::uint64_t DoubleBits(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// A RIFF chunk: its four-letter id, its size, its body, and the pad byte after an odd-sized body
// unless `pad` is false. `size` other than -1 is written in place of the body's true size.
inline Bytes WavChunk(const char* id, const Bytes& body, bool pad = true, long long size = -1) {
    Bytes out(id, id + 4);
    PutLe(out, size >= 0 ? static_cast<std::uint64_t>(size) : body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    if (pad && body.size() % 2 != 0) {
        out.push_back(0);
    }
    return out;
}

// The contents of a "fmt " chunk. Fields left at 0 take their usual values from the others.
struct WavFormat {
    std::uint16_t tag = 1;  // 1 PCM, 3 IEEE float (for an extensible file: its sub-format)
    std::uint16_t channels = 1;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 16;
    std::uint16_t blockAlign = 0;  // 0: channels x bits / 8
    bool extensible = false;       // WAVE_FORMAT_EXTENSIBLE, with `tag` in its GUID
    std::uint16_t validBits = 0;   // extensible: 0 means `bits`
    std::uint16_t cbSize = 22;     // extensible
    bool standardGuid = true;      // extensible: xxxxxxxx-0000-0010-8000-00aa00389b71
};

inline Bytes FormatBody(const WavFormat& f) {
    Bytes out;
    const unsigned align = f.blockAlign != 0 ? f.blockAlign : f.channels * f.bits / 8u;
    PutLe(out, f.extensible ? 0xFFFEu : f.tag, 2);
    PutLe(out, f.channels, 2);
    PutLe(out, f.rate, 4);
    PutLe(out, std::uint64_t{f.rate} * align, 4);
    PutLe(out, align, 2);
    PutLe(out, f.bits, 2);
    if (f.extensible) {
        PutLe(out, f.cbSize, 2);
        PutLe(out, f.validBits != 0 ? f.validBits : f.bits, 2);
        PutLe(out, f.channels == 2 ? 3u : 4u, 4);  // front left and right, or front centre
        PutLe(out, f.tag, 2);
        static const unsigned char kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        out.insert(out.end(), kTail, kTail + 14);
        if (!f.standardGuid) {
            out.back() ^= 0x01;
        }
    }
    return out;
}

// Sample words of `bytes` bytes each, as a data chunk's body holds them.
inline Bytes SampleWords(int bytes, const std::vector<std::uint64_t>& words) {
    Bytes out;
    for (std::uint64_t w : words) {
        PutLe(out, w, bytes);
    }
    return out;
}

// "RIFF", the size of what follows, "WAVE" and the chunks. `size` other than -1 is written in
// place of the true size.
inline Bytes Riff(const std::vector<Bytes>& chunks, long long size = -1) {
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks) {
        body.insert(body.end(), c.begin(), c.end());
    }
    Bytes out = {'R', 'I', 'F', 'F'};
    PutLe(out, size >= 0 ? static_cast<std::uint64_t>(size) : body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The plain file: "fmt " then "data" with `words` of f.bits / 8 bytes each.
inline Bytes Wav(const WavFormat& f, const std::vector<std::uint64_t>& words) {
    return Riff(
        {WavChunk("fmt ", FormatBody(f)), WavChunk("data", SampleWords(f.bits / 8, words))});
}

// Ogg pages ---------------------------------------------------------------------------------------

// Ogg's CRC-32: polynomial 0x04C11DB7, most significant bit first, from 0, no final XOR.
inline std::uint32_t OggCrc(const unsigned char* p, std::size_t n) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= static_cast<std::uint32_t>(p[i]) << 24;
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

// Where a page lies in a file: its first byte, its whole size, its segment count.
struct OggPage {
    std::size_t at = 0;
    std::size_t size = 0;
    std::size_t segments = 0;
    std::size_t Body() const { return at + 27 + segments; }  // where its body begins
};

// The whole pages from the file's first byte on, back to back, up to the first bytes that are
// not one (a page's header and body must be there whole; its checksum is not looked at).
inline std::vector<OggPage> OggPages(const Bytes& file) {
    std::vector<OggPage> pages;
    std::size_t at = 0;
    while (file.size() - at >= 27 && std::memcmp(&file[at], "OggS", 4) == 0) {
        const std::size_t segments = file[at + 26];
        if (file.size() - at < 27 + segments) {
            break;
        }
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) {
            body += file[at + 27 + i];
        }
        if (file.size() - at < 27 + segments + body) {
            break;
        }
        pages.push_back({at, 27 + segments + body, segments});
        at += 27 + segments + body;
    }
    return pages;
}

// Writes the right checksum into every whole page of the file.
inline void FixOggCrcs(Bytes& file) {
    for (const OggPage& p : OggPages(file)) {
        std::memset(&file[p.at + 22], 0, 4);
        const std::uint32_t crc = OggCrc(&file[p.at], p.size);
        for (int i = 0; i < 4; ++i) {
            file[p.at + 22 + static_cast<std::size_t>(i)] =
                static_cast<unsigned char>(crc >> (8 * i));
        }
    }
}

// A page holding the one packet `packet` (under 255 x 255 bytes), with header flags `flags`
// (2: first page of a stream, 4: last), its checksum right.
inline Bytes OggPageOf(const Bytes& packet, unsigned char flags, std::uint64_t granule,
                       std::uint32_t serial, std::uint32_t sequence) {
    Bytes page = {'O', 'g', 'g', 'S', 0, flags};
    PutLe(page, granule, 8);
    PutLe(page, serial, 4);
    PutLe(page, sequence, 4);
    PutLe(page, 0, 4);
    std::vector<unsigned char> lacing(packet.size() / 255, 255);
    lacing.push_back(static_cast<unsigned char>(packet.size() % 255));
    page.push_back(static_cast<unsigned char>(lacing.size()));
    page.insert(page.end(), lacing.begin(), lacing.end());
    page.insert(page.end(), packet.begin(), packet.end());
    FixOggCrcs(page);
    return page;
}

}  // namespace harness
