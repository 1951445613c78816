// CImage's PNG load and save. The fixtures are written byte by byte from raw samples by the tests'
// own PNG writer (harness/PngWriter.h: zlib's compress and crc32, no PNG library); what each must
// decode to is worked out from the same samples by PNG's rules. Files go to a folder of their own
// under the system's temporary folder, removed at the end.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "draw/CCanvas.h"
#include "harness/CountedNew.h"
#include "harness/Files.h"
#include "harness/PngWriter.h"
#include "image/CImage.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "harness/Process.h"
#endif

namespace {

namespace fs = std::filesystem;
using harness::Bytes;
using harness::Chunk;
using harness::Expected;
using harness::Header;
using harness::kSignature;
using harness::Raw;
using harness::WritePng;

std::string Hex(CColor c) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(c.Argb()));
    return text;
}

// Every pixel of `got` equal to `want`, or the first that is not, with where it is.
::testing::AssertionResult SamePixels(const CImage& want, const CImage& got) {
    if (got.Width() != want.Width() || got.Height() != want.Height()) {
        return ::testing::AssertionFailure()
               << "size " << got.Width() << " x " << got.Height() << ", expected " << want.Width()
               << " x " << want.Height();
    }
    for (int y = 0; y < want.Height(); ++y) {
        for (int x = 0; x < want.Width(); ++x) {
            if (got.GetPixel(x, y) != want.GetPixel(x, y)) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << Hex(got.GetPixel(x, y))
                       << ", expected " << Hex(want.GetPixel(x, y));
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The fixtures ----------------------------------------------------------------------------------

struct Case {
    const char* name;
    int type;
    int depth;
    int w;
    int h;
    bool interlaced;
    bool trns;
};

// 16-bit samples whose low byte decides the 8-bit value: round(v * 255 / 65535) gives 1, 254,
// 255, 0 where v >> 8 gives 0, 255, 255, 0.
constexpr std::uint32_t kLowByteDecides[] = {0x0081, 0xFF7E, 0xFF7F, 0x0080};

Raw MakeRaw(const Case& k, unsigned seed) {
    Raw raw;
    raw.type = k.type;
    raw.depth = k.depth;
    raw.w = k.w;
    raw.h = k.h;
    raw.interlaced = k.interlaced;
    const int ch = harness::Channels(k.type);
    const std::size_t pixels = static_cast<std::size_t>(k.w) * static_cast<std::size_t>(k.h);
    std::mt19937 random(seed);
    const std::uint32_t top = k.depth == 16 ? 0xFFFFu : (1u << k.depth) - 1;
    std::uint32_t entries = top + 1;
    if (k.type == 3) {
        entries = std::min<std::uint32_t>(entries, 13);  // a palette need not fill its depth
        for (std::uint32_t i = 0; i < entries; ++i) {
            raw.palette.push_back(CColor(static_cast<Uint32>(random())));
        }
        if (k.trns) {
            for (std::uint32_t i = 0; i + 1 < entries || i == 0;
                 ++i) {  // the last entry stays opaque
                raw.trnsAlpha.push_back(static_cast<std::uint8_t>(random()));
            }
            raw.trnsAlpha[0] = 0;
        }
    }
    raw.samples.resize(pixels * static_cast<std::size_t>(ch));
    for (std::uint32_t& s : raw.samples) {
        s = static_cast<std::uint32_t>(random()) % entries;
    }
    if (k.depth == 16) {
        for (std::size_t i = 0; i < raw.samples.size() && i < 4 * 4; ++i) {
            raw.samples[i] = kLowByteDecides[i % 4];
        }
    }
    if (k.trns && (k.type == 0 || k.type == 2) && pixels >= 3) {
        // Pixel 1 is the key; pixel 2 differs from it in its last sample's lowest bit only, which
        // at 16 bits is the low byte.
        raw.trnsKey.assign(&raw.samples[static_cast<std::size_t>(ch)],
                           &raw.samples[static_cast<std::size_t>(2 * ch)]);
        std::copy(raw.trnsKey.begin(), raw.trnsKey.end(),
                  &raw.samples[static_cast<std::size_t>(2 * ch)]);
        raw.samples[static_cast<std::size_t>(3 * ch - 1)] ^= 1;
    }
    return raw;
}

// clang-format off
const Case kCases[] = {
    // name                                   type depth  w   h  interlaced tRNS
    {"grey 1-bit",                              0,  1,   13,  3, false, false},
    {"grey 2-bit, key",                         0,  2,   11,  4, false, true},
    {"grey 4-bit, interlaced",                  0,  4,    9,  9, true,  false},
    {"grey 8-bit, key, interlaced",             0,  8,    5,  3, true,  true},
    {"grey 16-bit, key on all 16 bits",         0, 16,    7,  5, false, true},
    {"grey 16-bit, interlaced",                 0, 16,    9,  9, true,  false},
    {"RGB 8-bit",                               2,  8,    6,  4, false, false},
    {"RGB 8-bit, key",                          2,  8,    6,  4, false, true},
    {"RGB 8-bit, interlaced",                   2,  8,    5,  7, true,  false},
    {"RGB 16-bit, key on all 16 bits",          2, 16,    5,  3, true,  true},
    {"RGB 16-bit",                              2, 16,    4,  4, false, false},
    {"palette 1-bit, tRNS",                     3,  1,   17,  3, false, true},
    {"palette 2-bit",                           3,  2,    5,  3, true,  false},
    {"palette 4-bit, tRNS, interlaced",         3,  4,    9,  9, true,  true},
    {"palette 8-bit, tRNS",                     3,  8,   10,  6, false, true},
    {"grey and alpha 8-bit",                    4,  8,    5,  3, true,  false},
    {"grey and alpha 16-bit",                   4, 16,    6,  2, false, false},
    {"RGBA 8-bit",                              6,  8,    7,  5, false, false},
    {"RGBA 8-bit, interlaced 1 x 1",            6,  8,    1,  1, true,  false},
    {"RGBA 16-bit, interlaced",                 6, 16,    9,  9, true,  false},
    {"RGBA 8-bit, interlaced 2 x 9",            6,  8,    2,  9, true,  false},
};
// clang-format on

// A small valid file for the error tests: 5 x 3 RGBA with a palette-free tRNS-free header.
Bytes SmallPng() {
    return WritePng(MakeRaw({"small", 6, 8, 5, 3, false, false}, 7));
}

using harness::ReadFile;
using harness::WriteFile;

// A folder of the test's own, removed with what it holds at the end.
class Folder : public harness::Folder {
public:
    Folder() : harness::Folder("trisel-png-test-") {}
};

// Loads `png` from memory and expects failure with `reason`.
void ExpectFailure(const Bytes& png, const std::string& reason, const std::string& what) {
    std::string error;
    const CImage image = CImage::LoadMemory(png.data(), png.size(), &error);
    EXPECT_EQ(image.Width(), 0) << what;
    EXPECT_EQ(image.Height(), 0) << what;
    EXPECT_EQ(image.Pixels(), nullptr) << what;
    EXPECT_EQ(error, reason) << what;
}

// A whole chunk (length, type, data, CRC) of its own.
Bytes MakeChunk(const char* type, const Bytes& data) {
    Bytes chunk;
    Chunk(chunk, type, data);
    return chunk;
}

// `png` with `chunk` put before its first chunk of type `before`.
Bytes Insert(const Bytes& png, const char* before, const Bytes& chunk) {
    std::size_t at = kSignature.size();
    while (at + 8 <= png.size() && std::memcmp(&png[at + 4], before, 4) != 0) {
        at += 12 + (std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                    std::size_t{png[at + 2]} << 8 | png[at + 3]);
    }
    Bytes out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at), png.end());
    return out;
}

// `raw` deflated by zlib at its best.
Bytes Zlib(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

// Bytes of `text`, its terminating zero left out.
Bytes Text(const char* text, std::size_t n) {
    return Bytes(text, text + n);
}

// Decoding ----------------------------------------------------------------------------------------

TEST(PngLoad, EveryColourTypeAndDepthDecodesToTheRawSamplesByPngsRules) {
    unsigned seed = 1;
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        const Raw raw = MakeRaw(k, seed++);
        const Bytes png = WritePng(raw);
        std::string error = "untouched";
        const CImage got = CImage::LoadMemory(png.data(), png.size(), &error);
        EXPECT_TRUE(SamePixels(Expected(raw), got));
        EXPECT_EQ(error, "untouched");  // success leaves the reason alone
    }
}

const Case& Named(const std::string& what) {
    for (const Case& k : kCases) {
        if (what == k.name) {
            return k;
        }
    }
    throw std::invalid_argument("no case " + what);
}

TEST(PngLoad, TheFixturesHoldTheValuesTheirCasesAreAbout) {
    // A 16-bit sample whose rounding the low byte decides, and a 16-bit key that matches a
    // neighbour's high byte only: the expected pictures must show both, or the table above
    // would prove nothing about them.
    const Raw grey = MakeRaw(Named("grey 16-bit, key on all 16 bits"), 5);
    const CImage want = Expected(grey);
    EXPECT_EQ(want.GetPixel(0, 0), CColor(1, 1, 1, 255));  // 0x0081: not 0 as v >> 8
    EXPECT_EQ(want.GetPixel(1, 0).a, 0);                   // the key itself
    EXPECT_EQ(want.GetPixel(2, 0).a, 255);                 // the key but for the low byte
    EXPECT_EQ(grey.samples[1] >> 8, grey.samples[2] >> 8);
    const Raw rgb = MakeRaw(Named("RGB 16-bit"), 9);
    EXPECT_EQ(Expected(rgb).GetPixel(0, 0), CColor(1, 254, 255, 255));  // 0x0081 0xFF7E 0xFF7F
}

TEST(PngLoad, DataAfterIendIsIgnored) {
    const Raw raw = MakeRaw({"small", 2, 8, 4, 2, false, false}, 3);
    Bytes png = WritePng(raw);
    png.insert(png.end(), {'j', 'u', 'n', 'k', 0, 1, 2});
    EXPECT_TRUE(SamePixels(Expected(raw), CImage::LoadMemory(png.data(), png.size())));
}

TEST(PngLoad, AncillaryChunksAreSkippedWhateverTheirSizeAndNumber) {
    const Raw raw = MakeRaw({"small", 6, 8, 5, 3, false, false}, 7);
    const Bytes good = WritePng(raw);
    // More than the 16 MiB a chunk libspng keeps may take, once inflated where it is compressed.
    const Bytes large(std::size_t{17} << 20, 'a');
    Bytes many = good;
    for (int i = 0; i < 1001; ++i) {  // libspng keeps at most 1,000
        many = Insert(many, "IDAT", MakeChunk("tEXt", Text("k\0v", 3)));
    }
    Bytes text(large.size() + 2, 'a');  // keyword "k", then the text
    text[0] = 'k';
    text[1] = 0;
    Bytes ztxt = Text("k\0\0", 3);
    Bytes icc = Text("icc\0\0", 5);
    const Bytes deflated = Zlib(large);
    ztxt.insert(ztxt.end(), deflated.begin(), deflated.end());
    icc.insert(icc.end(), deflated.begin(), deflated.end());
    const struct {
        const char* what;
        Bytes png;
    } files[] = {
        {"1,001 tEXt chunks", many},
        {"a tEXt chunk of 17 MiB", Insert(good, "IDAT", MakeChunk("tEXt", text))},
        {"a zTXt chunk of 17 MiB inflated", Insert(good, "IDAT", MakeChunk("zTXt", ztxt))},
        {"an iCCP profile of 17 MiB inflated", Insert(good, "IDAT", MakeChunk("iCCP", icc))},
        {"an iTXt chunk after the image data",
         Insert(good, "IEND", MakeChunk("iTXt", Text("k\0\0\0\0\0text", 10)))},
        {"a gAMA chunk of the wrong size", Insert(good, "IDAT", MakeChunk("gAMA", {0, 1, 2}))},
        {"a chunk of a kind PNG does not know", Insert(good, "IDAT", MakeChunk("zzZz", {1, 2}))},
    };
    for (const auto& f : files) {
        std::string error = "untouched";
        EXPECT_TRUE(
            SamePixels(Expected(raw), CImage::LoadMemory(f.png.data(), f.png.size(), &error)))
            << f.what;
        EXPECT_EQ(error, "untouched") << f.what;
    }
}

TEST(PngLoad, WhatPngForbidsButLibpngRecoversFromLoadsAsLibpng) {
    // A palette of 2 entries in a 2-bit image: indexes 2 and 3 are past its end, opaque black.
    Raw palette;
    palette.type = 3;
    palette.depth = 2;
    palette.w = 4;
    palette.h = 1;
    palette.samples = {0, 1, 2, 3};
    palette.palette = {CColor(10, 20, 30, 255), CColor(40, 50, 60, 255)};
    palette.trnsAlpha = {99};
    CImage paletteWant(4, 1);
    paletteWant.PutPixel(0, 0, CColor(10, 20, 30, 99));
    paletteWant.PutPixel(1, 0, CColor(40, 50, 60, 255));
    paletteWant.PutPixel(2, 0, CColor(0, 0, 0, 255));
    paletteWant.PutPixel(3, 0, CColor(0, 0, 0, 255));

    // Each skipped tRNS chunk would make pixel 1 of its image transparent, were it read.
    const Raw rgb = MakeRaw({"rgb", 2, 8, 3, 2, false, false}, 41);
    Bytes rgbKey;
    for (std::size_t c = 3; c < 6; ++c) {
        rgbKey.insert(rgbKey.end(), {0, static_cast<unsigned char>(rgb.samples[c])});
    }
    const Raw rgba = MakeRaw({"rgba", 6, 8, 3, 2, false, false}, 42);
    Raw keyed = MakeRaw({"grey key", 0, 8, 4, 2, false, true}, 43);
    keyed.samples[0] = keyed.samples[1] ^ 1;  // only pixel 1 matches the key
    keyed.samples[2] = keyed.samples[1] ^ 2;
    const Raw grey = MakeRaw({"grey", 0, 8, 4, 2, false, false}, 44);
    const Bytes greyKey = {0, static_cast<unsigned char>(grey.samples[1])};
    Raw shortPalette = MakeRaw({"palette", 3, 8, 4, 2, false, false}, 45);
    shortPalette.palette.resize(2);
    for (std::uint32_t& v : shortPalette.samples) {
        v %= 2;
    }
    const struct {
        const char* what;
        Bytes png;
        CImage want;
    } files[] = {
        {"a palette index past the palette's end", WritePng(palette), paletteWant},
        {"tRNS of 4 bytes in an RGB image",
         Insert(WritePng(rgb), "IDAT", MakeChunk("tRNS", Bytes(rgbKey.begin(), rgbKey.end() - 2))),
         Expected(rgb)},
        {"tRNS in an RGBA image", Insert(WritePng(rgba), "IDAT", MakeChunk("tRNS", rgbKey)),
         Expected(rgba)},
        {"a second tRNS (the first one counts)",
         Insert(WritePng(keyed), "IDAT", MakeChunk("tRNS", {0, 0})), Expected(keyed)},
        {"tRNS after the image data", Insert(WritePng(grey), "IEND", MakeChunk("tRNS", greyKey)),
         Expected(grey)},
        {"tRNS longer than the palette",
         Insert(WritePng(shortPalette), "IDAT", MakeChunk("tRNS", {0, 0, 0})),
         Expected(shortPalette)},
    };
    for (const auto& f : files) {
        std::string error = "untouched";
        EXPECT_TRUE(SamePixels(f.want, CImage::LoadMemory(f.png.data(), f.png.size(), &error)))
            << f.what;
        EXPECT_EQ(error, "untouched") << f.what;
    }
    EXPECT_EQ(Expected(keyed).GetPixel(1, 0).a, 0);  // the first tRNS does count
}

TEST(PngLoad, AKeyOfFewerThan16BitsMatchesOnItsLowBits) {
    // PNG: a key's bits above the image's depth are masked off before it is used.
    const struct {
        const char* what;
        int type;
        int depth;
        std::vector<std::uint32_t> high;  // what the tRNS field holds above the depth's bits
    } rows[] = {
        {"grey 2-bit", 0, 2, {0xFFFC}},
        {"grey 8-bit", 0, 8, {0x0100}},
        {"RGB 8-bit", 2, 8, {0x1200, 0xAB00, 0x0100}},
    };
    unsigned seed = 50;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Raw raw = MakeRaw({row.what, row.type, row.depth, 6, 2, false, true}, seed++);
        const CImage want = Expected(raw);
        ASSERT_EQ(want.GetPixel(1, 0).a, 0);  // pixel 1 is the key
        for (std::size_t c = 0; c < raw.trnsKey.size(); ++c) {
            raw.trnsKey[c] |= row.high[c];
        }
        const Bytes png = WritePng(raw);
        EXPECT_TRUE(SamePixels(want, CImage::LoadMemory(png.data(), png.size())));
    }
}

