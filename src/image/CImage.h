#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "draw/CCanvas.h"
#include "draw/CColor.h"
#include "draw/CView.h"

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

    // A copy of the view's width x height pixels, row by row, each row read from its place at the
    // view's pitch. A canvas is such a view, its clip no part of it: so
    // CImage(screen.Canvas()).Save("shot.png") saves what the screen shows, and
    // CImage(canvas.Sub(x, y, w, h)) copies a part. A view without pixels (null `pixels`, as a
    // screen's is before CreateBuffer, or a pitch below the width) gives a 0 x 0 image, and a
    // negative width or height counts as 0; Save refuses such an image ("cannot save an empty
    // image").
    explicit CImage(const CView& view);

    // PNG files ---------------------------------------------------------------------------------
    //
    // Load reads the PNG file at `path` (UTF-8), LoadMemory the PNG held in `size` bytes at
    // `data`. Every colour type and bit depth PNG allows (palette, grey, grey and alpha, RGB,
    // RGBA; 1, 2, 4, 8 and 16 bits), interlaced or not, gives straight ARGB, never premultiplied:
    // samples below 8 bits are scaled by 255 / (2^depth - 1), 16-bit samples become
    // round(v * 255 / 65535), a palette's entries are looked up and tRNS makes its pixels
    // transparent (a 16-bit key matches on all 16 bits, a shorter one on its low bits, as PNG
    // says). A palette index past the palette's end gives opaque black, as libpng gives it (with
    // a warning). No gamma, colour profile or background chunk changes a pixel. The file must be
    // whole up to its IEND chunk; what follows IEND is ignored.
    //
    // Of the ancillary chunks only tRNS is read. Every other one (text, colour profile, gamma,
    // Exif, ...) is skipped once its CRC has been checked, whatever its size and number, and
    // costs no memory. A tRNS chunk PNG does not allow (the wrong size for the colour type, in an
    // image with an alpha channel, a second one, one after the image data) is skipped too, as
    // libpng skips it (with a warning). Everything else must be as PNG says: the signature, the
    // chunks' order and sizes, every chunk's CRC, the critical chunks' content, the zlib stream
    // and its Adler-32, the filters.
    //
    // Failure never ends the process and prints nothing: the result is then a 0 x 0 image, and
    // *error (when error is not null) holds one of these reasons:
    //   "cannot open '<path>': <the system's reason>"   (Load: no such file, a directory, ...)
    //   "cannot open '<path>': not a regular file"      (Load: a FIFO, a device, ...: never read)
    //   "cannot read '<path>': <the system's reason>"
    //   "empty file"                                    (no bytes at all)
    //   "not a png file"                                (no PNG signature)
    //   "truncated png file"                            (cut short anywhere before IEND's end,
    //                                                    or too short for its image: see below)
    //   "damaged png file (bad checksum)"               (a chunk's CRC does not match)
    //   "damaged png file"                              (anything else PNG does not allow,
    //                                                    but what is skipped as said above)
    //   "image too large"                               (over the options' limits)
    //   "out of memory"
    //
    // What a load may cost. An image wider or higher than maxSide, or whose ARGB pixels (4 bytes
    // each) are more than maxPixelBytes, fails from its header, before any pixel memory is taken.
    // So does one that the rest of the input is too short to hold, as "truncated png file":
    // deflate makes at most 1,032 bytes of one, so a whole file has at least 1/1,032 of the
    // image's filtered rows after its header. The pixels are allocated when the first row has
    // come. Hence a load, of a whole file or of one cut short, takes at most 33,024 bytes of pixel
    // memory a byte of input (1,032 bytes of rows, 8 pixels a byte at 1 bit, 4 bytes a pixel) and
    // never more than maxPixelBytes, beside a few rows and zlib's 32 KiB window. Its time goes
    // with the rows inflated and unfiltered, at most 1,032 bytes a byte of input and about twice
    // maxPixelBytes in all (16-bit RGBA), and with the pixels made. With the defaults, of the
    // files of at most 1 MiB tried, the slowest (8192 x 8192 16-bit RGBA, every row Paeth
    // filtered) took 2.6 s of CPU and 259 MiB, the costliest a byte (16384 x 4096 1-bit grey in
    // 8,225 bytes) 0.17 s and 259 MiB (docs/reliability.md); lower limits cost less in
    // proportion. Load reads a regular file as it is when opened: its size then is the input's.
    static constexpr int kMaxLoadSide = 16384;
    static constexpr std::size_t kMaxLoadBytes = std::size_t{256} << 20;  // 8192 x 8192 pixels
    // No longer a limit of anything: the ancillary chunks are skipped, not kept (above). Kept so
    // that code naming it still compiles; it goes with the next major version.
    static constexpr std::size_t kMaxLoadChunkBytes = std::size_t{16} << 20;
    struct LoadOptions {
        int maxSide = kMaxLoadSide;                 // width and height, each
        std::size_t maxPixelBytes = kMaxLoadBytes;  // width x height x 4, at most kMaxPixels x 4
    };
    static CImage Load(const char* path, std::string* error = nullptr);
    static CImage Load(const char* path, std::string* error, const LoadOptions& options);
    static CImage LoadMemory(const void* data, std::size_t size, std::string* error = nullptr);
    static CImage LoadMemory(const void* data, std::size_t size, std::string* error,
                             const LoadOptions& options);

    // Writes the image to `path` (UTF-8) as an 8-bit RGBA PNG, alpha included, so that Load gives
    // back the same pixels. The file is replaced whole or not at all: the PNG goes to a new file
    // in the folder of the file it replaces, `.trisel-save-XXXXXX.tmp` (XXXXXX random, created
    // exclusively), is flushed to the disk, then renamed over that file, and the folder is
    // flushed where the system allows. A crash during a save can leave that temporary file
    // behind; nothing else makes such names, so it can be deleted. The name is 23 bytes whatever
    // the target's is, so a target named as long as the system allows saves too.
    //
    // A symbolic link at `path` is followed (through any chain of links, relative ones from their
    // own folder): the file it leads to is replaced and the link stays; a link to nothing makes
    // the file it names. Only a regular file is replaced: a folder, device, FIFO or socket is left
    // as it is and the save fails. A file that is replaced keeps its permission bits (rwx for its
    // owner, group and others) and, where the saver may set them (root; or the group, to one of
    // the saver's own), its owner and group. Still it is a new file (a new inode): another hard
    // link to the old file keeps the old content. A new file gets mode 0666 less the umask, as
    // open() gives. On Windows only regular files are replaced too, without links, owners or
    // modes.
    //
    // On failure the temporary file is removed, an existing file at `path` is left as it was,
    // nothing is printed, and the result is false with the reason in *error (when error is not
    // null):
    //   "cannot save an empty image"                            (0 x 0: a PNG has at least 1 x 1)
    //   "cannot replace '<path>': not a regular file"           (a device, FIFO or socket)
    //   "cannot replace '<path>': <the system's reason>"        (a folder, a loop of links, ...)
    //   "cannot create a temporary file beside '<path>': <the system's reason>"
    //   "cannot write '<temporary file>': <the system's reason>"
    //   "cannot encode the image as png", "out of memory"
    bool Save(const char* path, std::string* error = nullptr) const;

    int Width() const { return width; }
    int Height() const { return height; }
    CColor* Pixels() { return store.get(); }
    const CColor* Pixels() const { return store.get(); }

    // Per-pixel access. Nothing is checked: (x, y) must lie inside the image.
    void PutPixel(int x, int y, CColor c) { store[static_cast<std::size_t>(Index(x, y))] = c; }
    CColor GetPixel(int x, int y) const { return store[static_cast<std::size_t>(Index(x, y))]; }

    // A canvas over the image's pixels, clip the whole image, blend Copy, pitch the width. It
    // stays valid while the image lives and is neither assigned nor moved.
    CCanvas Canvas() { return CCanvas(store.get(), width, height); }
    // The image's pixels as a read-only view (pitch the width), valid as long as Canvas() is:
    // what a blit takes, so canvas.Blit(image, x, y) draws the image. CView(image).Sub(...) is a
    // part of it, a sprite sheet's cell say.
    operator CView() const { return CView(store.get(), width, height); }

private:
    int width = 0;
    int height = 0;
    std::unique_ptr<CColor[]> store;

    // Takes over w x h pixels already made (by the PNG decoder).
    CImage(int w, int h, std::unique_ptr<CColor[]> pixels) noexcept;
    static std::unique_ptr<CColor[]> Allocate(int w, int h);
    std::ptrdiff_t Index(int x, int y) const { return std::ptrdiff_t{y} * width + x; }
};
