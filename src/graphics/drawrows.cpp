// Row kernels: channel arithmetic in 16-bit lanes. (255 - w) * d + w * s never exceeds 255 * 255,
// so each weighted sum fits its lane and the shift by 8 gives the floor exactly.
#include "graphics/drawrows.h"

#include "graphics/drawpixels.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace ruko::pixels {

namespace {

// Turns the mask value m into a blend weight. For example, with alpha 200 and m 128, Weighted
// gives (200 * 128) >> 8 = 100, while m 255 gives exactly 200 instead of (200 * 255) >> 8 = 199.
// Coverage at alpha 255 returns m unchanged. The default branch is where Add lands.
uint32_t MaskWeight(EMaskRule rule, uint32_t m, uint32_t alpha)
{
    switch (rule) {
    case EMaskRule::Copy:
        return m;
    case EMaskRule::Weighted:
        return m == 255 ? alpha : (alpha * m) >> 8;
    case EMaskRule::Coverage:
        return alpha == 255 ? m : m == 255 ? alpha : (alpha * m) >> 8;
    default:
        return (alpha * m) >> 8;
    }
}

// The scalar per-pixel rule that the vector paths reproduce. Add always goes through AddWeighted,
// even at weight 0. Copy at m 255 returns b exactly instead of Blend's floor at weight 255. Under
// the other rules, a weight of 0 returns a untouched.
template <class F> uint32_t MaskPixel(EMaskRule rule, uint32_t a, uint32_t b, uint32_t m, uint32_t alpha)
{
    const uint32_t w = MaskWeight(rule, m, alpha);
    if (rule == EMaskRule::Add) return AddWeighted<F>(a, b, w);
    if (rule == EMaskRule::Copy && m == 255) return b;
    return w == 0 ? a : Blend<F>(a, b, w);
}

// Copy maps to Copy, Blend to Weighted, and any other mode to Add. Coverage is never produced
// here; it reaches the kernels only from direct MaskRow32 or MaskRowSolid32 callers.
EMaskRule MaskRuleOf(EDrawMode mode)
{
    return mode == EDrawMode::Copy    ? EMaskRule::Copy
           : mode == EDrawMode::Blend ? EMaskRule::Weighted
                                      : EMaskRule::Add;
}

#ifdef __SSE2__

// Unpacking bytes against this register widens them to 16-bit lanes with zero high bytes.
const __m128i Zero = _mm_setzero_si128();

// Weighted sum of the 16-bit lanes of one pixel pair half: (d * iw + s * w) >> 8.
inline __m128i Mix16(__m128i d, __m128i s, __m128i w, __m128i iw)
{
    // A worked channel: d 100, s 200, w 128 (iw 127) gives 12700 + 25600 = 38300, and >> 8 gives
    // 149. The sum is at most 255 * 255, so the logical shift is exact even when the sum is past
    // the signed 16-bit range.
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, iw), _mm_mullo_epi16(s, w)), 8);
}

// Four pixels blended with per-lane weights (wl for pixels 0-1, wh for 2-3, each weight in the
// four lanes of its pixel); the top byte cleared.
inline __m128i Mix4(__m128i d, __m128i s, __m128i wl, __m128i wh)
{
    const __m128i all = _mm_set1_epi16(255);
    // unpacklo takes the bytes of pixels 0 and 1, and unpackhi those of pixels 2 and 3, so wl and
    // wh must carry those pixels' weights.
    const __m128i lo =
        Mix16(_mm_unpacklo_epi8(d, Zero), _mm_unpacklo_epi8(s, Zero), wl, _mm_sub_epi16(all, wl));
    const __m128i hi =
        Mix16(_mm_unpackhi_epi8(d, Zero), _mm_unpackhi_epi8(s, Zero), wh, _mm_sub_epi16(all, wh));
    // The results are already 0..255, so the saturating pack loses nothing. The AND zeroes each
    // pixel's top byte.
    return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
}