// Failures ----------------------------------------------------------------------------------------

TEST(PngLoad, AFileThatCannotBeOpenedGivesTheSystemsReason) {
    Folder folder;
    const std::string missing = folder / "missing.png";
    std::string error;
    const CImage image = CImage::Load(missing.c_str(), &error);
    EXPECT_EQ(image.Width(), 0);
    EXPECT_EQ(error, "cannot open '" + missing + "': " + std::strerror(ENOENT));

    const std::string dir = folder.Path().u8string();
    EXPECT_EQ(CImage::Load(dir.c_str(), &error).Width(), 0);
    EXPECT_EQ(error, "cannot open '" + dir + "': " + std::strerror(EISDIR));

    const std::string empty = folder / "empty.png";
    WriteFile(empty, {});
    EXPECT_EQ(CImage::Load(empty.c_str(), &error).Width(), 0);
    EXPECT_EQ(error, "empty file");
    EXPECT_EQ(CImage::LoadMemory(nullptr, 0, &error).Width(), 0);
    EXPECT_EQ(error, "empty file");
    // No reason asked for: the failure is still only the empty image.
    EXPECT_EQ(CImage::Load(missing.c_str()).Width(), 0);
}

TEST(PngLoad, DamagedDataFailsWithItsReason) {
    const Bytes good = SmallPng();
    struct Damage {
        const char* what;
        std::size_t offset;  // the byte flipped
        const char* reason;
    };
    // IHDR's data starts at 16 (the width's low byte at 19), its CRC at 29; the first IDAT at 33.
    const std::size_t idatCrc = 33 + 8 + (std::size_t{good[35]} << 8 | good[36]);
    const Damage damages[] = {
        {"the signature", 0, "not a png file"},
        {"the signature's last byte", 7, "not a png file"},
        {"IHDR's CRC", 29, "damaged png file (bad checksum)"},
        {"IHDR's width (CRC no longer matches)", 19, "damaged png file (bad checksum)"},
        {"IDAT's CRC", idatCrc + 3, "damaged png file (bad checksum)"},
        {"IDAT's compressed data", 33 + 8 + 1, "damaged png file"},
        {"IEND's CRC", good.size() - 1, "damaged png file (bad checksum)"},
    };
    for (const Damage& d : damages) {
        Bytes png = good;
        png[d.offset] ^= 0x40;
        ExpectFailure(png, d.reason, d.what);
    }
    // A broken file that is not a PNG at all, shorter than a signature, or as long as one.
    ExpectFailure({'G', 'I', 'F'}, "not a png file", "three bytes of another format");
    ExpectFailure({'G', 'I', 'F', '8', '9', 'a', 1, 0}, "not a png file", "eight bytes of it");
    // An IHDR whose CRC is right but whose depth PNG does not allow.
    Bytes bad = kSignature;
    Chunk(bad, "IHDR", Header(2, 2, 3, 2, false));
    ExpectFailure(bad, "damaged png file", "RGB at 3 bits");

    // The zlib stream's Adler-32 one off, every CRC right.
    const Raw raw = MakeRaw({"small", 6, 8, 5, 3, false, false}, 7);
    Bytes rows;
    harness::Scanlines(raw, harness::kWhole, rows);
    Bytes stream = Zlib(rows);
    stream.back() ^= 1;
    Bytes adler = kSignature;
    Chunk(adler, "IHDR", Header(5, 3, 8, 6, false));
    Chunk(adler, "IDAT", stream);
    Chunk(adler, "IEND", {});
    ExpectFailure(adler, "damaged png file", "a wrong Adler-32");
    // What the skipped chunks still must be.
    const Bytes text = MakeChunk("tEXt", Text("k\0v", 3));
    Bytes longer = text;
    longer[0] = 0x80;  // a length of 2^31 and more
    Bytes number = text;
    number[6] = '1';
    Bytes idatAfterText = text;
    Chunk(idatAfterText, "IDAT", {0});
    const struct {
        const char* what;
        Bytes png;
    } files[] = {
        {"a text chunk before IHDR", Insert(good, "IHDR", text)},
        {"a chunk longer than PNG allows", Insert(good, "IDAT", longer)},
        {"a chunk type with a digit", Insert(good, "IDAT", number)},
        {"an IDAT chunk after a text chunk after the image data",
         Insert(good, "IEND", idatAfterText)},
    };
    for (const auto& f : files) {
        ExpectFailure(f.png, "damaged png file", f.what);
    }
}

