#pragma once
// The row loops under glyph drawing: a row of mask bytes and 32-bit colours at a time, eight
// pixels to a step where SSE2 is there, each pixel's result depending only on its own old values.
// Internal to the glyph painter (glyphpainter.h) and the composed glyphs (glyphcomposed.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ruko::glyphdraw {

// floor(x / 255) for 0 <= x < 65535.
inline uint32_t Div255(uint32_t x)
{
    return (x + 1 + (x >> 8)) >> 8;
}

// Eight 16-bit lanes: the outline's mask accumulates a row of pixels at once.
using TLanes = uint16_t __attribute__((vector_size(16)));
constexpr size_t Lanes = 8;

// c × 255 / m, the colour weight of a stamp of coverage c that brought the mask to m.
inline const uint8_t* WeightTable()
{
    // Never destroyed, like every cache in static storage: an exit() from a library finds it whole.
    static const std::vector<uint8_t>& table = *new std::vector<uint8_t>([] {
        std::vector<uint8_t> t(65536, 0);
        for (uint32_t c = 0; c < 256; ++c)
            for (uint32_t m = 1; m < 256; ++m)
                t[c << 8 | m] = uint8_t(std::min<uint32_t>(255, c * 255 / m));
        return t;
    }());
    return table.data();
}

template <uint32_t M> inline uint32_t BlendField(uint32_t d, uint32_t s, uint32_t w)
{
    if constexpr (M == 0) {
        return 0;
    } else {
        constexpr int at = __builtin_ctz(M);
        const uint32_t dc = (d & M) >> at, sc = (s & M) >> at;
        return (Div255(dc * (255 - w) + sc * w) << at) & M;
    }
}

// (d × (255 − w) + s × w) / 255 per channel, truncated.
template <class F> inline uint32_t Blend(uint32_t d, uint32_t s, uint32_t w)
{
    return BlendField<F::RMask>(d, s, w) | BlendField<F::GMask>(d, s, w) | BlendField<F::BMask>(d, s, w);
}

