// The box blur of the blur transitions. Each pixel becomes the average (rounded down) of the
// (2r + 1)^2 square around it, counting only pixels inside the picture.
#include "graphics/drawpixels.h"
#include "graphics/wipetypes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define RUKO_BLUR_AVX2 1
#endif
#endif

namespace ruko {

using namespace pixels;

namespace {

// 256-bit kernels are chosen at run time: the build targets plain x86-64.
[[maybe_unused]] bool HasAvx2()
{
#ifdef RUKO_BLUR_AVX2
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// floor(n / d) for every n <= d * 255 (a sum of d channel values) as (n * Factor) >> Shift.
struct TDivisor
{
    uint64_t Divisor, Factor = 1;
    int Shift = 0;
    bool Wide; // beyond what 64-bit products hold: plain division

    explicit TDivisor(uint64_t d) : Divisor(d), Wide(d * 255 >= (uint64_t(1) << 31))
    {
        int bits = 0, log = 0;
        while ((uint64_t(1) << bits) <= d * 255)
            ++bits;
        while ((uint64_t(1) << log) < d)
            ++log;
        Shift = bits + log;
        Factor = ((uint64_t(1) << Shift) + d - 1) / d;
    }
    uint32_t operator()(uint64_t n) const { return uint32_t(Wide ? n / Divisor : (n * Factor) >> Shift); }
};

// The channels of a pixel are summed together: red and blue in the halves of one 64-bit word,
// green in another. A running sum per column goes down the picture, and a running sum along
// each row adds up the columns of the square.
template <class F> void BlurPlain(const TCustomDIBX& picture, int32_t radius, TDIBX& out)
{
    const int32_t w = picture.Width(), h = picture.Height();
    {
        constexpr int RShift = F::RMask ? FieldShift<F::RMask>() : 0,
                      GShift = F::GMask ? FieldShift<F::GMask>() : 0, BShift = FieldShift<F::BMask>();
        auto pack = [](uint32_t v, uint64_t& rb, uint64_t& g) {
            rb = uint64_t((v & F::RMask) >> RShift) << 32 | ((v & F::BMask) >> BShift);
            g = (v & F::GMask) >> GShift;
        };
        // The squares' widths and heights; a divisor for every count they make.
        const int32_t widest = std::min(w, 2 * radius + 1), tallest = std::min(h, 2 * radius + 1);
        auto extent = [radius](int32_t i, int32_t size) {
            return std::min(size, i + radius + 1) - std::max(0, i - radius);
        };
        std::vector<int32_t> widths(static_cast<size_t>(w));
        for (int32_t x = 0; x < w; ++x)
            widths[size_t(x)] = extent(x, w);
        std::vector<TDivisor> divisors;
        divisors.reserve(size_t(widest) * size_t(tallest));
        for (int32_t ch = 1; ch <= tallest; ++ch)
            for (int32_t cw = 1; cw <= widest; ++cw)
                divisors.emplace_back(uint64_t(cw) * uint64_t(ch));
        std::vector<uint64_t> columnRB(static_cast<size_t>(w)), columnG(static_cast<size_t>(w));
        // Row `in` joins the columns' sums and row `out` leaves them (-1: none).
        auto moveRows = [&](int32_t in, int32_t out) {
            const uint8_t* added = in >= 0 ? picture.ScanLine(in) : nullptr;
            const uint8_t* removed = out >= 0 ? picture.ScanLine(out) : nullptr;
            for (int32_t x = 0; x < w; ++x) {
                uint64_t rb = 0, g = 0, rbOut = 0, gOut = 0;
                if (added) pack(F::Load(added, x), rb, g);
                if (removed) pack(F::Load(removed, x), rbOut, gOut);
                columnRB[size_t(x)] += rb - rbOut;
                columnG[size_t(x)] += g - gOut;
            }
        };
        for (int32_t y = 0; y < std::min(h, radius); ++y)
            moveRows(y, -1);
        for (int32_t y = 0; y < h; ++y) {
            moveRows(y + radius < h ? y + radius : -1, y - radius - 1);
            const TDivisor* byWidth = divisors.data() + size_t(extent(y, h) - 1) * size_t(widest);
            uint8_t* outRow = out.ScanLine(y);
            uint64_t rb = 0, g = 0;
            for (int32_t x = 0; x < std::min(w, radius + 1); ++x)
                rb += columnRB[size_t(x)], g += columnG[size_t(x)];
            for (int32_t x = 0; x < w; ++x) {
                const TDivisor& divide = byWidth[widths[size_t(x)] - 1];
                const uint32_t r = divide(rb >> 32), b = divide(rb & 0xFFFFFFFF), gv = divide(g);
                F::Store(outRow, x,
                         (F::RMask ? r << RShift : 0) | (F::GMask ? gv << GShift : 0) | b << BShift);
                if (x + radius + 1 < w)
                    rb += columnRB[size_t(x + radius + 1)], g += columnG[size_t(x + radius + 1)];
                if (x - radius >= 0) rb -= columnRB[size_t(x - radius)], g -= columnG[size_t(x - radius)];
            }
        }
    }
}

#ifdef __SSE2__
// Four 32-bit pixels (their top bytes dropped) as four registers of channel lanes (B, G, R, 0).
inline void Widen4(const uint8_t* pixels, __m128i lanes[4])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i v =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)), _mm_set1_epi32(0x00FFFFFF));
    const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
    lanes[0] = _mm_unpacklo_epi16(lo, zero);
    lanes[1] = _mm_unpackhi_epi16(lo, zero);
    lanes[2] = _mm_unpacklo_epi16(hi, zero);
    lanes[3] = _mm_unpackhi_epi16(hi, zero);
}

