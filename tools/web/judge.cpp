// trisel-web-judge depths PNG...
//   Prints one line per file, in the order given: the file, then the depth it shows exactly (0 to
//   5), "blank" when it is black all over, or "other" and what it shows instead.
// trisel-web-judge spokes PNG X Y
//   Exits with 0 when the file shows exactly the spokes example's picture for a pointer resting at
//   (X, Y) in the window; else prints how it differs and exits with 1.
// trisel-web-judge sketch PNG COLOUR WIDTH MESSAGE [STROKE...]
//   Exits with 0 when the file shows exactly the sketch example's picture with the swatch and the
//   status text in palette colour COLOUR, the current width WIDTH in the status, MESSAGE on the
//   line under it ("" for none) and the strokes given, oldest first, each as
//   COLOUR:WIDTH:X,Y[:X,Y...] with its points where the pointer was, in the window (clamped as the
//   example clamps them); else prints how it differs and exits with 1.
// trisel-web-judge shapes PNG
//   Exits with 0 when the file shows exactly the shapes example's picture; else prints how it
//   differs and exits with 1.
//
// The browser's check (tools/web/check.mjs) hands it the pictures it took of the page's canvas, so
// that they are held to the same expectations as the desktop's: harness/Depths.h through
// harness::Classify, harness/Spokes.h, harness/Sketch.h and harness/Shapes.h. Exits with 3 when a
// file cannot be read or an argument is not understood.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/Picture.h"
#include "harness/Png.h"
#include "harness/Shapes.h"
#include "harness/Sketch.h"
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

// The whole of `text` as a number from `low` to `high`.
int Number(const std::string& text, int low, int high) {
    // Up to six digits after an optional minus sign: nothing std::stoi would skip or stop at.
    const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::string digits = text.substr(sign);
    const bool wellFormed = !digits.empty() && digits.size() <= 6 &&
                            digits.find_first_not_of("0123456789") == std::string::npos;
    const int n = wellFormed ? std::stoi(text) : low - 1;
    if (n < low || n > high) {
        throw std::invalid_argument("not a number from " + std::to_string(low) + " to " +
                                    std::to_string(high) + ": \"" + text + "\"");
    }
    return n;
}

// The parts of `text` between `separator`s.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (const char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// COLOUR:WIDTH:X,Y[:X,Y...]
sketch::Stroke ParseStroke(const std::string& text) {
    const std::vector<std::string> fields = Split(text, ':');
    if (fields.size() < 3) {
        throw std::invalid_argument("not a stroke: \"" + text + "\"");
    }
    sketch::Stroke stroke{Number(fields[0], 0, sketch::kColours - 1), Number(fields[1], 1, 9), {}};
    for (std::size_t i = 2; i < fields.size(); ++i) {
        const std::vector<std::string> xy = Split(fields[i], ',');
        if (xy.size() != 2) {
            throw std::invalid_argument("not a point: \"" + fields[i] + "\"");
        }
        constexpr int kFar = 100000;
        stroke.points.push_back(
            sketch::Model::Clamped(Number(xy[0], -kFar, kFar), Number(xy[1], -kFar, kFar)));
    }
    return stroke;
}

int Sketch(const char* file, int count, char** args) {
    sketch::Model model;
    model.colour = Number(args[0], 0, sketch::kColours - 1);
    model.width = Number(args[1], 1, 9);
    model.message = args[2];
    for (int i = 3; i < count; ++i) {
        model.strokes.push_back(ParseStroke(args[i]));
    }
    const std::string difference = Difference(ReadPng(file), model.Picture());
    if (!difference.empty()) {
        std::printf("%s: not the sketch expected: %s\n", file, difference.c_str());
        return 1;
    }
    return 0;
}

int Shapes(const char* file) {
    const std::string difference = Difference(ReadPng(file), shapes::Picture());
    if (!difference.empty()) {
        std::printf("%s: not the shapes: %s\n", file, difference.c_str());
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
        if (mode == "sketch" && argc >= 6) {
            return Sketch(argv[2], argc - 3, argv + 3);
        }
        if (mode == "shapes" && argc == 3) {
            return Shapes(argv[2]);
        }
        std::fprintf(stderr,
                     "usage: %s depths PNG... | spokes PNG X Y | "
                     "sketch PNG COLOUR WIDTH MESSAGE [STROKE...] | shapes PNG\n",
                     argv[0]);
        return 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trisel-web-judge: %s\n", e.what());
        return 3;
    }
}