// floor(w * s / 256) per channel for four pixels.
inline __m128i Scale4(__m128i s, __m128i wl, __m128i wh)
{
    // w * s is at most 255 * 255, so it fits the lane and the shift gives the floor.
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, Zero), wl), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, Zero), wh), 8);
    return _mm_packus_epi16(lo, hi);
}

inline __m128i Select(__m128i keepA, __m128i a, __m128i b)
{
    // Lanes where keepA is all ones take a, and zero lanes take b. keepA must come from a compare,
    // so that every lane is all ones or all zeros.
    return _mm_or_si128(_mm_and_si128(keepA, a), _mm_andnot_si128(keepA, b));
}

inline __m128i Load(const uint32_t* p)
{
    // An unaligned load, because a row may begin at any pixel.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store(uint32_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// 15- and 16-bit pixels: eight to a register, each channel extracted into the pixel's own lane.
template <class F> struct TLanes16
{
    // Red sits above 5 bits of blue and 5 (15-bit) or 6 (16-bit) bits of green. GreenMax serves as
    // both the green field mask and the saturation limit in AddScaled8.
    static constexpr int RedShift = F::Format == 15 ? 10 : 11;
    static constexpr int GreenMax = F::Format == 15 ? 31 : 63;

    __m128i R, G, B;

    // Each channel lands in the low bits of its own pixel's 16-bit lane, so one weight per lane
    // applies to all three channels. The unused top bit of a 15-bit pixel is dropped here.
    explicit TLanes16(__m128i v)
        : R(_mm_and_si128(_mm_srli_epi16(v, RedShift), _mm_set1_epi16(31))),
          G(_mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(GreenMax))),
          B(_mm_and_si128(v, _mm_set1_epi16(31)))
    {
    }
    // No masking is done here, so each channel must already be within its field's range. The
    // 15-bit result keeps bit 15 at 0 because red is at most 31 shifted by 10.
    static __m128i Join(__m128i r, __m128i g, __m128i b)
    {
        return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, RedShift), _mm_slli_epi16(g, 5)), b);
    }
};

// Eight pixels blended with per-pixel weights w.
template <class F> inline __m128i Mix8(__m128i d, __m128i s, __m128i w)
{
    // Channels are at most 63, so 63 * 255 plus 63 * 0 stays within the lane.
    const __m128i iw = _mm_sub_epi16(_mm_set1_epi16(255), w);
    const TLanes16<F> dl(d), sl(s);
    auto mix = [&](__m128i dc, __m128i sc) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(dc, iw), _mm_mullo_epi16(sc, w)), 8);
    };
    return TLanes16<F>::Join(mix(dl.R, sl.R), mix(dl.G, sl.G), mix(dl.B, sl.B));
}

// min(max, d + floor(w * s / 256)) per channel of eight pixels.
template <class F> inline __m128i AddScaled8(__m128i d, __m128i s, __m128i w)
{
    const TLanes16<F> dl(d), sl(s);
    auto add = [&](__m128i dc, __m128i sc, int max) {
        // The sum is at most 63 + 63, so no lane overflows. The signed min against the field
        // maximum supplies the saturation.
        return _mm_min_epi16(_mm_add_epi16(dc, _mm_srli_epi16(_mm_mullo_epi16(sc, w), 8)),
                             _mm_set1_epi16(int16_t(max)));
    };
    return TLanes16<F>::Join(add(dl.R, sl.R, 31), add(dl.G, sl.G, TLanes16<F>::GreenMax),
                             add(dl.B, sl.B, 31));
}

