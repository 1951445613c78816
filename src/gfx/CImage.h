#pragma once

#include <cstddef>
#include <memory>

#include "gfx/CCanvas.h"
#include "gfx/CColor.h"

// A width x height picture in memory, row by row from the top with no gap between rows, which it
// owns and frees itself. Copying copies the pixels; moving leaves the source 0 x 0.
class CImage {
public:
    // The largest image: this many pixels in all (so that every pixel's index is an int).
    static constexpr long long kMaxPixels = 0x7FFFFFFF;

    // 0 x 0, no pixels.
    CImage() = default;
    // w x h pixels, each (0, 0, 0, 0): transparent black. A negative size, or more than kMaxPixels
    // pixels, ends the process with "Error in CImage::CImage : ...", status 1, as a failed SDL
    // call does; so does memory that cannot be had ("... : Out of memory").
    CImage(int w, int h);
    CImage(const CImage& other);
    CImage(CImage&& other) noexcept;
    CImage& operator=(const CImage& other);
    CImage& operator=(CImage&& other) noexcept;
    ~CImage() = default;

    int Width() const { return width; }
    int Height() const { return height; }
    CColor* Pixels() { return store.get(); }
    const CColor* Pixels() const { return store.get(); }

    // Per-pixel access. Nothing is checked: (x, y) must lie inside the image.
    void PutPixel(int x, int y, CColor c) { store[static_cast<std::size_t>(Index(x, y))] = c; }
    CColor GetPixel(int x, int y) const { return store[static_cast<std::size_t>(Index(x, y))]; }

    // A canvas over the image's pixels, clip the whole image, blend Copy. It stays valid while
    // the image lives and is neither assigned nor moved.
    CCanvas Canvas() { return CCanvas(store.get(), width, height); }

private:
    int width = 0;
    int height = 0;
    std::unique_ptr<CColor[]> store;

    static std::unique_ptr<CColor[]> Allocate(int w, int h);
    std::ptrdiff_t Index(int x, int y) const { return std::ptrdiff_t{y} * width + x; }
};