// Stores the first n (1..4) of four 32-bit pixels.
inline void StoreUpTo4(uint8_t* to, __m128i pixels, int32_t n)
{
    if (n >= 4) return _mm_storeu_si128(reinterpret_cast<__m128i*>(to), pixels);
    alignas(16) uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), pixels);
    std::memcpy(to, last, size_t(n) * 4);
}

// Column sums of the first n (a multiple of 4) pixels: row `added` joins them, row `removed` leaves.
void MoveColumns32(uint16_t* columns, const uint8_t* added, const uint8_t* removed, int32_t n)
{
    const __m128i zero = _mm_setzero_si128();
    for (int32_t x = 0; x < n; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(added + size_t(x) * 4));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(removed + size_t(x) * 4));
        __m128i* c = reinterpret_cast<__m128i*>(columns + ptrdiff_t(x) * 4);
        _mm_storeu_si128(c, _mm_sub_epi16(_mm_add_epi16(_mm_loadu_si128(c), _mm_unpacklo_epi8(a, zero)),
                                          _mm_unpacklo_epi8(r, zero)));
        _mm_storeu_si128(c + 1,
                         _mm_sub_epi16(_mm_add_epi16(_mm_loadu_si128(c + 1), _mm_unpackhi_epi8(a, zero)),
                                       _mm_unpackhi_epi8(r, zero)));
    }
}

#ifdef RUKO_BLUR_AVX2
__attribute__((target("avx2"))) void MoveColumns32Avx2(uint16_t* columns, const uint8_t* added,
                                                       const uint8_t* removed, int32_t n)
{
    for (int32_t x = 0; x < n; x += 4) {
        const __m256i a =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(added + size_t(x) * 4)));
        const __m256i r =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(removed + size_t(x) * 4)));
        __m256i* c = reinterpret_cast<__m256i*>(columns + ptrdiff_t(x) * 4);
        _mm256_storeu_si256(c, _mm256_sub_epi16(_mm256_add_epi16(_mm256_loadu_si256(c), a), r));
    }
}
#endif

// The row pass of BlurSeparable32 over columns -radius - 1 .. w + radius + 15 (those outside the
// picture 0): the running sum, kept as 2s + 1, changes by twice the difference of two column
// sums, and BlurDivide's reciprocal (inverse, four lanes a pixel) gives the quotient.
void BlurRow32(const uint16_t* columns, int32_t radius, int32_t w, const float* inverse, uint8_t* outRow)
{
    const __m128i zero = _mm_setzero_si128();
    // 2s + 1 for the square left of pixel 0: columns 0 .. radius - 1.
    __m128i total = _mm_set1_epi32(1);
    for (int32_t x = 0; x < std::min(w, radius); ++x)
        total = _mm_add_epi32(
            total,
            _mm_slli_epi32(
                _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + x * 4)), zero),
                1));
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const uint16_t* const adding = columns + ptrdiff_t(radius) * 4;
    const uint16_t* const leaving = columns - ptrdiff_t(radius + 1) * 4;
    auto load = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // Four pixels a step: differences of two pixels a register, doubled while widening.
    for (int32_t x = 0; x < w; x += 4) {
        const __m128i d0 = _mm_sub_epi16(load(adding + x * 4), load(leaving + x * 4));
        const __m128i d1 = _mm_sub_epi16(load(adding + x * 4 + 8), load(leaving + x * 4 + 8));
        const __m128i s0 = _mm_add_epi32(total, _mm_srai_epi32(_mm_unpacklo_epi16(zero, d0), 15));
        const __m128i s1 = _mm_add_epi32(s0, _mm_srai_epi32(_mm_unpackhi_epi16(zero, d0), 15));
        const __m128i s2 = _mm_add_epi32(s1, _mm_srai_epi32(_mm_unpacklo_epi16(zero, d1), 15));
        total = _mm_add_epi32(s2, _mm_srai_epi32(_mm_unpackhi_epi16(zero, d1), 15));
        const float* i = inverse + size_t(x) * 4;
        const __m128i q0 = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(s0), _mm_loadu_ps(i)));
        const __m128i q1 = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(s1), _mm_loadu_ps(i + 4)));
        const __m128i q2 = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(s2), _mm_loadu_ps(i + 8)));
        const __m128i q3 = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(total), _mm_loadu_ps(i + 12)));
        const __m128i pixels =
            _mm_and_si128(_mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3)), rgb);
        StoreUpTo4(outRow + size_t(x) * 4, pixels, w - x);
    }
}

