#pragma once

#include <cstddef>

// The kit's one UTF-8 decoder, shared by typed text (CSystem) and drawn text (CCanvas::Print).
// Not installed.

struct Utf8Char {
    char32_t code;  // the code point, U+FFFD for an ill-formed part, 0 for a NUL byte
    int length;     // the bytes it took, 1 ... 4
};

// The character that starts at `text`, reading at most `size` bytes (size >= 1). Well-formed
// sequences are those of Unicode's table: the lead byte sets the length and the range of the
// second byte, which leaves out overlong forms, surrogates and code points above U+10FFFF.
// Anything else gives U+FFFD for its maximal ill-formed part, as Unicode recommends: the longest
// start of a well-formed sequence there (one byte when the byte can start none), so that 80 80 80
// is three U+FFFD and E2 82 41 is U+FFFD, then 'A'. A NUL byte is never part of a sequence, so on
// zero-terminated text the decoder never reads past the terminator, whatever `size` says.
Utf8Char DecodeUtf8(const char* text, std::size_t size);
