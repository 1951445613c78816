#include "draw/Pixels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "draw/Sanitizer.h"

// The C library's fills are vectorised and a plain loop of 32-bit stores is not (the build targets
// the baseline instruction set; GCC's -O2 leaves std::fill_n of pixels a loop of 32-bit stores,
// several times slower than wmemset). A colour of four equal bytes is a byte fill. Otherwise an
// array aligned for wchar_t, as every array new[] makes, takes the 32-bit wide-character fill where
// wchar_t is 32 bits wide; an array at any other address (a CColor needs no alignment, so a
// caller's may start at any byte) gets one block filled pixel by pixel and copied over the rest.
// AddressSanitizer checks memset and memcpy but not wmemset, so a sanitized build takes the block
// path for every address: a fill past the end of an array is then reported whatever its colour.
void FillPixels(CColor* to, std::size_t count, CColor c) {
    if (c.b == c.g && c.b == c.r && c.b == c.a) {
        std::memset(static_cast<void*>(to), c.b, count * sizeof(CColor));
        return;
    }
#ifndef TRISEL_ASAN
    if constexpr (sizeof(wchar_t) == sizeof(CColor)) {
        if (reinterpret_cast<std::uintptr_t>(to) % alignof(wchar_t) == 0) {
            std::wmemset(reinterpret_cast<wchar_t*>(to), static_cast<wchar_t>(c.Argb()), count);
            return;
        }
    }
#endif
    constexpr std::size_t kBlock = 1024;  // 4 KiB: stays in the first-level cache while copied
    const std::size_t block = std::min(count, kBlock);
    std::fill_n(to, block, c);
    for (std::size_t done = block; done < count; done += block) {
        std::memcpy(static_cast<void*>(to + done), static_cast<const void*>(to),
                    std::min(block, count - done) * sizeof(CColor));
    }
}

// The blends below split a pixel 0xAARRGGBB into two words of two 16-bit lanes each, 0x00RR00BB
// and 0x00AA00GG. Every intermediate value stays below 65536, so no lane carries into the next,
// and one multiplication does what two would.
namespace {

constexpr Uint32 kLanes = 0x00FF00FFu;

// (v + (v >> 8)) >> 8 in each lane: v / 255 rounded to nearest when v already holds the + 128.
constexpr Uint32 Div255Lanes(Uint32 v) {
    return (v + (v >> 8 & kLanes)) >> 8 & kLanes;
}

}  // namespace

// d = (s * a + d * (255 - a) + 127) / 255 per channel (alpha's s taken as 255), computed as
// (v + (v >> 8)) >> 8 with v = s * a + d * (255 - a) + 128, which is the same for every v up
// to 255 * 255 + 128.
void AlphaPixels(CColor* to, std::size_t count, CColor s) {
    const Uint32 a = s.a;
    const Uint32 rest = 255 - a;
    const Uint32 inkRB = (Uint32{s.r} << 16 | s.b) * a + 0x00800080u;
    const Uint32 inkAG = (Uint32{255} << 16 | s.g) * a + 0x00800080u;
    for (std::size_t i = 0; i < count; ++i) {
        const Uint32 d = LoadPixel(to + i);
        const Uint32 rb = Div255Lanes((d & kLanes) * rest + inkRB);
        const Uint32 ag = Div255Lanes((d >> 8 & kLanes) * rest + inkAG);
        StorePixel(to + i, rb | ag << 8);
    }
}

// d = min(255, (s * a + 127) / 255 + d) for red, green and blue; alpha kept. A lane that passes
// 255 has its bit 8 set, which becomes a mask of the whole lane.
void AddPixels(CColor* to, std::size_t count, CColor s) {
    const auto weigh = [&s](Uint8 c) { return (c * Uint32{s.a} + 127) / 255; };
    const Uint32 inkRB = weigh(s.r) << 16 | weigh(s.b);
    const Uint32 inkG = weigh(s.g);
    const auto saturate = [](Uint32 v) { return (v | (v >> 8 & 0x00010001u) * 0xFFu) & kLanes; };
    for (std::size_t i = 0; i < count; ++i) {
        const Uint32 d = LoadPixel(to + i);
        const Uint32 rb = saturate((d & kLanes) + inkRB);
        const Uint32 ag = (saturate((d >> 8 & kLanes) + inkG) & 0xFFu) | (d & 0xFF000000u) >> 8;
        StorePixel(to + i, rb | ag << 8);
    }
}
