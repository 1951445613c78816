#pragma once

#include <SDL.h>

// One pixel: four bytes in memory order blue, green, red, alpha. Read as a little-endian 32-bit
// word that is 0xAARRGGBB, SDL_PIXELFORMAT_ARGB8888, so a pixel array of CColor can be handed to
// SDL as it is. Passed and stored by value as one 32-bit word.
struct CColor {
    Uint8 b;
    Uint8 g;
    Uint8 r;
    Uint8 a;  // 255 = opaque

    // Opaque black.
    constexpr CColor() : b(0), g(0), r(0), a(255) {}
    // Opaque red, green, blue.
    constexpr CColor(Uint8 red, Uint8 green, Uint8 blue) : b(blue), g(green), r(red), a(255) {}
    // Note the argument order red, green, blue, alpha against the memory order.
    constexpr CColor(Uint8 red, Uint8 green, Uint8 blue, Uint8 alpha)
        : b(blue), g(green), r(red), a(alpha) {}
    // A packed 0xAARRGGBB word, stored unchanged, alpha included: a 0xRRGGBB literal gives alpha
    // 0, a colour that blends to nothing and saves as transparent. Rgb(0xRRGGBB) is the opaque
    // one. Not explicit: screen.Clear(0xFF000000u) works.
    constexpr CColor(Uint32 argb)
        : b(static_cast<Uint8>(argb)),
          g(static_cast<Uint8>(argb >> 8)),
          r(static_cast<Uint8>(argb >> 16)),
          a(static_cast<Uint8>(argb >> 24)) {}

    // The opaque colour of a packed 0xRRGGBB word (the bits above the low 24 are ignored):
    // CColor::Rgb(0xFF8000) is orange.
    static constexpr CColor Rgb(Uint32 rgb) { return CColor(rgb | 0xFF000000u); }

    // Named opaque colours (the primaries at full strength, the greys at a quarter, half and
    // three quarters) and transparent black, as CColor::White, CColor::Gray and so on.
    static const CColor Black, White, Red, Green, Blue, Yellow, Cyan, Magenta;
    static const CColor DarkGray, Gray, LightGray, Transparent;

    // The packed 0xAARRGGBB word.
    constexpr Uint32 Argb() const {
        return Uint32{a} << 24 | Uint32{r} << 16 | Uint32{g} << 8 | Uint32{b};
    }

    friend constexpr bool operator==(CColor x, CColor y) { return x.Argb() == y.Argb(); }
    friend constexpr bool operator!=(CColor x, CColor y) { return !(x == y); }
};

inline constexpr CColor CColor::Black = CColor(0, 0, 0);
inline constexpr CColor CColor::White = CColor(255, 255, 255);
inline constexpr CColor CColor::Red = CColor(255, 0, 0);
inline constexpr CColor CColor::Green = CColor(0, 255, 0);
inline constexpr CColor CColor::Blue = CColor(0, 0, 255);
inline constexpr CColor CColor::Yellow = CColor(255, 255, 0);
inline constexpr CColor CColor::Cyan = CColor(0, 255, 255);
inline constexpr CColor CColor::Magenta = CColor(255, 0, 255);
inline constexpr CColor CColor::DarkGray = CColor(64, 64, 64);
inline constexpr CColor CColor::Gray = CColor(128, 128, 128);
inline constexpr CColor CColor::LightGray = CColor(192, 192, 192);
inline constexpr CColor CColor::Transparent = CColor(0, 0, 0, 0);

static_assert(sizeof(CColor) == 4, "a CColor is one 32-bit pixel");
static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN,
              "the blue-green-red-alpha memory order is ARGB8888 only on little-endian machines");
