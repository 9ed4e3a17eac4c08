// Scaled, rotated and pattern-filling draws. Source coordinates advance in 16.16 fixed point held
// in 64 bits, so extreme zooms and wide destinations cannot overflow.
#include "graphics/dibsfc.h"
#include "graphics/drawops.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace ruko {

using namespace pixels;

namespace {

constexpr double FixedLimit = 1099511627776.0; // 2^40: far beyond any surface, safe in int64

// Converts a value to 16.16 fixed point by truncating toward zero, after clamping to ±FixedLimit.
// For example, 1.5 * 65536 becomes 98304.
int64_t ToFixed(double value)
{
    // NaN is the only value that compares unequal to itself. It maps to 0 so that the clamp and
    // the integer conversion never see it.
    if (!(value == value)) return 0;
    return int64_t(std::clamp(value, -FixedLimit, FixedLimit));
}

// Source positions of the destination pixels of one axis, as in a nearest-neighbour stretch of
// [srcLo, srcHi) over [destLo, destHi), for the part of the destination inside [clipLo, clipHi)
// whose samples fall inside [readLo, readHi). Returns false when nothing remains.
bool ScaleAxis(int32_t destLo, int32_t destHi, int32_t clipLo, int32_t clipHi, int32_t srcLo, int32_t srcHi,
               int32_t readLo, int32_t readHi, bool flip, bool halfStep, std::vector<int32_t>& samples,
               int32_t& first)
{
    // Both widths are formed in 64 bits, so subtracting extreme int32 edges cannot overflow.
    const int64_t destW = int64_t(destHi) - destLo, srcW = int64_t(srcHi) - srcLo;
    // Empty or inverted rectangles on either side give no samples at all.
    if (destW <= 0 || srcW <= 0) return false;
    // [lo, hi) is the visible part of the destination. Everything below is relative to lo.
    const int64_t lo = std::max<int64_t>(destLo, clipLo), hi = std::min<int64_t>(destHi, clipHi);
    if (hi <= lo) return false;
    // The scale is the number of source pixels per destination pixel, so 8 source pixels stretched
    // over 4 destination pixels gives 2.0.
    const double scale = double(srcW) / double(destW);
    // This is the source offset, in fixed point, of the first visible destination pixel. With
    // scale 2 and lo one pixel past destLo, the fraction is 131072 (2.0).
    const int64_t fraction = ToFixed(double(lo - destLo) * scale * 65536.0);
    int64_t step = ToFixed(scale * 65536.0);
    int64_t u0;
    // A mirrored axis walks from the right edge leftwards. srcHi * 65536 - 1 shifts down to srcHi
    // - 1, the last source pixel.
    if (flip) {
        step = -step;
        // halfStep adds half a step so that each destination pixel reads the middle of its source
        // span. step is negative here, so the half step is too. With srcLo 0 and scale 2, the
        // samples are columns 1, 3, 5, and so on.
        u0 = int64_t(srcHi) * 65536 - fraction - 1 + (halfStep ? step / 2 : 0);
    } else
        u0 = int64_t(srcLo) * 65536 + fraction + (halfStep ? step / 2 : 0);
    // Samples must lie both in the requested source range and in the readable surface.
    const int64_t lowest = std::max(srcLo, readLo), highest = std::min(srcHi, readHi);
    samples.clear();
    // A first of -1 marks that no sample has been kept yet.
    first = -1;
    for (int64_t i = 0; i < hi - lo; ++i) {
        // The right shift of a signed value rounds toward minus infinity, so positions left of
        // zero give negative columns and are rejected.
        const int64_t c = (u0 + i * step) >> 16;
        if (c < lowest || c >= highest) {
            if (first >= 0) break; // samples are monotonic: the rest lie outside as well
            continue;
        }
        // The kept samples are contiguous, so samples[k] belongs to destination pixel first + k.
        if (first < 0) first = int32_t(lo + i);
        samples.push_back(int32_t(c));
    }
    return !samples.empty();
}

// Formats 32, 15 and 16 have row kernels (DrawRow32 or DrawRow16). Every other format takes the
// per-pixel operation path.
template <class F>
struct THasRowKernels : std::bool_constant<F::Format == 32 || F::Format == 15 || F::Format == 16>
{
};

// Destination rows of a scaled or rotated draw: the sampled source pixels (and mask values) are
// gathered first, then drawn by the row kernels. The buffers last for the whole call.
template <class F> class TGatheredRows
{
  public:
    using T = typename F::T;

    // width is the longest run that Draw will be given. Pixels and Scratch are sized to it.
    // Weights is allocated only for masked draws.
    TGatheredRows(int32_t width, EDrawMode mode, uint32_t w, bool masked, bool keyed, uint32_t key)
        : Pixels(size_t(width)), Weights(masked ? size_t(width) : 0), Scratch(size_t(width)), Mode(mode),
          W(w), Masked(masked), Keyed(keyed), Key(key)
    {
    }

    // Draws n pixels at d: pixel(i) is the source pixel of destination pixel i, weight(i) its mask
    // value.
    template <class Pixel, class Weight> void Draw(uint8_t* d, int32_t n, Pixel pixel, Weight weight)
    {
        T* out = reinterpret_cast<T*>(d);
        // A plain copy with no mask and no key writes the samples straight into the destination
        // row, with no buffer and no kernel.
        const bool direct = Mode == EDrawMode::Copy && !Masked && !Keyed;
        T* pixels = direct ? out : Pixels.data();
        for (int32_t i = 0; i < n; ++i)
            pixels[i] = pixel(i);
        // The weight callback is called only when masked, so it may read from a mask pointer that
        // is null otherwise.
        if (Masked)
            for (int32_t i = 0; i < n; ++i)
                Weights[size_t(i)] = weight(i);
        if (direct) return;
        const uint8_t* m = Masked ? Weights.data() : nullptr;
        if constexpr (F::Format == 32)
            DrawRow32(out, pixels, m, n, Mode, W, Keyed, Key, Scratch.data());
        else
            DrawRow16(F::Format, out, pixels, m, n, Mode, W, Keyed, Key, Scratch.data());
    }

  private:
    // Pixels holds the gathered source pixels. Its length bounds n in Draw.
    std::vector<T> Pixels;
    // Weights holds the gathered mask values, and Scratch is working space handed to the row
    // kernels.
    std::vector<uint8_t> Weights, Scratch;
    EDrawMode Mode;
    // W is the opacity or add weight, passed unchanged to the kernels.
    uint32_t W;
    bool Masked, Keyed;
    uint32_t Key;
};

// This is the generic per-pixel path. Each destination pixel becomes op(destination, sampled
// source, mask value), and the mask value is 255 when there is no mask.
template <class F, class Op>
void StretchRows(TCustomDIBX& dest, const TCustomDIBX& source, const TCustomDIBX* mask,
                 const std::vector<int32_t>& cols, int32_t x0, const std::vector<int32_t>& rows, int32_t y0,
                 Op op)
{
    const int32_t n = int32_t(cols.size());
    const int32_t* col = cols.data();
    for (size_t j = 0; j < rows.size(); ++j) {
        uint8_t* d = dest.Lock(x0, y0 + int32_t(j));
        const uint8_t* s = source.ScanLine(rows[j]);
        const uint8_t* m = mask ? mask->ScanLine(rows[j]) : nullptr;
        // The first row that cannot be locked or read ends the whole draw, not just that row.
        if (!d || !s || (mask && !m)) return;
        for (int32_t i = 0; i < n; ++i)
            F::Store(d, i, op(F::Load(d, i), F::Load(s, col[i]), m ? m[col[i]] : 255u));
    }
}

// The shared body of the scaled draws.
void Stretch(TCustomDIBX& dest, const TRect& destRect, const TCustomDIBX& source, const TRect& srcRect,
             const TCustomDIBX* mask, bool useKey, bool flipH, bool flipV, EDrawMode mode, uint32_t w)
{
    // A source format that differs from the destination, or a mask that is not 8-bit, draws
    // nothing.
    if (source.PixelFormat() != dest.PixelFormat() || (mask && mask->PixelFormat() != 8)) return;
    TRect readable = source.BoundsRect();
    // Samples are limited to the area that both source and mask cover, so one column or row index
    // is valid for both.
    if (mask) readable = IntersectRect(readable, mask->BoundsRect());
    const TRect clip = dest.EffectiveClip();
    std::vector<int32_t> cols, rows;
    int32_t x0, y0;
    // Both axes sample at span centres (halfStep). If either axis has no visible sample, nothing
    // is drawn.
    if (!ScaleAxis(destRect.Left, destRect.Right, clip.Left, clip.Right, srcRect.Left, srcRect.Right,
                   readable.Left, readable.Right, flipH, true, cols, x0) ||
        !ScaleAxis(destRect.Top, destRect.Bottom, clip.Top, clip.Bottom, srcRect.Top, srcRect.Bottom,
                   readable.Top, readable.Bottom, flipV, true, rows, y0))
        return;
    // Keying applies only when the source has a non-negative transparent colour.
    const bool keyed = useKey && source.TransparentColor >= 0;
    const uint32_t key = uint32_t(source.TransparentColor);
    WithFormat(dest.PixelFormat(), [&](auto f) {
        using F = decltype(f);
        if constexpr (THasRowKernels<F>::value) {
            // A draw that is both keyed and masked is handed to the per-pixel operation path
            // instead of the row kernels.
            if (!(keyed && mask)) {
                const int32_t n = int32_t(cols.size());
                // One gatherer serves every row, sized to the visible column count.
                TGatheredRows<F> gathered(n, mode, w, mask != nullptr, keyed, key);
                for (size_t j = 0; j < rows.size(); ++j) {
                    uint8_t* d = dest.Lock(x0, y0 + int32_t(j));
                    const auto* s = reinterpret_cast<const typename F::T*>(source.ScanLine(rows[j]));
                    const uint8_t* m = mask ? mask->ScanLine(rows[j]) : nullptr;
                    if (!d || !s || (mask && !m)) return;
                    gathered.Draw(
                        d, n, [&](int32_t i) { return s[cols[size_t(i)]]; },
                        [&](int32_t i) { return m[cols[size_t(i)]]; });
                }
                return;
            }
        }
        WithPixelOp<F>(mode, keyed, mask != nullptr, w, key,
                       [&](auto op) { StretchRows<F>(dest, source, mask, cols, x0, rows, y0, op); });
    });
}

// The inverse mapping holds the fixed-point source step for one destination pixel in x (DuDx,
// DvDx) and one in y (DuDy, DvDy).
struct TRotation
{
    int64_t DuDx, DvDx, DuDy, DvDy;
    double PivotU, PivotV; // the pivot in the (mirrored) picture
};

bool MakeRotation(double zoomX, double zoomY, double angle, const TRect& srcRect, int32_t pivotX,
                  int32_t pivotY, bool flipH, bool flipV, TRotation& r)
{
    // Non-finite input, a zoom that is not positive, or an empty source leaves nothing to draw.
    if (!std::isfinite(zoomX) || !std::isfinite(zoomY) || !std::isfinite(angle) || zoomX <= 0 || zoomY <= 0 ||
        srcRect.IsEmpty())
        return false;
    // The steps rotate by -angle and divide by zoom, which turns destination offsets back into
    // picture offsets. At angle 0 with zoomX 2, DuDx is 32768 (half a source pixel per destination
    // pixel) and DvDx is 0.
    const double c = std::cos(-angle), s = std::sin(-angle);
    r.DuDx = ToFixed(c / zoomX * 65536.0);
    r.DvDx = ToFixed(s / zoomY * 65536.0);
    r.DuDy = ToFixed(-s / zoomX * 65536.0);
    r.DvDy = ToFixed(c / zoomY * 65536.0);
    // The pivot is mirrored along with the picture. With width 10, pivotX 3 and flipH set, PivotU
    // is 7.
    r.PivotU = flipH ? double(srcRect.Width()) - pivotX : double(pivotX);
    r.PivotV = flipV ? double(srcRect.Height()) - pivotY : double(pivotY);
    return true;
}

// This forward-transforms the four picture corners around the pivot (scaled, rotated, then moved
// to x, y) and returns their integer bounding box.
TRect RotatedBox(int32_t x, int32_t y, double zoomX, double zoomY, const TRect& srcRect, const TRotation& r,
                 double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (int corner = 0; corner < 4; ++corner) {
        // Bit 1 of corner selects the right edge and bit 2 selects the bottom edge.
        const double a = ((corner & 1) ? srcRect.Width() - r.PivotU : -r.PivotU) * zoomX;
        const double b = ((corner & 2) ? srcRect.Height() - r.PivotV : -r.PivotV) * zoomY;
        const double px = x + c * a - s * b, py = y + s * a + c * b;
        minX = std::min(minX, px), maxX = std::max(maxX, px);
        minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
    // Coordinates are limited to ±1e9 before conversion, so huge zooms still give valid int32
    // edges.
    auto clampInt = [](double v) { return int32_t(std::clamp(std::trunc(v), -1.0e9, 1.0e9)); };
    // Adding 1 makes the right and bottom edges exclusive. With zoom 1, angle 0, a 10x10 picture,
    // pivot 0 and x = y = 5, the result is TRect(5, 5, 16, 16).
    return TRect(clampInt(minX), clampInt(minY), clampInt(maxX) + 1, clampInt(maxY) + 1);
}

using TWide = __int128;

// C++ division truncates toward zero. This adjusts the result to the floor for negative inexact
// quotients, so FloorDiv(-7, 2) gives -4 rather than -3.
TWide FloorDiv(TWide x, TWide d) // d > 0
{
    const TWide q = x / d;
    return (x % d != 0 && x < 0) ? q - 1 : q;
}

// [first, last): the i in [0, n) with lo <= a + i * step < hi.
void InsideSpan(TWide a, int64_t step, TWide lo, TWide hi, int32_t n, int32_t& first, int32_t& last)
{
    TWide f, l;
    // With a zero step, every i gives the same value, so either all n are inside or none are.
    if (step == 0)
        f = 0, l = a >= lo && a < hi ? n : 0;
    else if (step > 0)
        f = -FloorDiv(a - lo, step), l = -FloorDiv(a - hi, step);
    else
        f = FloorDiv(a - hi, -step) + 1, l = FloorDiv(a - lo, -step) + 1;
    // The span is clamped to [0, n], with last never below first, so an empty span is returned as
    // first == last.
    f = std::clamp<TWide>(f, 0, n);
    first = int32_t(f);
    last = int32_t(std::clamp<TWide>(l, f, n));
}

void Rotate(TCustomDIBX& dest, int32_t x, int32_t y, double zoomX, double zoomY, const TCustomDIBX& source,
            const TRect& srcRect, int32_t pivotX, int32_t pivotY, double angle, const TCustomDIBX* mask,
            bool useKey, bool flipH, bool flipV, int32_t alpha)
{
    EDrawMode mode;
    uint32_t w;
    TRotation rot;
    // OpacityMode derives the draw mode and weight from alpha. A false result means nothing is
    // drawn.
    if (!OpacityMode(alpha, mode, w) || source.PixelFormat() != dest.PixelFormat() ||
        (mask && mask->PixelFormat() != 8) ||
        !MakeRotation(zoomX, zoomY, angle, srcRect, pivotX, pivotY, flipH, flipV, rot))
        return;
    // Only destination pixels inside both the rotated box and the clip are visited.
    const TRect box =
        IntersectRect(RotatedBox(x, y, zoomX, zoomY, srcRect, rot, angle), dest.EffectiveClip());
    if (box.IsEmpty()) return;
    // Picture coordinates k (columns of the mirrored picture) that may be read.
    TRect readable = IntersectRect(srcRect, source.BoundsRect());
    if (mask) readable = IntersectRect(readable, mask->BoundsRect());
    if (readable.IsEmpty()) return;
    // kLo and kHi are the readable range in mirrored picture coordinates. With srcRect 0..10 and
    // readable 0..8 under flipH, the range is [2, 10), and k = 2 reads source column 7.
    const int64_t kLo = flipH ? srcRect.Right - readable.Right : readable.Left - srcRect.Left;
    const int64_t kHi = kLo + readable.Width();
    const int64_t lLo = flipV ? srcRect.Bottom - readable.Bottom : readable.Top - srcRect.Top;
    const int64_t lHi = lLo + readable.Height();
    // colBase + k * colStep and rowBase + l * rowStep turn mirrored picture coordinates back into
    // source columns and rows.
    const int32_t colBase = flipH ? srcRect.Right - 1 : srcRect.Left;
    const int32_t colStep = flipH ? -1 : 1;
    const int32_t rowBase = flipV ? srcRect.Bottom - 1 : srcRect.Top;
    const int32_t rowStep = flipV ? -1 : 1;
    // The pivot, in fixed point, is the picture position that destination (x, y) samples.
    const int64_t u0 = ToFixed(rot.PivotU * 65536.0), v0 = ToFixed(rot.PivotV * 65536.0);
    const bool keyed = useKey && source.TransparentColor >= 0;
    // Rows of a surface are evenly spaced: sample through base pointers, not a call per pixel.
    const uint8_t* srcBase = source.ScanLine(0);
    const uint8_t* maskBase = mask ? mask->ScanLine(0) : nullptr;
    const intptr_t srcPitch = source.Pitch(), maskPitch = mask ? mask->Pitch() : 0;
    // A source or mask whose first row cannot be read draws nothing.
    if (!srcBase || (mask && !maskBase)) return;
    const uint32_t key = uint32_t(source.TransparentColor);
    // Each row is the run of destination pixels that samples inside the picture; its start can lie
    // far outside the picture at extreme zooms, so the run is found in 128 bits, then stepped in 64.
    auto forEachRow = [&](auto drawRun) {
        for (int32_t row = box.Top; row < box.Bottom; ++row) {
            uint8_t* d = dest.Lock(box.Left, row);
            if (!d) return;
            // This is the picture position of the first box pixel of this row, in 128 bits.
            // Distances times steps can exceed 64 bits at extreme zooms.
            const TWide u = TWide(u0) + TWide(box.Left - x) * rot.DuDx + TWide(row - y) * rot.DuDy;
            const TWide v = TWide(v0) + TWide(box.Left - x) * rot.DvDx + TWide(row - y) * rot.DvDy;
            int32_t first, last, vFirst, vLast;
            // The shifted bounds keep u >> 16 within [kLo, kHi). The same applies to v below.
            InsideSpan(u, rot.DuDx, TWide(kLo) << 16, TWide(kHi) << 16, box.Width(), first, last);
            InsideSpan(v, rot.DvDx, TWide(lLo) << 16, TWide(lHi) << 16, box.Width(), vFirst, vLast);
            // A pixel is drawn only where both coordinates are inside, so the run is the overlap
            // of the two spans.
            first = std::max(first, vFirst), last = std::min(last, vLast);
            if (first >= last) continue;
            // The run's start lies inside the picture, so it fits in 64 bits, and stepping from it
            // stays inside.
            const int64_t su = int64_t(u + TWide(first) * rot.DuDx),
                          sv = int64_t(v + TWide(first) * rot.DvDx);
            // The source row and column of sample i of the run.
            auto at = [&](int32_t i) {
                const int64_t k = (su + i * rot.DuDx) >> 16, l = (sv + i * rot.DvDx) >> 16;
                return std::pair{intptr_t(rowBase + int32_t(l) * rowStep),
                                 intptr_t(colBase + int32_t(k) * colStep)};
            };
            // d points at box.Left. The run begins first pixels later and holds last - first
            // samples.
            drawRun(d, first, last - first, at);
        }
    };
    WithFormat(dest.PixelFormat(), [&](auto f) {
        using F = decltype(f);
        if constexpr (THasRowKernels<F>::value) {
            if (!(keyed && mask)) {
                // The gatherer is sized to the box width, the longest possible run.
                TGatheredRows<F> gathered(box.Width(), mode, w, mask != nullptr, keyed, key);
                forEachRow([&](uint8_t* d, int32_t first, int32_t n, auto at) {
                    gathered.Draw(
                        d + intptr_t(first) * F::Bytes, n,
                        [&](int32_t i) {
                            const auto [sy, sx] = at(i);
                            return reinterpret_cast<const typename F::T*>(srcBase + sy * srcPitch)[sx];
                        },
                        [&](int32_t i) {
                            const auto [sy, sx] = at(i);
                            return maskBase[sy * maskPitch + sx];
                        });
                });
                return;
            }
        }
        WithPixelOp<F>(mode, keyed, mask != nullptr, w, key, [&](auto op) {
            forEachRow([&](uint8_t* d, int32_t first, int32_t n, auto at) {
                for (int32_t i = 0; i < n; ++i) {
                    const auto [sy, sx] = at(i);
                    // Without a mask, every sample gets full weight 255.
                    const uint32_t m = maskBase ? maskBase[sy * maskPitch + sx] : 255u;
                    F::Store(d, first + i,
                             op(F::Load(d, first + i), F::Load(srcBase + sy * srcPitch, sx), m));
                }
            });
        });
    });
}

// This returns value modulo size, always in [0, size), for a positive size. For example, -3 with
// size 10 gives 7.
int64_t WrapFixed(int64_t value, int64_t size)
{
    value %= size;
    return value < 0 ? value + size : value;
}

void FillZoom(TCustomDIBX& dest, const TRect& rect, const TCustomDIBX& pattern, double zoomX, double zoomY,
              int32_t offsetX, int32_t offsetY, const TCustomDIBX* mask, bool useKey, bool flipH, bool flipV,
              int32_t alpha)
{
    EDrawMode mode;
    uint32_t w;
    // A pattern whose format differs from the destination, an empty pattern, or a zoom that is not
    // finite and positive draws nothing.
    if (!OpacityMode(alpha, mode, w) || pattern.PixelFormat() != dest.PixelFormat() || pattern.IsEmpty() ||
        !std::isfinite(zoomX) || !std::isfinite(zoomY) || zoomX <= 0 || zoomY <= 0)
        return;
    // The mask is indexed with pattern coordinates, so it must be at least as large as the
    // pattern.
    if (mask &&
        (mask->PixelFormat() != 8 || mask->Width() < pattern.Width() || mask->Height() < pattern.Height()))
        return;
    const TRect r = IntersectRect(rect, dest.EffectiveClip());
    if (r.IsEmpty()) return;
    const int64_t pw = int64_t(pattern.Width()) << 16, ph = int64_t(pattern.Height()) << 16;
    // Each step is the pattern distance per destination pixel, capped at one full pattern. The cap
    // keeps the single subtraction below enough to wrap u and v. With zoom 0.5, stepX is 131072.
    const int64_t stepX = std::min(ToFixed(65536.0 / zoomX), pw),
                  stepY = std::min(ToFixed(65536.0 / zoomY), ph);
    const bool keyed = useKey && pattern.TransparentColor >= 0;
    const int32_t lastCol = pattern.Width() - 1, lastRow = pattern.Height() - 1;
    WithFormat(dest.PixelFormat(), [&](auto f) {
        using F = decltype(f);
        WithPixelOp<F>(mode, keyed, mask != nullptr, w, uint32_t(pattern.TransparentColor), [&](auto op) {
            // The offset counts destination pixels from rect's edge, not clipped pixels, so
            // clipping does not move the pattern.
            int64_t v = WrapFixed((int64_t(r.Top - rect.Top) + offsetY) * stepY, ph);
            for (int32_t row = r.Top; row < r.Bottom; ++row) {
                int32_t py = int32_t(v >> 16);
                // Mirroring happens after wrapping, within the pattern's own rows. The same is
                // done for columns below.
                if (flipV) py = lastRow - py;
                uint8_t* d = dest.Lock(r.Left, row);
                const uint8_t* s = pattern.ScanLine(py);
                const uint8_t* m = mask ? mask->ScanLine(py) : nullptr;
                if (!d || !s) return;
                int64_t u = WrapFixed((int64_t(r.Left - rect.Left) + offsetX) * stepX, pw);
                for (int32_t i = 0; i < r.Width(); ++i) {
                    int32_t px = int32_t(u >> 16);
                    if (flipH) px = lastCol - px;
                    F::Store(d, i, op(F::Load(d, i), F::Load(s, px), m ? m[px] : 255u));
                    u += stepX;
                    if (u >= pw) u -= pw;
                }
                v += stepY;
                if (v >= ph) v -= ph;
            }
        });
    });
}

} // namespace

// Alpha at or above 255 copies. Lower alpha blends with weight alpha. Alpha at or below 0 draws
// nothing.
void TCustomDIBX::StretchDraw(const TRect& destRect, const TCustomDIBX& source, const TRect& srcRect,
                              bool useKey, bool flipH, bool flipV, int32_t alpha)
{
    if (alpha <= 0) return;
    Stretch(*this, destRect, source, srcRect, nullptr, useKey, flipH, flipV,
            alpha >= 255 ? EDrawMode::Copy : EDrawMode::Blend, uint32_t(std::min(alpha, 255)));
}

// The mask replaces the key here: useKey is always false.
void TCustomDIBX::StretchDrawMask(const TRect& destRect, const TCustomDIBX& source, const TRect& srcRect,
                                  const TCustomDIBX& mask, bool flipH, bool flipV, int32_t alpha)
{
    if (alpha <= 0) return;
    Stretch(*this, destRect, source, srcRect, &mask, false, flipH, flipV,
            alpha >= 255 ? EDrawMode::Copy : EDrawMode::Blend, uint32_t(std::min(alpha, 255)));
}

// This adds the source weighted by alpha, clamped to 255, instead of copying or blending.
void TCustomDIBX::StretchDrawAdd(const TRect& destRect, const TCustomDIBX& source, const TRect& srcRect,
                                 bool useKey, bool flipH, bool flipV, int32_t alpha)
{
    if (alpha <= 0) return;
    Stretch(*this, destRect, source, srcRect, nullptr, useKey, flipH, flipV, EDrawMode::Add,
            uint32_t(std::min(alpha, 255)));
}

void TCustomDIBX::StretchDrawAddMask(const TRect& destRect, const TCustomDIBX& source, const TRect& srcRect,
                                     const TCustomDIBX& mask, bool flipH, bool flipV, int32_t alpha)
{
    if (alpha <= 0) return;
    Stretch(*this, destRect, source, srcRect, &mask, false, flipH, flipV, EDrawMode::Add,
            uint32_t(std::min(alpha, 255)));
}

// Alpha goes to Rotate unchanged, where OpacityMode decides the mode.
void TCustomDIBX::RotateDraw(int32_t x, int32_t y, double zoomX, double zoomY, const TCustomDIBX& source,
                             const TRect& srcRect, int32_t pivotX, int32_t pivotY, double angle, bool useKey,
                             bool flipH, bool flipV, int32_t alpha)
{
    Rotate(*this, x, y, zoomX, zoomY, source, srcRect, pivotX, pivotY, angle, nullptr, useKey, flipH, flipV,
           alpha);
}

void TCustomDIBX::RotateDrawMask(int32_t x, int32_t y, double zoomX, double zoomY, const TCustomDIBX& source,
                                 const TRect& srcRect, int32_t pivotX, int32_t pivotY, double angle,
                                 const TCustomDIBX& mask, bool flipH, bool flipV, int32_t alpha)
{
    Rotate(*this, x, y, zoomX, zoomY, source, srcRect, pivotX, pivotY, angle, &mask, false, flipH, flipV,
           alpha);
}

// This returns the same box Rotate draws into before clipping, or an empty TRect when the
// arguments are rejected.
TRect RotatedBounds(int32_t x, int32_t y, double zoomX, double zoomY, const TRect& srcRect, int32_t pivotX,
                    int32_t pivotY, double angle, bool flipH, bool flipV)
{
    TRotation rot;
    if (!MakeRotation(zoomX, zoomY, angle, srcRect, pivotX, pivotY, flipH, flipV, rot)) return TRect();
    return RotatedBox(x, y, zoomX, zoomY, srcRect, rot, angle);
}

void TCustomDIBX::TileFillZoom(const TRect& rect, const TCustomDIBX& pattern, double zoomX, double zoomY,
                               int32_t offsetX, int32_t offsetY, bool useKey, bool flipH, bool flipV,
                               int32_t alpha)
{
    FillZoom(*this, rect, pattern, zoomX, zoomY, offsetX, offsetY, nullptr, useKey, flipH, flipV, alpha);
}

void TCustomDIBX::TileFillZoomMask(const TRect& rect, const TCustomDIBX& pattern, double zoomX, double zoomY,
                                   int32_t offsetX, int32_t offsetY, const TCustomDIBX& mask, bool flipH,
                                   bool flipV, int32_t alpha)
{
    FillZoom(*this, rect, pattern, zoomX, zoomY, offsetX, offsetY, &mask, false, flipH, flipV, alpha);
}

// This is an unscaled, opaque tiling. offsetX and offsetY shift the pattern by whole pixels from
// rect's top-left corner.
void TCustomDIBX::TileFill(const TRect& rect, const TCustomDIBX& pattern, int32_t offsetX, int32_t offsetY,
                           bool flipH, bool flipV)
{
    if (pattern.PixelFormat() != PixelFormat() || pattern.IsEmpty()) return;
    const TRect r = IntersectRect(rect, EffectiveClip());
    if (r.IsEmpty()) return;
    const int32_t pw = pattern.Width(), ph = pattern.Height();
    auto wrap = [](int64_t value, int32_t size) { return int32_t(WrapFixed(value, size)); };
    WithFormat(PixelFormat(), [&](auto f) {
        using F = decltype(f);
        for (int32_t row = r.Top; row < r.Bottom; ++row) {
            int32_t py = wrap(int64_t(row - rect.Top) + offsetY, ph);
            if (flipV) py = ph - 1 - py;
            uint8_t* d = Lock(r.Left, row);
            const uint8_t* s = pattern.ScanLine(py);
            if (!d || !s) return;
            int32_t px = wrap(int64_t(r.Left - rect.Left) + offsetX, pw);
            // Unmirrored rows are copied in runs that each end at the pattern's right edge and
            // then restart at column 0. With pw 4, px 3 and a width of 6, the runs are 1, 4 and 1
            // pixels long.
            if (!flipH) {
                for (int32_t i = 0; i < r.Width();) {
                    const int32_t run = std::min(pw - px, r.Width() - i);
                    std::memcpy(d + size_t(i) * F::Bytes, s + size_t(px) * F::Bytes, size_t(run) * F::Bytes);
                    i += run;
                    px = 0;
                }
            } else
                for (int32_t i = 0; i < r.Width(); ++i) {
                    // The mirrored path reads column pw - 1 - px pixel by pixel, since the run is
                    // reversed.
                    F::Store(d, i, F::Load(s, pw - 1 - px));
                    if (++px == pw) px = 0;
                }
        }
    });
}

// Each 8-bit source index selects a table entry, which is added to the destination with weight
// alpha. Indices below minIndex leave the destination unchanged.
void TCustomDIBX::StretchDrawPalette(const TRect& destRect, const TCustomDIBX& source, const TRect& srcRect,
                                     int32_t minIndex, bool flipH, bool flipV, int32_t alpha,
                                     const uint32_t* table)
{
    if (alpha <= 0 || !table || source.PixelFormat() != 8) return;
    const uint32_t w = uint32_t(std::min(alpha, 255));
    const TRect clip = EffectiveClip();
    std::vector<int32_t> cols, rows;
    int32_t x0, y0;
    const TRect readable = source.BoundsRect();
    // halfStep is false here, so each destination pixel samples the left or top edge of its source
    // span rather than its middle.
    if (!ScaleAxis(destRect.Left, destRect.Right, clip.Left, clip.Right, srcRect.Left, srcRect.Right,
                   readable.Left, readable.Right, flipH, false, cols, x0) ||
        !ScaleAxis(destRect.Top, destRect.Bottom, clip.Top, clip.Bottom, srcRect.Top, srcRect.Bottom,
                   readable.Top, readable.Bottom, flipV, false, rows, y0))
        return;
    WithColourFormat(PixelFormat(), [&](auto f) {
        using F = decltype(f);
        // Formats with 2-byte pixels use only the low 16 bits of each table entry.
        const uint32_t entryMask = F::Bytes == 2 ? 0xFFFF : 0xFFFFFFFF;
        for (size_t j = 0; j < rows.size(); ++j) {
            uint8_t* d = Lock(x0, y0 + int32_t(j));
            const uint8_t* s = source.ScanLine(rows[j]);
            if (!d || !s) return;
            for (size_t i = 0; i < cols.size(); ++i) {
                // An index is one source byte, so the table is read at positions 0 to 255.
                const uint32_t index = s[cols[i]];
                if (int32_t(index) >= minIndex)
                    F::Store(d, intptr_t(i),
                             AddWeighted<F>(F::Load(d, intptr_t(i)), table[index] & entryMask, w));
            }
        }
    });
}

} // namespace ruko
