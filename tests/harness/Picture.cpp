/*
 * Recognises, builds and compares pictures of the window. Classify reduces a picture to its white
 * column ranges on kRow and looks them up in Depths(), while Drawn goes the other way, from the
 * table to pixels. Shrink undoes an integer scale first, so that a grab can be classified; its
 * empty image for a mixed block then counts as kNoMatch, being 0 x 0. Describe and Difference put
 * into words what did not match.
 */
#include "Picture.h"

#include <cstdio>
#include <sstream>

namespace harness {
namespace {

// The white ranges of row kRow, or false when the picture has any pixel that is neither black
// nor, on that row, white.
bool RowRanges(const Image& image, Ranges& ranges) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.At(x, y);
            if (p == kBlack) {
                continue;
            }
            if (y != kRow || p != kWhite) {
                return false;
            }
            // Columns come in rising order, so a white pixel either extends the last range or
            // opens a new one: white at 0, 1, 2 and 5 gives {0,2} and {5,5}. Neighbouring columns
            // never end up in separate ranges, which lets Classify compare with the table by ==.
            if (!ranges.empty() && ranges.back().second == x - 1) {
                ranges.back().second = x;
            } else {
                ranges.emplace_back(x, x);
            }
        }
    }
    return true;
}

std::string HexWord(std::uint32_t p) {
    std::ostringstream s;
    s << "0x" << std::hex << p;
    return s.str();
}

}  // namespace

int Classify(const Image& image) {
    // The ranges say nothing about size: without this check a black picture of any size would pass
    // as kBlank.
    if (image.width != kWindowWidth || image.height != kWindowHeight) {
        return kNoMatch;
    }
    Ranges ranges;
    if (!RowRanges(image, ranges)) {
        return kNoMatch;
    }
    if (ranges.empty()) {
        return kBlank;
    }
    for (const Depth& d : Depths()) {
        if (ranges == d.columns) {
            return d.depth;
        }
    }
    return kNoMatch;
}

Image Drawn(int depth) {
    Image image{kWindowWidth, kWindowHeight,
                std::vector<std::uint32_t>(kWindowWidth * kWindowHeight, kBlack)};
    // The depth is used directly as an index, so it must be 0 to 5, and the table must stay in
    // depth order.
    for (const auto& [from, to] : Depths()[static_cast<size_t>(depth)].columns) {
        for (int x = from; x <= to; ++x) {
            image.rgb[static_cast<size_t>(kRow * kWindowWidth + x)] = kWhite;
        }
    }
    return image;
}

Image Shrink(const Image& grab, int left, int top, int n, int w, int h) {
    Image part{w, h, {}};
    part.rgb.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = grab.At(left + n * x, top + n * y);
            for (int i = 0; i < n * n; ++i) {
                // i walks the block row by row: with n = 2, i = 3 is the offset (1, 1). At checks
                // no bounds, so the grab must hold the whole n * w by n * h area.
                if (grab.At(left + n * x + i % n, top + n * y + i / n) != p) {
                    return Image{};
                }
            }
            part.rgb.push_back(p);
        }
    }
    return part;
}

std::string Describe(const Image& image) {
    std::ostringstream s;
    s << image.width << "x" << image.height << "; row " << kRow << " white at";
    int shown = 0;
    std::string others;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.At(x, y);
            if (y == kRow && p == kWhite) {
                // A range opens where the left neighbour is not white and closes where the right
                // one is not, so a lone column 7 prints as 7-7. The edge tests come first because
                // At(x - 1, y) at x = 0 would not be a pixel of this row.
                if (x == 0 || image.At(x - 1, y) != kWhite) {
                    s << " " << x << "-";
                }
                if (x == image.width - 1 || image.At(x + 1, y) != kWhite) {
                    s << x;
                }
            } else if (p != kBlack && ++shown <= 5) {
                others += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" + HexWord(p);
            }
        }
    }
    if (shown > 0) {
        s << "; " << shown << " other pixels not black, first:" << others;
    }
    return s.str();
}

Image Strip(const std::vector<Image>& pictures, int half) {
    Image strip;
    if (pictures.empty()) {
        return strip;
    }
    strip.width = pictures.front().width;
    for (const Image& picture : pictures) {
        // With half = 2 each picture gives rows 238 to 241, four in all. The first picture sets
        // the width for every one, so the others must match it.
        for (int y = kRow - half; y < kRow + half; ++y) {
            for (int x = 0; x < strip.width; ++x) {
                strip.rgb.push_back(picture.At(x, y));
            }
        }
        strip.height += 2 * half;
    }
    return strip;
}

std::string Hex(std::uint32_t rgb) {
    char s[16];
    std::snprintf(s, sizeof s, "%06X", rgb);
    return s;
}

std::string Difference(const Image& seen, const Image& want) {
    if (seen.width != want.width || seen.height != want.height) {
        return "a " + std::to_string(seen.width) + "x" + std::to_string(seen.height) + " picture";
    }
    std::string first;
    int differ = 0;
    for (int y = 0; y < want.height; ++y) {
        for (int x = 0; x < want.width; ++x) {
            // The count goes up at every differing pixel, even after the five that are listed, so
            // the total is exact.
            if (seen.At(x, y) != want.At(x, y) && ++differ <= 5) {
                first += " (" + std::to_string(x) + "," + std::to_string(y) + ") " +
                         Hex(seen.At(x, y)) + " for " + Hex(want.At(x, y));
            }
        }
    }
    return differ == 0 ? "" : std::to_string(differ) + " pixels differ:" + first;
}

}  // namespace harness
