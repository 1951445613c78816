#pragma once
// Bytes written as two lower-case hex digits each, for messages and for passing any bytes on a
// command line. Header only: the tests and tools/clip-probe include it.
#include <string>

namespace harness {

// Each byte of `bytes` as two hex digits, followed by `after`.
inline std::string HexBytes(const std::string& bytes, const char* after = "") {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
        hex += after;
    }
    return hex;
}

}  // namespace harness
