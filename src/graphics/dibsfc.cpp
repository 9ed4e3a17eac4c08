// Surfaces: the pixel store, pixel access, clipping, colours, fills and frames.
#include "graphics/dibsfc.h"

#include "base/error.h"
#include "graphics/drawpixels.h"
#include "graphics/drawrows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ruko {

using namespace pixels;

namespace {

// SetSize raises an error when either side exceeds this, which keeps Pitch times Height within
// reach of int32_t pitches and size_t byte counts.
constexpr int32_t MaxSurfaceSide = 32768;

// Only these formats are kept: SetSize turns any other request into 32, and SetPixelFormat ignores
// it.
bool ValidFormat(int32_t format)
{
    switch (format) {
    case 1:
    case 4:
    case 8:
    case 15:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

// Format 15 is stored in 16 bits per pixel; for every other valid format the number is already its
// bit count.
int32_t BitsOf(int32_t format)
{
    return format == 15 ? 16 : format;
}

} // namespace

// Rounds the row's bit count up to whole 32-bit words of 4 bytes each. For example, 3 pixels at 24
// bits make 72 bits, which is 3 words or 12 bytes, and 10 pixels at 1 bit make 1 word or 4 bytes.
// The product is taken in 64 bits so a wide row cannot overflow.
int32_t RowPitch(int32_t width, int32_t format)
{
    const int64_t bits = int64_t(width) * BitsOf(format);
    return int32_t(((bits + 31) / 32) * 4);
}

// ---------------------------------------------------------------------------------------------
// TCustomDIBX: geometry and pixels

int32_t TCustomDIBX::BitCount() const
{
    return BitsOf(PixelFormat());
}

// Formats 1, 4 and 8 have no colour channels, so this mask and its siblings return 0 for them.
uint32_t TCustomDIBX::RedMask() const
{
    switch (PixelFormat()) {
    case 15:
        return 0x7C00;
    case 16:
        return 0xF800;
    case 24:
    case 32:
        return 0xFF0000;
    default:
        return 0;
    }
}

uint32_t TCustomDIBX::GreenMask() const
{
    switch (PixelFormat()) {
    case 15:
        return 0x03E0;
    case 16:
        return 0x07E0;
    case 24:
    case 32:
        return 0xFF00;
    default:
        return 0;
    }
}

uint32_t TCustomDIBX::BlueMask() const
{
    switch (PixelFormat()) {
    case 15:
    case 16:
        return 0x1F;
    case 24:
    case 32:
        return 0xFF;
    default:
        return 0;
    }
}

int32_t TCustomDIBX::BlueShift() const
{
    return 0;
}

int32_t TCustomDIBX::GreenShift() const
{
    switch (PixelFormat()) {
    case 15:
    case 16:
        return 5;
    case 24:
    case 32:
        return 8;
    default:
        return 0;
    }
}

int32_t TCustomDIBX::RedShift() const
{
    switch (PixelFormat()) {
    case 15:
        return 10;
    case 16:
        return 11;
    case 24:
    case 32:
        return 16;
    default:
        return 0;
    }
}

// For 1-bit stores the pixel is bit 7 - (x & 7) of byte x / 8, so x = 10 reads bit 5 of byte 1.
// For 4-bit stores an even x reads the high nibble. Formats 15 and 16 share the 16-bit loader.
uint32_t TCustomDIBX::GetPixel(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
    const uint8_t* row = ScanLine(y);
    if (!row) return 0;
    switch (PixelFormat()) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    case 8:
        return F8::Load(row, x);
    case 15:
    case 16:
        return F16::Load(row, x);
    case 24:
        return F24::Load(row, x);
    case 32:
        return F32::Load(row, x);
    default:
        return 0;
    }
}

// A 1-bit store sets the bit for any nonzero value. A 4-bit store uses only the low 4 bits of
// value and keeps the neighbouring nibble.
void TCustomDIBX::SetPixel(int32_t x, int32_t y, uint32_t value)
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    uint8_t* row = ScanLine(y);
    if (!row) return;
    switch (PixelFormat()) {
    case 1: {
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = value ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
        break;
    }
    case 4: {
        uint8_t& b = row[x >> 1];
        b = (x & 1) ? uint8_t((b & 0xF0) | (value & 15)) : uint8_t((b & 0x0F) | (value & 15) << 4);
        break;
    }
    case 8:
        F8::Store(row, x, value);
        break;
    case 15:
    case 16:
        F16::Store(row, x, value);
        break;
    case 24:
        F24::Store(row, x, value);
        break;
    case 32:
        F32::Store(row, x, value);
        break;
    default:
        break;
    }
}

