// Mask-driven transitions: each builds an 8-bit mask for the elapsed time (only when its progress
// value changes) and the target becomes From where the mask is 0 and To where it is 255.
#include "graphics/wipetypes.h"

#include "graphics/wipeshapes.h"
#include "io/kwrandom.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace ruko {

namespace {

// std::nearbyint rounds in the current rounding mode, which by default sends halves to the even
// integer (2.5 becomes 2, 3.5 becomes 4).
int32_t Nearest(double value)
{
    return int32_t(std::nearbyint(value));
}

// ceil(a / b) for a >= 0, b >= 1, safe for the largest parameters.
int32_t CeilDiv(int32_t a, int32_t b)
{
    // Widening to 64 bits keeps a + b - 1 from overflowing when a is near the int32_t limit. For
    // example, CeilDiv(10, 4) = 13 / 4 = 3.
    return int32_t((int64_t(a) + b - 1) / b);
}

// Base of the mask transitions. Subclasses supply CurrentProgress and BuildMask. UpdateMask calls
// BuildMask only when the progress value or the mask size changes, and DrawStep composes the
// target from the mask on every step.
class TWipeMask : public TCustomWipe
{
  public:
    using TCustomWipe::TCustomWipe;

    void SetParam(int32_t index, int32_t value) override
    {
        // Parameter 0 is kept at 2 or more and every other parameter at 1 or more, so the
        // divisions by Params[1] in Ramp and in TWipeGrid::BuildMask never see zero.
        TCustomWipe::SetParam(index, index == 0 ? std::max(value, 2) : std::max(value, 1));
    }

  protected:
    // Placeholder size; UpdateMask resizes it to W() by MaskHeight() before the first BuildMask
    // whenever the sizes differ.
    TDIBX Mask{1, 1, 8};
    // -1 means no mask has been built yet. It is also reset to -1 after a resize, so BuildMask
    // redraws from scratch.
    int64_t LastProgress = -1;
    // Set by each BuildMask and passed to ComposeMask, which then takes To wherever the mask is
    // non-zero instead of blending.
    bool HardEdge = false;

    // Rebuilds the mask; false when it did not change.
    bool UpdateMask()
    {
        const int64_t progress = CurrentProgress();
        // Skipping the rebuild is safe only because a mask depends on nothing but the progress
        // value and the sizes.
        if (progress == LastProgress && Mask.Width() == W() && Mask.Height() == MaskHeight()) return false;
        if (Mask.Width() != W() || Mask.Height() != MaskHeight()) {
            Mask.SetSize(W(), MaskHeight(), 8);
            // After a resize the old contents are gone, so incremental builders such as
            // TWipeBlocks must not reuse them.
            LastProgress = -1;
        }
        // BuildMask runs before LastProgress is updated, so it can still compare against the
        // previous value.
        BuildMask(progress);
        LastProgress = progress;
        return true;
    }
    // ComposeMask repeats mask rows modulo this height, so a shorter mask tiles down the target.
    virtual int32_t MaskHeight() const { return H(); }
    virtual int64_t CurrentProgress() const = 0;
    // Draws the mask for `progress`; LastProgress still holds the previous value (-1: none).
    virtual void BuildMask(int64_t progress) = 0;

    // ramp(x) of the blind, curtain and grid masks.
    uint8_t Ramp(int64_t x) const
    {
        if (x < 0) return 0;
        // Ramp gives 0 before the start, rises linearly and reaches 255 at x = Params[1]. With
        // Params[1] = 8, x = 4 gives 4 * 255 / 8 = 127.
        return uint8_t(std::min<int64_t>(255, x * 255 / Params[1]));
    }
    void FillMaskRow(int32_t y, uint8_t value) { std::memset(Mask.ScanLine(y), value, size_t(W())); }

    void DrawStep() override
    {
        // The target may hold anything: compose on every step, rebuilding the mask only as needed.
        UpdateMask();
        // Composing on every step rewrites the whole target even when the mask was not rebuilt.
        ComposeMask(Target, FromPicture, ToPicture, Mask, HardEdge);
    }
};

// Bands of Params[0] lines. Line i of each band starts its ramp 2 steps after line i - 1 and fades
// in over Params[1] steps.
class TWipeBlind : public TWipeMask
{
  public:
    TWipeBlind(TCustomDIBX& target, const TCustomDIBX& to, const TCustomDIBX& from, bool vertical)
        : TWipeMask(target, to, from), Vertical(vertical)
    {
    }