#ifdef RUKO_BLUR_AVX2
// BlurRow32 with the row cut in two halves run side by side, one in each 128-bit lane: the
// running sums of the halves stay apart, so no step waits on a lane crossing. The same
// operations on the same values as BlurRow32, so the same quotients. Rows of 16 pixels or more.
__attribute__((target("avx2"))) void BlurRow32Avx2(const uint16_t* columns, int32_t radius, int32_t w,
                                                   const float* inverse, uint8_t* outRow)
{
    const int32_t half = ((w + 1) / 2 + 3) & ~3; // whole groups of four; the right half is shorter
    const __m128i zero = _mm_setzero_si128();
    auto startSum = [&](int32_t from, int32_t to) __attribute__((target("avx2")))
    {
        __m128i sum = _mm_set1_epi32(1);
        for (int32_t x = from; x < to; ++x)
            sum = _mm_add_epi32(
                sum, _mm_slli_epi32(_mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(
                                                           columns + ptrdiff_t(x) * 4)),
                                                       zero),
                                    1));
        return sum;
    };
    // 2s + 1 for the squares left of pixel 0 and of pixel `half`.
    __m256i total =
        _mm256_set_m128i(startSum(half - 1 - radius, half + radius), startSum(0, std::min(w, radius)));
    const __m256i zeros = _mm256_setzero_si256(), rgb = _mm256_set1_epi32(0x00FFFFFF);
    const uint16_t* const adding = columns + ptrdiff_t(radius) * 4;
    const uint16_t* const leaving = columns - ptrdiff_t(radius + 1) * 4;
    const ptrdiff_t apart = ptrdiff_t(half) * 4;
    auto load = [apart](const uint16_t* p) __attribute__((target("avx2")))
    {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + apart),
                                   reinterpret_cast<const __m128i*>(p));
    };
    auto divide = [apart](__m256i sum, const float* i) __attribute__((target("avx2")))
    {
        const __m256 halfInverse = _mm256_loadu2_m128(i + apart, i);
        return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), halfInverse));
    };
    for (int32_t x = 0; x < half; x += 4) {
        const __m256i d0 = _mm256_sub_epi16(load(adding + x * 4), load(leaving + x * 4));
        const __m256i d1 = _mm256_sub_epi16(load(adding + x * 4 + 8), load(leaving + x * 4 + 8));
        const __m256i s0 = _mm256_add_epi32(total, _mm256_srai_epi32(_mm256_unpacklo_epi16(zeros, d0), 15));
        const __m256i s1 = _mm256_add_epi32(s0, _mm256_srai_epi32(_mm256_unpackhi_epi16(zeros, d0), 15));
        const __m256i s2 = _mm256_add_epi32(s1, _mm256_srai_epi32(_mm256_unpacklo_epi16(zeros, d1), 15));
        total = _mm256_add_epi32(s2, _mm256_srai_epi32(_mm256_unpackhi_epi16(zeros, d1), 15));
        const float* i = inverse + size_t(x) * 4;
        const __m256i q0 = divide(s0, i), q1 = divide(s1, i + 4), q2 = divide(s2, i + 8),
                      q3 = divide(total, i + 12);
        const __m256i pixels = _mm256_and_si256(
            _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3)), rgb);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(outRow + size_t(x) * 4), _mm256_castsi256_si128(pixels));
        if (x + half < w)
            StoreUpTo4(outRow + size_t(x + half) * 4, _mm256_extracti128_si256(pixels, 1), w - x - half);
    }
}
#endif

