// DrawGlyph: a cached glyph with its outline, shadow and bars onto a colour surface and the 8-bit
// coverage mask beside it.
#include "graphics/drawpixels.h"
#include "words/fontpixels.h"
#include "words/fontstamps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ruko {

using namespace pixels;

// The bitmap something kept with a glyph was made from: it is used again only for the same one.
struct TMadeFrom
{
    int32_t Width = 0, Height = 0;
    std::vector<uint8_t> Bytes; // rows at the bitmap's pitch

    void Take(const TDIBX& bitmap)
    {
        Width = bitmap.Width();
        Height = bitmap.Height();
        const uint8_t* bits = bitmap.ScanLine(0);
        Bytes.assign(bits, bits + (bits ? size_t(bitmap.Pitch()) * size_t(Height) : 0));
    }
    bool Same(const TDIBX& bitmap) const
    {
        // Asked for every outlined glyph drawn: the store is read directly.
        const TDIBSurface& store = bitmap.Surface();
        if (store.Width != Width || store.Height != Height) return false;
        const uint8_t* bits = Width > 0 && Height > 0 ? store.Bits.data() : nullptr;
        return bits ? Bytes.size() == size_t(store.Pitch) * size_t(Height) &&
                          std::memcmp(bits, Bytes.data(), Bytes.size()) == 0
                    : Bytes.empty();
    }
};

// The outline of a bitmap stamped on an empty mask, over the box b pixels around it.
struct TGlyphOutline
{
    int32_t Border = 0;
    TMadeFrom Coverage;
    std::vector<uint8_t> Flags;    // per box pixel: 0 no stamps; bit 1 a stamp of 255
    std::vector<uint8_t> FromZero; // the mask its stamps leave on 0
    std::vector<uint8_t> Writes;   // per box pixel: 0xFF where stamps land outside the glyph's coverage

    bool Fits(const TDIBX& bitmap, int32_t b) const { return b == Border && Coverage.Same(bitmap); }
};

// A bitmap's colours over its outline: per bitmap byte, the glyph's colour over `Under` by the
// coverage, as Blend gives it. Made for 32-bit surfaces, whose pixels it holds.
struct TGlyphEdges
{
    uint32_t Value = 0, Under = 0;
    uint32_t Channels[3] = {}; // the surface format's masks
    TMadeFrom Coverage;
    std::vector<uint32_t> Pixels; // rows at the bitmap's pitch

    bool Fits(const TDIBX& bitmap, uint32_t value, uint32_t under, const uint32_t (&channels)[3]) const
    {
        return value == Value && under == Under && std::equal(channels, channels + 3, Channels) &&
               Coverage.Same(bitmap);
    }
};

// A glyph drawn with an outline or a shadow on an empty mask of a 32-bit surface, relative to its
// cell's top left corner. Each pixel's result depends only on its own mask and colour, and on a
// pixel of mask 0 not on its colour: wherever the mask under its writes is still empty, drawing it
// again is copying it.
struct TGlyphComposed
{
    int32_t Border = 0, Shadow = 0;
    uint32_t Text = 0, BorderColour = 0, ShadowColour = 0;
    bool LeftOpen = false, RightOpen = false;
    int32_t CellWidth = 0, CellHeight = 0;
    // The glyph's placing, as drawing reads it.
    std::array<int32_t, 10> Metrics{};
    TMadeFrom Coverage;
    std::vector<TRect> Steps;  // each box the drawing writes in, as it reports them
    TRect Box;                 // all of them
    std::vector<uint8_t> Mask; // over Box; 0 where nothing is written
    std::vector<uint32_t> Colours;

    static std::array<int32_t, 10> MetricsOf(const TFontPixel& glyph)
    {
        return {glyph.Size,           glyph.LeftBearing, glyph.TopOffset,  glyph.UnderlineSize,
                glyph.StrikePosition, glyph.StrikeSize,  glyph.RightSpace, glyph.CharA,
                glyph.CharB,          glyph.CharC};
    }
    bool Fits(const TFontPixel& glyph, const TRect& cell, uint32_t text, uint32_t borderColour,
              uint32_t shadowColour, int32_t b, int32_t s, bool leftOpen, bool rightOpen) const
    {
        return b == Border && s == Shadow && text == Text && borderColour == BorderColour &&
               shadowColour == ShadowColour && leftOpen == LeftOpen && rightOpen == RightOpen &&
               int64_t(cell.Right) - cell.Left == CellWidth &&
               int64_t(cell.Bottom) - cell.Top == CellHeight && Metrics == MetricsOf(glyph) &&
               Coverage.Same(glyph.Bitmap);
    }
};