TEST(PngLoad, ASkippedChunkIsStillCheckedForItsCrc) {
    for (const char* before : {"IDAT", "IEND"}) {
        Bytes text = MakeChunk("tEXt", Text("k\0v", 3));
        text.back() = static_cast<unsigned char>(text.back() + 1);
        ExpectFailure(Insert(SmallPng(), before, text), "damaged png file (bad checksum)",
                      std::string("a tEXt chunk before ") + before + " with its CRC one off");
    }
}

TEST(PngLoad, EveryPrefixOfAFileIsTruncated) {
    // With a skipped chunk before and after the image data, so that a cut anywhere in one shows.
    const Bytes text = MakeChunk("tEXt", Text("key\0some text", 13));
    const Bytes good = Insert(Insert(SmallPng(), "IDAT", text), "IEND", text);
    for (std::size_t n = 0; n < good.size(); ++n) {
        ExpectFailure(
            Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)),
            n == 0 ? "empty file" : "truncated png file",
            "cut after " + std::to_string(n) + " of " + std::to_string(good.size()) + " bytes");
    }
    EXPECT_EQ(CImage::LoadMemory(good.data(), good.size()).Width(), 5);
    // The same from a file, whose reads end the other way.
    Folder folder;
    const std::string path = folder / "cut.png";
    WriteFile(path, Bytes(good.begin(), good.end() - 1));
    std::string error;
    EXPECT_EQ(CImage::Load(path.c_str(), &error).Width(), 0);
    EXPECT_EQ(error, "truncated png file");
}