// 32-bit pictures whose columns of the square sum to under 2^15 a channel: the column sums are
// kept as 16-bit lanes (two pixels a register) for the row pass.
bool BlurSeparable32(const TCustomDIBX& picture, int32_t radius, TDIBX& out, bool wide)
{
    const int32_t w = picture.Width(), h = picture.Height();
    const int32_t widest = std::min(w, 2 * radius + 1), tallest = std::min(h, 2 * radius + 1);
    if (tallest > 128 || uint32_t(widest) * uint32_t(tallest) > BlurMaxCount) return false;
    auto extent = [radius](int32_t i, int32_t size) {
        return std::min(size, i + radius + 1) - std::max(0, i - radius);
    };
    auto row = BlurRow32;
    auto moveColumns = MoveColumns32;
#ifdef RUKO_BLUR_AVX2
    if (wide && w >= 16) row = BlurRow32Avx2;
    if (wide) moveColumns = MoveColumns32Avx2;
#else
    (void)wide;
#endif
    // Column sums of pixels -radius - 1 .. w + radius + 15; those outside the picture stay 0.
    const int32_t pad = radius + 1, groups = (w + 3) / 4;
    std::vector<uint16_t> columnStore(size_t(pad + groups * 4 + radius + 16) * 4);
    uint16_t* const columns = columnStore.data() + size_t(pad) * 4;
    std::vector<uint8_t> zeroRow(size_t(groups) * 16);
    auto moveRows = [&](int32_t in, int32_t leave) {
        const uint8_t* added = in >= 0 ? picture.ScanLine(in) : zeroRow.data();
        const uint8_t* removed = leave >= 0 ? picture.ScanLine(leave) : zeroRow.data();
        const int32_t whole = w & ~3;
        moveColumns(columns, added, removed, whole);
        if (whole < w) {
            // The row's last pixels, copied so that no read passes its end.
            uint8_t tailIn[16] = {}, tailOut[16] = {};
            std::memcpy(tailIn, added + size_t(whole) * 4, size_t(w - whole) * 4);
            std::memcpy(tailOut, removed + size_t(whole) * 4, size_t(w - whole) * 4);
            MoveColumns32(columns + ptrdiff_t(whole) * 4, tailIn, tailOut, 4);
        }
    };
    // Each pixel's half reciprocal, in all four lanes, for the rows of the current square height;
    // the row pass reads up to the column padding's end.
    std::vector<float> inverses(size_t(groups * 4 + 16) * 4), byWidth(size_t(widest) + 1);
    int32_t inversesHeight = 0;
    for (int32_t y = 0; y < std::min(h, radius); ++y)
        moveRows(y, -1);
    for (int32_t y = 0; y < h; ++y) {
        moveRows(y + radius < h ? y + radius : -1, y - radius - 1);
        const int32_t height = extent(y, h);
        if (height != inversesHeight) {
            inversesHeight = height;
            for (int32_t width = 1; width <= widest; ++width)
                byWidth[size_t(width)] = BlurHalfInverse(uint32_t(width * height));
            for (int32_t x = 0; x < w; ++x)
                std::fill_n(inverses.begin() + x * 4, 4, byWidth[size_t(extent(x, w))]);
        }
        row(columns, radius, w, inverses.data(), out.ScanLine(y));
    }
    return true;
}

