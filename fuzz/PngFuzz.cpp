// libFuzzer target for CImage's PNG decoder: every input goes to CImage::LoadMemory. A failure
// must be the empty image with a reason; a success must lie within the decoder's limits, leave
// the reason alone, and have every pixel readable (each is read, so ASan sees a buffer that is
// too short). One decoded image in 32 of at most 64 x 64 pixels, picked by a hash of the input,
// is also saved to a temporary file and loaded back, and must come back the same.
//
// `trisel_png_fuzz --write-seeds DIR` writes the committed seed corpus (fuzz/corpus/png): small
// files of every colour type and bit depth, interlaced or not, with and without tRNS, made by the
// tests' own PNG writer (tests/harness/PngWriter.h), and one written by CImage::Save, whose
// encoder picks the scanline filters the writer never uses.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "FuzzSeeds.h"
#include "harness/PngWriter.h"
#include "image/CImage.h"

namespace {

[[noreturn]] void Broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "png invariant broken: %s (%s)\n", what, detail.c_str());
    std::abort();
}

std::uint32_t Hash(const std::uint8_t* data, std::size_t size) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) {
        h = (h ^ data[i]) * 16777619u;
    }
    return h;
}

void RoundTrip(const CImage& image) {
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("trisel-png-fuzz-" + std::to_string(std::random_device()()) + ".png"))
            .u8string();
    std::string error;
    if (!image.Save(path.c_str(), &error)) {
        Broken("a decoded image could not be saved", error);
    }
    const CImage back = CImage::Load(path.c_str(), &error);
    std::remove(path.c_str());
    if (back.Width() != image.Width() || back.Height() != image.Height() ||
        std::memcmp(back.Pixels(), image.Pixels(),
                    static_cast<std::size_t>(image.Width()) *
                        static_cast<std::size_t>(image.Height()) * sizeof(CColor)) != 0) {
        Broken("saved and loaded again, the image changed", error);
    }
}

void WriteSeeds(const char* dir) {
    struct Seed {
        int type, depth, w, h;
        bool interlaced;
        bool trns;
    };
    // clang-format off
    const Seed seeds[] = {
        {0, 1, 9, 3, false, false}, {0, 4, 5, 5, true, true},   {0, 16, 4, 3, false, true},
        {2, 8, 5, 3, true, true},   {2, 16, 3, 3, false, false}, {3, 2, 7, 2, false, true},
        {3, 8, 9, 9, true, true},   {4, 8, 3, 2, false, false},  {4, 16, 2, 2, true, false},
        {6, 8, 4, 4, false, false}, {6, 16, 9, 9, true, false},
    };
    // clang-format on
    std::mt19937 random(1);
    int n = 0;
    auto write = [&](const harness::Bytes& png) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/seed-%02d", dir, n++);
        fuzz::WriteFile(name, png);
    };
    for (const Seed& s : seeds) {
        harness::Raw raw;
        raw.type = s.type;
        raw.depth = s.depth;
        raw.w = s.w;
        raw.h = s.h;
        raw.interlaced = s.interlaced;
        const int ch = harness::Channels(s.type);
        const std::uint32_t entries = s.type == 3 ? 4u : (s.depth == 16 ? 0x10000u : 1u << s.depth);
        for (std::uint32_t i = 0; s.type == 3 && i < entries; ++i) {
            raw.palette.push_back(CColor(static_cast<Uint32>(random())));
            if (s.trns && i < 2) {
                raw.trnsAlpha.push_back(static_cast<std::uint8_t>(random()));
            }
        }
        raw.samples.resize(static_cast<std::size_t>(s.w * s.h * ch));
        for (std::uint32_t& v : raw.samples) {
            v = static_cast<std::uint32_t>(random()) % entries;
        }
        if (s.trns && s.type != 3) {
            raw.trnsKey.assign(raw.samples.begin(), raw.samples.begin() + ch);
        }
        write(harness::WritePng(raw));
    }
    CImage image(6, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            image.PutPixel(x, y, CColor(static_cast<Uint32>(random())));
        }
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s/seed-%02d", dir, n);
    std::string error;
    if (!image.Save(name, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
}

}  // namespace

// Besides libFuzzer's own options:
//   trisel_png_fuzz --write-seeds DIR   writes the seed corpus (see WriteSeeds())
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::Option(*argc, *argv, "--write-seeds", WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error = "untouched";
    const CImage image = CImage::LoadMemory(data, size, &error);
    const int w = image.Width();
    const int h = image.Height();
    if (w == 0 || h == 0) {
        if (w != 0 || h != 0 || image.Pixels() != nullptr) {
            Broken("a failed load left pixels", std::to_string(w) + " x " + std::to_string(h));
        }
        if (error.empty() || error == "untouched") {
            Broken("a failed load gave no reason", error);
        }
        return 0;
    }
    const std::string size_text = std::to_string(w) + " x " + std::to_string(h);
    if (error != "untouched") {
        Broken("a successful load changed the reason", error);
    }
    if (w > CImage::kMaxLoadSide || h > CImage::kMaxLoadSide ||
        static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * sizeof(CColor) >
            CImage::kMaxLoadBytes) {
        Broken("an image over the limits was loaded", size_text);
    }
    std::uint32_t sum = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            sum += image.GetPixel(x, y).Argb();
        }
    }
    volatile std::uint32_t sink = sum;
    (void)sink;
    if (w * h <= 64 * 64 && Hash(data, size) % 32 == 0) {
        RoundTrip(image);
    }
    return 0;
}