TEST(PngLoad, ImagesOverTheLimitsFailFromTheHeaderAlone) {
    struct Claim {
        std::uint32_t w, h;
        const char* reason;
    };
    // Each file is a header and nothing more: one that passes the limits is then cut short, one
    // that does not is refused before any pixel memory exists.
    const Claim claims[] = {
        {CImage::kMaxLoadSide + 1, 1, "image too large"},
        {1, CImage::kMaxLoadSide + 1, "image too large"},
        {8192, 8193, "image too large"},     // sides within the limit, 256 MiB of ARGB exceeded
        {8192, 8192, "truncated png file"},  // 256 MiB of ARGB exactly
        {0x7FFFFFFF, 0x7FFFFFFF, "image too large"},
        {CImage::kMaxLoadSide, 1, "truncated png file"},
        {1, CImage::kMaxLoadSide, "truncated png file"},
    };
    for (const Claim& c : claims) {
        Bytes png = kSignature;
        Chunk(png, "IHDR", Header(c.w, c.h, 8, 6, false));
        ExpectFailure(png, c.reason, std::to_string(c.w) + " x " + std::to_string(c.h));
    }
}

TEST(PngLoad, TheCallerSetsTheLimits) {
    EXPECT_EQ(CImage::LoadOptions().maxSide, CImage::kMaxLoadSide);
    EXPECT_EQ(CImage::LoadOptions().maxPixelBytes, CImage::kMaxLoadBytes);
    const Bytes png = SmallPng();  // 5 x 3: 60 bytes of ARGB
    const struct {
        int maxSide;
        std::size_t maxPixelBytes;
        bool loads;
    } limits[] = {
        {5, 60, true},  {4, 60, false},  {5, 59, false},
        {0, 60, false}, {-1, 60, false}, {CImage::kMaxLoadSide, CImage::kMaxLoadBytes, true},
    };
    Folder folder;
    const std::string path = folder / "small.png";
    WriteFile(path, png);
    for (const auto& l : limits) {
        const std::string what =
            std::to_string(l.maxSide) + " a side, " + std::to_string(l.maxPixelBytes) + " bytes";
        CImage::LoadOptions options;
        options.maxSide = l.maxSide;
        options.maxPixelBytes = l.maxPixelBytes;
        std::string error = "untouched";
        EXPECT_EQ(CImage::LoadMemory(png.data(), png.size(), &error, options).Width(),
                  l.loads ? 5 : 0)
            << what;
        EXPECT_EQ(error, l.loads ? "untouched" : "image too large") << what;
        error = "untouched";
        EXPECT_EQ(CImage::Load(path.c_str(), &error, options).Width(), l.loads ? 5 : 0) << what;
        EXPECT_EQ(error, l.loads ? "untouched" : "image too large") << what;
    }
}