// The caller's table must hold 256 entries. The base surface has no palette, so it reports all
// zeros and ignores SetPalette.
void TCustomDIBX::GetPalette(uint32_t* table) const
{
    std::fill(table, table + 256, 0u);
}

void TCustomDIBX::SetPalette(const uint32_t*) {}

// ---------------------------------------------------------------------------------------------
// Clipping and colours

void TCustomDIBX::AddClipRect(const TRect& rect)
{
    // A ClipRect whose Right is 0 counts as unset, so the first non-empty rectangle replaces it
    // and later ones are merged with UnionRect. A rectangle wholly outside the surface leaves the
    // clip as it was.
    const TRect r = IntersectRect(rect, BoundsRect());
    if (r.IsEmpty()) return;
    ClipRect = ClipRect.Right == 0 ? r : UnionRect(ClipRect, r);
}

// ClipRect is a public field, so it is intersected with the bounds again on every use rather than
// trusted to fit.
TRect TCustomDIBX::EffectiveClip() const
{
    if (ClipRect.Right == 0) return BoundsRect();
    return IntersectRect(ClipRect, BoundsRect());
}

// The colour's red is its low byte. For example, at 16 bits 0x0080FF40 gives r 0x40, g 0xFF, b
// 0x80, which packs to 8 << 11 | 63 << 5 | 16 = 0x47F0. Negative input maps to -1, the same value
// TransparentColor uses for "none".
int64_t TCustomDIBX::ColorToPixel(int64_t color) const
{
    if (color < 0) return -1;
    const uint32_t c = uint32_t(color);
    const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    switch (PixelFormat()) {
    case 15:
        return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    case 16:
        return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    case 24:
    case 32:
        return r << 16 | g << 8 | b;
    default:
        return c;
    }
}

// Short channels are widened by repeating their top bits in the low bits, so a 5-bit 31 becomes
// 248 | 7 = 255 and 0 stays 0. Palette formats fetch the whole 256-entry table on each call. The
// final shift order swaps 0x00RRGGBB into the 0x00BBGGRR colour order.
uint32_t TCustomDIBX::PixelToColor(uint32_t value) const
{
    uint32_t r, g, b;
    switch (PixelFormat()) {
    case 15:
        r = (value >> 10) & 31, g = (value >> 5) & 31, b = value & 31;
        r = r << 3 | r >> 2, g = g << 3 | g >> 2, b = b << 3 | b >> 2;
        break;
    case 16:
        r = (value >> 11) & 31, g = (value >> 5) & 63, b = value & 31;
        r = r << 3 | r >> 2, g = g << 2 | g >> 4, b = b << 3 | b >> 2;
        break;
    case 24:
    case 32:
        r = (value >> 16) & 255, g = (value >> 8) & 255, b = value & 255;
        break;
    default: {
        uint32_t table[256];
        GetPalette(table);
        const uint32_t e = table[value & 255];
        r = (e >> 16) & 255, g = (e >> 8) & 255, b = e & 255;
        break;
    }
    }
    return b << 16 | g << 8 | r;
}

// ---------------------------------------------------------------------------------------------
// Fills

namespace {

// Lock(r.Left, y) points at the rectangle's first pixel, so index i counts from the left edge.
// Each pixel is loaded, passed through op and stored back. The walk stops at the first row that
// has no pointer.
template <class F, class PixelOp> void ForRect(TCustomDIBX& dib, const TRect& r, PixelOp op)
{
    const int32_t n = r.Width();
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        uint8_t* row = dib.Lock(r.Left, y);
        if (!row) return;
        for (int32_t i = 0; i < n; ++i)
            F::Store(row, i, op(F::Load(row, i)));
    }
}

} // namespace

