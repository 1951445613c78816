#pragma once
// A small PNG writer of the tests' own, independent of the kit's PNG library: zlib's compress and
// crc32 build the chunks (IHDR, PLTE, tRNS, IDAT, IEND) from raw samples of any colour type and
// bit depth, interlaced (Adam7) or not, with filter type 0 on every scanline. Expected() works
// out the straight ARGB picture the same samples stand for by PNG's rules. The PNG tests use both;
// the PNG fuzz target writes its seed files with them.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/CImage.h"

namespace harness {

using Bytes = std::vector<unsigned char>;

inline void Put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<unsigned char>(v >> shift));
    }
}

inline void Chunk(Bytes& png, const char* type, const Bytes& data) {
    Put32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, png.data() + start, static_cast<uInt>(png.size() - start));
    Put32(png, static_cast<std::uint32_t>(crc));
}

inline int Channels(int type) {
    switch (type) {
        case 0:
        case 3:
            return 1;
        case 4:
            return 2;
        case 2:
            return 3;
        default:
            return 4;
    }
}

// The raw picture: `samples` holds Channels(type) samples per pixel, row by row, each below
// 2^depth (palette indices for type 3).
struct Raw {
    int type = 0;
    int depth = 8;
    int w = 0;
    int h = 0;
    bool interlaced = false;
    std::vector<std::uint32_t> samples;
    std::vector<CColor> palette;          // type 3
    std::vector<std::uint8_t> trnsAlpha;  // type 3: alpha of the first entries
    std::vector<std::uint32_t> trnsKey;   // types 0 and 2: the transparent sample values
};

