#include "draw/BlitSpans.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "draw/Pixels.h"

// Every formula here is one of CBlend's, and every channel is rounded as (v + 127) / 255 for v in
// 0 ... 255 * 255, computed as (t + (t >> 8)) >> 8 with t = v + 128: the same for every such v,
// and every intermediate value stays below 65536, so that 16-bit lanes hold it.
namespace {

using std::size_t;

// The plain version: a pixel 0xAARRGGBB as two words of two 16-bit lanes, 0x00RR00BB and
// 0x00AA00GG, so that one multiplication by a channel value weighs two channels.
constexpr Uint32 kLanes = 0x00FF00FFu;
constexpr Uint32 kHalf = 0x00800080u;  // the + 128 of the rounding, in each lane

// (t + (t >> 8)) >> 8 in each lane.
constexpr Uint32 Div255Lanes(Uint32 t) {
    return (t + (t >> 8 & kLanes)) >> 8 & kLanes;
}

constexpr Uint32 Div255(Uint32 v) {
    return (v + 128 + ((v + 128) >> 8)) >> 8;
}

Uint32 TintWord(Uint32 s, CColor t) {
    const Uint32 b = Div255((s & 0xFFu) * t.b);
    const Uint32 g = Div255((s >> 8 & 0xFFu) * t.g);
    const Uint32 r = Div255((s >> 16 & 0xFFu) * t.r);
    const Uint32 a = Div255((s >> 24) * t.a);
    return a << 24 | r << 16 | g << 8 | b;
}

template <CBlend kBlend>
Uint32 BlendWord(Uint32 s, Uint32 d) {
    const Uint32 a = s >> 24;
    if constexpr (kBlend == CBlend::Alpha) {
        const Uint32 rest = 255 - a;
        const Uint32 rb = Div255Lanes((s & kLanes) * a + (d & kLanes) * rest + kHalf);
        const Uint32 ag =
            Div255Lanes(((s >> 8 & 0xFFu) | 0x00FF0000u) * a + (d >> 8 & kLanes) * rest + kHalf);
        return rb | ag << 8;
    } else if constexpr (kBlend == CBlend::Add) {
        // A lane that passes 255 has its bit 8 set, which becomes a mask of the whole lane.
        const auto saturate = [](Uint32 v) {
            return (v | (v >> 8 & 0x00010001u) * 0xFFu) & kLanes;
        };
        const Uint32 rb = saturate(Div255Lanes((s & kLanes) * a + kHalf) + (d & kLanes));
        const Uint32 g = saturate(Div255Lanes((s >> 8 & 0xFFu) * a + kHalf) + (d >> 8 & 0xFFu));
        return rb | g << 8 | (d & 0xFF000000u);
    } else {
        return s;
    }
}

// kStep -1 reads from[0], from[-1], ...: the row mirrored.
template <CBlend kBlend, bool kTinted, bool kKeyed, int kStep>
void PlainSpan(CColor* to, const CColor* from, size_t count, const BlitInk& ink) {
    const Uint32 key = ink.key.Argb();
    for (size_t i = 0; i < count; ++i) {
        Uint32 s = LoadPixel(from + kStep * static_cast<std::ptrdiff_t>(i));
        if (kKeyed && s == key) {
            continue;
        }
        if constexpr (kTinted) {
            s = TintWord(s, ink.tint);
        }
        StorePixel(to + i, BlendWord<kBlend>(s, kBlend == CBlend::Copy ? 0 : LoadPixel(to + i)));
    }
}

void CopySpan(CColor* to, const CColor* from, size_t count, const BlitInk&) {
    if (count == 0) {
        return;  // the rows may then be null
    }
    std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), count * sizeof(CColor));
}

void PlainStretch(CColor* to, const CColor* from, size_t count, long long step, long long scale,
                  long long phase) {
    long long k = 0;
    for (size_t n = 0; n < count; ++n) {
        to[n] = from[k];
        if (++phase == scale) {
            phase = 0;
            k += step;
        }
    }
}

#if defined(__SSE2__)

// The SSE2 version: four pixels per step, each half of them unpacked to eight 16-bit lanes
// b, g, r, a, b, g, r, a.

__m128i LoadVector(const CColor* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const void*>(p)));
}

void StoreVector(CColor* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<void*>(p)), v);
}

// p[3], p[2], p[1], p[0].
__m128i LoadMirrored(const CColor* p) {
    return _mm_shuffle_epi32(LoadVector(p), 0x1B);
}

__m128i Div255Vector(__m128i v) {
    const __m128i t = _mm_add_epi16(v, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Each pixel's alpha in all four of its lanes.
__m128i AlphaLanes(__m128i h) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(h, 0xFF), 0xFF);
}

// Half a step: four pixels' worth of lanes of s (tinted already) over d.
template <CBlend kBlend>
__m128i BlendHalf(__m128i s, __m128i d) {
    const __m128i a = AlphaLanes(s);
    if constexpr (kBlend == CBlend::Alpha) {
        // Alpha's own lane takes s.a * 255: s's alpha lanes set to 255 before the product.
        const __m128i ink = _mm_or_si128(s, _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0));
        const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(255), a);
        return Div255Vector(_mm_add_epi16(_mm_mullo_epi16(ink, a), _mm_mullo_epi16(d, rest)));
    } else if constexpr (kBlend == CBlend::Add) {
        // The alpha lanes add 0; the packing that follows saturates the sums at 255.
        const __m128i rgb = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
        return _mm_add_epi16(_mm_and_si128(Div255Vector(_mm_mullo_epi16(s, a)), rgb), d);
    } else {
        return s;
    }
}