inline __m128i Load8(const uint16_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store8(uint16_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

#endif

} // namespace

void BlendRow32(uint32_t* d, const uint32_t* s, int32_t n, uint32_t w)
{
    int32_t i = 0;
#ifdef __SSE2__
    // Every lane holds the same weight, so both halves of Mix4 take wv.
    const __m128i wv = _mm_set1_epi16(int16_t(w));
    // Eight pixels a round: two independent chains keep the multipliers busy.
    for (; i + 8 <= n; i += 8) {
        const __m128i d0 = Load(d + i), s0 = Load(s + i), d1 = Load(d + i + 4), s1 = Load(s + i + 4);
        const __m128i m0 = Mix4(d0, s0, wv, wv), m1 = Mix4(d1, s1, wv, wv);
        // Pixels equal in all 32 bits keep d exactly, matching the scalar rule that keeps d where
        // d == s.
        Store(d + i, Select(_mm_cmpeq_epi32(d0, s0), d0, m0));
        Store(d + i + 4, Select(_mm_cmpeq_epi32(d1, s1), d1, m1));
    }
    for (; i + 4 <= n; i += 4) {
        const __m128i dv = Load(d + i), sv = Load(s + i);
        Store(d + i, Select(_mm_cmpeq_epi32(dv, sv), dv, Mix4(dv, sv, wv, wv)));
    }
#endif
    // Finishes the fewer than four pixels left over, or the whole row when SSE2 is absent.
    for (; i < n; ++i)
        d[i] = Blend<F32>(d[i], s[i], w);
}

void AddRow32(uint32_t* d, const uint32_t* s, int32_t n, uint32_t w, bool keyed, uint32_t key)
{
    int32_t i = 0;
#ifdef __SSE2__
    // rgb zeroes the top byte after the saturating byte add, which also sums the top bytes.
    const __m128i wv = _mm_set1_epi16(int16_t(w)), rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i keyv = _mm_set1_epi32(int32_t(key));
    for (; i + 4 <= n; i += 4) {
        const __m128i dv = Load(d + i), sv = Load(s + i);
        // adds_epu8 clamps each byte at 255, which gives min(255, d + floor(w * s / 256)) per
        // channel.
        const __m128i sum = _mm_and_si128(_mm_adds_epu8(dv, Scale4(sv, wv, wv)), rgb);
        Store(d + i, keyed ? Select(_mm_cmpeq_epi32(sv, keyv), dv, sum) : sum);
    }
#endif
    for (; i < n; ++i)
        d[i] = keyed && s[i] == key ? d[i] : AddWeighted<F32>(d[i], s[i], w);
}

namespace {

#ifdef __SSE2__

// Four pixels of a masked row with their weights (wl, wh as Mix4 takes them) and, per pixel in
// 32-bit lanes, whether the weight is 0 and whether the mask is 255.
template <EMaskRule Rule>
inline __m128i MaskGroup4(__m128i av, __m128i bv, __m128i wl, __m128i wh, __m128i zero32, __m128i full32)
{
    if constexpr (Rule == EMaskRule::Add)
        return _mm_and_si128(_mm_adds_epu8(av, Scale4(bv, wl, wh)), _mm_set1_epi32(0x00FFFFFF));
    // Pixels with weight 0, and pixels already equal to the source, keep a.
    const __m128i keep = _mm_or_si128(zero32, _mm_cmpeq_epi32(av, bv));
    const __m128i result = Select(keep, av, Mix4(av, bv, wl, wh));
    // Under Copy, a mask of 255 takes b exactly rather than Mix4's floor at weight 255.
    if constexpr (Rule == EMaskRule::Copy) return Select(full32, bv, result);
    return result;
}

// The mask values of eight pixels turned into weights by the rule (alpha 255 under Coverage is
// taken by the caller as Copy's weights).
template <EMaskRule Rule> inline __m128i Weights8(__m128i m16, __m128i alphav, bool scaled)
{
    // Add always scales, giving weight floor(m * alpha / 256).
    if constexpr (Rule == EMaskRule::Add) return _mm_srli_epi16(_mm_mullo_epi16(m16, alphav), 8);
    // Copy, and Coverage at alpha 255 (scaled false), use the mask value itself as the weight.
    if (Rule == EMaskRule::Copy || !scaled) return m16;
    return Select(_mm_cmpeq_epi16(m16, _mm_set1_epi16(255)), alphav,
                  _mm_srli_epi16(_mm_mullo_epi16(m16, alphav), 8));
}

// The masked row with the rule fixed; `Solid` takes one source colour in place of b. Eight pixels
// a round share one mask load; clear groups are skipped and, under Copy, opaque ones copied.
template <EMaskRule Rule, bool Solid>
int32_t MaskRows32Narrow(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t colour,
                         const uint8_t* m, int32_t n, uint32_t alpha)
{
    const __m128i alphav = _mm_set1_epi16(int16_t(alpha)), solid = _mm_set1_epi32(int32_t(colour));
    // scaled is false for Copy, for Add, and for Coverage at alpha 255. Weights8 and the wide
    // kernel use it to skip the multiply.
    const bool scaled = Rule == EMaskRule::Weighted || (Rule == EMaskRule::Coverage && alpha != 255);
    int32_t i = 0;
    // Handles whole groups of eight only. It returns the count done, so the caller finishes the
    // remaining fewer than eight pixels.
    for (; i + 8 <= n; i += 8) {
        int64_t eight;
        // Reads the eight mask bytes as one integer, so 0 means every mask is 0 and -1 means every
        // mask is 255. memcpy makes the read independent of alignment.
        __builtin_memcpy(&eight, m + i, 8);
        if (eight == 0) {
            // When out is a, the pixels are already correct, so nothing is stored.
            if (out != a) {
                Store(out + i, Load(a + i));
                Store(out + i + 4, Load(a + i + 4));
            }
            continue;
        }
        // With Solid, b is never read, so it may be null.
        const __m128i b0 = Solid ? solid : Load(b + i), b1 = Solid ? solid : Load(b + i + 4);
        if (Rule == EMaskRule::Copy && eight == -1) {
            Store(out + i, b0);
            Store(out + i + 4, b1);
            continue;
        }
        // The eight mask bytes widened to one 16-bit lane per pixel.
        const __m128i m16 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(eight), Zero);
        const __m128i w16 = Weights8<Rule>(m16, alphav, scaled);
        // p0 holds weights 0-3 and p1 weights 4-7, each repeated twice. Unpacking each with itself
        // again gives four copies per pixel, the wl/wh layout that Mix4 takes. For example, w0..w7
        // becomes p0 = w0 w0 w1 w1 w2 w2 w3 w3, whose low unpack is w0 four times, then w1 four
        // times.
        const __m128i p0 = _mm_unpacklo_epi16(w16, w16), p1 = _mm_unpackhi_epi16(w16, w16);
        // z16 and f16 are 16-bit flags per pixel. Unpacking each with itself widens every flag to
        // cover its pixel's 32-bit lane, as MaskGroup4 expects.
        const __m128i z16 = _mm_cmpeq_epi16(w16, Zero), f16 = _mm_cmpeq_epi16(m16, _mm_set1_epi16(255));
        const __m128i a0 = Load(a + i), a1 = Load(a + i + 4);
        Store(out + i, MaskGroup4<Rule>(a0, b0, _mm_unpacklo_epi32(p0, p0), _mm_unpackhi_epi32(p0, p0),
                                        _mm_unpacklo_epi16(z16, z16), _mm_unpacklo_epi16(f16, f16)));
        Store(out + i + 4, MaskGroup4<Rule>(a1, b1, _mm_unpacklo_epi32(p1, p1), _mm_unpackhi_epi32(p1, p1),
                                            _mm_unpackhi_epi16(z16, z16), _mm_unpackhi_epi16(f16, f16)));
    }
    return i;
}

#if defined(__x86_64__) || defined(__i386__)
#define RUKO_WIDE_ROWS 1

// Compiles only the functions marked with it for AVX2. They must run only after
// WideRowsOnThisProcessor() returns true.
#define RUKO_AVX2 __attribute__((target("avx2")))

// The same eight pixels in one AVX2 register: each 128-bit half holds four, so the weights are
// spread to the channels of pixels 0, 1 (4, 5) and 2, 3 (6, 7) by byte shuffles.
template <EMaskRule Rule, bool Solid>
RUKO_AVX2 int32_t MaskRows32Wide(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t colour,
                                 const uint8_t* m, int32_t n, uint32_t alpha)
{
    const __m128i alphav = _mm_set1_epi16(int16_t(alpha));
    const __m256i solid = _mm256_set1_epi32(int32_t(colour)), zero = _mm256_setzero_si256();
    const __m256i all = _mm256_set1_epi16(255), rgb = _mm256_set1_epi32(0x00FFFFFF);
    // Inside each 128-bit half, bytes 0-1 and 2-3 are the weights of that half's first and second
    // pixel. Each is repeated over the four 16-bit lanes of its pixel's channels. spreadHi does
    // the same with bytes 4-7.
    const __m256i spreadLo = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 0, 1, 0, 1, 0,
                                              1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3);
    const __m256i spreadHi = _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7, 4, 5, 4, 5, 4,
                                              5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7);
    const bool scaled = Rule == EMaskRule::Weighted || (Rule == EMaskRule::Coverage && alpha != 255);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        int64_t eight;
        __builtin_memcpy(&eight, m + i, 8);
        __m256i* to = reinterpret_cast<__m256i*>(out + i);
        if (eight == 0) {
            if (out != a)
                _mm256_storeu_si256(to, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)));
            continue;
        }
        const __m256i bv = Solid ? solid : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        if (Rule == EMaskRule::Copy && eight == -1) {
            _mm256_storeu_si256(to, bv);
            continue;
        }
        const __m256i av = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m128i m8 = _mm_cvtsi64_si128(eight);
        const __m128i m16 = _mm_cvtepu8_epi16(m8);
        __m128i w16 = m16;
        // Add scales every mask. Weighted, and Coverage below alpha 255, take alphav where m is
        // 255 and the scaled value elsewhere, which is the same choice Weights8 makes with Select.
        if (Rule == EMaskRule::Add)
            w16 = _mm_srli_epi16(_mm_mullo_epi16(m16, alphav), 8);
        else if (Rule != EMaskRule::Copy && scaled)
            w16 = _mm_blendv_epi8(_mm_srli_epi16(_mm_mullo_epi16(m16, alphav), 8), alphav,
                                  _mm_cmpeq_epi16(m16, _mm_set1_epi16(255)));
        // The low half gets weights 0-7, of which the shuffles read 0-3. The high half gets
        // weights 4-7 in its low 64 bits, so the same shuffle indices give pixels 4-7 their
        // weights.
        const __m256i both = _mm256_set_m128i(_mm_unpackhi_epi64(w16, w16), w16);
        const __m256i wl = _mm256_shuffle_epi8(both, spreadLo), wh = _mm256_shuffle_epi8(both, spreadHi);
        const __m256i sl = _mm256_unpacklo_epi8(bv, zero), sh = _mm256_unpackhi_epi8(bv, zero);
        __m256i result;
        if constexpr (Rule == EMaskRule::Add) {
            const __m256i scaledS = _mm256_packus_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(sl, wl), 8),
                                                        _mm256_srli_epi16(_mm256_mullo_epi16(sh, wh), 8));
            result = _mm256_and_si256(_mm256_adds_epu8(av, scaledS), rgb);
        } else {
            const __m256i dl = _mm256_unpacklo_epi8(av, zero), dh = _mm256_unpackhi_epi8(av, zero);
            const __m256i lo =
                _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(dl, _mm256_sub_epi16(all, wl)),
                                                   _mm256_mullo_epi16(sl, wl)),
                                  8);
            const __m256i hi =
                _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(dh, _mm256_sub_epi16(all, wh)),
                                                   _mm256_mullo_epi16(sh, wh)),
                                  8);
            const __m256i mix = _mm256_and_si256(_mm256_packus_epi16(lo, hi), rgb);
            // Widens w16 to one 32-bit lane per pixel, so a weight of 0 can be tested per pixel
            // alongside the av == bv test.
            const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi32(_mm256_cvtepu16_epi32(w16), zero),
                                                 _mm256_cmpeq_epi32(av, bv));
            // blendv takes av wherever keep's lane is set. keep comes from compares, so each lane
            // is all ones or all zeros.
            result = _mm256_blendv_epi8(mix, av, keep);
            if constexpr (Rule == EMaskRule::Copy)
                result = _mm256_blendv_epi8(
                    result, bv, _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(m8), _mm256_set1_epi32(255)));
        }
        _mm256_storeu_si256(to, result);
    }
    return i;
}