#ifdef __SSE2__
inline __m128i Load8Bytes(const uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

inline void Store8Bytes(uint8_t* p, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

inline __m128i Select(__m128i pick, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(pick, a), _mm_andnot_si128(pick, b));
}

// Eight pixels' new mask bytes and 32-bit colours.
struct TGroup8
{
    __m128i Mask, Lo, Hi;
};

// A row of n >= 8 pixels (mask bytes and 32-bit colours or none) eight at a time: compute(i) gives
// group i's new values. Each pixel's result depends only on its own old values, so the last group
// may overlap the one before: it is computed before anything is stored, and stored last.
template <class Compute> void Rows8(size_t n, uint8_t* m, uint32_t* colour, Compute&& compute)
{
    auto store = [&](size_t i, const TGroup8& g) {
        Store8Bytes(m + i, g.Mask);
        if (!colour) return;
        __m128i* to = reinterpret_cast<__m128i*>(colour + i);
        _mm_storeu_si128(to, g.Lo);
        _mm_storeu_si128(to + 1, g.Hi);
    };
    const bool overlap = n % 8 != 0;
    TGroup8 last{};
    if (overlap) last = compute(n - 8);
    for (size_t i = 0; i + 8 <= n; i += 8)
        store(i, compute(i));
    if (overlap) store(n - 8, last);
}

// Rows8 where step(i, old mask bytes, pick) gives the group's new mask bytes and sets `pick` (a
// byte per pixel, 0 or 0xFF) where the colour becomes `value`.
template <class Step> void Groups8(size_t n, uint8_t* m, uint32_t* colour, uint32_t value, Step&& step)
{
    const __m128i solid = _mm_set1_epi32(int32_t(value));
    Rows8(n, m, colour, [&](size_t i) {
        TGroup8 g;
        __m128i pick;
        g.Mask = step(i, Load8Bytes(m + i), pick);
        if (colour) {
            const __m128i pick16 = _mm_unpacklo_epi8(pick, pick);
            const __m128i* from = reinterpret_cast<const __m128i*>(colour + i);
            g.Lo = Select(_mm_unpacklo_epi16(pick16, pick16), solid, _mm_loadu_si128(from));
            g.Hi = Select(_mm_unpackhi_epi16(pick16, pick16), solid, _mm_loadu_si128(from + 1));
        }
        return g;
    });
}

// Solid's row on 32-bit pixels: mask 255 and the colour `from` gives (or `value` without it)
// wherever there is coverage.
inline void SolidRow32(const uint8_t* c, uint8_t* m, uint32_t* colour, const uint32_t* from, uint32_t value,
                       size_t n)
{
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi8(-1);
    const __m128i solid = _mm_set1_epi32(int32_t(value));
    Rows8(n, m, colour, [&](size_t i) {
        const __m128i inked = _mm_xor_si128(_mm_cmpeq_epi8(Load8Bytes(c + i), zero), full);
        const __m128i inked16 = _mm_unpacklo_epi8(inked, inked);
        const __m128i* old = reinterpret_cast<const __m128i*>(colour + i);
        const __m128i* src = from ? reinterpret_cast<const __m128i*>(from + i) : nullptr; // no offset on null
        return TGroup8{_mm_or_si128(Load8Bytes(m + i), inked),
                       Select(_mm_unpacklo_epi16(inked16, inked16), from ? _mm_loadu_si128(src) : solid,
                              _mm_loadu_si128(old)),
                       Select(_mm_unpackhi_epi16(inked16, inked16), from ? _mm_loadu_si128(src + 1) : solid,
                              _mm_loadu_si128(old + 1))};
    });
}
#endif

// m := max(m, c) over a row: the mask of a glyph without outline, its colours written elsewhere.
[[gnu::always_inline]] inline void MaxRow(uint8_t* m, const uint8_t* c, size_t n)
{
#ifdef __SSE2__
    // The last group may overlap the one before: the maximum of a maximum changes nothing. It is
    // loaded before any store, as a load over bytes just stored waits for the store.
    if (n >= 16) {
        auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        auto store = [](uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
        const __m128i last = _mm_max_epu8(load(m + n - 16), load(c + n - 16));
        for (size_t i = 0; i + 16 <= n; i += 16)
            store(m + i, _mm_max_epu8(load(m + i), load(c + i)));
        store(m + n - 16, last);
        return;
    }
    if (n >= 8) {
        const __m128i first = _mm_max_epu8(Load8Bytes(m), Load8Bytes(c));
        const __m128i last = _mm_max_epu8(Load8Bytes(m + n - 8), Load8Bytes(c + n - 8));
        Store8Bytes(m, first);
        Store8Bytes(m + n - 8, last);
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i)
        m[i] = std::max(m[i], c[i]);
}

// Whether some byte is non-zero in both rows (not merely sharing a bit: 0x0A and 0xA0 meet).
inline bool AnyInBoth(const uint8_t* a, const uint8_t* b, size_t n)
{
#ifdef __SSE2__
    if (n >= 8) {
        // Per byte 0xFF where either is zero; all of them when the rows never meet.
        const __m128i zero = _mm_setzero_si128();
        auto apart = [&](__m128i x, __m128i y) {
            return _mm_or_si128(_mm_cmpeq_epi8(x, zero), _mm_cmpeq_epi8(y, zero));
        };
        __m128i all = _mm_set1_epi8(-1);
        size_t i = 0;
        for (; i + 16 <= n; i += 16)
            all = _mm_and_si128(all, apart(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
        for (; i + 8 <= n; i += 8)
            all = _mm_and_si128(all, apart(Load8Bytes(a + i), Load8Bytes(b + i)));
        if (i < n) all = _mm_and_si128(all, apart(Load8Bytes(a + n - 8), Load8Bytes(b + n - 8)));
        return _mm_movemask_epi8(all) != 0xFFFF;
    }
#endif
    for (size_t i = 0; i < n; ++i)
        if (a[i] && b[i]) return true;
    return false;
}

} // namespace ruko::glyphdraw
