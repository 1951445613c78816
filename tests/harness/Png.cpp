/*
 * Converts between Image and PNG files through libpng, one row at a time. WritePng and ReadPng
 * follow the same course: open the file, create the two libpng structs, set the error jump, then
 * transfer the rows. The file closes itself on return or throw, but the structs have no owner, so
 * each way out destroys them by hand.
 */
#include "Png.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace harness {
namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// Opens `path` with fopen's `mode`. Throws std::runtime_error with `failure` when it cannot.
File Open(const std::string& path, const char* mode, const std::string& failure) {
    File file(std::fopen(path.c_str(), mode), &std::fclose);
    if (!file) {
        // A unique_ptr does not call its deleter on null, so fclose is never given a failed open.
        throw std::runtime_error(failure);
    }
    return file;
}

}  // namespace

void WritePng(const std::string& path, const Image& image) {
    const File file = Open(path, "wb", "cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // One test covers both failures, since info also stays null when png could not be created. The
    // destroy call accepts a null png.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("cannot start a PNG for " + path);
    }
    std::vector<png_byte> row(static_cast<size_t>(image.width) * 3);
    // libpng reports errors by longjmp; nothing with a destructor is created between here and
    // the end of the writing below.
    if (setjmp(png_jmpbuf(png))) {
        // Reached when a libpng call below fails and jumps back, with setjmp then returning
        // nonzero.
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write the PNG " + path);
    }
    png_init_io(png, file.get());
    png_set_compression_level(png, 9);
    // The header fields must be set before png_write_info, which writes them out. 8 bits of RGB is
    // what makes a row exactly width * 3 bytes.
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.At(x, y);
            const size_t i = static_cast<size_t>(x) * 3;
            // The casts keep the low 8 bits: 0x123456 becomes the bytes 0x12, 0x34, 0x56.
            row[i] = static_cast<png_byte>(p >> 16);
            row[i + 1] = static_cast<png_byte>(p >> 8);
            row[i + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

Image ReadPng(const std::string& path) {
    const File file = Open(path, "rb", "cannot read " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::runtime_error("cannot start reading the PNG " + path);
    }
    Image image;
    std::vector<png_byte> row;
    // As in WritePng: nothing with a destructor is created between here and the end of reading.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("cannot read the PNG " + path);
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    // Whatever the file holds, rows of 8-bit R, G, B come out.
    png_set_expand(png);
    // The expand call above turns palette entries into RGB and transparency data into an alpha
    // channel, which the strip below then removes.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    // Must follow the transformations and precede png_get_rowbytes, which then gives the size of a
    // converted row, not of one as stored in the file. The indexing by x * 3 below relies on that.
    png_read_update_info(png, info);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    row.resize(png_get_rowbytes(png, info));
    image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (size_t y = 0; y < static_cast<size_t>(image.height); ++y) {
        png_read_row(png, row.data(), nullptr);
        for (size_t x = 0; x < static_cast<size_t>(image.width); ++x) {
            const png_byte* p = &row[x * 3];
            image.rgb[y * static_cast<size_t>(image.width) + x] =
                static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 |
                p[2];
        }
    }
    // Reads on to the end of the PNG, so a file cut off after its last row can still fail through
    // the jump above.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

}  // namespace harness