  protected:
    bool Vertical;

    // Rows past the target are never shown, so a huge band parameter does not size the mask.
    int32_t MaskHeight() const override
    {
        // A vertical blind needs one mask row per line of a band and no more rows than the target
        // has. With Params[0] = 10 and H() = 600 the mask has 10 rows, repeated every 10 target
        // rows. A horizontal blind needs only one row, repeated on every target row.
        return Vertical ? std::max(1, std::min(std::max(Params[0], 2), H())) : 1;
    }
    int64_t CurrentProgress() const override
    {
        // The last line of a band, i = Params[0] - 1, starts at 2 (Params[0] - 1) and needs
        // Params[1] more steps to reach 255. For example, Params[0] = 10 and Params[1] = 16 give a
        // length of 34.
        return Progress(int64_t(Params[1]) + 2 * int64_t(Params[0]) - 2);
    }
    uint8_t Band(int64_t b, int32_t i) const
    {
        // Reverse makes the last line of each band start first.
        return Ramp(b - 2 * int64_t(Reverse ? Params[0] - i - 1 : i));
    }
    void BuildMask(int64_t b) override
    {
        // With Params[1] < 2 the ramp jumps straight from 0 to 255. In the vertical case the flag
        // stays true only if every row value is also 0 or 255.
        HardEdge = Params[1] < 2;
        if (Vertical) {
            for (int32_t r = 0; r < MaskHeight(); ++r) {
                const uint8_t v = Band(b, r);
                HardEdge = HardEdge && (v == 0 || v == 255);
                FillMaskRow(r, v);
            }
        } else {
            uint8_t* row = Mask.ScanLine(0);
            // x % Params[0] is the column's line within its band.
            for (int32_t x = 0; x < W(); ++x)
                row[x] = Band(b, x % Params[0]);
        }
    }
};

// Position x starts its ramp at 16 (x / Params[0] + x % Params[0]), which gives a staircase. With
// Params[0] = 4, x = 5 starts at 16 * (1 + 1) = 32.
class TWipeCurtain : public TWipeMask
{
  public:
    TWipeCurtain(TCustomDIBX& target, const TCustomDIBX& to, const TCustomDIBX& from, bool vertical)
        : TWipeMask(target, to, from), Vertical(vertical)
    {
    }

    // Unlike the base class, parameter 0 may be 1 here.
    void SetParam(int32_t index, int32_t value) override { TCustomWipe::SetParam(index, std::max(value, 1)); }

  protected:
    bool Vertical;

    int32_t MaskHeight() const override { return Vertical ? H() : 1; }
    int64_t CurrentProgress() const override
    {
        const int32_t size = Vertical ? H() : W();
        // ceil(size / Params[0]) - 1 + Params[0] - 1 bounds the largest start index. Multiplying
        // by 16 and adding Params[1] lets the last position finish its ramp. With size = 100 and
        // Params[0] = 8 this gives (13 + 8 - 2) * 16 + Params[1] = 304 + Params[1].
        return Progress((int64_t(CeilDiv(size, Params[0])) + Params[0] - 2) * 16 + Params[1]);
    }
    void BuildMask(int64_t b) override
    {
        HardEdge = Params[1] < 2;
        const int32_t size = Vertical ? H() : W();
        auto value = [&](int32_t i) {
            const int32_t x = Reverse ? size - i - 1 : i;
            return Ramp(b - 16 * int64_t(x / Params[0] + x % Params[0]));
        };
        if (Vertical)
            for (int32_t y = 0; y < size; ++y)
                FillMaskRow(y, value(y));
        else {
            uint8_t* row = Mask.ScanLine(0);
            for (int32_t x = 0; x < size; ++x)
                row[x] = value(x);
        }
    }
};

// Cells that open as growing squares, in order of column (H), row (V) or distance from a corner.
class TWipeGrid : public TWipeMask
{
  public:
    enum EOrder
    {
        ByDistance,
        ByColumn,
        ByRow
    };
    TWipeGrid(TCustomDIBX& target, const TCustomDIBX& to, const TCustomDIBX& from, EOrder order)
        : TWipeMask(target, to, from), Order(order)
    {
    }

