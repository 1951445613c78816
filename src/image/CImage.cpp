/*
 * Makes, copies and moves an image's pixels. Constructors that need new pixels take them from one
 * allocator, which checks the size, and then fill them; a move only hands the store over. Width,
 * height and store change together, as the width locates each row.
 */
#include "image/CImage.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "sdl/CSDL.h"

std::unique_ptr<CColor[]> CImage::Allocate(int w, int h) {
    // The product is taken in 64 bits: 65536 x 32768 is 2147483648, one past the limit and too
    // large for an int.
    if (w < 0 || h < 0 || static_cast<long long>(w) * h > kMaxPixels) {
        sdl.SetError("the size must be 0 or more each way, and at most 2147483647 pixels in all");
        sdl.Fatal("CImage::CImage");
    }
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // A 0 x 5 image keeps its height but has a null store.
    if (count == 0) {
        return nullptr;
    }
    std::unique_ptr<CColor[]> pixels(new (std::nothrow) CColor[count]);
    if (pixels == nullptr) {
        sdl.OutOfMemory("CImage::CImage");
    }
    return pixels;
}

CImage::CImage(int w, int h) : width(w), height(h), store(Allocate(w, h)) {
    if (store != nullptr) {
        std::memset(static_cast<void*>(store.get()), 0,
                    static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * sizeof(CColor));
    }
}

CImage::CImage(const CImage& other)
    : width(other.width), height(other.height), store(Allocate(other.width, other.height)) {
    std::copy_n(other.store.get(), std::ptrdiff_t{width} * height, store.get());
}

// A view without pixels (a screen's canvas before CreateBuffer) has nothing to copy: 0 x 0.
CImage::CImage(const CView& view)
    : width(view.pixels != nullptr && view.pitch >= view.width ? std::max(view.width, 0) : 0),
      height(view.pixels != nullptr && view.pitch >= view.width ? std::max(view.height, 0) : 0),
      store(Allocate(width, height)) {
    for (int y = 0; y < height && width > 0; ++y) {
        // With width 3 and pitch 5, row 2 goes from offset 10 to offset 6.
        std::copy_n(view.pixels + std::ptrdiff_t{y} * view.pitch, width,
                    store.get() + std::ptrdiff_t{y} * width);
    }
}

CImage::CImage(CImage&& other) noexcept
    : width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0)),
      store(std::move(other.store)) {}

CImage& CImage::operator=(const CImage& other) {
    // The copy is complete before the move frees the old pixels, so both are briefly in memory.
    if (this != &other) {
        *this = CImage(other);
    }
    return *this;
}

CImage& CImage::operator=(CImage&& other) noexcept {
    // Moving an image onto itself keeps it: the old width is stored back after the zero.
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
    store = std::move(other.store);
    return *this;
}
