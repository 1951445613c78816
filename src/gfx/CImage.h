#pragma once

#include <cstddef>
#include <memory>
#include <string>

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

    // A copy of the canvas's width x height pixels, row by row from its array; its clip plays no
    // part. So CImage(screen.Canvas()).Save("shot.png") saves what the screen shows. A canvas
    // without pixels (null `pixels`, as a screen's is before CreateBuffer) gives a 0 x 0 image, and
    // a negative width or height counts as 0; Save refuses such an image ("cannot save an empty
    // image").
    explicit CImage(const CCanvas& canvas);

    // PNG files ---------------------------------------------------------------------------------
    //
    // Load reads the PNG file at `path` (UTF-8), LoadMemory the PNG held in `size` bytes at
    // `data`. Every colour type and bit depth PNG allows (palette, grey, grey and alpha, RGB,
    // RGBA; 1, 2, 4, 8 and 16 bits), interlaced or not, gives straight ARGB, never premultiplied:
    // samples below 8 bits are scaled by 255 / (2^depth - 1), 16-bit samples become
    // round(v * 255 / 65535), a palette's entries are looked up and tRNS makes its pixels
    // transparent (a 16-bit key matches on all 16 bits). No gamma, colour profile or background
    // chunk changes a pixel. The file must be whole up to its IEND chunk; what follows IEND is
    // ignored.
    //
    // Failure never ends the process and prints nothing: the result is then a 0 x 0 image, and
    // *error (when error is not null) holds one of these reasons:
    //   "cannot open '<path>': <the system's reason>"   (Load: no such file, a directory, ...)
    //   "cannot read '<path>': <the system's reason>"
    //   "empty file"                                    (no bytes at all)
    //   "not a png file"                                (no PNG signature)
    //   "truncated png file"                            (cut short anywhere before IEND's end)
    //   "damaged png file (bad checksum)"               (a chunk's CRC does not match)
    //   "damaged png file"                              (anything else PNG does not allow)
    //   "image too large"                               (over the limits below)
    //   "png chunk too large"                           (an ancillary chunk over the limit)
    //   "out of memory"
    // The limits keep a hostile file from making the decoder allocate much: width and height at
    // most kMaxLoadSide each, the ARGB pixels at most kMaxLoadBytes, and any chunk libspng keeps
    // (text, profiles, ...) at most kMaxLoadChunkBytes, all of them together too. The size is
    // checked from the header, before any pixel memory is allocated.
    static constexpr int kMaxLoadSide = 16384;
    static constexpr std::size_t kMaxLoadBytes = std::size_t{256} << 20;  // 8192 x 8192 pixels
    static constexpr std::size_t kMaxLoadChunkBytes = std::size_t{16} << 20;
    static CImage Load(const char* path, std::string* error = nullptr);
    static CImage LoadMemory(const void* data, std::size_t size, std::string* error = nullptr);

    // Writes the image to `path` (UTF-8) as an 8-bit RGBA PNG, alpha included, so that Load gives
    // back the same pixels. The file is replaced whole or not at all: the PNG goes to a new file
    // beside it (`path`.tmp-XXXXXX, created exclusively), is flushed to the disk, then renamed
    // over `path`. On a POSIX system the file gets mode 0644. On failure the temporary file is
    // removed, an existing file at `path` is left as it was, nothing is printed, and the result
    // is false with the reason in *error (when error is not null):
    //   "cannot save an empty image"                            (0 x 0: a PNG has at least 1 x 1)
    //   "cannot create a temporary file beside '<path>': <the system's reason>"
    //   "cannot write '<temporary file>': <the system's reason>"
    //   "cannot replace '<path>': <the system's reason>"
    //   "cannot encode the image as png", "out of memory"
    bool Save(const char* path, std::string* error = nullptr) const;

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

    // Takes over w x h pixels already made (by the PNG decoder).
    CImage(int w, int h, std::unique_ptr<CColor[]> pixels) noexcept;
    static std::unique_ptr<CColor[]> Allocate(int w, int h);
    std::ptrdiff_t Index(int x, int y) const { return std::ptrdiff_t{y} * width + x; }
};
