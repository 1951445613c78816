#pragma once

// UTF-8 text as Windows' wide characters, for the kit's file calls on Windows (its PNG and sound
// files). Not installed: the kit's own sources only.
#ifdef _WIN32
#include <windows.h>

#include <string>

// The UTF-8 `text` as Windows' wide characters; empty when it is not valid UTF-8.
inline std::wstring Widen(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                      static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        &wide[0], n);
    return wide;
}
#endif