// A w x h 1-bit grey PNG of zero rows, which deflate squeezes about as far as it goes, its image
// data in IDAT chunks of `chunk` bytes each.
Bytes ZeroPng(std::uint32_t w, std::uint32_t h, std::size_t chunk) {
    const Bytes stream = Zlib(Bytes(std::size_t{h} * (1 + (w + 7) / 8), 0));
    Bytes png = kSignature;
    Chunk(png, "IHDR", Header(w, h, 1, 0, false));
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        const auto end = static_cast<std::ptrdiff_t>(std::min(stream.size(), at + chunk));
        Chunk(png, "IDAT",
              Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at), stream.begin() + end));
    }
    Chunk(png, "IEND", {});
    return png;
}

TEST(PngLoad, AFileTooShortToHoldItsImageFailsBeforeAnyPixelMemory) {
    // 16384 x 4096 pixels, 256 MiB of ARGB, from 8.4 MB of rows in 8 KB; cut after four IDAT
    // chunks of 256 bytes, the 1,105 bytes that are left cannot hold the rows.
    const Bytes whole = ZeroPng(16384, 4096, 256);
    const Bytes cut(whole.begin(), whole.begin() + 8 + 25 + 4 * (12 + 256));
    ASSERT_EQ(cut.size(), 1105u);
    harness::largestAllocation = 0;
    ExpectFailure(cut, "truncated png file", "cut after four IDAT chunks");
    EXPECT_LT(harness::largestAllocation.load(), std::size_t{1} << 20);
    // A whole file squeezed as far as zlib goes is not taken for a cut one: 16384 x 1024 pixels
    // (64 MiB of ARGB) from 2 KB.
    const Bytes dense = ZeroPng(16384, 1024, 1 << 16);
    std::string error;
    const CImage image = CImage::LoadMemory(dense.data(), dense.size(), &error);
    ASSERT_EQ(image.Width(), 16384) << error;
    EXPECT_LT(dense.size(), 2200u);
    EXPECT_EQ(image.GetPixel(16383, 1023), CColor(0, 0, 0, 255));
}

