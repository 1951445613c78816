/*
 * Writes an Image to disk through libpng, packing one row at a time into a reused buffer and
 * turning libpng's error jumps into exceptions.
 */
#include "Png.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace capture {

void WritePng(const std::string& path, const Image& image) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Covers a failure of either create call, since info stays null when png is null; the destroy
    // call accepts a null png.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("cannot start a PNG for " + path);
    }
    std::vector<png_byte> row(static_cast<size_t>(image.width) * 3);
    // libpng reports errors by longjmp; nothing with a destructor is created between here and
    // the end of the writing below.
    if (setjmp(png_jmpbuf(png))) {
        // Reached only by a jump out of a libpng call below; the throw then frees row and closes
        // the file.
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write the PNG " + path);
    }
    png_init_io(png, file.get());
    // 9 is zlib's strongest level: slower, but the pixels stay exact.
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.At(x, y);
            const size_t i = static_cast<size_t>(x) * 3;
            // Each cast keeps the low 8 bits, so 0x123456 is stored as 0x12, 0x34, 0x56.
            row[i] = static_cast<png_byte>(p >> 16);
            row[i + 1] = static_cast<png_byte>(p >> 8);
            row[i + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

}  // namespace capture