namespace {

// Outlines and shadows wider than this are not drawn wider (a stamp costs (2b + 1)² per pixel).
constexpr int32_t MaxDecoration = 32;

// floor(x / 255) for 0 <= x < 65535.
inline uint32_t Div255(uint32_t x)
{
    return (x + 1 + (x >> 8)) >> 8;
}

// Eight 16-bit lanes: the outline's mask accumulates a row of pixels at once.
using TLanes = uint16_t __attribute__((vector_size(16)));
constexpr size_t Lanes = 8;

// c × 255 / m, the colour weight of a stamp of coverage c that brought the mask to m.
const uint8_t* WeightTable()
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
void SolidRow32(const uint8_t* c, uint8_t* m, uint32_t* colour, const uint32_t* from, uint32_t value,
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
bool AnyInBoth(const uint8_t* a, const uint8_t* b, size_t n)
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

// Writes to one colour surface of format F (or none: `colour` null) and its mask, inside `clip`.
// With `reference`, every step works a pixel at a time as first written, to check the faster row
// and outline loops against. `writes` None only gathers where the steps would write; Colour
// leaves the mask as it is (glyphs without outline and shadow only).
template <class F> class TPainter
{
  public:
    TPainter(uint8_t* colour, intptr_t colourPitch, uint8_t* mask, intptr_t maskPitch, TRect clip,
             bool reference, TGlyphWrites writes, std::vector<TRect>* steps = nullptr)
        : colour_(colour), colourPitch_(colourPitch), mask_(mask), maskPitch_(maskPitch), clip_(clip),
          weights_(WeightTable()), reference_(reference), measure_(writes == TGlyphWrites::None),
          colourOnly_(writes == TGlyphWrites::Colour), steps_(steps)
    {
    }

    // Glyph pixels with coverage: colour set, mask keeps the larger value; `opaque` fills the
    // whole bitmap rectangle and copies the coverage.
    void Plain(const TDIBX& bitmap, int32_t x0, int32_t y0, uint32_t value, bool opaque)
    {
        if (!reference_ && !colour_ && !opaque && !colourOnly_) {
            // The mask alone: most glyphs of a page, so no step per row beyond the maximum.
            ForRows(bitmap, x0, y0,
                    [&](const uint8_t* c, uint8_t* m, typename F::T*, size_t n) { MaxRow(m, c, n); });
            return;
        }
        if (!reference_) {
            using T = typename F::T;
            ForRows(bitmap, x0, y0, [&](const uint8_t* c, uint8_t* m, T* colour, size_t n) {
                if (colourOnly_) {
                    if (colour)
                        for (size_t i = 0; i < n; ++i)
                            colour[i] = c[i] || opaque ? T(value) : colour[i];
                    return;
                }
                if (opaque) {
                    std::memcpy(m, c, n);
                    if (colour) std::fill_n(colour, n, T(value));
                    return;
                }
#ifdef __SSE2__
                if constexpr (F::Format == 32) {
                    if (n >= 8) {
                        const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi8(-1);
                        Groups8(n, m, colour, value, [&](size_t i, __m128i old, __m128i& pick) {
                            const __m128i cv = Load8Bytes(c + i);
                            pick = _mm_xor_si128(_mm_cmpeq_epi8(cv, zero), full);
                            return _mm_max_epu8(old, cv);
                        });
                        return;
                    }
                }
#endif
                for (size_t i = 0; i < n; ++i)
                    m[i] = std::max(m[i], c[i]);
                if (colour)
                    for (size_t i = 0; i < n; ++i)
                        colour[i] = c[i] ? T(value) : colour[i];
            });
            return;
        }
        ForGlyph(bitmap, x0, y0, opaque, [&](int32_t x, int32_t y, uint32_t c, uint8_t* m) {
            if (opaque) {
                *m = uint8_t(c);
                SetColour(x, y, value);
            } else if (c) {
                *m = std::max<uint8_t>(*m, uint8_t(c));
                SetColour(x, y, value);
            }
        });
    }

    // "Over" the surface: mask := m + c(255 − m)/255, colour weighted by c × 255 / mask.
    void Over(const TDIBX& bitmap, int32_t x0, int32_t y0, uint32_t value)
    {
        ForGlyph(bitmap, x0, y0, false, [&](int32_t x, int32_t y, uint32_t c, uint8_t* m) {
            if (c) Accumulate(x, y, c, m, value);
        });
    }

    // Mask 255 under the glyph and the glyph's colour blended over `under` by its coverage.
    void Solid(const TFontPixel& glyph, int32_t x0, int32_t y0, uint32_t value, uint32_t under)
    {
        const TDIBX& bitmap = glyph.Bitmap;
        if (!reference_) {
            using T = typename F::T;
#ifdef __SSE2__
            if constexpr (F::Format == 32) {
                if (colour_ && !measure_ && bitmap.Width() > 0 && bitmap.Height() > 0) {
                    // Blended once per bitmap and colours: the same edges come back along a text.
                    const uint32_t* edges = value == under ? nullptr : Edges(glyph, value, under);
                    const uint8_t* bits = bitmap.ScanLine(0);
                    ForRows(bitmap, x0, y0, [&](const uint8_t* c, uint8_t* m, T* colour, size_t n) {
                        const uint32_t* from = edges ? edges + (c - bits) : nullptr;
                        if (n >= 8) return SolidRow32(c, m, colour, from, value, n);
                        for (size_t i = 0; i < n; ++i)
                            if (c[i]) {
                                m[i] = 255;
                                colour[i] = from ? from[i] : value;
                            }
                    });
                    return;
                }
            }
#endif
            ForRows(bitmap, x0, y0, [&](const uint8_t* c, uint8_t* m, T* colour, size_t n) {
                for (size_t i = 0; i < n; ++i)
                    m[i] = c[i] ? 255 : m[i];
                if (colour)
                    for (size_t i = 0; i < n; ++i) {
                        const uint32_t blended = Blend<F>(under, value, c[i]);
                        colour[i] = c[i] == 255 ? T(value) : c[i] ? T(blended) : colour[i];
                    }
            });
            return;
        }
        ForGlyph(bitmap, x0, y0, false, [&](int32_t x, int32_t y, uint32_t c, uint8_t* m) {
            if (!c) return;
            *m = 255;
            SetColour(x, y, c == 255 ? value : Blend<F>(under, value, c));
        });
    }

    // The glyph's colours over `under` by its coverage, per bitmap byte; kept with the glyph.
    const uint32_t* Edges(const TFontPixel& glyph, uint32_t value, uint32_t under)
    {
        static constexpr uint32_t channels[3] = {F::RMask, F::GMask, F::BMask};
        const TDIBX& bitmap = glyph.Bitmap;
        if (glyph.Edges && glyph.Edges->Fits(bitmap, value, under, channels))
            return glyph.Edges->Pixels.data();
        auto made = std::make_shared<TGlyphEdges>();
        made->Value = value;
        made->Under = under;
        std::copy(channels, channels + 3, made->Channels);
        made->Coverage.Take(bitmap);
        const uint8_t* bits = made->Coverage.Bytes.data();
        const size_t size = made->Coverage.Bytes.size();
        made->Pixels.resize(size);
        for (size_t i = 0; i < size; ++i)
            made->Pixels[i] = bits[i] == 255 ? value : Blend<F>(under, value, bits[i]);
        glyph.Edges = std::move(made);
        return glyph.Edges->Pixels.data();
    }

    // The outline of the glyph at (x0, y0), on the pixels it leaves uncovered: `Solid` overwrites
    // the covered ones. Each such pixel takes the stamps of the coverage in its (2b + 1)² square in
    // the order stamping brings them (rows outer, columns inner), so a row of pixels can take its
    // stamps side by side, one stamp offset at a time. Only the mask is accumulated that way: a
    // stamp leaves a pixel already of the stamp's colour as it is. A stamp of 255 leaves mask 255
    // and the stamp's colour whatever came before, and later stamps keep both; the few pixels of
    // another colour without such a stamp replay theirs one by one.
    void Stamp(const TFontPixel& glyph, int32_t x0, int32_t y0, int32_t b, uint32_t value)
    {
        const TDIBX& bitmap = glyph.Bitmap;
        if (reference_) return StampEach(bitmap, x0, y0, b, value);
        const int32_t w = bitmap.Width(), h = bitmap.Height();
        const int64_t boxLeft = int64_t(x0) - b;
        const int64_t left = std::max<int64_t>(boxLeft, clip_.Left);
        const int64_t top = std::max<int64_t>(int64_t(y0) - b, clip_.Top);
        const int64_t right = std::min<int64_t>(int64_t(x0) + w + b, clip_.Right);
        const int64_t bottom = std::min<int64_t>(int64_t(y0) + h + b, clip_.Bottom);
        if (left >= right || top >= bottom) return;

        if (w <= 0 || h <= 0) return;
        Touch(left, top, right, bottom);
        if (measure_) return;

        // Box pixel (t, i) is (boxLeft + i, y0 - b + t); its stamp from offsets (dy, k), both
        // 0..2b, has the coverage padded[t + dy][i + k]: the bitmap with 2b zeros on every side.
        // All arrays share the pitch, so that one pass over the box applies one stamp offset.
        const size_t span = size_t(w) + 2 * size_t(b), boxRows = size_t(h) + 2 * size_t(b);
        const size_t pitch = (size_t(w) + 4 * size_t(b) + Lanes - 1) / Lanes * Lanes;
        const size_t padRows = size_t(h) + 4 * size_t(b), slack = pitch + Lanes;
        static thread_local std::vector<uint16_t> padded, masks;
        static thread_local std::vector<uint64_t> nearWords, squareWords;
        static thread_local std::vector<const uint8_t*> rows;
        const int64_t boxTop = int64_t(y0) - b;
        uint16_t* acc = nullptr;
        const uint8_t* square = nullptr;
        // The flags and masks of box rows [tTop, tBottom), columns [from, to), from the mask or 0.
        auto spread = [&](size_t tTop, size_t tBottom, size_t from, size_t to, bool fromMask) {
            padded.assign(padRows * pitch + slack, 0);
            masks.assign(padRows * pitch + slack, 0);
            // Per pixel, bit 0: some coverage within b columns of the padded row; bit 1: a 255.
            nearWords.assign(padRows * pitch / 8, 0);
            squareWords.assign(padRows * pitch / 8, 0);
            uint8_t* near = reinterpret_cast<uint8_t*>(nearWords.data());
            rows.resize(size_t(h));
            for (int32_t gy = 0; gy < h; ++gy) {
                const uint8_t* row = rows[size_t(gy)] = bitmap.ScanLine(gy);
                const size_t r = size_t(gy) + 2 * size_t(b);
                uint16_t* pad = padded.data() + r * pitch + 2 * size_t(b);
                uint8_t* out = near + r * pitch;
                for (int32_t gx = 0; gx < w; ++gx) {
                    pad[gx] = row[gx];
                    out[gx] = uint8_t((row[gx] != 0) | (row[gx] == 255) << 1);
                }
                // Widened by 2b columns in place, right to left.
                for (int32_t gx = w + 2 * b - 1; gx >= 0; --gx) {
                    uint8_t flag = 0;
                    for (int32_t k = std::max(0, gx - w + 1); k <= std::min(gx, 2 * b); ++k)
                        flag |= out[gx - k];
                    out[gx] = flag;
                }
            }
            const size_t words = pitch / 8;
            for (int32_t dy = 0; dy <= 2 * b; ++dy) {
                const uint64_t* src = nearWords.data() + size_t(dy) * words;
                for (size_t j = tTop * words; j < tBottom * words; ++j)
                    squareWords[j] |= src[j];
            }
            square = reinterpret_cast<const uint8_t*>(squareWords.data());
            acc = masks.data();
            if (fromMask)
                for (size_t t = tTop; t < tBottom; ++t) {
                    const uint8_t* m = mask_ + (boxTop + int64_t(t)) * maskPitch_ + boxLeft;
                    for (size_t i = from; i < to; ++i)
                        acc[t * pitch + i] = m[i];
                }
            for (int32_t dy = 0; dy <= 2 * b; ++dy) {
                // Only the rows whose stamps from this offset come from the bitmap, not its padding.
                const size_t rowFirst = std::max<size_t>(tTop, size_t(2 * b - dy));
                const size_t rowEnd = std::min<size_t>(tBottom, size_t(2 * b + h - dy));
                if (rowFirst >= rowEnd) continue;
                const size_t first = rowFirst * pitch + from, last = (rowEnd - 1) * pitch + to;
                for (int32_t k = 0; k <= 2 * b; ++k) {
                    const uint16_t* c = padded.data() + size_t(dy) * pitch + size_t(k);
                    for (size_t i = first; i < last; i += Lanes) {
                        TLanes a, v;
                        std::memcpy(&a, acc + i, sizeof a);
                        std::memcpy(&v, c + i, sizeof v);
                        // m + floor(c(255 − m) / 255) in 16 bits: every term stays below 65536.
                        const TLanes x = v * (255 - a);
                        a += (x + 1 + (x >> 8)) >> 8;
                        std::memcpy(acc + i, &a, sizeof a);
                    }
                }
            }
        };

        const size_t from = size_t(left - boxLeft), to = size_t(right - boxLeft);
        const size_t tTop = size_t(top - boxTop), tBottom = size_t(bottom - boxTop);

        // The outline on an empty mask depends on the bitmap and border only: kept with the glyph.
        const TGlyphOutline* saved = glyph.Outline.get();
        if (!saved || !saved->Fits(bitmap, b)) {
            spread(0, boxRows, 0, span, false);
            auto made = std::make_shared<TGlyphOutline>();
            made->Border = b;
            made->Coverage.Take(bitmap);
            made->Flags.resize(boxRows * span);
            made->FromZero.resize(boxRows * span);
            made->Writes.resize(boxRows * span);
            for (size_t t = 0; t < boxRows; ++t)
                for (size_t i = 0; i < span; ++i) {
                    const int64_t gy = int64_t(t) - b, gx = int64_t(i) - b;
                    const bool covered = gy >= 0 && gy < h && gx >= 0 && gx < w && rows[size_t(gy)][gx];
                    made->Flags[t * span + i] = square[t * pitch + i];
                    made->FromZero[t * span + i] = uint8_t(acc[t * pitch + i]);
                    made->Writes[t * span + i] = square[t * pitch + i] && !covered ? 0xFF : 0;
                }
            saved = made.get();
            glyph.Outline = std::move(made);
        }
        if (DrawSaved(*saved, x0, y0, b, span, left, top, right, bottom, value)) return;

        spread(tTop, tBottom, from, to, true);

        for (int64_t y = top; y < bottom; ++y) {
            const size_t t = size_t(y - boxTop);
            const int64_t own = y - y0;
            const int32_t rowFrom = int32_t(std::max<int64_t>(own - b, 0));
            const int32_t rowTo = int32_t(std::min<int64_t>(own + b + 1, h));
            uint8_t* m = mask_ + y * maskPitch_ + boxLeft;
            const uint8_t* flags = square + t * pitch;
            const uint16_t* sums = acc + t * pitch;
            const uint8_t* ownRow = own >= 0 && own < h ? rows[size_t(own)] : nullptr;
            uint8_t* colourRow = colour_ ? colour_ + y * colourPitch_ : nullptr;
            for (size_t i = from; i < to; ++i) {
                const uint8_t flag = flags[i];
                if (!flag) continue;
                const int64_t x = boxLeft + int64_t(i), gx = x - x0;
                if (ownRow && gx >= 0 && gx < w && ownRow[gx]) continue;
                if (colourRow) {
                    const uint32_t d = F::Load(colourRow, intptr_t(x));
                    // On mask 0 the first stamp weighs c × 255 / c: it takes the stamp's colour.
                    if (d != value && m[i] == 0) {
                        F::Store(colourRow, intptr_t(x), value);
                    } else if (d != value) {
                        if (flag & 2)
                            F::Store(colourRow, intptr_t(x), value);
                        else
                            Replay(bitmap, rows.data(), rowFrom, rowTo, int32_t(gx), b, m + i, colourRow, x,
                                   d, value);
                        if (flag & 2) m[i] = 255;
                        continue;
                    }
                }
                m[i] = uint8_t(sums[i]);
            }
        }
    }

    // The outline as first written, kept to check `Stamp` against. Every coverage pixel, in row order, onto
    // the (2b + 1)² square around it except its own position (rows outer, columns inner), accumulating. The
    // stamps work on a copy of the mask with a flag per pixel telling that its colour already is `value`:
    // blending that colour into itself changes nothing, so such pixels only accumulate coverage. Every pixel
    // still receives its stamps in the same order, so the result is that of stamping one by one.
    void StampEach(const TDIBX& bitmap, int32_t x0, int32_t y0, int32_t b, uint32_t value)
    {
        const int32_t w = bitmap.Width(), h = bitmap.Height();
        const int64_t left = std::max<int64_t>(int64_t(x0) - b, clip_.Left);
        const int64_t top = std::max<int64_t>(int64_t(y0) - b, clip_.Top);
        const int64_t right = std::min<int64_t>(int64_t(x0) + w + b, clip_.Right);
        const int64_t bottom = std::min<int64_t>(int64_t(y0) + h + b, clip_.Bottom);
        // An empty bitmap stamps nothing: no rectangle either, as in Stamp.
        if (left >= right || top >= bottom || w <= 0 || h <= 0) return;
        Touch(left, top, right, bottom);
        if (measure_) return;
        const int64_t boxWidth = right - left, boxHeight = bottom - top;
        std::vector<uint8_t> masks(size_t(boxWidth * boxHeight)), settled(masks.size());
        for (int64_t y = top; y < bottom; ++y) {
            const uint8_t* m = mask_ + y * maskPitch_ + left;
            uint8_t* to = masks.data() + (y - top) * boxWidth;
            uint8_t* same = settled.data() + (y - top) * boxWidth;
            std::copy(m, m + boxWidth, to);
            const uint8_t* row = colour_ ? colour_ + y * colourPitch_ : nullptr;
            for (int64_t x = 0; x < boxWidth; ++x)
                same[x] = !row || F::Load(row, intptr_t(left + x)) == value;
        }
        for (int32_t gy = 0; gy < h; ++gy) {
            const uint8_t* row = bitmap.ScanLine(gy);
            const int64_t cy = int64_t(y0) + gy;
            const int64_t rowTop = std::max(cy - b, top), rowBottom = std::min(cy + b + 1, bottom);
            for (int32_t gx = 0; gx < w; ++gx) {
                const uint32_t c = row[gx];
                if (!c) continue;
                const int64_t cx = int64_t(x0) + gx;
                const int64_t from = std::max(cx - b, left), to = std::min(cx + b + 1, right);
                for (int64_t y = rowTop; y < rowBottom; ++y) {
                    uint8_t* m = masks.data() + (y - top) * boxWidth - left;
                    const uint8_t* same = settled.data() + (y - top) * boxWidth - left;
                    for (int64_t x = from; x < to; ++x) {
                        if (x == cx && y == cy) continue;
                        if (same[x])
                            m[x] = uint8_t(m[x] + Div255(c * (255 - m[x])));
                        else
                            SlowStamp(x, y, c, m + x, const_cast<uint8_t*>(same) + x, value);
                    }
                }
            }
        }
        for (int64_t y = top; y < bottom; ++y) {
            const uint8_t* from = masks.data() + (y - top) * boxWidth;
            std::copy(from, from + boxWidth, mask_ + y * maskPitch_ + left);
        }
    }

    // A bar: colour set, mask 255, on rows [top, bottom) and columns [left, right).
    void Bar(int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t value)
    {
        left = std::max<int64_t>(left, clip_.Left);
        top = std::max<int64_t>(top, clip_.Top);
        right = std::min<int64_t>(right, clip_.Right);
        bottom = std::min<int64_t>(bottom, clip_.Bottom);
        Touch(left, top, right, bottom);
        if (measure_) return;
        for (int64_t y = top; y < bottom; ++y)
            for (int64_t x = left; x < right; ++x) {
                if (!colourOnly_) mask_[y * maskPitch_ + x] = 255;
                SetColour(int32_t(x), int32_t(y), value);
            }
    }

    // Where the mask may have been written so far.
    const TRect& Touched() const
    {
        return touched_;
    }

  private:
    // Boxes already clipped: inside the mask.
    void Touch(int64_t left, int64_t top, int64_t right, int64_t bottom)
    {
        if (left >= right || top >= bottom) return;
        const TRect box{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
        touched_ = UnionRect(touched_, box);
        if (steps_) steps_->push_back(box);
    }

    // fn(coverage, mask, colour or null, n) for each row of the glyph at (x0, y0) inside the clip,
    // every pointer at the row's first column inside it.
    template <class Fn> void ForRows(const TDIBX& bitmap, int32_t x0, int32_t y0, Fn&& fn)
    {
        const int64_t left = std::max<int64_t>(x0, clip_.Left), top = std::max<int64_t>(y0, clip_.Top);
        const int64_t right = std::min<int64_t>(int64_t(x0) + bitmap.Width(), clip_.Right);
        const int64_t bottom = std::min<int64_t>(int64_t(y0) + bitmap.Height(), clip_.Bottom);
        if (left >= right || top >= bottom) return;
        Touch(left, top, right, bottom);
        if (measure_) return;
        const uint8_t* bits = bitmap.ScanLine(0);
        const intptr_t pitch = bitmap.Pitch();
        for (int64_t y = top; y < bottom; ++y)
            fn(bits + (y - y0) * pitch + (left - x0), mask_ + y * maskPitch_ + left,
               colour_ ? reinterpret_cast<typename F::T*>(colour_ + y * colourPitch_) + left : nullptr,
               size_t(right - left));
    }

    template <class Fn> void ForGlyph(const TDIBX& bitmap, int32_t x0, int32_t y0, bool all, Fn&& fn)
    {
        const int64_t left = std::max<int64_t>(x0, clip_.Left), top = std::max<int64_t>(y0, clip_.Top);
        const int64_t right = std::min<int64_t>(int64_t(x0) + bitmap.Width(), clip_.Right);
        const int64_t bottom = std::min<int64_t>(int64_t(y0) + bitmap.Height(), clip_.Bottom);
        Touch(left, top, right, bottom);
        if (measure_) return;
        for (int64_t y = top; y < bottom; ++y) {
            const uint8_t* row = bitmap.ScanLine(int32_t(y - y0));
            uint8_t* m = mask_ + y * maskPitch_;
            for (int64_t x = left; x < right; ++x) {
                const uint32_t c = row[x - x0];
                if (c || all) fn(int32_t(x), int32_t(y), c, m + x);
            }
        }
    }

    void Accumulate(int32_t x, int32_t y, uint32_t c, uint8_t* m, uint32_t value)
    {
        const uint32_t old = *m;
        const uint32_t now = old + Div255(c * (255 - old));
        *m = uint8_t(now);
        if (!colour_) return;
        uint8_t* row = colour_ + intptr_t(y) * colourPitch_;
        const uint32_t d = F::Load(row, x);
        if (d == value) return;
        F::Store(row, x, Blend<F>(d, value, weights_[c << 8 | now]));
    }

    // The saved outline where every pixel it reaches, bar those under the glyph, has mask 0:
    // there the first stamp weighs c × 255 / c and gives the stamp's colour. False, drawing
    // nothing, when some pixel has coverage already.
    bool DrawSaved(const TGlyphOutline& saved, int32_t x0, int32_t y0, int32_t b, size_t span, int64_t left,
                   int64_t top, int64_t right, int64_t bottom, uint32_t value)
    {
        const int64_t boxLeft = int64_t(x0) - b, boxTop = int64_t(y0) - b;
        using T = typename F::T;
        const size_t n = size_t(right - left);
        for (int64_t y = top; y < bottom; ++y) {
            const size_t at = size_t(y - boxTop) * span + size_t(left - boxLeft);
            const uint8_t* writes = saved.Writes.data() + at;
            const uint8_t* m = mask_ + y * maskPitch_ + left;
            if (AnyInBoth(writes, m, n)) return false;
        }
        for (int64_t y = top; y < bottom; ++y) {
            const size_t at = size_t(y - boxTop) * span + size_t(left - boxLeft);
            const uint8_t* writes = saved.Writes.data() + at;
            const uint8_t* sums = saved.FromZero.data() + at;
            uint8_t* m = mask_ + y * maskPitch_ + left;
            T* colour = colour_ ? reinterpret_cast<T*>(colour_ + y * colourPitch_) + left : nullptr;
#ifdef __SSE2__
            if constexpr (F::Format == 32) {
                if (n >= 8) {
                    Groups8(n, m, colour, value, [&](size_t i, __m128i old, __m128i& pick) {
                        pick = Load8Bytes(writes + i);
                        return Select(pick, Load8Bytes(sums + i), old);
                    });
                    continue;
                }
            }
#endif
            for (size_t i = 0; i < n; ++i) {
                if (!writes[i]) continue;
                m[i] = sums[i];
                if (colour) colour[i] = T(value);
            }
        }
        return true;
    }

    // The stamps of one pixel of another colour than theirs, mask and colour, in order.
    void Replay(const TDIBX& bitmap, const uint8_t* const* rows, int32_t rowFrom, int32_t rowTo, int32_t gx,
                int32_t b, uint8_t* m, uint8_t* colourRow, int64_t x, uint32_t d, uint32_t value)
    {
        uint32_t now = *m;
        const int32_t colFrom = std::max(gx - b, 0), colTo = std::min(gx + b + 1, bitmap.Width());
        for (int32_t gy = rowFrom; gy < rowTo; ++gy)
            for (int32_t k = colFrom; k < colTo; ++k) {
                const uint32_t c = rows[gy][k];
                if (!c) continue;
                now += Div255(c * (255 - now));
                if (d != value) d = Blend<F>(d, value, weights_[c << 8 | now]);
            }
        *m = uint8_t(now);
        F::Store(colourRow, intptr_t(x), d);
    }

    // A stamp on a pixel whose colour differs from the stamp's: blended on the surface.
    void SlowStamp(int64_t x, int64_t y, uint32_t c, uint8_t* m, uint8_t* same, uint32_t value)
    {
        const uint32_t now = *m + Div255(c * (255 - *m));
        *m = uint8_t(now);
        uint8_t* row = colour_ + y * colourPitch_;
        const uint32_t blended = Blend<F>(F::Load(row, intptr_t(x)), value, weights_[c << 8 | now]);
        F::Store(row, intptr_t(x), blended);
        *same = blended == value;
    }

    void SetColour(int32_t x, int32_t y, uint32_t value)
    {
        if (colour_) F::Store(colour_ + intptr_t(y) * colourPitch_, x, value);
    }

    uint8_t* colour_;
    intptr_t colourPitch_;
    uint8_t* mask_;
    intptr_t maskPitch_;
    TRect clip_;
    const uint8_t* weights_;
    bool reference_;
    bool measure_, colourOnly_;
    TRect touched_;
    std::vector<TRect>* steps_;
};

struct TBars
{
    int64_t UnderTop = 0, UnderBottom = 0; // rows, empty when top == bottom
    int64_t StrikeTop = 0, StrikeBottom = 0;
};

// Horizontal placement: the glyph centred in a cell wider than it by the character's widths.
int32_t CentringShift(const TFontPixel& glyph, const TRect& cell)
{
    const int64_t g = std::min<int64_t>(int64_t(cell.Right) - cell.Left, glyph.Size);
    const int64_t f = g - glyph.Bitmap.Width();
    if (int64_t(glyph.LeftBearing) + glyph.RightSpace >= f) return 0;
    const int64_t a = glyph.CharA, b = glyph.CharB, c = glyph.CharC;
    int64_t offset;
    if (a + c != 0 && a + b + c > 0)
        offset = int64_t(std::nearbyint(double((a + b / 2) * f) / double(a + b + c)));
    else
        offset = f / 2;
    return int32_t(std::clamp<int64_t>(offset - glyph.LeftBearing, 0, INT32_MAX));
}

template <class F>
void DrawIn(TPainter<F>& p, const TFontPixel& glyph, bool opaque, const TRect& cell, uint32_t text,
            uint32_t borderColour, uint32_t shadowColour, int32_t b, int32_t s, bool leftOpen, bool rightOpen)
{
    const TDIBX& bitmap = glyph.Bitmap;
    const int32_t shift = CentringShift(glyph, cell);
    const int32_t x0 = int32_t(
        std::clamp<int64_t>(int64_t(cell.Left) + glyph.LeftBearing + shift, INT32_MIN / 2, INT32_MAX / 2));
    const int32_t y0 =
        int32_t(std::clamp<int64_t>(int64_t(cell.Top) + glyph.TopOffset, INT32_MIN / 2, INT32_MAX / 2));

    TBars bars;
    if (glyph.UnderlineSize > 0) {
        bars.UnderBottom = cell.Bottom;
        bars.UnderTop = int64_t(cell.Bottom) - glyph.UnderlineSize;
    }
    if (glyph.StrikeSize > 0) {
        bars.StrikeTop = int64_t(cell.Top) + glyph.StrikePosition;
        bars.StrikeBottom = bars.StrikeTop + glyph.StrikeSize;
    }
    // Bars with `grow` rows above and below, on columns [left, right), `down` rows lower.
    auto drawBars = [&](int64_t left, int64_t right, int64_t down, int64_t grow, uint32_t value) {
        if (bars.UnderBottom > bars.UnderTop)
            p.Bar(left, bars.UnderTop + down - grow, right, bars.UnderBottom + down + grow, value);
        if (bars.StrikeBottom > bars.StrikeTop)
            p.Bar(left, bars.StrikeTop + down - grow, right, bars.StrikeBottom + down + grow, value);
    };
    const int64_t mainRight = int64_t(cell.Right) - (rightOpen ? s : 0);

    if (b == 0 && s == 0) {
        p.Plain(bitmap, x0, y0, text, opaque);
        drawBars(cell.Left, mainRight, 0, 0, text);
        return;
    }
    if (s > 0) {
        const int32_t sx = x0 + b + s, sy = y0 + b + s;
        if (b > 0) {
            p.Stamp(glyph, sx, sy, b, shadowColour);
            p.Solid(glyph, sx, sy, shadowColour, shadowColour);
        } else {
            p.Over(bitmap, sx, sy, shadowColour);
        }
        drawBars(int64_t(cell.Left) + (leftOpen ? s : 0), cell.Right, s, b, shadowColour);
    }
    const int32_t gx = x0 + b, gy = y0 + b;
    if (b > 0) {
        p.Stamp(glyph, gx, gy, b, borderColour);
        drawBars(cell.Left, mainRight, 0, b, borderColour);
        p.Solid(glyph, gx, gy, text, borderColour);
    } else {
        p.Over(bitmap, gx, gy, text);
    }
    drawBars(cell.Left, mainRight, 0, 0, text);
}

// Composed glyphs larger than this are drawn step by step: they would hold much memory each.
constexpr int64_t MaxComposedArea = 48 * 48;
// Cells beyond this are drawn step by step, where placing the glyph clamps its position.
constexpr int32_t MaxComposedCell = 1 << 28;

// The glyph composed for this look, made now if need be; null when it is not to be composed.
const TGlyphComposed* Composed(const TFontPixel& glyph, const TRect& cell, uint32_t text,
                               uint32_t borderColour, uint32_t shadowColour, int32_t b, int32_t s,
                               bool leftOpen, bool rightOpen)
{
    auto far = [](int32_t v) { return v < -MaxComposedCell || v > MaxComposedCell; };
    if (far(cell.Left) || far(cell.Top) || far(cell.Right) || far(cell.Bottom) || cell.Right < cell.Left ||
        cell.Bottom < cell.Top)
        return nullptr;
    for (const std::shared_ptr<const TGlyphComposed>& kept : glyph.Composed)
        if (kept && kept->Fits(glyph, cell, text, borderColour, shadowColour, b, s, leftOpen, rightOpen))
            return kept.get();
    auto made = std::make_shared<TGlyphComposed>();
    made->Border = b;
    made->Shadow = s;
    made->Text = text;
    made->BorderColour = borderColour;
    made->ShadowColour = shadowColour;
    made->LeftOpen = leftOpen;
    made->RightOpen = rightOpen;
    made->CellWidth = cell.Right - cell.Left;
    made->CellHeight = cell.Bottom - cell.Top;
    made->Metrics = TGlyphComposed::MetricsOf(glyph);
    const TRect own(0, 0, made->CellWidth, made->CellHeight);
    const TRect everywhere(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2);
    TPainter<F32> measure(nullptr, 0, nullptr, 0, everywhere, false, TGlyphWrites::None, &made->Steps);
    DrawIn(measure, glyph, false, own, text, borderColour, shadowColour, b, s, leftOpen, rightOpen);
    made->Box = measure.Touched();
    const int64_t width = made->Box.Right - made->Box.Left, height = made->Box.Bottom - made->Box.Top;
    if (width * height > MaxComposedArea) return nullptr;
    made->Mask.assign(size_t(width * height), 0);
    made->Colours.assign(made->Mask.size(), 0);
    if (!made->Mask.empty()) {
        TPainter<F32> painter(reinterpret_cast<uint8_t*>(made->Colours.data()), intptr_t(width) * 4,
                              made->Mask.data(), intptr_t(width),
                              TRect(0, 0, int32_t(width), int32_t(height)), false, TGlyphWrites::Both);
        const TRect shifted(-made->Box.Left, -made->Box.Top, made->CellWidth - made->Box.Left,
                            made->CellHeight - made->Box.Top);
        DrawIn(painter, glyph, false, shifted, text, borderColour, shadowColour, b, s, leftOpen, rightOpen);
    }
    made->Coverage.Take(glyph.Bitmap);
    std::shared_ptr<const TGlyphComposed>& slot = glyph.Composed[glyph.ComposedNext];
    glyph.ComposedNext = uint8_t((glyph.ComposedNext + 1) % std::size(glyph.Composed));
    slot = std::move(made);
    return slot.get();
}

// Where a composed glyph at `cell` writes inside `clip`: the rectangle drawing it step by step gives.
TRect ComposedTouched(const TGlyphComposed& composed, const TRect& clip, const TRect& cell)
{
    TRect touched;
    for (const TRect& step : composed.Steps) {
        const TRect r = IntersectRect(OffsetRect(step, cell.Left, cell.Top), clip);
        if (!r.IsEmpty()) touched = UnionRect(touched, r);
    }
    return touched;
}

// Copies a composed glyph to `cell`, inside `clip`. False, copying nothing, when some pixel it
// writes has coverage already.
bool CopyComposed(const TGlyphComposed& composed, uint32_t* colourBits, intptr_t colourPitch,
                  uint8_t* maskBits, intptr_t maskPitch, const TRect& clip, const TRect& cell)
{
    const int32_t x = cell.Left, y = cell.Top;
    const TRect box = IntersectRect(OffsetRect(composed.Box, x, y), clip);
    if (box.IsEmpty()) return true;
    const size_t width = size_t(composed.Box.Right - composed.Box.Left), n = size_t(box.Right - box.Left);
    const uint8_t* tile = composed.Mask.data() + size_t(box.Top - y - composed.Box.Top) * width +
                          size_t(box.Left - x - composed.Box.Left);
    uint8_t* firstRow = maskBits + box.Top * maskPitch + box.Left;
    const int32_t rows = box.Bottom - box.Top;
    for (int32_t row = 0; row < rows; ++row)
        if (AnyInBoth(tile + size_t(row) * width, firstRow + row * maskPitch, n)) return false;
    for (int32_t row = 0; row < rows; ++row) {
        const uint8_t* from = tile + size_t(row) * width;
        const uint32_t* colours = composed.Colours.data() + (from - composed.Mask.data());
        uint8_t* m = firstRow + row * maskPitch;
        uint32_t* c = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(colourBits) +
                                                  (box.Top + row) * colourPitch) +
                      box.Left;
#ifdef __SSE2__
        if (n >= 8) {
            const __m128i zero = _mm_setzero_si128();
            Rows8(n, m, c, [&](size_t i) {
                // The mask is 0 wherever the glyph writes: its own mask joins the rest.
                const __m128i written = Load8Bytes(from + i);
                const __m128i kept = _mm_cmpeq_epi8(written, zero);
                const __m128i kept16 = _mm_unpacklo_epi8(kept, kept);
                const __m128i* old = reinterpret_cast<const __m128i*>(c + i);
                const __m128i* now = reinterpret_cast<const __m128i*>(colours + i);
                return TGroup8{
                    _mm_or_si128(written, Load8Bytes(m + i)),
                    Select(_mm_unpacklo_epi16(kept16, kept16), _mm_loadu_si128(old), _mm_loadu_si128(now)),
                    Select(_mm_unpackhi_epi16(kept16, kept16), _mm_loadu_si128(old + 1),
                           _mm_loadu_si128(now + 1))};
            });
            continue;
        }
#endif
        for (size_t i = 0; i < n; ++i)
            if (from[i]) {
                m[i] = from[i];
                c[i] = colours[i];
            }
    }
    return true;
}

// `beforeWriting`, when given, is told where the drawing writes before it does.
TRect DrawGlyphWith(bool reference, TGlyphWrites writes, const TFontPixel& glyph, TCustomDIBX& colour,
                    TCustomDIBX& mask, bool opaque, const TRect& cell, uint32_t textColour,
                    uint32_t borderColour, uint32_t shadowColour, int32_t border, int32_t shadow,
                    bool leftOpen, bool rightOpen,
                    const std::function<void(const TRect&)>* beforeWriting = nullptr)
{
    // Each surface asked once: this runs for every character of a page.
    if (mask.PixelFormat() != 8 || glyph.Bitmap.PixelFormat() != 8) return TRect();
    const TRect maskBounds = mask.BoundsRect();
    if (maskBounds.IsEmpty()) return TRect();
    uint8_t* maskBits = mask.Lock(0, 0);
    if (!maskBits) return TRect();
    // Inside the colour surface too, so that one is not empty either.
    const TRect clip = IntersectRect(colour.EffectiveClip(), maskBounds);
    if (clip.IsEmpty()) return TRect();
    const int32_t b = std::clamp(border, 0, MaxDecoration), s = std::clamp(shadow, 0, MaxDecoration);
    if (writes == TGlyphWrites::Colour && (b > 0 || s > 0)) return TRect();
    uint8_t* colourBits = writes == TGlyphWrites::Mask ? nullptr : colour.Lock(0, 0);
    const int32_t format = colour.PixelFormat();
    // Other formats keep their colours; the mask is still composed.
    if (format != 15 && format != 16 && format != 32) colourBits = nullptr;
    auto draw = [&](TGlyphWrites part) {
        auto in = [&](auto pixels) {
            TPainter<decltype(pixels)> painter(colourBits, colour.Pitch(), maskBits, mask.Pitch(), clip,
                                               reference, part);
            DrawIn(painter, glyph, opaque, cell, textColour, borderColour, shadowColour, b, s, leftOpen,
                   rightOpen);
            return painter.Touched();
        };
        return format == 15 ? in(F15{}) : format == 16 ? in(F16{}) : in(F32{});
    };
    if (!reference && !opaque && (b > 0 || s > 0) && colourBits && format == 32 &&
        (writes == TGlyphWrites::Both || writes == TGlyphWrites::None)) {
        if (const TGlyphComposed* composed =
                Composed(glyph, cell, textColour, borderColour, shadowColour, b, s, leftOpen, rightOpen)) {
            const TRect touched = ComposedTouched(*composed, clip, cell);
            if (writes == TGlyphWrites::None) return touched;
            if (beforeWriting) (*beforeWriting)(touched);
            if (CopyComposed(*composed, reinterpret_cast<uint32_t*>(colourBits), colour.Pitch(), maskBits,
                             mask.Pitch(), clip, cell))
                return touched;
            return draw(writes);
        }
    }
    if (beforeWriting) (*beforeWriting)(draw(TGlyphWrites::None));
    return draw(writes);
}

} // namespace

TRect TFontPixelManager::DrawGlyph(const TFontPixel& glyph, TCustomDIBX& colour, TCustomDIBX& mask,
                                   bool opaque, const TRect& cell, uint32_t textColour, uint32_t borderColour,
                                   uint32_t shadowColour, int32_t border, int32_t shadow, bool leftOpen,
                                   bool rightOpen)
{
    return DrawGlyphWith(false, TGlyphWrites::Both, glyph, colour, mask, opaque, cell, textColour,
                         borderColour, shadowColour, border, shadow, leftOpen, rightOpen);
}

TRect TFontPixelManager::DrawGlyphPart(TGlyphWrites writes, const TFontPixel& glyph, TCustomDIBX& colour,
                                       TCustomDIBX& mask, const TRect& cell, uint32_t textColour,
                                       uint32_t borderColour, uint32_t shadowColour, int32_t border,
                                       int32_t shadow, bool leftOpen, bool rightOpen)
{
    return DrawGlyphWith(false, writes, glyph, colour, mask, false, cell, textColour, borderColour,
                         shadowColour, border, shadow, leftOpen, rightOpen);
}

TRect TFontPixelManager::DrawGlyphAfter(const std::function<void(const TRect&)>& beforeWriting,
                                        const TFontPixel& glyph, TCustomDIBX& colour, TCustomDIBX& mask,
                                        const TRect& cell, uint32_t textColour, uint32_t borderColour,
                                        uint32_t shadowColour, int32_t border, int32_t shadow, bool leftOpen,
                                        bool rightOpen)
{
    return DrawGlyphWith(false, TGlyphWrites::Both, glyph, colour, mask, false, cell, textColour,
                         borderColour, shadowColour, border, shadow, leftOpen, rightOpen, &beforeWriting);
}

TRect TFontPixelManager::DrawGlyphMask(const TFontPixel& glyph, uint8_t* maskBits, intptr_t maskPitch,
                                       const TRect& clip, const TRect& cell)
{
    // The plain glyphs of a page come here one by one: the surfaces were asked once for all.
    const TDIBSurface& bitmap = glyph.Bitmap.Surface();
    if (bitmap.Format != 8 || clip.IsEmpty()) return TRect();
    const int32_t x0 = int32_t(std::clamp<int64_t>(
        int64_t(cell.Left) + glyph.LeftBearing + CentringShift(glyph, cell), INT32_MIN / 2, INT32_MAX / 2));
    const int32_t y0 =
        int32_t(std::clamp<int64_t>(int64_t(cell.Top) + glyph.TopOffset, INT32_MIN / 2, INT32_MAX / 2));
    TRect touched;
    const int64_t left = std::max<int64_t>(x0, clip.Left), top = std::max<int64_t>(y0, clip.Top);
    const int64_t right = std::min<int64_t>(int64_t(x0) + bitmap.Width, clip.Right);
    const int64_t bottom = std::min<int64_t>(int64_t(y0) + bitmap.Height, clip.Bottom);
    if (left < right && top < bottom) {
        touched = TRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom));
        const uint8_t* c = bitmap.Bits.data() + (top - y0) * intptr_t(bitmap.Pitch) + (left - x0);
        uint8_t* m = maskBits + top * maskPitch + left;
        const size_t n = size_t(right - left);
        // Each branch compiles MaxRow knowing the width's range, so its choice of loop is made
        // once for all rows instead of on each.
        auto rows = [&](auto row) {
            for (int64_t y = top; y < bottom; ++y, c += bitmap.Pitch, m += maskPitch)
                row(m, c);
        };
        if (n >= 16)
            rows([n](uint8_t* to, const uint8_t* from) { MaxRow(to, from, n); });
        else if (n >= 8)
            rows([n](uint8_t* to, const uint8_t* from) { MaxRow(to, from, n); });
        else
            rows([n](uint8_t* to, const uint8_t* from) { MaxRow(to, from, n); });
    }
    // Underline and strike-through: mask 255 across the cell.
    auto bar = [&](int64_t barTop, int64_t barBottom) {
        const int64_t l = std::max<int64_t>(cell.Left, clip.Left), t = std::max<int64_t>(barTop, clip.Top);
        const int64_t r = std::min<int64_t>(cell.Right, clip.Right),
                      b = std::min<int64_t>(barBottom, clip.Bottom);
        if (l >= r || t >= b) return;
        touched = UnionRect(touched, TRect(int32_t(l), int32_t(t), int32_t(r), int32_t(b)));
        for (int64_t y = t; y < b; ++y)
            std::memset(maskBits + y * maskPitch + l, 255, size_t(r - l));
    };
    if (glyph.UnderlineSize > 0) bar(int64_t(cell.Bottom) - glyph.UnderlineSize, cell.Bottom);
    if (glyph.StrikeSize > 0) {
        const int64_t strikeTop = int64_t(cell.Top) + glyph.StrikePosition;
        bar(strikeTop, strikeTop + glyph.StrikeSize);
    }
    return touched;
}

TRect DrawGlyphByStamps(const TFontPixel& glyph, TCustomDIBX& colour, TCustomDIBX& mask, bool opaque,
                        const TRect& cell, uint32_t textColour, uint32_t borderColour, uint32_t shadowColour,
                        int32_t border, int32_t shadow, bool leftOpen, bool rightOpen)
{
    return DrawGlyphWith(true, TGlyphWrites::Both, glyph, colour, mask, opaque, cell, textColour,
                         borderColour, shadowColour, border, shadow, leftOpen, rightOpen);
}

} // namespace ruko