#ifndef _WIN32
TEST(PngLoad, OnlyARegularFileIsReadAndAFifoIsNeverWaitedFor) {
    Folder folder;
    const std::string fifo = folder / "pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // In a child, bounded: a loader that opened the FIFO to read would wait for a writer forever.
    harness::Process child = harness::Process::Fork([&] {
        for (const std::string& path : {fifo, std::string("/dev/null")}) {
            std::string error;
            CImage::Load(path.c_str(), &error);
            std::printf("%s\n", error.c_str());
        }
    });
    ASSERT_TRUE(child.Wait(std::chrono::seconds(20))) << "Load waited on the FIFO";
    EXPECT_EQ(child.Output(), "cannot open '" + fifo +
                                  "': not a regular file\ncannot open '/dev/null': not a regular "
                                  "file\n");
}
#endif

// Saving ------------------------------------------------------------------------------------------

CImage RandomImage(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    CImage image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.PutPixel(x, y, CColor(static_cast<Uint32>(random())));
        }
    }
    image.PutPixel(0, 0, CColor(10, 20, 30, 0));  // transparent, colour kept
    image.PutPixel(1, 0, CColor(40, 50, 60, 255));
    return image;
}

TEST(PngSave, SaveThenLoadGivesTheSamePixelsAlphaIncluded) {
    Folder folder;
    const CImage image = RandomImage(37, 23, 11);
    const std::string path = folder / "bild-\xC3\xA4.png";  // a UTF-8 name
    std::string error;
    ASSERT_TRUE(image.Save(path.c_str(), &error)) << error;
    EXPECT_TRUE(SamePixels(image, CImage::Load(path.c_str(), &error))) << error;
    EXPECT_EQ(folder.Names(), std::set<std::string>{"bild-\xC3\xA4.png"});

    // Saving over an existing file replaces it.
    const CImage other = RandomImage(3, 2, 12);
    ASSERT_TRUE(other.Save(path.c_str(), &error)) << error;
    EXPECT_TRUE(SamePixels(other, CImage::Load(path.c_str())));
    EXPECT_EQ(folder.Names().size(), 1u);
}

TEST(PngSave, AFailedSaveLeavesTheOldFileWholeAndNoTemporaryFile) {
    Folder folder;
    const CImage good = RandomImage(4, 4, 21);
    const std::string goodPath = folder / "good.png";
    ASSERT_TRUE(good.Save(goodPath.c_str()));
    const Bytes goodBytes = ReadFile(goodPath);
    const CImage image = RandomImage(5, 5, 22);
    std::string error;

    // Into a folder that does not exist.
    const std::string nowhere = folder / "no-such-folder/shot.png";
    EXPECT_FALSE(image.Save(nowhere.c_str(), &error));
    EXPECT_EQ(error.rfind("cannot create a temporary file beside '" + nowhere + "': ", 0), 0u)
        << error;

    // Over a folder (one that is not empty, which a rename could not replace either).
    const std::string busy = folder / "busy.png";
    fs::create_directory(fs::u8path(busy));
    WriteFile(folder / "busy.png/inside", {1, 2, 3});
    EXPECT_FALSE(image.Save(busy.c_str(), &error));
    EXPECT_EQ(error.rfind("cannot replace '" + busy + "': ", 0), 0u) << error;

    // An empty image has no PNG.
    EXPECT_FALSE(CImage().Save(goodPath.c_str(), &error));
    EXPECT_EQ(error, "cannot save an empty image");

    EXPECT_EQ(folder.Names(), (std::set<std::string>{"busy.png", "good.png"}));
    EXPECT_EQ(ReadFile(goodPath), goodBytes);
    EXPECT_TRUE(fs::is_directory(fs::u8path(busy)));
}