bool WideRowsOnThisProcessor()
{
    // A function-local static, so the processor is queried only on the first call.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

#endif

template <EMaskRule Rule, bool Solid>
void MaskRows32(bool wide, uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t colour,
                const uint8_t* m, int32_t n, uint32_t alpha)
{
    int32_t i = 0;
#ifdef RUKO_WIDE_ROWS
    // The wide kernel leaves fewer than eight pixels, so the narrow kernel then returns 0 and only
    // the scalar tail runs.
    if (wide) i = MaskRows32Wide<Rule, Solid>(out, a, b, colour, m, n, alpha);
#else
    (void)wide;
#endif
#ifdef __SSE2__
    // With Solid, b is passed without an offset because it is never read.
    i += MaskRows32Narrow<Rule, Solid>(out + i, a + i, Solid ? b : b + i, colour, m + i, n - i, alpha);
#endif
    // Finishes the remaining pixels, or the whole row when SSE2 is absent.
    for (; i < n; ++i)
        out[i] = MaskPixel<F32>(Rule, a[i], Solid ? colour : b[i], m[i], alpha);
}

template <bool Solid>
void MaskRows32For(bool wide, uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t colour,
                   const uint8_t* m, int32_t n, EMaskRule rule, uint32_t alpha)
{
    // Turns the run-time rule into a template argument, so the row loops do not branch on it per
    // group.
    switch (rule) {
    case EMaskRule::Copy:
        return MaskRows32<EMaskRule::Copy, Solid>(wide, out, a, b, colour, m, n, alpha);
    case EMaskRule::Weighted:
        return MaskRows32<EMaskRule::Weighted, Solid>(wide, out, a, b, colour, m, n, alpha);
    case EMaskRule::Add:
        return MaskRows32<EMaskRule::Add, Solid>(wide, out, a, b, colour, m, n, alpha);
    case EMaskRule::Coverage:
        return MaskRows32<EMaskRule::Coverage, Solid>(wide, out, a, b, colour, m, n, alpha);
    }
}

} // namespace