// 1- and 4-bit rows are filled byte by byte, padding included. A nibble times 17 repeats it in
// both halves, so 0xA becomes 0xAA. For other formats the clip is cleared so the whole surface is
// filled, then restored.
void TCustomDIBX::Fill(uint32_t value)
{
    if (IsEmpty()) return;
    switch (PixelFormat()) {
    case 1:
    case 4: {
        const uint8_t byte = PixelFormat() == 4 ? uint8_t((value & 15) * 17) : (value ? 0xFF : 0);
        for (int32_t y = 0; y < Height(); ++y)
            if (uint8_t* row = ScanLine(y)) std::memset(row, byte, size_t(Pitch()));
        break;
    }
    default: {
        const TRect saved = ClipRect;
        ClipRect = TRect();
        FillRect(BoundsRect(), value);
        ClipRect = saved;
        break;
    }
    }
}

// The request is clipped to the effective clip first. For 4-byte pixels, a value whose four bytes
// are equal, such as 0 or 0xFFFFFFFF, can be written with memset. Pixels of other sizes go through
// ForRect, which overwrites each one with value.
void TCustomDIBX::FillRect(const TRect& rect, uint32_t value)
{
    const TRect r = IntersectRect(rect, EffectiveClip());
    if (r.IsEmpty()) return;
    WithFormat(PixelFormat(), [&](auto f) {
        using F = decltype(f);
        if constexpr (F::Bytes == 1) {
            for (int32_t y = r.Top; y < r.Bottom; ++y)
                if (uint8_t* row = Lock(r.Left, y)) std::memset(row, int(value & 0xFF), size_t(r.Width()));
        } else if constexpr (F::Bytes == 4) {
            // Whole rows at a time: a dirty area can be the whole screen.
            const bool bytewise = value == (value & 0xFF) * 0x01010101u;
            for (int32_t y = r.Top; y < r.Bottom; ++y) {
                uint8_t* row = Lock(r.Left, y);
                if (!row) return;
                if (bytewise)
                    std::memset(row, int(value & 0xFF), size_t(r.Width()) * 4);
                else
                    std::fill_n(reinterpret_cast<uint32_t*>(row), r.Width(), value);
            }
        } else
            ForRect<F>(*this, r, [value](uint32_t) { return value; });
    });
}

// Weights above 255 are clamped to 255 here rather than drawn additively, and a weight of 0 or
// less draws nothing. The 32-bit path blends each clipped row against a row holding copies of
// value.
void TCustomDIBX::FillRectAlpha(const TRect& rect, uint32_t value, int32_t alpha)
{
    if (alpha <= 0) return;
    const uint32_t w = uint32_t(std::min(alpha, 255));
    const TRect r = IntersectRect(rect, EffectiveClip());
    if (r.IsEmpty()) return;
    if (PixelFormat() == 32) {
        // Keeps the exact value so that pixels already equal to it stay as they are.
        const std::vector<uint32_t> solid(size_t(r.Width()), value);
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            if (uint8_t* row = Lock(r.Left, y))
                BlendRow32(reinterpret_cast<uint32_t*>(row), solid.data(), r.Width(), w);
        return;
    }
    WithFormat(PixelFormat(), [&](auto f) {
        using F = decltype(f);
        ForRect<F>(*this, r, [value, w](uint32_t d) { return Blend<F>(d, value, w); });
    });
}

// Each clipped pixel is replaced by AddSat<F> of itself and value. FillRectSub below does the same
// with SubSat<F>.
void TCustomDIBX::FillRectAdd(const TRect& rect, uint32_t value)
{
    const TRect r = IntersectRect(rect, EffectiveClip());
    if (r.IsEmpty()) return;
    WithFormat(PixelFormat(), [&](auto f) {
        using F = decltype(f);
        ForRect<F>(*this, r, [value](uint32_t d) { return AddSat<F>(d, value); });
    });
}