#ifndef _WIN32
// What is at `path` itself (links not followed): "file", "link", "fifo", "device", "socket",
// "folder" or "nothing".
std::string Kind(const std::string& path) {
    struct stat info = {};
    if (lstat(path.c_str(), &info) != 0) {
        return "nothing";
    }
    if (S_ISREG(info.st_mode)) {
        return "file";
    }
    if (S_ISLNK(info.st_mode)) {
        return "link";
    }
    if (S_ISFIFO(info.st_mode)) {
        return "fifo";
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return "device";
    }
    return S_ISSOCK(info.st_mode) ? "socket" : "folder";
}

struct stat Stat(const std::string& path) {
    struct stat info = {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path << ": " << std::strerror(errno);
    return info;
}

std::string LinkText(const std::string& path) {
    char text[4096];
    const ssize_t n = readlink(path.c_str(), text, sizeof text);
    return n >= 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

TEST(PngSave, OnlyARegularFileIsReplaced) {
    Folder folder;
    const CImage image = RandomImage(3, 3, 61);
    const std::string fifo = folder / "fifo.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // A device of the test's own with /dev/null's numbers (root may make one), so that a save
    // that wrongly replaced it would harm nothing.
    const std::string device = folder / "device.png";
    const bool deviceMade = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const std::string socketPath = folder / "socket.png";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0) << std::strerror(errno);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    const std::string dir = folder / "folder.png";
    fs::create_directory(dir);
    const std::string link = folder / "link.png";
    ASSERT_EQ(symlink("fifo.png", link.c_str()), 0);
    const struct {
        const std::string& path;
        const char* kind;  // what is there, before and after
        std::string reason;
    } cases[] = {
        {fifo, "fifo", "not a regular file"},         {device, "device", "not a regular file"},
        {socketPath, "socket", "not a regular file"}, {dir, "folder", std::strerror(EISDIR)},
        {link, "link", "not a regular file"},  // to the FIFO
    };
    for (const auto& c : cases) {
        if (c.path == device && !deviceMade) {
            continue;  // not root: no device of the test's own
        }
        std::string error;
        EXPECT_FALSE(image.Save(c.path.c_str(), &error)) << c.kind;
        EXPECT_EQ(error, "cannot replace '" + c.path + "': " + c.reason);
        EXPECT_EQ(Kind(c.path), c.kind);
    }
    close(sock);
    EXPECT_EQ(Kind(fifo), "fifo");
    std::set<std::string> names = {"fifo.png", "socket.png", "folder.png", "link.png"};
    if (deviceMade) {
        names.insert("device.png");
    }
    EXPECT_EQ(folder.Names(), names);  // no temporary file left
}

TEST(PngSave, ALinkIsFollowedAndStays) {
    Folder folder;
    fs::create_directory(folder / "pictures");
    const std::string target = folder / "pictures/target.png";
    ASSERT_TRUE(RandomImage(2, 2, 70).Save(target.c_str()));
    const std::string relative = folder / "relative.png";  // -> pictures/target.png
    const std::string chain = folder / "chain.png";        // -> /.../relative.png
    const std::string dangling = folder / "dangling.png";  // -> pictures/new.png, not there yet
    ASSERT_EQ(symlink("pictures/target.png", relative.c_str()), 0);
    ASSERT_EQ(symlink(relative.c_str(), chain.c_str()), 0);
    ASSERT_EQ(symlink("pictures/new.png", dangling.c_str()), 0);
    const struct {
        const std::string& link;
        std::string file;  // what it leads to
    } cases[] = {
        {relative, target},
        {chain, target},
        {dangling, folder / "pictures/new.png"},
    };
    unsigned seed = 71;
    for (const auto& c : cases) {
        const std::string text = LinkText(c.link);
        const CImage image = RandomImage(3, 2, seed++);
        std::string error;
        ASSERT_TRUE(image.Save(c.link.c_str(), &error)) << c.link << ": " << error;
        EXPECT_EQ(Kind(c.link), "link") << c.link;
        EXPECT_EQ(LinkText(c.link), text) << c.link;
        EXPECT_EQ(Kind(c.file), "file") << c.file;
        EXPECT_TRUE(SamePixels(image, CImage::Load(c.file.c_str()))) << c.link;
    }
    // A loop of links leads nowhere.
    const std::string a = folder / "a.png";
    const std::string b = folder / "b.png";
    ASSERT_EQ(symlink("b.png", a.c_str()), 0);
    ASSERT_EQ(symlink("a.png", b.c_str()), 0);
    std::string error;
    EXPECT_FALSE(RandomImage(2, 2, 79).Save(a.c_str(), &error));
    EXPECT_EQ(error, "cannot replace '" + a + "': " + std::strerror(ELOOP));
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"pictures", "relative.png", "chain.png",
                                                     "dangling.png", "a.png", "b.png"}));
    std::set<std::string> pictures;
    for (const auto& entry : fs::directory_iterator(folder.Path() / "pictures")) {
        pictures.insert(entry.path().filename().string());
    }
    EXPECT_EQ(pictures, (std::set<std::string>{"target.png", "new.png"}));
}

