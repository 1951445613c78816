#pragma once

#include <string>

#include "Picture.h"

namespace harness {

// Writes the picture as an 8-bit RGB PNG file. Throws std::runtime_error when it cannot.
void WritePng(const std::string& path, const Image& image);

// Reads a PNG file of any colour type and bit depth as 8-bit RGB; alpha, if any, is dropped.
// Throws std::runtime_error when it cannot.
Image ReadPng(const std::string& path);

}  // namespace harness