void TCustomDIBX::FillRectSub(const TRect& rect, uint32_t value)
{
    const TRect r = IntersectRect(rect, EffectiveClip());
    if (r.IsEmpty()) return;
    WithFormat(PixelFormat(), [&](auto f) {
        using F = decltype(f);
        ForRect<F>(*this, r, [value](uint32_t d) { return SubSat<F>(d, value); });
    });
}

namespace {

// The four bands of a frame: top and bottom across the whole width, the sides between them only
// when there is room.
template <class Band> void FrameBands(const TRect& rect, int32_t width, Band band)
{
    // Bands never overlap, so blended or added frames touch each pixel once. The width is capped
    // at the rectangle's larger side. For example, on a 10x6 rectangle a width of 2 gives a top
    // band of rows 0..2, a bottom band of rows 4..6, and 2-column sides over rows 2..4. A width of
    // 4 gives top rows 0..4 and bottom rows 4..6, and no sides because no rows are left between
    // them.
    if (width <= 0 || rect.IsEmpty()) return;
    const int32_t w = std::min(width, std::max(rect.Width(), rect.Height()));
    const int32_t topBottom = std::min(rect.Bottom, rect.Top + w);
    const int32_t bottomTop = std::max(topBottom, rect.Bottom - w);
    band(TRect(rect.Left, rect.Top, rect.Right, topBottom));
    if (bottomTop < rect.Bottom) band(TRect(rect.Left, bottomTop, rect.Right, rect.Bottom));
    if (bottomTop > topBottom) {
        const int32_t leftRight = std::min(rect.Right, rect.Left + w);
        band(TRect(rect.Left, topBottom, leftRight, bottomTop));
        const int32_t rightLeft = std::max(leftRight, rect.Right - w);
        if (rightLeft < rect.Right) band(TRect(rightLeft, topBottom, rect.Right, bottomTop));
    }
}

} // namespace

void TCustomDIBX::FrameRect(const TRect& rect, int32_t width, uint32_t value)
{
    FrameBands(rect, width, [&](const TRect& band) { FillRect(band, value); });
}

void TCustomDIBX::FrameRectAlpha(const TRect& rect, int32_t width, uint32_t value, int32_t alpha)
{
    FrameBands(rect, width, [&](const TRect& band) { FillRectAlpha(band, value, alpha); });
}

void TCustomDIBX::FrameRectAdd(const TRect& rect, int32_t width, uint32_t value)
{
    FrameBands(rect, width, [&](const TRect& band) { FillRectAdd(band, value); });
}

void TCustomDIBX::FramePattern(const TRect& rect, int32_t width, const TCustomDIBX& pattern, int32_t offsetX,
                               int32_t offsetY)
{
    FrameBands(rect, width, [&](const TRect& band) {
        // Each band keeps the pattern phase of the whole frame.
        TileFill(band, pattern, offsetX + (band.Left - rect.Left), offsetY + (band.Top - rect.Top), false,
                 false);
    });
}

// The clip is cleared during the copy so the whole surface is written, then restored. With
// matching size and format, rows are copied whole, padding included. Otherwise the source is drawn
// at (0, 0) without key or flips, and this surface keeps its own size.
void TCustomDIBX::Assign(const TCustomDIBX& source)
{
    if (&source == this) return;
    const TRect saved = ClipRect;
    ClipRect = TRect();
    if (source.Width() == Width() && source.Height() == Height() && source.PixelFormat() == PixelFormat() &&
        !IsEmpty()) {
        const size_t bytes = size_t(RowPitch(Width(), PixelFormat()));
        for (int32_t y = 0; y < Height(); ++y) {
            uint8_t* d = ScanLine(y);
            const uint8_t* s = source.ScanLine(y);
            if (!d || !s) break;
            std::memcpy(d, s, bytes);
        }
    } else
        Draw(0, 0, source, source.BoundsRect(), false, false, false);
    ClipRect = saved;
}