  protected:
    EOrder Order;

    int32_t Columns() const { return CeilDiv(W(), Params[0]); }
    int32_t Rows() const { return CeilDiv(H(), Params[0]); }
    int32_t MaskHeight() const override
    {
        // ByColumn builds only one row of cells, and ComposeMask repeats it down the target.
        return Order == ByColumn ? std::min(std::max(Params[0], 2), H()) : H();
    }
    int64_t OrderLength() const
    {
        switch (Order) {
        case ByColumn:
            // Each order step is 4 progress units, so the next column, row or distance starts 4
            // units later.
            return 4 * int64_t(Columns());
        case ByRow:
            return 4 * int64_t(Rows());
        default:
            // The rounded distance to the far corner cell. With 5 rows and 13 columns, hypot(4,
            // 12) = 12.65 rounds to 13, giving 52.
            return 4 * int64_t(Nearest(std::hypot(Rows() - 1, Columns() - 1)));
        }
    }
    // The last cell starts at OrderLength() - 4 and grows for Params[1] more steps.
    int64_t CurrentProgress() const override { return Progress(Params[1] + OrderLength() - 4); }
    void BuildMask(int64_t e) override
    {
        HardEdge = Params[1] < 2;
        // Cells are only ever filled, so each rebuild must start from a cleared mask.
        Mask.Fill(0);
        const int32_t p0 = Params[0], rows = Order == ByColumn ? 1 : Rows(), cols = Columns();
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t k = 0; k < cols; ++k) {
                const int32_t ri = Reverse ? Rows() - 1 - i : i, rk = Reverse ? cols - 1 - k : k;
                const int64_t h = 4 * int64_t(Order == ByColumn ? rk
                                              : Order == ByRow  ? ri
                                                                : Nearest(std::hypot(ri, rk)));
                // Cells that have not started stay 0.
                if (e < h) continue;
                // The square's side grows from 0 to Params[0] over Params[1] steps, centred by
                // offset, while its value rises through Ramp. With Params[0] = 16, Params[1] = 8
                // and e - h = 4, the side is 8 and the offset is 4.
                const int32_t side = int32_t(std::min<int64_t>(p0, int64_t(p0) * (e - h) / Params[1]));
                const int32_t offset = (p0 - side) / 2;
                Mask.FillRect(Bounds(k * p0 + offset, i * p0 + offset, side, side), Ramp(e - h));
            }
    }
};

// A fixed random order of the cells of a 64 x 64 tile.
class TWipeDither : public TWipeMask
{
  public:
    using TWipeMask::TWipeMask;

    // The order is built here, or lazily by BuildMask when Prepare was not called.
    void Prepare() override { BuildOrder(); }

  protected:
    static constexpr int32_t Tile = 64, Cells = Tile * Tile;
    std::vector<int32_t> Order;

    void BuildOrder()
    {
        // The fixed seed gives the same order on every run. Each entry is split below into x =
        // index % Tile and y = index / Tile.
        TKwRandom random(12341);
        random.InitPermutation(Cells);
        Order.resize(Cells);
        for (int32_t& cell : Order)
            cell = random.NextIndex();
    }
    // Tiling a 64-row mask covers the whole target through ComposeMask's row modulo; TileFill
    // repeats the tile across the width.
    int32_t MaskHeight() const override { return Tile; }
    int64_t CurrentProgress() const override { return Progress(Cells); }
    void BuildMask(int64_t n) override
    {
        if (Order.empty()) BuildOrder();
        HardEdge = true;
        TDIBX tile(Tile, Tile, 8);
        // Both branches leave the first n cells of Order at 255 and the rest at 0, but each writes
        // at most about half the cells. For n = 3000 the tile starts at 255 and 1096 cells are
        // cleared.
        const bool fewSet = n <= Cells / 2 - 1;
        tile.Fill(fewSet ? 0 : 255);
        for (int64_t i = fewSet ? 0 : n; i < (fewSet ? n : Cells); ++i)
            tile.SetPixel(Order[size_t(i)] % Tile, Order[size_t(i)] / Tile, fewSet ? 255 : 0);
        Mask.TileFill(Mask.BoundsRect(), tile, 0, 0, false, false);
    }
};