bool WideRowsAvailable()
{
#ifdef RUKO_WIDE_ROWS
    return WideRowsOnThisProcessor();
#else
    return false;
#endif
}

void MaskRow32(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint8_t* m, int32_t n,
               EMaskRule rule, uint32_t alpha)
{
    // colour is passed as 0 because it is read only when Solid is true.
    MaskRows32For<false>(WideRowsAvailable(), out, a, b, 0, m, n, rule, alpha);
}

void MaskRowSolid32(uint32_t* d, uint32_t colour, const uint8_t* m, int32_t n, EMaskRule rule, uint32_t alpha)
{
    // out and a are both d, so the row is done in place. b is null because the colour stands on
    // the source side.
    MaskRows32For<true>(WideRowsAvailable(), d, d, nullptr, colour, m, n, rule, alpha);
}

void MaskRow32On(bool wide, uint32_t* out, const uint32_t* a, const uint32_t* b, const uint8_t* m, int32_t n,
                 EMaskRule rule, uint32_t alpha)
{
    // A wide request is honoured only when the processor supports AVX2; otherwise the SSE2 kernel
    // runs.
    MaskRows32For<false>(wide && WideRowsAvailable(), out, a, b, 0, m, n, rule, alpha);
}

void MaskRowSolid32On(bool wide, uint32_t* d, uint32_t colour, const uint8_t* m, int32_t n, EMaskRule rule,
                      uint32_t alpha)
{
    MaskRows32For<true>(wide && WideRowsAvailable(), d, d, nullptr, colour, m, n, rule, alpha);
}

