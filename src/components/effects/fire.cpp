/*
 * Simulates fire in an 8-bit buffer of OrigWidth × OrigHeight cells and paints it through a fixed
 * 256-entry palette, scaled by ZoomX and ZoomY. A change of size, or a load, clears Ready; the
 * next Step then runs Prepare, which sizes the buffer and fills the noise, cycle and clamp tables
 * from the owner's effect random source. Step gathers frame time and calls Burn every 40 ms. Burn
 * heats the bottom rows and gives each inner cell a decayed sum of neighbouring cells, less noise.
 * Power sets Divisor, and SetDivisor rebuilds the Decay table that Burn indexes.
 */
#include "components/fire.h"

#include "base/numbers.h"
#include "components/baselist.h"
#include "io/fields.h"

#include <algorithm>
#include <cmath>

namespace ruko {

namespace {

// A palette index and the red, green and blue it has at that index.
struct TAnchor
{
    int Index, R, G, B;
};

// Fills each run between two anchors by integer linear interpolation. At index 16, between anchors
// 0 and 32 (d = 16, span = 32), the result is red 102·16/32 = 51, green 39·16/32 = 19, blue
// 3·16/32 = 1.
constexpr std::array<uint32_t, 256> MakeFirePalette()
{
    constexpr TAnchor anchors[] = {{0, 0, 0, 0},        {32, 102, 39, 3},    {112, 213, 97, 7},
                                   {160, 243, 157, 13}, {192, 255, 192, 55}, {255, 255, 230, 175}};
    std::array<uint32_t, 256> table{};
    auto pack = [](int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); };
    table[0] = 0;
    for (size_t k = 0; k + 1 < std::size(anchors); ++k) {
        const TAnchor& a = anchors[k];
        const TAnchor& b = anchors[k + 1];
        const int span = b.Index - a.Index;
        for (int i = a.Index; i <= b.Index; ++i) {
            const int d = i - a.Index;
            table[size_t(i)] = pack(a.R + (b.R - a.R) * d / span, a.G + (b.G - a.G) * d / span,
                                    a.B + (b.B - a.B) * d / span);
        }
    }
    // Entries that stored palettes have always carried off the gradient.
    table[113] = pack(214, 98, 7);
    table[115] = pack(215, 101, 7);
    table[118] = pack(217, 104, 8);
    table[119] = pack(217, 106, 8);
    table[123] = pack(220, 110, 8);
    return table;
}

constexpr std::array<uint32_t, 256> FireTable32 = MakeFirePalette();

// Noise values run 0..8.
constexpr int32_t NoiseRange = 9;
// 25 burns a second.
constexpr int32_t BurnInterval = 40;

// Lists without an owner share one static source, so their draws never touch any list's sequence.
TEffectRandom& RandomOf(TRukoBaseList* owner)
{
    static TEffectRandom detached;
    return owner ? owner->EffectRandom : detached;
}

// Negative sides become 0 and sides larger than MaxSide become MaxSide.
int32_t SideFromScript(int32_t v)
{
    return std::clamp(v, 0, TRukoFire::MaxSide);
}

// Treats two NaNs as the same, so setting NaN again does not resize.
bool SameZoom(Extended a, Extended b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

const std::array<uint32_t, 256>& FirePalette32()
{
    return FireTable32;
}

TRukoFire::TRukoFire(TRukoBaseList* owner) : TRukoControl(owner)
{
    Buffer.SetSize(8, 8, 8);
    Buffer.TransparentColor = Transparent;
    SetDivisor(4.5);
    Resize();
}

// A zoom of 1.5 reads as 384; huge or infinite zooms saturate instead of overflowing.
int32_t TRukoFire::GetZoomX() const
{
    return SaturateToInt32(ZoomX * 256);
}

int32_t TRukoFire::GetZoomY() const
{
    return SaturateToInt32(ZoomY * 256);
}

// The divisor is derived from p: p = 128 gives 4.2175 and p = 0 gives 5.5. Repeating the current
// power keeps the existing Decay table.
void TRukoFire::SetPower(int32_t p)
{
    if (p == Power) return;
    Power = std::clamp(p, 0, 255);
    SetDivisor((128.0 - p) / 128.0 * 1.2825 + 4.2175);
}

void TRukoFire::SetDivisor(double x)
{
    Divisor = x > 0 ? x : 0.0001;
    // For each sum s, Decay holds s divided by a divisor that shrinks slightly as s falls,
    // rounded. With Divisor 4.5 and s = 1020, fade is about 0.003 and the entry is round(1020/4.5)
    // = 227.
    for (int s = 0; s < int(Decay.size()); ++s) {
        const double fade = (1023.0 - s) / 1023.0;
        const double v = std::nearbyint(s / (Divisor - fade * fade * fade * 0.05));
        // A small divisor turns the quotient negative (or 0 ÷ 0): no heat rather than an index
        // before the clamp table.
        Decay[size_t(s)] = uint8_t(v >= 0 ? std::min(v, 254.0) : 0);
    }
}

void TRukoFire::SetOrigSize(int32_t width, int32_t height)
{
    width = SideFromScript(width);
    height = SideFromScript(height);
    // An unchanged size returns early, so Ready stays set and the buffer keeps its state.
    if (width == OrigWidth && height == OrigHeight) return;
    OrigWidth = width;
    OrigHeight = height;
    Ready = false;
    Resize();
}

void TRukoFire::SetZoom(Extended zoomX, Extended zoomY)
{
    if (SameZoom(zoomX, ZoomX) && SameZoom(zoomY, ZoomY)) return;
    ZoomX = zoomX;
    ZoomY = zoomY;
    Resize();
}

bool TRukoFire::ZoomValid() const
{
    return std::isfinite(ZoomX) && std::isfinite(ZoomY) && ZoomX > 0 && ZoomY > 0;
}

// The shown size is the original side times the zoom, rounded half to even and kept within
// 1..MaxComponentSize; 5 × 0.5 gives 2. An invalid zoom gives 1. Invalidate runs once with the old
// size and again with the new one.
void TRukoFire::Resize()
{
    auto side = [this](int32_t orig, Extended zoom) {
        if (!ZoomValid()) return 1;
        return SaturateToInt32(RoundHalfEven(Extended(orig) * zoom), 1, MaxComponentSize);
    };
    const int32_t w = side(OrigWidth, ZoomX), h = side(OrigHeight, ZoomY);
    if (w == Width && h == Height) return;
    Invalidate();
    Width = w;
    Height = h;
    Invalidate();
}

// The buffer keeps the original size; zoom is applied only when painting.
void TRukoFire::Prepare()
{
    const int32_t w = OrigWidth, h = OrigHeight;
    if (Buffer.Width() != w || Buffer.Height() != h || Buffer.PixelFormat() != 8) Buffer.SetSize(w, h, 8);
    TEffectRandom& random = RandomOf(Owner);
    Noise.resize(size_t(w) * size_t(h));
    for (uint8_t& n : Noise)
        n = uint8_t(random.Below(NoiseRange));
    // The cycles are twice as long as a side, so indexes such as RowPhase + r + 1 (at most 2h − 3)
    // need no modulo.
    RowCycle.resize(size_t(2 * h));
    for (int32_t i = 0; i < 2 * h; ++i)
        RowCycle[size_t(i)] = i % h;
    ColumnCycle.resize(size_t(2 * w));
    for (int32_t i = 0; i < 2 * w; ++i)
        ColumnCycle[size_t(i)] = i % w;
    // Clamp maps every value below Transparent up to Transparent.
    for (int i = 0; i < 256; ++i)
        Clamp[size_t(i)] = uint8_t(std::max(i, int(Transparent)));
    RowPhase = ColumnPhase = 0;
    Buffer.Fill(Transparent);
    Ready = true;
}

void TRukoFire::Burn()
{
    const int32_t w = Buffer.Width(), h = Buffer.Height();
    // Smaller buffers have no inner cell, and the four hot rows would lie before the buffer.
    if (w < 3 || h < 4 || RowCycle.size() != size_t(2 * h) || ColumnCycle.size() != size_t(2 * w) ||
        Noise.size() != size_t(w) * size_t(h))
        return;
    uint8_t* pixels = Buffer.Lock(0, 0);
    if (!pixels) return;
    const ptrdiff_t pitch = Buffer.Pitch();
    // Each burn advances the row phase by one, wrapping cyclically; with h = 10, phase 9 becomes
    // RowCycle[10] = 0. The column phase advances only when the new row phase is a multiple of 8.
    RowPhase = RowCycle[size_t(RowPhase + 1)];
    ColumnPhase = RowPhase % 8 == 0 ? ColumnCycle[size_t(ColumnPhase + 1)] : ColumnCycle[size_t(ColumnPhase)];
    // The bottom four rows are set to 254 on every burn and act as the heat source.
    for (int32_t r = h - 4; r < h; ++r)
        std::fill_n(pixels + r * pitch, w, uint8_t(254));
    const int32_t* columns = ColumnCycle.data() + ColumnPhase;
    for (int32_t r = 0; r <= h - 3; ++r) {
        uint8_t* row = pixels + r * pitch;
        const uint8_t* below = row + pitch;
        const uint8_t* below2 = below + pitch;
        const uint8_t* noise = Noise.data() + size_t(RowCycle[size_t(RowPhase + r + 1)]) * size_t(w);
        for (int32_t x = 1; x <= w - 2; ++x) {
            // The sum of four cells can be at most 4 × 254 = 1016.
            const int s = below[x - 1] + below[x + 1] + row[x] + below2[x];
            const int v = Decay[size_t(s)] - noise[columns[x]];
            // Heat that noise pushes below Transparent becomes Transparent.
            row[x] = v < int(Transparent) ? Transparent : Clamp[size_t(v)];
        }
    }
}

int TRukoFire::Step()
{
    // A nonzero result from the control's Step is passed on, and the fire does nothing else that
    // step.
    if (int result = TRukoControl::Step()) return result;
    if (!Ready) Prepare();
    if (AniPaused || !Owner) return 0;
    Elapsed += Owner->FrameDelta;
    // At most one burn per step: 30 ms left over plus a 50 ms frame gives 80, which becomes 0
    // after one burn.
    if (Elapsed >= BurnInterval) {
        Elapsed %= BurnInterval;
        Burn();
        Invalidate();
    }
    return 0;
}

void TRukoFire::Paint(TCustomDIBX& surface)
{
    if (!GetVisible()) return;
    // Run-time surfaces are 32-bit; other formats show only the children.
    if (Ready && surface.PixelFormat() == 32 && ZoomValid() && !Buffer.IsEmpty()) {
        const TRect all = Buffer.BoundsRect();
        const int32_t firstShown = Transparent + 1;
        if (ZoomX == 1 && ZoomY == 1)
            surface.DrawPalette(GetDrawLeft(), GetDrawTop(), Buffer, all, firstShown, false, false, 255,
                                FireTable32.data());
        else
            surface.StretchDrawPalette(GetDrawRect(), Buffer, all, firstShown, false, false, 255,
                                       FireTable32.data());
    }
    PaintChildren(surface);
}

bool TRukoFire::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_ZOOMX:
        return t.SetInt(GetZoomX()), true;
    case PR_ZOOMY:
        return t.SetInt(GetZoomY()), true;
    case PR_PAUSED:
        return t.SetFlag(Paused), true;
    case PR_POWER:
        return t.SetInt(Power), true;
    case PR_ORIGWIDTH:
        return t.SetInt(OrigWidth), true;
    case PR_ORIGHEIGHT:
        return t.SetInt(OrigHeight), true;
    case PR_ONIDLE:
        return t.SetStr(IdleCommand), true;
    case PR_FLOATZOOMX:
        return t.SetFloat(ZoomX), true;
    case PR_FLOATZOOMY:
        return t.SetFloat(ZoomY), true;
    case PR_PLAYING:
        return t.SetFlag(!Paused && !AniPaused), true;
    default:
        return TRukoControl::GetOwn(id, t);
    }
}