// 32-bit pictures with all channels of a pixel in one register. Every sum stays below 2^24, so
// floats hold them exactly and a quotient from the reciprocal is off by at most one, which an
// exact check of q * count against the sum mends. False when a square's sums could be larger.
bool BlurFast32(const TCustomDIBX& picture, int32_t radius, TDIBX& out)
{
    const int32_t w = picture.Width(), h = picture.Height();
    const int32_t widest = std::min(w, 2 * radius + 1), tallest = std::min(h, 2 * radius + 1);
    if (int64_t(widest) * tallest * 255 >= (int64_t(1) << 24)) return false;
    auto extent = [radius](int32_t i, int32_t size) {
        return std::min(size, i + radius + 1) - std::max(0, i - radius);
    };
    std::vector<int32_t> widths(static_cast<size_t>(w));
    for (int32_t x = 0; x < w; ++x)
        widths[size_t(x)] = extent(x, w);
    std::vector<float> counts, inverses;
    for (int32_t ch = 1; ch <= tallest; ++ch)
        for (int32_t cw = 1; cw <= widest; ++cw) {
            counts.push_back(float(cw * ch));
            inverses.push_back(1.0f / float(cw * ch));
        }
    // Column sums, padded to whole groups of four pixels.
    const int32_t groups = (w + 3) / 4;
    std::vector<uint32_t> columns(size_t(groups) * 16);
    auto column = [&](int32_t x) { return reinterpret_cast<__m128i*>(columns.data() + size_t(x) * 4); };
    std::vector<uint32_t> tail(4);
    auto moveRows = [&](int32_t in, int32_t leave) {
        const uint8_t* added = in >= 0 ? picture.ScanLine(in) : nullptr;
        const uint8_t* removed = leave >= 0 ? picture.ScanLine(leave) : nullptr;
        for (int32_t g = 0; g < groups; ++g) {
            const int32_t x = g * 4, n = std::min(4, w - x);
            __m128i a[4] = {}, r[4] = {};
            auto widen = [&](const uint8_t* row, __m128i lanes[4]) {
                if (n == 4) return Widen4(row + size_t(x) * 4, lanes);
                std::fill(tail.begin(), tail.end(), 0);
                std::memcpy(tail.data(), row + size_t(x) * 4, size_t(n) * 4);
                Widen4(reinterpret_cast<const uint8_t*>(tail.data()), lanes);
            };
            if (added) widen(added, a);
            if (removed) widen(removed, r);
            for (int k = 0; k < 4; ++k)
                _mm_storeu_si128(column(x + k),
                                 _mm_sub_epi32(_mm_add_epi32(_mm_loadu_si128(column(x + k)), a[k]), r[k]));
        }
    };
    for (int32_t y = 0; y < std::min(h, radius); ++y)
        moveRows(y, -1);
    for (int32_t y = 0; y < h; ++y) {
        moveRows(y + radius < h ? y + radius : -1, y - radius - 1);
        const size_t byHeight = size_t(extent(y, h) - 1) * size_t(widest);
        uint32_t* outRow = reinterpret_cast<uint32_t*>(out.ScanLine(y));
        __m128i sum = _mm_setzero_si128();
        for (int32_t x = 0; x < std::min(w, radius + 1); ++x)
            sum = _mm_add_epi32(sum, _mm_loadu_si128(column(x)));
        for (int32_t x = 0; x < w; ++x) {
            const size_t at = byHeight + size_t(widths[size_t(x)] - 1);
            const __m128 count = _mm_set1_ps(counts[at]), exact = _mm_cvtepi32_ps(sum);
            __m128i q = _mm_cvttps_epi32(_mm_mul_ps(exact, _mm_set1_ps(inverses[at])));
            const __m128 qf = _mm_cvtepi32_ps(q);
            // A true result mask is -1: adding it takes one away, subtracting it adds one.
            q = _mm_add_epi32(q, _mm_castps_si128(_mm_cmpgt_ps(_mm_mul_ps(qf, count), exact)));
            q = _mm_sub_epi32(
                q, _mm_castps_si128(_mm_cmple_ps(_mm_mul_ps(_mm_add_ps(qf, _mm_set1_ps(1)), count), exact)));
            const __m128i packed = _mm_packs_epi32(q, q);
            outRow[x] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(packed, packed)));
            if (x + radius + 1 < w) sum = _mm_add_epi32(sum, _mm_loadu_si128(column(x + radius + 1)));
            if (x - radius >= 0) sum = _mm_sub_epi32(sum, _mm_loadu_si128(column(x - radius)));
        }
    }
    return true;
}
#endif

} // namespace

void BoxBlur(const TCustomDIBX& picture, int32_t radius, TDIBX& out, bool wideKernels)
{
    const int32_t w = picture.Width(), h = picture.Height();
    out.SetSize(w, h, picture.PixelFormat());
    if (radius <= 0 || w <= 0 || h <= 0) {
        out.Assign(picture);
        return;
    }
#ifdef __SSE2__
    if (picture.PixelFormat() == 32 &&
        (BlurSeparable32(picture, radius, out, wideKernels && HasAvx2()) || BlurFast32(picture, radius, out)))
        return;
#else
    (void)wideKernels; // without SSE2 (WebAssembly) only the plain loops exist
#endif
    WithFormat(picture.PixelFormat(), [&](auto f) { BlurPlain<decltype(f)>(picture, radius, out); });
}

void BoxBlur(const TCustomDIBX& picture, int32_t radius, TDIBX& out)
{
    BoxBlur(picture, radius, out, true);
}

std::unique_ptr<TDIBX> BoxBlur(const TCustomDIBX& picture, int32_t radius)
{
    auto out = std::make_unique<TDIBX>();
    BoxBlur(picture, radius, *out);
    return out;
}

} // namespace ruko