// ---------------------------------------------------------------------------------------------
// TDIBX

TDIBX::TDIBX() : Store(std::make_shared<TDIBSurface>())
{
    SetSize(1, 1, 15);
}

TDIBX::TDIBX(int32_t width, int32_t height, int32_t format) : Store(std::make_shared<TDIBSurface>())
{
    SetSize(width, height, format);
}

// When another TDIBX shares the store, this one gets a fresh empty store that copies the palette,
// so the sharers keep their pixels. The fresh store's size is 0x0, so any nonzero size reallocates
// below.
void TDIBX::SetSize(int32_t width, int32_t height, int32_t format)
{
    if (!ValidFormat(format)) format = 32;
    if (width < 0 || height < 0 || width > MaxSurfaceSide || height > MaxSurfaceSide)
        RaiseError(FormatText("surface size %dx%d out of range", width, height));
    if (Store.use_count() > 1)
        Store = std::make_shared<TDIBSurface>(TDIBSurface{0, 0, 32, 0, {}, Store->Palette});
    TDIBSurface& s = *Store;
    // An unchanged size and format keeps both the pixels and the clip.
    if (s.Width == width && s.Height == height && s.Format == format) return;
    s.Width = width;
    s.Height = height;
    s.Format = format;
    s.Pitch = RowPitch(width, format);
    // New pixels start zeroed, and the clip is dropped because it may lie outside the new bounds.
    s.Bits.assign(size_t(s.Pitch) * size_t(height), 0);
    ClipRect = TRect();
}

// Rows are top-down at Pitch bytes apart. For 1- and 4-bit stores the pointer is to the byte
// holding the pixel, and format 15 steps 2 bytes per pixel.
uint8_t* TDIBX::Lock(int32_t x, int32_t y)
{
    const TDIBSurface& s = *Store;
    if (x < 0 || y < 0 || x >= s.Width || y >= s.Height) return nullptr;
    uint8_t* row = Store->Bits.data() + size_t(y) * size_t(s.Pitch);
    switch (s.Format) {
    case 1:
        return row + (x >> 3);
    case 4:
        return row + (x >> 1);
    default:
        return row + size_t(x) * size_t(BitsOf(s.Format) / 8);
    }
}

void TDIBX::GetPalette(uint32_t* table) const
{
    // Copies all 256 entries; SetPalette likewise reads 256, so both tables must be that long.
    std::copy(Store->Palette.begin(), Store->Palette.end(), table);
}

void TDIBX::SetPalette(const uint32_t* table)
{
    std::copy(table, table + 256, Store->Palette.begin());
}

void TDIBX::SetPixelFormat(int32_t format)
{
    // Only conversions between 15, 16, 24 and 32 are done.
    if (format == PixelFormat() || !ValidFormat(format) || format < 15 || PixelFormat() < 15) return;
    TDIBX converted(Width(), Height(), format);
    for (int32_t y = 0; y < Height(); ++y)
        for (int32_t x = 0; x < Width(); ++x)
            converted.SetPixel(x, y, uint32_t(converted.ColorToPixel(PixelToColor(GetPixel(x, y)))));
    const TRect clip = ClipRect;
    Store = std::move(converted.Store);
    ClipRect = clip;
}

// The 8x8 buffer and its pitch remain, but with a width and height of 0 the surface reads as empty
// and Lock returns nullptr everywhere.
void TDIBX::Clear()
{
    const int32_t format = PixelFormat();
    SetSize(8, 8, format);
    Store->Width = 0;
    Store->Height = 0;
    ClipRect = TRect();
}

// Both surfaces then write the same pixels through Lock until one calls Unshare or SetSize.
void TDIBX::ShareStore(const TDIBX& other)
{
    Store = other.Store;
    ClipRect = TRect();
}

void TDIBX::Unshare()
{
    // The copy includes the pixels and the palette; a store with no other owner is kept as is.
    if (Store.use_count() > 1) Store = std::make_shared<TDIBSurface>(*Store);
}

} // namespace ruko
