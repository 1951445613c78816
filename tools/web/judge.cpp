// trisel-web-judge depths PNG...
//   Prints one line per file, in the order given: the file, then the depth it shows exactly (0 to
//   5), "blank" when it is black all over, or "other" and what it shows instead.
// trisel-web-judge spokes PNG X Y
//   Exits with 0 when the file shows exactly the spokes example's picture for a pointer resting at
//   (X, Y) in the window; else prints how it differs and exits with 1.
//
// The browser's check (tools/web/check.mjs) hands it the pictures it took of the page's canvas, so
// that they are held to the same expectations as the desktop's: harness/Depths.h through
// harness::Classify, and harness/Spokes.h. Exits with 3 when a file cannot be read.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "harness/Picture.h"
#include "harness/Png.h"
#include "harness/Spokes.h"

namespace {

using namespace harness;

int Depths(int count, char** files) {
    for (int i = 0; i < count; ++i) {
        const Image image = ReadPng(files[i]);
        const int depth = Classify(image);
        if (depth >= 0) {
            std::printf("%s %d\n", files[i], depth);
        } else if (depth == kBlank) {
            std::printf("%s blank\n", files[i]);
        } else {
            std::printf("%s other: %s\n", files[i], Describe(image).c_str());
        }
    }
    return 0;
}

int Spokes(const char* file, int x, int y) {
    const std::string difference = Difference(ReadPng(file), ExpectedSpokes(Toward(x, y)).image);
    if (!difference.empty()) {
        std::printf("%s: not the spokes toward (%d, %d): %s\n", file, x, y, difference.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "depths") {
            return Depths(argc - 2, argv + 2);
        }
        if (mode == "spokes" && argc == 5) {
            return Spokes(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
        }
        std::fprintf(stderr, "usage: %s depths PNG... | spokes PNG X Y\n", argv[0]);
        return 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trisel-web-judge: %s\n", e.what());
        return 3;
    }
}