bool TRukoFire::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_WIDTH:
    case PR_HEIGHT:
        // Answers true without storing anything, so script writes to width or height are ignored.
        return true; // the size follows the buffer
    case PR_ZOOMX:
        // The integer zoom is in 256ths: 384 sets 1.5.
        return SetZoom(Extended(v.GetInt()) / 256, ZoomY), true;
    case PR_ZOOMY:
        return SetZoom(ZoomX, Extended(v.GetInt()) / 256), true;
    case PR_PAUSED:
        return Paused = v.GetFlag(), true;
    case PR_POWER:
        return SetPower(v.GetInt()), true;
    case PR_ORIGWIDTH:
        return SetOrigSize(v.GetInt(), OrigHeight), true;
    case PR_ORIGHEIGHT:
        return SetOrigSize(OrigWidth, v.GetInt()), true;
    case PR_ONIDLE:
        return IdleCommand = v.GetStr(), true;
    case PR_FLOATZOOMX:
        return SetZoom(v.GetFloat(), ZoomY), true;
    case PR_FLOATZOOMY:
        return SetZoom(ZoomX, v.GetFloat()), true;
    default:
        return TRukoControl::SetOwn(id, v);
    }
}

// Appends the fields after the control part in the order LoadFromStream reads them for versions
// above 103.
void TRukoFire::SaveToStream(TKwBigStream& s) const
{
    SaveControlPart(s);
    WriteInt(s, Power);
    WriteInt(s, OrigWidth);
    WriteInt(s, OrigHeight);
    WriteExtended(s, ZoomX);
    WriteStr(s, IdleCommand);
    WriteBool(s, Paused);
    WriteExtended(s, ZoomY);
}

void TRukoFire::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
    const int32_t power = ReadInt(s);
    const int32_t width = ReadInt(s), height = ReadInt(s);
    // From version 143 the zoom is stored as a real; earlier saves store it in 256ths.
    auto readZoom = [&] { return version >= 143 ? ReadExtended(s) : Extended(ReadInt(s)) / 256; };
    Extended zoomX = readZoom(), zoomY = ZoomY;
    // Version 103 and earlier carry no idle command, pause flag or vertical zoom, so zoomY keeps
    // the current ZoomY.
    if (version > 103) {
        IdleCommand = ReadStr(s);
        Paused = ReadBool(s);
        zoomY = readZoom();
    }
    SetPower(power);
    SetOrigSize(width, height);
    // A non-finite stored zoom becomes 1.
    SetZoom(std::isfinite(zoomX) ? zoomX : 1, std::isfinite(zoomY) ? zoomY : 1);
    // Cleared even when SetOrigSize returned early on an unchanged size, so the next Step always
    // rebuilds the buffer after a load; Resize then replaces the Width and Height read by
    // LoadControlPart.
    Ready = false;
    Resize();
}

} // namespace ruko