template <CBlend kBlend, bool kTinted, bool kKeyed, int kStep>
void VectorSpan(CColor* to, const CColor* from, size_t count, const BlitInk& ink) {
    const __m128i zero = _mm_setzero_si128();
    const CColor t = ink.tint;
    const __m128i tint = _mm_set_epi16(t.a, t.r, t.g, t.b, t.a, t.r, t.g, t.b);
    const __m128i key = _mm_set1_epi32(static_cast<int>(ink.key.Argb()));
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = kStep > 0 ? LoadVector(from + i) : LoadMirrored(from - i - 3);
        __m128i out = s;
        if constexpr (kTinted || kBlend != CBlend::Copy) {
            __m128i lo = _mm_unpacklo_epi8(s, zero);
            __m128i hi = _mm_unpackhi_epi8(s, zero);
            if constexpr (kTinted) {
                lo = Div255Vector(_mm_mullo_epi16(lo, tint));
                hi = Div255Vector(_mm_mullo_epi16(hi, tint));
            }
            if constexpr (kBlend != CBlend::Copy) {
                const __m128i d = LoadVector(to + i);
                lo = BlendHalf<kBlend>(lo, _mm_unpacklo_epi8(d, zero));
                hi = BlendHalf<kBlend>(hi, _mm_unpackhi_epi8(d, zero));
            }
            out = _mm_packus_epi16(lo, hi);
        }
        if constexpr (kKeyed) {
            const __m128i skip = _mm_cmpeq_epi32(s, key);
            out =
                _mm_or_si128(_mm_and_si128(skip, LoadVector(to + i)), _mm_andnot_si128(skip, out));
        }
        StoreVector(to + i, out);
    }
    if (i < count) {
        PlainSpan<kBlend, kTinted, kKeyed, kStep>(
            to + i, from + kStep * static_cast<std::ptrdiff_t>(i), count - i, ink);
    }
}

// Four source pixels from from[k] on, in the order a row reads them (step -1: from[k], from[k - 1],
// from[k - 2], from[k - 3]).
__m128i LoadFour(const CColor* from, long long k, long long step) {
    return step > 0 ? LoadVector(from + k) : LoadMirrored(from + k - 3);
}

void VectorStretch(CColor* to, const CColor* from, size_t count, long long step, long long scale,
                   long long phase) {
    if (scale != 2) {
        PlainStretch(to, from, count, step, scale, phase);
        return;
    }
    size_t n = 0;
    long long k = 0;
    if (phase != 0 && count > 0) {  // the second pixel of the first block
        to[n++] = from[k];
        k += step;
    }
    for (; n + 8 <= count; n += 8, k += 4 * step) {
        const __m128i v = LoadFour(from, k, step);
        StoreVector(to + n, _mm_unpacklo_epi32(v, v));
        StoreVector(to + n + 4, _mm_unpackhi_epi32(v, v));
    }
    if (n < count) {
        PlainStretch(to + n, from + k, count - n, step, scale, 0);
    }
}

#endif

template <CBlend kBlend, bool kTinted, bool kKeyed, int kStep>
BlitSpanFn Span(bool portable) {
#if defined(__SSE2__)
    if (!portable) {
        return VectorSpan<kBlend, kTinted, kKeyed, kStep>;
    }
#else
    static_cast<void>(portable);
#endif
    return PlainSpan<kBlend, kTinted, kKeyed, kStep>;
}

template <CBlend kBlend, int kStep>
BlitSpanFn SpanFor(const BlitInk& ink, bool portable) {
    if (ink.tinted) {
        return ink.keyed ? Span<kBlend, true, true, kStep>(portable)
                         : Span<kBlend, true, false, kStep>(portable);
    }
    return ink.keyed ? Span<kBlend, false, true, kStep>(portable)
                     : Span<kBlend, false, false, kStep>(portable);
}

template <int kStep>
BlitSpanFn SpanFor(const BlitInk& ink, bool portable) {
    switch (ink.blend) {
        case CBlend::Copy:
            if (kStep > 0 && !ink.tinted && !ink.keyed) {
                return CopySpan;
            }
            return SpanFor<CBlend::Copy, kStep>(ink, portable);
        case CBlend::Alpha:
            return SpanFor<CBlend::Alpha, kStep>(ink, portable);
        case CBlend::Add:
            return SpanFor<CBlend::Add, kStep>(ink, portable);
    }
    return CopySpan;
}

}  // namespace

BlitSpanFn BlitSpanFor(const BlitInk& ink, long long step, bool portable) {
    return step > 0 ? SpanFor<1>(ink, portable) : SpanFor<-1>(ink, portable);
}

void StretchRow(CColor* to, const CColor* from, size_t count, long long step, long long scale,
                long long phase, bool portable) {
#if defined(__SSE2__)
    if (!portable) {
        VectorStretch(to, from, count, step, scale, phase);
        return;
    }
#else
    static_cast<void>(portable);
#endif
    PlainStretch(to, from, count, step, scale, phase);
}

void BlitSpanRow(CColor* to, const CColor* from, size_t count, long long step, long long scale,
                 long long phase, const BlitInk& ink, bool portable) {
    if (scale == 1) {
        BlitSpanFor(ink, step, portable)(to, from, count, ink);
        return;
    }
    const BlitSpanFn span = BlitSpanFor(ink, 1, portable);
    if (span == CopySpan) {
        StretchRow(to, from, count, step, scale, phase, portable);
        return;
    }
    // Stretched a chunk at a time into memory of its own, then drawn from there.
    constexpr size_t kChunk = 256;
    CColor chunk[kChunk];
    long long k = 0;  // the source pixel the next chunk starts with
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(kChunk, count - done);
        StretchRow(chunk, from + k, n, step, scale, phase, portable);
        span(to + done, chunk, n, ink);
        done += n;
        const long long through = phase + static_cast<long long>(n);
        k += through / scale * step;
        phase = through % scale;
    }
}
