/*
 * Takes the length and the limits of the second byte from the lead byte, then folds in six bits
 * per further byte until the sequence is complete, a byte does not fit or the size runs out.
 */
#include "text/Utf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

Utf8Char DecodeUtf8(const char* text, std::size_t size) {
    const auto lead = static_cast<unsigned char>(text[0]);
    int length = 1;
    char32_t c = lead;
    unsigned char low = 0x80;  // the range of the next byte
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return Utf8Char{c, 1};
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0Fu;
        // E0 A0 80 is U+0800, the first to need three bytes; ED 9F BF is U+D7FF, the last before
        // the surrogates.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return Utf8Char{kReplacement, 1};  // a continuation byte or a lead byte no character has
    }
    int taken = 1;
    for (; taken < length && static_cast<std::size_t>(taken) < size; ++taken) {
        const auto next = static_cast<unsigned char>(text[taken]);
        if (next < low || next > high) {
            // Not counted in `taken`, so the caller can decode this byte again as a start.
            break;  // a NUL ends it here too
        }
        // For E2 82 AC, c goes 2, 82, 20AC in hex.
        c = (c << 6) | (next & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    return Utf8Char{taken == length ? c : kReplacement, taken};
}