namespace {

template <class F> void BlendRows16(uint16_t* d, const uint16_t* s, int32_t n, uint32_t w)
{
    int32_t i = 0;
#ifdef __SSE2__
    const __m128i wv = _mm_set1_epi16(int16_t(w));
    for (; i + 8 <= n; i += 8) {
        const __m128i dv = Load8(d + i), sv = Load8(s + i);
        // Equal 16-bit pixels are kept exactly, matching the scalar rule that keeps d where d ==
        // s.
        Store8(d + i, Select(_mm_cmpeq_epi16(dv, sv), dv, Mix8<F>(dv, sv, wv)));
    }
#endif
    for (; i < n; ++i)
        d[i] = uint16_t(Blend<F>(d[i], s[i], w));
}

template <class F>
void AddRows16(uint16_t* d, const uint16_t* s, int32_t n, uint32_t w, bool keyed, uint32_t key)
{
    // A key outside the pixel range matches nothing.
    keyed = keyed && key <= 0xFFFF;
    int32_t i = 0;
#ifdef __SSE2__
    // After the range check above, int16_t(key) holds the full key bit pattern.
    const __m128i wv = _mm_set1_epi16(int16_t(w)), keyv = _mm_set1_epi16(int16_t(key));
    for (; i + 8 <= n; i += 8) {
        const __m128i dv = Load8(d + i), sv = Load8(s + i);
        const __m128i sum = AddScaled8<F>(dv, sv, wv);
        // The key is compared against the whole 16-bit source pixel, including the top bit in
        // 15-bit rows.
        Store8(d + i, keyed ? Select(_mm_cmpeq_epi16(sv, keyv), dv, sum) : sum);
    }
#endif
    for (; i < n; ++i)
        d[i] = keyed && s[i] == key ? d[i] : uint16_t(AddWeighted<F>(d[i], s[i], w));
}

template <class F>
void MaskRows16(uint16_t* out, const uint16_t* a, const uint16_t* b, const uint8_t* m, int32_t n,
                EMaskRule rule, uint32_t alpha)
{
    int32_t i = 0;
#ifdef __SSE2__
    const __m128i alphav = _mm_set1_epi16(int16_t(alpha)), full = _mm_set1_epi16(255);
    for (; i + 8 <= n; i += 8) {
        int64_t eight;
        __builtin_memcpy(&eight, m + i, 8);
        // a is loaded before the zero test because the all-zero case may need to copy it into out.
        const __m128i av = Load8(a + i);
        if (eight == 0) {
            if (out != a) Store8(out + i, av);
            continue;
        }
        const __m128i bv = Load8(b + i);
        if (eight == -1 && rule == EMaskRule::Copy) {
            Store8(out + i, bv);
            continue;
        }
        const __m128i m16 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(eight), Zero);
        __m128i w16 = m16;
        // The same weight rules as Weights8, but chosen at run time for each group. Copy, and
        // Coverage at alpha 255, keep m as the weight.
        if (rule == EMaskRule::Weighted || (rule == EMaskRule::Coverage && alpha != 255))
            w16 = Select(_mm_cmpeq_epi16(m16, full), alphav, _mm_srli_epi16(_mm_mullo_epi16(m16, alphav), 8));
        else if (rule == EMaskRule::Add)
            w16 = _mm_srli_epi16(_mm_mullo_epi16(m16, alphav), 8);
        __m128i result;
        if (rule == EMaskRule::Add)
            result = AddScaled8<F>(av, bv, w16);
        else {
            const __m128i keep = _mm_or_si128(_mm_cmpeq_epi16(w16, Zero), _mm_cmpeq_epi16(av, bv));
            result = Select(keep, av, Mix8<F>(av, bv, w16));
            // Under Copy, a mask of 255 takes b exactly rather than Mix8's floor.
            if (rule == EMaskRule::Copy) result = Select(_mm_cmpeq_epi16(m16, full), bv, result);
        }
        Store8(out + i, result);
    }
#endif
    // Finishes the remaining fewer than eight pixels, or the whole row when SSE2 is absent.
    for (; i < n; ++i)
        out[i] = uint16_t(MaskPixel<F>(rule, a[i], b[i], m[i], alpha));
}