// A rule picture: bright pixels change first, each over a 256-step ramp.
class TWipeShadow : public TWipeMask
{
  public:
    using TWipeMask::TWipeMask;

    // Rule is also rebuilt in BuildMask if it is missing or its size no longer matches.
    void Prepare() override { Rule = RuleGreys(); }

  protected:
    std::unique_ptr<TDIBX> Rule;

    // Values run upward from 255. Writing m = grey + i - 511: grey 255 starts at i = 256 and
    // saturates at 511, while grey 0 starts at 511 and saturates at 766. For example, grey 200 at
    // i = 500 gives 189.
    int64_t CurrentProgress() const override { return Progress(512) + 255; }
    void BuildMask(int64_t i) override
    {
        if (!Rule || Rule->Width() != W() || Rule->Height() != H()) Rule = RuleGreys();
        // mask = clamp(i + (grey - 255) - 256, 0, 255)
        const int32_t shift = int32_t(i) - 511;
        for (int32_t y = 0; y < H(); ++y) {
            const uint8_t* g = Rule->ScanLine(y);
            uint8_t* m = Mask.ScanLine(y);
            for (int32_t x = 0; x < W(); ++x)
                m[x] = uint8_t(std::clamp(int32_t(g[x]) + shift, 0, 255));
        }
    }
};

// Sectors and discs about the centre, filled a row at a time.
class TWipeSector : public TWipeMask
{
  public:
    TWipeSector(TCustomDIBX& target, const TCustomDIBX& to, const TCustomDIBX& from, ESectorShape shape)
        : TWipeMask(target, to, from), Shape(shape)
    {
    }

  protected:
    ESectorShape Shape;

    int64_t CurrentProgress() const override
    {
        // For the circle, progress is a radius in pixels, up to half the diagonal. With W() = 640,
        // H() = 480 and a fraction of 0.25, the radius is 400 * 0.25 = 100. Reverse shrinks the
        // radius, and FillSectorRow keeps the outside at 255.
        if (Shape == ESectorShape::Circle) {
            const double t = Reverse ? 1 - Fraction() : Fraction();
            return Nearest(std::hypot(W() / 2.0, H() / 2.0) * t);
        }
        return Progress(SectorSteps);
    }
    void BuildMask(int64_t progress) override
    {
        // FillSectorRow writes only 0 and 255.
        HardEdge = true;
        // Params[0] is the start direction in degrees.
        const TSectorMask shape{Shape, W(), H(), Params[0], Reverse};
        for (int32_t y = 0; y < H(); ++y)
            FillSectorRow(shape, progress, y, Mask.ScanLine(y));
    }
};

// Square blocks painted one after another: along a clockwise spiral, or in random order.
class TWipeBlocks : public TWipeMask
{
  public:
    TWipeBlocks(TCustomDIBX& target, const TCustomDIBX& to, const TCustomDIBX& from, bool spiral)
        : TWipeMask(target, to, from), Spiral(spiral)
    {
    }

    void Prepare() override { BuildOrder(); }

  protected:
    bool Spiral;
    int32_t Side = 10;
    std::vector<TRect> Blocks;
    // Blocks 0 .. Painted are already in the mask, which lets BuildMask paint only the new ones.
    int64_t Painted = -1; // last block index painted

