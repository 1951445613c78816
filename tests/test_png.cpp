// CImage's PNG load and save. The fixtures are written byte by byte from raw samples by the tests'
// own PNG writer (harness/PngWriter.h: zlib's compress and crc32, no PNG library); what each must
// decode to is worked out from the same samples by PNG's rules. Files go to a folder of their own
// under the system's temporary folder, removed at the end.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfx/CCanvas.h"
#include "gfx/CImage.h"
#include "harness/Files.h"
#include "harness/PngWriter.h"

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
    // A broken file that is not a PNG at all, shorter than a signature.
    ExpectFailure({'G', 'I', 'F'}, "not a png file", "three bytes of another format");
    // An IHDR whose CRC is right but whose depth PNG does not allow.
    Bytes bad = kSignature;
    Chunk(bad, "IHDR", Header(2, 2, 3, 2, false));
    ExpectFailure(bad, "damaged png file", "RGB at 3 bits");
}

TEST(PngLoad, EveryPrefixOfAFileIsTruncated) {
    const Bytes good = SmallPng();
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
        {8192, 8193, "image too large"},  // sides within the limit, 256 MiB of ARGB exceeded
        {0x7FFFFFFF, 0x7FFFFFFF, "image too large"},
        {CImage::kMaxLoadSide, 1, "truncated png file"},
        {1, CImage::kMaxLoadSide, "truncated png file"},
    };
    for (const Claim& c : claims) {
        Bytes png = kSignature;
        Chunk(png, "IHDR", Header(c.w, c.h, 8, 6, false));
        ExpectFailure(png, c.reason, std::to_string(c.w) + " x " + std::to_string(c.h));
    }
    // A text chunk larger than any chunk the decoder keeps.
    Bytes png = kSignature;
    Chunk(png, "IHDR", Header(1, 1, 8, 6, false));
    Bytes text(CImage::kMaxLoadChunkBytes + 1, 'a');
    text[0] = 'k';
    text[1] = 0;
    Chunk(png, "tEXt", text);
    ExpectFailure(png, "png chunk too large", "a huge tEXt chunk");
}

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

    // Over a folder that is not empty: the PNG is written, the rename fails.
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

TEST(PngSave, ACanvasIsCopiedWholeWhateverItsClip) {
    CImage source = RandomImage(6, 4, 31);
    CCanvas canvas = source.Canvas();
    canvas.SetClip(1, 1, 2, 2);
    const CImage copy(canvas);
    EXPECT_TRUE(SamePixels(source, copy));
    EXPECT_NE(copy.Pixels(), source.Pixels());
}

}  // namespace