template <class Fn> void With16(int format, Fn&& fn)
{
    // Only 15 selects 5-5-5; any other value gets 5-6-5.
    if (format == 15)
        fn(F15{});
    else
        fn(F16{});
}

// The shared body of DrawRow32 and DrawRow16 over the format's kernels.
template <class T, class Blend, class Add, class Mask>
void DrawRowWith(T* d, const T* s, const uint8_t* m, int32_t n, EDrawMode mode, uint32_t w, bool keyed,
                 uint32_t key, uint8_t* scratch, Blend blend, Add add, Mask mask)
{
    // A masked draw goes entirely through the mask kernel, in place, with out == a == d. keyed and
    // key play no part in this case.
    if (m) return mask(d, d, s, m, n, MaskRuleOf(mode), w);
    switch (mode) {
    case EDrawMode::Copy:
        if (!keyed) {
            // An unkeyed copy writes all n pixels as one block.
            std::memcpy(d, s, size_t(n) * sizeof(T));
            return;
        }
        // A keyed copy writes only the source pixels that differ from key.
        for (int32_t i = 0; i < n; ++i)
            if (s[i] != key) d[i] = s[i];
        return;
    case EDrawMode::Blend:
        if (!keyed) return blend(d, s, n, w);
        // A keyed blend becomes a masked blend. scratch gets 0 for key pixels and 255 for the
        // others. Under Weighted, 255 gives weight w, and 0 gives weight 0, which keeps d. With w
        // 128, for example, key pixels stay unchanged and the rest blend at 128.
        for (int32_t i = 0; i < n; ++i)
            scratch[i] = s[i] == key ? 0 : 255;
        return mask(d, d, s, scratch, n, EMaskRule::Weighted, w);
    case EDrawMode::Add:
        // The add kernels apply the key themselves.
        return add(d, s, n, w, keyed, key);
    }
}

} // namespace