    void BuildOrder()
    {
        // Blocks are at least 10 pixels wide but never larger than the target. A target with no
        // width or height gets no blocks, and CurrentProgress then stays 0.
        Side = std::min({W(), H(), std::max(10, Params[0])});
        Blocks.clear();
        Painted = -1;
        if (Side <= 0) return;
        const int32_t cols = CeilDiv(W(), Side), rows = CeilDiv(H(), Side);
        auto block = [&](int32_t col, int32_t row) {
            // Edge blocks are clipped to the target, so the last column and row may be narrower.
            return IntersectRect(Bounds(col * Side, row * Side, Side, Side), TRect(0, 0, W(), H()));
        };
        if (Spiral) {
            int32_t left = 0, top = 0, right = cols - 1, bottom = rows - 1;
            // Peels one ring per pass: top row to the right, right column down, bottom row to the
            // left, left column up. The guards stop a single remaining row or column from being
            // added twice. A 3 by 2 grid gives (0,0), (1,0), (2,0), (2,1), (1,1), (0,1).
            while (left <= right && top <= bottom) {
                for (int32_t c = left; c <= right; ++c)
                    Blocks.push_back(block(c, top));
                ++top;
                for (int32_t r = top; r <= bottom; ++r)
                    Blocks.push_back(block(right, r));
                --right;
                if (top <= bottom) {
                    for (int32_t c = right; c >= left; --c)
                        Blocks.push_back(block(c, bottom));
                    --bottom;
                }
                if (left <= right) {
                    for (int32_t r = bottom; r >= top; --r)
                        Blocks.push_back(block(left, r));
                    ++left;
                }
            }
            // Reverse is applied only to the spiral; the random order is not reversed.
            if (Reverse) std::reverse(Blocks.begin(), Blocks.end());
        } else {
            std::vector<TRect> remaining;
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < cols; ++c)
                    remaining.push_back(block(c, r));
            // The fixed state repeats the same block order on every run.
            uint32_t state = 0x5EED;
            while (!remaining.empty()) {
                const size_t pick = WipeRandom(state, uint32_t(remaining.size()));
                Blocks.push_back(remaining[pick]);
                remaining.erase(remaining.begin() + std::ptrdiff_t(pick));
            }
        }
    }
    int64_t CurrentProgress() const override
    {
        // The index of the last block to paint.
        return Blocks.empty() ? 0 : Progress(int64_t(Blocks.size()) - 1);
    }
    void BuildMask(int64_t n) override
    {
        HardEdge = true;
        if (Blocks.empty()) BuildOrder();
        // A fresh or resized mask, or progress moving backwards, needs a clear and a repaint from
        // block 0. Otherwise only the new blocks are added: with Painted = 4 and n = 7, blocks 5
        // to 7 are painted.
        if (LastProgress < 0 || n < Painted) {
            Mask.Fill(0);
            Painted = -1;
        }
        for (int64_t i = Painted + 1; i <= n && i < int64_t(Blocks.size()); ++i)
            Mask.FillRect(Blocks[size_t(i)], 255);
        Painted = n;
    }
};

} // namespace

// Maps each type number handled here to its class and setting. Any other number yields nullptr.
std::unique_ptr<TCustomWipe> CreateMaskWipe(int32_t type, TCustomDIBX& target, const TCustomDIBX& to,
                                            const TCustomDIBX& from)
{
    switch (type) {
    case 2:
        return std::make_unique<TWipeBlind>(target, to, from, false);
    case 3:
        return std::make_unique<TWipeBlind>(target, to, from, true);
    case 4:
        return std::make_unique<TWipeCurtain>(target, to, from, false);
    case 5:
        return std::make_unique<TWipeCurtain>(target, to, from, true);
    case 8:
        return std::make_unique<TWipeGrid>(target, to, from, TWipeGrid::ByDistance);
    case 9:
        return std::make_unique<TWipeGrid>(target, to, from, TWipeGrid::ByColumn);
    case 10:
        return std::make_unique<TWipeGrid>(target, to, from, TWipeGrid::ByRow);
    case 11:
        return std::make_unique<TWipeDither>(target, to, from);
    case 19:
        return std::make_unique<TWipeShadow>(target, to, from);
    case 31:
        return std::make_unique<TWipeSector>(target, to, from, ESectorShape::Clockhand);
    case 34:
        return std::make_unique<TWipeSector>(target, to, from, ESectorShape::Fan);
    case 35:
        return std::make_unique<TWipeSector>(target, to, from, ESectorShape::DoubleFan);
    case 36:
        return std::make_unique<TWipeSector>(target, to, from, ESectorShape::Circle);
    case 37:
        return std::make_unique<TWipeBlocks>(target, to, from, true);
    case 38:
        return std::make_unique<TWipeBlocks>(target, to, from, false);
    default:
        return nullptr;
    }
}

} // namespace ruko
