#pragma once

#include <string>

#include "Picture.h"

namespace capture {

// Writes the picture as an 8-bit RGB PNG file. Throws std::runtime_error when it cannot.
void WritePng(const std::string& path, const Image& image);

}  // namespace capture