// Where sample c of pixel (x, y) is in raw.samples.
inline std::size_t SampleIndex(const Raw& raw, int x, int y, int c) {
    const auto w = static_cast<std::size_t>(raw.w);
    const auto ch = static_cast<std::size_t>(Channels(raw.type));
    return (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * ch +
           static_cast<std::size_t>(c);
}

// Adam7: pass p takes columns x0, x0 + dx, ... of rows y0, y0 + dy, ...
struct Pass {
    int x0, y0, dx, dy;
};
inline constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
inline constexpr Pass kWhole = {0, 0, 1, 1};

// The filtered (filter type 0) scanlines of the pixels that `pass` takes.
inline void Scanlines(const Raw& raw, const Pass& pass, Bytes& out) {
    const int ch = Channels(raw.type);
    for (int y = pass.y0; y < raw.h; y += pass.dy) {
        if (pass.x0 >= raw.w) {
            return;  // an empty pass has no scanlines at all
        }
        out.push_back(0);
        unsigned bits = 0;
        int used = 0;
        for (int x = pass.x0; x < raw.w; x += pass.dx) {
            for (int c = 0; c < ch; ++c) {
                const std::uint32_t v = raw.samples[SampleIndex(raw, x, y, c)];
                if (raw.depth == 16) {
                    out.push_back(static_cast<unsigned char>(v >> 8));
                    out.push_back(static_cast<unsigned char>(v));
                } else if (raw.depth == 8) {
                    out.push_back(static_cast<unsigned char>(v));
                } else {
                    bits = bits << raw.depth | v;
                    used += raw.depth;
                    if (used == 8) {
                        out.push_back(static_cast<unsigned char>(bits));
                        bits = 0;
                        used = 0;
                    }
                }
            }
        }
        if (used > 0) {
            out.push_back(static_cast<unsigned char>(bits << (8 - used)));
        }
    }
}

inline const Bytes kSignature = {137, 80, 78, 71, 13, 10, 26, 10};

inline Bytes Header(std::uint32_t w, std::uint32_t h, int depth, int type, bool interlaced) {
    Bytes ihdr;
    Put32(ihdr, w);
    Put32(ihdr, h);
    ihdr.push_back(static_cast<unsigned char>(depth));
    ihdr.push_back(static_cast<unsigned char>(type));
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(interlaced ? 1 : 0);
    return ihdr;
}

inline Bytes WritePng(const Raw& raw) {
    Bytes png = kSignature;
    Chunk(png, "IHDR",
          Header(static_cast<std::uint32_t>(raw.w), static_cast<std::uint32_t>(raw.h), raw.depth,
                 raw.type, raw.interlaced));
    if (raw.type == 3) {
        Bytes plte;
        for (CColor c : raw.palette) {
            plte.insert(plte.end(), {c.r, c.g, c.b});
        }
        Chunk(png, "PLTE", plte);
        if (!raw.trnsAlpha.empty()) {
            Chunk(png, "tRNS", Bytes(raw.trnsAlpha.begin(), raw.trnsAlpha.end()));
        }
    } else if (!raw.trnsKey.empty()) {
        Bytes trns;
        for (std::uint32_t v : raw.trnsKey) {
            trns.push_back(static_cast<unsigned char>(v >> 8));
            trns.push_back(static_cast<unsigned char>(v));
        }
        Chunk(png, "tRNS", trns);
    }
    Bytes filtered;
    if (raw.interlaced) {
        for (const Pass& p : kAdam7) {
            Scanlines(raw, p, filtered);
        }
    } else {
        Scanlines(raw, kWhole, filtered);
    }
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    Bytes idat(size);
    if (compress(idat.data(), &size, filtered.data(), static_cast<uLong>(filtered.size())) !=
        Z_OK) {
        return Bytes();  // no file: whatever reads it fails
    }
    idat.resize(size);
    // Two IDAT chunks where there is enough data: the image data may be split anywhere.
    const std::size_t half = idat.size() > 8 ? idat.size() / 2 : idat.size();
    Chunk(png, "IDAT", Bytes(idat.begin(), idat.begin() + static_cast<std::ptrdiff_t>(half)));
    if (half < idat.size()) {
        Chunk(png, "IDAT", Bytes(idat.begin() + static_cast<std::ptrdiff_t>(half), idat.end()));
    }
    Chunk(png, "IEND", {});
    return png;
}

// PNG's rules: the picture the raw samples stand for, in straight ARGB.
inline std::uint8_t Scale(std::uint32_t v, int depth) {
    if (depth == 16) {
        return static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
    }
    return static_cast<std::uint8_t>(v * 255 / ((1u << depth) - 1));
}

inline CImage Expected(const Raw& raw) {
    CImage image(raw.w, raw.h);
    const int ch = Channels(raw.type);
    for (int y = 0; y < raw.h; ++y) {
        for (int x = 0; x < raw.w; ++x) {
            const std::uint32_t* s = &raw.samples[SampleIndex(raw, x, y, 0)];
            const bool keyed = !raw.trnsKey.empty() && std::equal(s, s + ch, raw.trnsKey.begin());
            CColor c;
            switch (raw.type) {
                case 0:
                    c = CColor(Scale(s[0], raw.depth), Scale(s[0], raw.depth),
                               Scale(s[0], raw.depth), keyed ? 0 : 255);
                    break;
                case 2:
                    c = CColor(Scale(s[0], raw.depth), Scale(s[1], raw.depth),
                               Scale(s[2], raw.depth), keyed ? 0 : 255);
                    break;
                case 3:
                    c = raw.palette[s[0]];
                    c.a = s[0] < raw.trnsAlpha.size() ? raw.trnsAlpha[s[0]] : 255;
                    break;
                case 4:
                    c = CColor(Scale(s[0], raw.depth), Scale(s[0], raw.depth),
                               Scale(s[0], raw.depth), Scale(s[1], raw.depth));
                    break;
                default:
                    c = CColor(Scale(s[0], raw.depth), Scale(s[1], raw.depth),
                               Scale(s[2], raw.depth), Scale(s[3], raw.depth));
                    break;
            }
            image.PutPixel(x, y, c);
        }
    }
    return image;
}

}  // namespace harness