void BlendRow16(int format, uint16_t* d, const uint16_t* s, int32_t n, uint32_t w)
{
    // With16 passes an F15 or F16 value, whose type selects the kernel instantiated in the lambda.
    With16(format, [&](auto f) { BlendRows16<decltype(f)>(d, s, n, w); });
}

void AddRow16(int format, uint16_t* d, const uint16_t* s, int32_t n, uint32_t w, bool keyed, uint32_t key)
{
    With16(format, [&](auto f) { AddRows16<decltype(f)>(d, s, n, w, keyed, key); });
}

void MaskRow16(int format, uint16_t* out, const uint16_t* a, const uint16_t* b, const uint8_t* m, int32_t n,
               EMaskRule rule, uint32_t alpha)
{
    With16(format, [&](auto f) { MaskRows16<decltype(f)>(out, a, b, m, n, rule, alpha); });
}

void DrawRow32(uint32_t* d, const uint32_t* s, const uint8_t* m, int32_t n, EDrawMode mode, uint32_t w,
               bool keyed, uint32_t key, uint8_t* scratch)
{
    // MaskRow32 picks the AVX2 or SSE2 path at run time on each call.
    DrawRowWith(d, s, m, n, mode, w, keyed, key, scratch, BlendRow32, AddRow32, MaskRow32);
}

void DrawRow16(int format, uint16_t* d, const uint16_t* s, const uint8_t* m, int32_t n, EDrawMode mode,
               uint32_t w, bool keyed, uint32_t key, uint8_t* scratch)
{
    // The 16-bit kernels have no wide path; the format alone selects F15 or F16 kernels for all
    // three operations.
    With16(format, [&](auto f) {
        using F = decltype(f);
        DrawRowWith(d, s, m, n, mode, w, keyed, key, scratch, BlendRows16<F>, AddRows16<F>, MaskRows16<F>);
    });
}

} // namespace ruko::pixels