TEST(PngSave, AReplacedFileKeepsItsModeAndANewOneGetsTheUmasksMode) {
    Folder folder;
    const mode_t before = umask(022);
    const struct {
        mode_t umask;
        mode_t old;  // 0: no file there before
        mode_t want;
    } cases[] = {
        {077, 0, 0600}, {027, 0, 0640},    {022, 0, 0644},    {002, 0, 0664},
        {000, 0, 0666}, {022, 0604, 0604}, {077, 0666, 0666}, {022, 0400, 0400},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = folder / ("file" + std::to_string(n++) + ".png").c_str();
        if (c.old != 0) {
            WriteFile(path, {1, 2, 3});
            ASSERT_EQ(chmod(path.c_str(), c.old), 0);
        }
        umask(c.umask);
        std::string error;
        EXPECT_TRUE(RandomImage(2, 2, 80).Save(path.c_str(), &error)) << error;
        EXPECT_EQ(Stat(path).st_mode & 07777, c.want)
            << "umask 0" << std::oct << c.umask << ", before 0" << c.old;
    }
    umask(before);
}

TEST(PngSave, AnotherUsersFileKeepsItsOwnerWhenRootSavesOverIt) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to give a file to another user";
    }
    Folder folder;
    const std::string path = folder / "theirs.png";
    WriteFile(path, {1, 2, 3});
    const uid_t nobody = 65534;
    ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0) << std::strerror(errno);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    const CImage image = RandomImage(4, 3, 90);
    std::string error;
    ASSERT_TRUE(image.Save(path.c_str(), &error)) << error;
    const struct stat info = Stat(path);
    EXPECT_EQ(info.st_uid, nobody);
    EXPECT_EQ(info.st_gid, nobody);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_TRUE(SamePixels(image, CImage::Load(path.c_str())));
}

TEST(PngSave, AReplacedFileIsANewOneAndItsOtherHardLinksKeepTheOldContent) {
    Folder folder;
    const std::string path = folder / "picture.png";
    const std::string other = folder / "other-name.png";
    ASSERT_TRUE(RandomImage(2, 2, 91).Save(path.c_str()));
    const Bytes old = ReadFile(path);
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0) << std::strerror(errno);
    const CImage image = RandomImage(3, 3, 92);
    ASSERT_TRUE(image.Save(path.c_str()));
    EXPECT_TRUE(SamePixels(image, CImage::Load(path.c_str())));
    EXPECT_EQ(ReadFile(other), old);
    EXPECT_NE(Stat(path).st_ino, Stat(other).st_ino);
    EXPECT_EQ(Stat(other).st_nlink, 1u);
}

TEST(PngSave, ANameAsLongAsTheSystemAllowsSaves) {
    Folder folder;
    const long most = pathconf(folder.Path().c_str(), _PC_NAME_MAX);
    ASSERT_GE(most, 23);
    const std::string name =
        std::string(static_cast<std::size_t>(std::min(most, 255L)) - 4, 'n') + ".png";
    const std::string path = folder / name.c_str();
    const CImage image = RandomImage(3, 3, 93);
    std::string error;
    ASSERT_TRUE(image.Save(path.c_str(), &error)) << error;
    EXPECT_TRUE(SamePixels(image, CImage::Load(path.c_str())));
    EXPECT_EQ(folder.Names(), std::set<std::string>{name});
}

TEST(PngSave, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    Folder folder;
    const std::string path = folder / "old.png";
    ASSERT_TRUE(RandomImage(2, 2, 94).Save(path.c_str()));
    const Bytes old = ReadFile(path);
    // In a child whose files may grow to 64 bytes: the PNG's first chunks are written, the rest
    // fails.
    harness::Process child = harness::Process::Fork([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool saved = RandomImage(64, 64, 95).Save(path.c_str(), &error);
        std::printf("%s %s\n", saved ? "saved" : "failed", error.c_str());
    });
    ASSERT_TRUE(child.Wait(std::chrono::seconds(20)));
    // The temporary file's name says what it is: .trisel-save-XXXXXX.tmp beside the target.
    const std::string out = child.Output();
    const std::string start = "failed cannot write '" + folder.Path().string() + "/";
    ASSERT_EQ(out.rfind(start, 0), 0u) << out;
    const std::regex rest(R"(\.trisel-save-[0-9A-Za-z]{6}\.tmp': )" +
                          std::string(std::strerror(EFBIG)) + "\n");
    EXPECT_TRUE(std::regex_match(out.substr(start.size()), rest)) << out;
    EXPECT_EQ(folder.Names(), std::set<std::string>{"old.png"});
    EXPECT_EQ(ReadFile(path), old);
}
#endif

TEST(PngSave, ACanvasIsCopiedWholeWhateverItsClip) {
    CImage source = RandomImage(6, 4, 31);
    CCanvas canvas = source.Canvas();
    canvas.SetClip(1, 1, 2, 2);
    const CImage copy(canvas);
    EXPECT_TRUE(SamePixels(source, copy));
    EXPECT_NE(copy.Pixels(), source.Pixels());
}

}  // namespace
