// Transitions with per-pixel tables or moving pieces: spot, shadow white and black, ripple, blur
// white and black, crack.
#include "graphics/drawpixels.h"
#include "graphics/wipeshapes.h"
#include "graphics/wipetypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

namespace ruko {

using namespace pixels;

namespace {

// std::nearbyint follows the current rounding mode; under the default mode a tie goes to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
int32_t Nearest(double value)
{
    return int32_t(std::nearbyint(value));
}

// A bright ring that runs outwards (inwards with Reverse), leaving the new picture behind it.
class TWipeSpot : public TCustomWipe
{
  public:
    using TCustomWipe::TCustomWipe;

    void Prepare() override { BuildDistances(); }

  protected:
    std::vector<int32_t> Distances;
    int32_t Radius = 0;
    bool BuiltReverse = false;

    // Radius is the rounded half-diagonal, for example 400 for 640 x 480 (hypot(240, 320) = 400).
    // The Reverse setting used for the build is recorded so that DrawStep can rebuild when it
    // changes.
    void BuildDistances()
    {
        const double r = std::hypot(H() / 2.0, W() / 2.0);
        Radius = Nearest(r);
        BuiltReverse = Reverse;
        Distances.resize(size_t(W()) * size_t(H()));
        // The row buffer is indexed by |x - cx|, so one call per row serves both halves. Its reach
        // of max(cx, W - cx) + 1 entries covers the largest |x - cx|, which is max(cx, W - 1 -
        // cx).
        const int32_t cx = W() / 2, reach = std::max(cx, W() - cx) + 1;
        std::vector<int32_t> row(static_cast<size_t>(reach));
        for (int32_t y = 0; y < H(); ++y) {
            RoundedDistances(y - H() / 2, reach, row.data());
            int32_t* out = Distances.data() + size_t(y) * size_t(W());
            for (int32_t x = 0; x < W(); ++x) {
                const int32_t d = row[size_t(std::abs(x - cx))];
                // Reversed, the distances count down from the rim, so the ring starts at the
                // corners and closes on the centre.
                out[x] = Reverse ? Radius - d : d;
            }
        }
    }

    void DrawStep() override
    {
        // The table is rebuilt when the picture size or Reverse changes after Prepare.
        if (Distances.size() != size_t(W()) * size_t(H()) || BuiltReverse != Reverse) BuildDistances();
        // The 512 extra steps let the outermost ring finish its 512-step glow.
        const int64_t b = Progress(int64_t(Radius) + 512);
        uint32_t greys[256];
        for (int32_t level = 0; level < 256; ++level)
            greys[level] = Grey(level);
        WithFormat(Target.PixelFormat(), [&](auto f) {
            using F = decltype(f);
            for (int32_t y = 0; y < H(); ++y) {
                uint8_t* d = Target.ScanLine(y);
                const uint8_t* a = FromPicture.ScanLine(y);
                const uint8_t* t = ToPicture.ScanLine(y);
                // A missing scan line returns from the whole format lambda, so the rest of the
                // frame is skipped.
                if (!d || !a || !t) return;
                const int32_t* dist = Distances.data() + size_t(y) * size_t(W());
                for (int32_t x = 0; x < W(); ++x) {
                    // from is how far the front has passed this pixel. Below 256 the old picture
                    // shows, and from 256 on the new one shows. Between 0 and 511 a grey that
                    // rises 0..255 and falls back is added: from = 300 adds greys[211] to the new
                    // pixel, and negative values leave the old pixel untouched.
                    const int64_t from = b - dist[x];
                    uint32_t v = from < 256 ? F::Load(a, x) : F::Load(t, x);
                    if (from >= 0 && from < 512) v = AddSat<F>(v, greys[from < 256 ? from : 511 - from]);
                    F::Store(d, x, v);
                }
            }
        });
    }
};

// A rule picture through white (or black): each pixel brightens away from the old picture and
// darkens into the new one, bright rule pixels first.
class TWipeShadowTint : public TCustomWipe
{
  public:
    TWipeShadowTint(TCustomDIBX& target, const TCustomDIBX& to, const TCustomDIBX& from, bool black)
        : TCustomWipe(target, to, from), Black(black)
    {
    }

    void Prepare() override { Rule = RuleGreys(); }

  protected:
    bool Black;
    std::unique_ptr<TDIBX> Rule;

    void DrawStep() override
    {
        // The rule is rebuilt if Prepare was not called or the target size changed since.
        if (!Rule || Rule->Width() != W() || Rule->Height() != H()) Rule = RuleGreys();
        // i runs from 255 upward, so j = i + grey - 255 is just the progress plus the rule grey. A
        // brighter grey therefore reaches every threshold sooner.
        const int32_t i = int32_t(Progress(768)) + 255;
        // Per rule grey, this frame's tint and picture: k = T[i + grey - 255] is 0 up to 255,
        // then j - 256, capped at 511; k <= 255 tints From by k, above it To by 511 - k.
        uint32_t tints[256];
        bool showsTo[256];
        for (int32_t grey = 0; grey < 256; ++grey) {
            const int32_t j = i + grey - 255;
            // For example, at grey 200 and progress 300, j = 500 and k = 244, so the old picture
            // is tinted by 244. At progress 400, j = 600 and k = 344, so the new picture is tinted
            // by 167.
            const int32_t k = j <= 255 ? 0 : j <= 767 ? j - 256 : 511;
            showsTo[grey] = k > 255;
            tints[grey] = Grey(k <= 255 ? k : 511 - k);
        }
        // black arrives as std::true_type or std::false_type, so if constexpr picks subtraction or
        // addition once per instantiation instead of testing Black per pixel.
        auto draw = [&](auto f, auto black) {
            using F = decltype(f);
            for (int32_t y = 0; y < H(); ++y) {
                uint8_t* d = Target.ScanLine(y);
                const uint8_t* a = FromPicture.ScanLine(y);
                const uint8_t* t = ToPicture.ScanLine(y);
                const uint8_t* g = Rule->ScanLine(y);
                if (!d || !a || !t) return;
                for (int32_t x = 0; x < W(); ++x) {
                    // The rule is read as one byte per pixel, and that byte indexes both per-frame
                    // tables.
                    const uint32_t base = showsTo[g[x]] ? F::Load(t, x) : F::Load(a, x);
                    if constexpr (decltype(black)::value)
                        F::Store(d, x, SubSat<F>(base, tints[g[x]]));
                    else
                        F::Store(d, x, AddSat<F>(base, tints[g[x]]));
                }
            }
        };
        WithFormat(Target.PixelFormat(), [&](auto f) {
            if (Black)
                draw(f, std::true_type{});
            else
                draw(f, std::false_type{});
        });
    }
};

// A ring wave that runs outwards and leaves the new picture behind it.
class TWipeRipple : public TCustomWipe
{
  public:
    TWipeRipple(TCustomDIBX& target, const TCustomDIBX& to, const TCustomDIBX& from)
        : TCustomWipe(target, to, from)
    {
        // Every table is ready on construction, so SetParam can rebuild the wave from valid sizes.
        BuildTables();
    }

    void SetParam(int32_t index, int32_t value) override
    {
        TCustomWipe::SetParam(index, value);
        // Only parameter 0 feeds the wave amplitude, so only it needs BuildWave.
        if (index == 0) BuildWave();
    }

  protected:
    int32_t CentreX = 0, CentreY = 0, Length = 0;
    // Per point of one quadrant (|dx| <= CentreX, |dy| <= CentreY): distance, cos and sin (16.16).
    std::vector<int32_t> Distance, Cos, Sin;
    std::vector<int64_t> Wave;

    // The tables cover a single quadrant, indexed by |dx| and |dy|, and DrawStep restores the
    // signs. For 640 x 480: CentreX 320, CentreY 240, Length = 240 * 2 / 3 = 160.
    void BuildTables()
    {
        CentreX = W() / 2, CentreY = H() / 2;
        const size_t n = size_t(CentreX + 1) * size_t(CentreY + 1);
        Distance.resize(n), Cos.resize(n), Sin.resize(n);
        for (int32_t dy = 0; dy <= CentreY; ++dy)
            for (int32_t dx = 0; dx <= CentreX; ++dx) {
                const size_t at = size_t(dy) * size_t(CentreX + 1) + size_t(dx);
                const double r = std::hypot(dx, dy);
                Distance[at] = Nearest(r);
                // Cos and Sin are in 16.16 fixed point, and both stay 0 at the centre, where no
                // direction exists.
                Cos[at] = r > 0 ? int32_t(dx / r * 65536) : 0;
                Sin[at] = r > 0 ? int32_t(dy / r * 65536) : 0;
            }
        Length = std::min(CentreX, CentreY) * 2 / 3;
        BuildWave();
    }

    // Wave is a sawtooth of four teeth over Length entries, each rising from 0 toward Params[0].
    // With Length 160, quarter is 40 and Wave[109] = 29 * Params[0] / 40.
    void BuildWave()
    {
        // Screens too small for a quarter wave get a flat wave instead of a division by zero.
        const int64_t quarter = Length / 4;
        Wave.assign(size_t(std::max(Length, 0)), 0);
        if (quarter > 0)
            for (int32_t i = 0; i < Length; ++i)
                Wave[size_t(i)] = (i % quarter) * int64_t(Params[0]) / quarter;
    }

    void DrawStep() override
    {
        if (CentreX != W() / 2 || CentreY != H() / 2) BuildTables();
        // The front must cover the half-diagonal plus one wave length before the whole picture is
        // new.
        const int64_t front = Progress(int64_t(Nearest(std::hypot(CentreY, CentreX))) + Length);
        // Rows are evenly spaced: sample the ring through one base pointer, not a call per pixel.
        const uint8_t* toBase = ToPicture.ScanLine(0);
        const intptr_t toPitch = ToPicture.Pitch();
        if (!toBase) return;
        WithFormat(Target.PixelFormat(), [&](auto f) {
            using F = decltype(f);
            for (int32_t y = 0; y < H(); ++y) {
                uint8_t* d = Target.ScanLine(y);
                const uint8_t* a = FromPicture.ScanLine(y);
                const uint8_t* t = ToPicture.ScanLine(y);
                if (!d || !a || !t) return;
                // ady is clamped to CentreY so that every row stays inside the quadrant tables.
                const int32_t dy = y - CentreY, ady = std::min(std::abs(dy), CentreY);
                const size_t rowAt = size_t(ady) * size_t(CentreX + 1);
                // Distances grow along the row away from the centre column, so each row is From
                // outside the ring, the ring, and To inside it: copy the runs, sample the ring.
                const int32_t* rowDistance = Distance.data() + rowAt;
                const int32_t columns = CentreX + 1;
                // Pixels nearer than inner are fully past the wave and show the new picture.
                // Pixels farther than front are not yet reached and keep the old one.
                const int64_t inner = front - (Length - 1);
                // partition_point needs each table row to be ordered by distance, which holds
                // because the distance grows with |dx| at a fixed |dy|. toEnd and ringEnd are
                // therefore counts of columns from the centre.
                const int32_t toEnd = int32_t(std::partition_point(rowDistance, rowDistance + columns,
                                                                   [&](int32_t r) { return r < inner; }) -
                                              rowDistance);
                const int32_t ringEnd = int32_t(std::partition_point(rowDistance, rowDistance + columns,
                                                                     [&](int32_t r) { return r <= front; }) -
                                                rowDistance);
                // Columns x with |x - CentreX| < k form [CentreX - k + 1, CentreX + k).
                auto span = [&](int32_t k, int32_t& lo, int32_t& hi) {
                    // k = 1 gives just [CentreX, CentreX + 1). Both ends are clamped to the
                    // picture, and hi never falls below lo.
                    lo = std::clamp(CentreX - k + 1, 0, W());
                    hi = std::clamp(CentreX + k, lo, W());
                };
                int32_t ringLo, ringHi, toLo, toHi;
                span(ringEnd, ringLo, ringHi);
                span(toEnd, toLo, toHi);
                // The new-picture span is nested inside the ring span, so the five runs below are
                // in order and never overlap.
                toLo = std::clamp(toLo, ringLo, ringHi);
                toHi = std::clamp(toHi, toLo, ringHi);
                auto copy = [&](const uint8_t* picture, int32_t lo, int32_t hi) {
                    if (hi > lo)
                        std::memcpy(d + size_t(lo) * F::Bytes, picture + size_t(lo) * F::Bytes,
                                    size_t(hi - lo) * F::Bytes);
                };
                auto ring = [&](int32_t lo, int32_t hi) {
                    for (int32_t x = lo; x < hi; ++x) {
                        const int32_t dx = x - CentreX, adx = std::min(std::abs(dx), CentreX);
                        const size_t at = rowAt + size_t(adx);
                        const int64_t r = Distance[at];
                        // j places the pixel inside the wave: distance front gives Length - 1, and
                        // distance inner gives 0. With Length 160 and front 300, a pixel at
                        // distance 250 gets j = 109.
                        const int64_t j = std::clamp<int64_t>(r + (Length - 1) - front, 0, Length - 1);
                        uint32_t v = F::Load(t, x);
                        const int64_t radius = r + Wave[size_t(j)];
                        // The new picture is sampled along the pixel's own direction at the
                        // displaced radius, with the quadrant signs put back. Samples that fall
                        // outside the picture keep the unshifted new pixel.
                        const int64_t sx = CentreX + ((radius * Cos[at]) >> 16) * (dx < 0 ? -1 : 1);
                        const int64_t sy = CentreY + ((radius * Sin[at]) >> 16) * (dy < 0 ? -1 : 1);
                        if (sx >= 0 && sy >= 0 && sx < W() && sy < H())
                            v = F::Load(toBase + sy * toPitch, sx);
                        F::Store(d, x, v);
                    }
                };
                copy(a, 0, ringLo);
                ring(ringLo, toLo);
                copy(t, toLo, toHi);
                ring(toHi, ringHi);
                copy(a, ringHi, W());
            }
        });
    }
};

// The blurred pictures of the last blur transition, handed to the next one: the blur writes every
// pixel, and writing a fresh full-screen surface costs about as much as the blur itself (each
// page is touched for the first time). Transitions run on one thread; the lock is for tests.
class TBlurSpares
{
  public:
    // A reused surface has its clip and transparent colour reset, so no state from the previous
    // transition carries over.
    static std::unique_ptr<TDIBX> Take()
    {
        std::lock_guard lock(Guard);
        if (Spares.empty()) return std::make_unique<TDIBX>();
        auto surface = std::move(Spares.back());
        Spares.pop_back();
        surface->ClipRect = TRect();
        surface->TransparentColor = -1;
        return surface;
    }
    static void Keep(std::unique_ptr<TDIBX> surface)
    {
        std::lock_guard lock(Guard);
        // At most two surfaces are kept, one for each picture of a blur transition, and null ones
        // are dropped.
        if (surface && Spares.size() < 2) Spares.push_back(std::move(surface));
    }

  private:
    static inline std::mutex Guard;
    static inline std::vector<std::unique_ptr<TDIBX>> Spares;
};

class TWipeBlur : public TCustomWipe
{
  public:
    TWipeBlur(TCustomDIBX& target, const TCustomDIBX& to, const TCustomDIBX& from, bool black)
        : TCustomWipe(target, to, from), Black(black)
    {
    }
    // The blurred surfaces are returned for the next blur transition instead of being freed.
    ~TWipeBlur() override
    {
        TBlurSpares::Keep(std::move(BlurredFrom));
        TBlurSpares::Keep(std::move(BlurredTo));
    }

    void Prepare() override
    {
        // The radius is a twentieth of the shorter side, for example 24 for 640 x 480. Sides under
        // 20 give 0, and then BoxBlur only copies the picture.
        const int32_t radius = std::min(W(), H()) / 20;
        if (!BlurredFrom) BlurredFrom = TBlurSpares::Take();
        if (!BlurredTo) BlurredTo = TBlurSpares::Take();
        BoxBlur(FromPicture, radius, *BlurredFrom);
        BoxBlur(ToPicture, radius, *BlurredTo);
    }

  protected:
    bool Black;
    std::unique_ptr<TDIBX> BlurredFrom, BlurredTo;

    void Tint(int32_t level)
    {
        if (Black)
            Target.FillRectSub(Target.BoundsRect(), Grey(level));
        else
            Target.FillRectAdd(Target.BoundsRect(), Grey(level));
    }

    void DrawStep() override
    {
        if (!BlurredFrom || !BlurredTo) Prepare();
        // The 640 steps form four phases: the old picture fades to its blur (0..255), the blur
        // tints up to 252 (256..319), the new picture's blur tints back down from 252 (320..383),
        // and the blur fades to the new picture (384..639).
        const int32_t b = int32_t(Progress(639));
        if (b < 256) {
            Target.Assign(FromPicture);
            Target.DrawAlpha(0, 0, *BlurredFrom, BlurredFrom->BoundsRect(), false, false, false, b);
        } else if (b < 320) {
            Target.Assign(*BlurredFrom);
            Tint((b - 256) * 4);
        } else if (b < 384) {
            Target.Assign(*BlurredTo);
            Tint((383 - b) * 4);
        } else {
            Target.Assign(ToPicture);
            Target.DrawAlpha(0, 0, *BlurredTo, BlurredTo->BoundsRect(), false, false, false, 639 - b);
        }
    }
};

// The old picture breaks into blocks that jump up and fall off the screen, one after another.
class TWipeCrack : public TCustomWipe
{
  public:
    using TCustomWipe::TCustomWipe;

    void SetParam(int32_t index, int32_t value) override
    {
        // Parameter 1 is the delay between block starts, and a negative delay is stored as 0.
        TCustomWipe::SetParam(index, index == 1 ? std::max(value, 0) : value);
    }

    void Prepare() override
    {
        // Blocks are at least 16 pixels wide. With DiffOnly the mask limits the blocks to pixels
        // that differ between the pictures; otherwise every pixel is covered.
        Side = std::max(Params[0], 16);
        if (DiffOnly)
            Mask = DifferenceMask(FromPicture, ToPicture);
        else {
            Mask = std::make_unique<TDIBX>(W(), H(), 8);
            Mask->Fill(255);
        }
        std::vector<TBlock> grid;
        // The grid covers the whole picture, and the last row and column may be partly outside it.
        for (int32_t row = 0; row * Side < H(); ++row)
            for (int32_t col = 0; col * Side < W(); ++col)
                grid.push_back(TBlock{col, row, 0, 0, Classify(col, row)});
        Blocks.clear();
        // The fixed seed gives the same block order and drifts on every run.
        uint32_t state = 0xC4AC;
        while (!grid.empty()) {
            const size_t pick = WipeRandom(state, uint32_t(grid.size()));
            TBlock block = grid[pick];
            grid.erase(grid.begin() + std::ptrdiff_t(pick));
            // Blocks start in their shuffled order, Params[1] steps apart. Drift is a horizontal
            // speed in hundredths of a pixel per step.
            block.Start = int64_t(Blocks.size()) * Params[1];
            block.Drift = int32_t(WipeRandom(state, 200)) - 100;
            Blocks.push_back(block);
        }
        // The time a block needs to leave the screen.
        FallTime = 0;
        // For H = 480 this ends at 495, the first a where Height(a) reaches 480 (Height(494) is
        // 479).
        while (Height(FallTime) < H())
            ++FallTime;
    }

  protected:
    enum EKind
    {
        Empty,
        Solid,
        Mixed
    };
    struct TBlock
    {
        int32_t Col, Row;
        int64_t Start;
        int32_t Drift;
        EKind Kind;
    };
    int32_t Side = 16;
    int64_t FallTime = 0;
    std::vector<TBlock> Blocks;
    std::unique_ptr<TDIBX> Mask;

    // The vertical offset after a steps is negative at first, so the block jumps up. It bottoms
    // out at -112 near a = 150, is back at 0 at a = 300, then falls faster and faster.
    static int64_t Height(int64_t a) { return (5 * a * a - 1500 * a) / 1000; }

    EKind Classify(int32_t col, int32_t row) const
    {
        bool any = false, all = true;
        const TRect r = IntersectRect(Bounds(col * Side, row * Side, Side, Side), Mask->BoundsRect());
        // Once a nonzero pixel is found and not all pixels are 255, the result is Mixed whatever
        // follows, so the row scan stops.
        for (int32_t y = r.Top; y < r.Bottom && (all || !any); ++y) {
            const uint8_t* m = Mask->ScanLine(y) + r.Left;
            for (int32_t x = 0; x < r.Width(); ++x) {
                any = any || m[x] != 0;
                all = all && m[x] == 255;
            }
        }
        return !any ? Empty : all ? Solid : Mixed;
    }

    void DrawBlock(const TBlock& block, int64_t x, int64_t y)
    {
        // Blocks with no masked pixel are not drawn. Blocks wholly below, right of or left of the
        // target are skipped, but a block above the top is still drawn, since a jump moves blocks
        // up.
        if (block.Kind == Empty || y >= H() || x >= W() || x + Side <= 0) return;
        const TRect src = Bounds(block.Col * Side, block.Row * Side, Side, Side);
        // A fully masked block is copied whole, while a mixed block is drawn through the mask so
        // that only its masked pixels move.
        if (block.Kind == Solid)
            Target.Draw(int32_t(x), int32_t(y), FromPicture, src, false, false, false);
        else
            Target.DrawMask(int32_t(x), int32_t(y), FromPicture, src, false, false, *Mask);
    }

    void DrawStep() override
    {
        if (!Mask) Prepare();
        // The transition lasts until the last block has fallen. The max keeps the length at least
        // 0 when there are no blocks.
        const int64_t total = FallTime + (int64_t(Blocks.size()) - 1) * Params[1];
        const int64_t b = Progress(std::max<int64_t>(total, 0));
        Target.Assign(ToPicture);
        for (const TBlock& block : Blocks)
            if (block.Start > b) DrawBlock(block, int64_t(block.Col) * Side, int64_t(block.Row) * Side);
        // Running backwards draws the blocks that started earliest last, on top of the later ones.
        for (auto it = Blocks.rbegin(); it != Blocks.rend(); ++it)
            if (it->Start <= b) {
                const int64_t a = b - it->Start;
                DrawBlock(*it, int64_t(it->Col) * Side + a * it->Drift / 100,
                          int64_t(it->Row) * Side + Height(a));
            }
    }
};

} // namespace

std::unique_ptr<TCustomWipe> CreateEffectWipe(int32_t type, TCustomDIBX& target, const TCustomDIBX& to,
                                              const TCustomDIBX& from)
{
    // Each type number maps to one transition, and a type this function does not handle gives
    // nullptr.
    switch (type) {
    case 18:
        return std::make_unique<TWipeSpot>(target, to, from);
    case 20:
        return std::make_unique<TWipeShadowTint>(target, to, from, false);
    case 21:
        return std::make_unique<TWipeShadowTint>(target, to, from, true);
    case 24:
        return std::make_unique<TWipeRipple>(target, to, from);
    case 25:
        return std::make_unique<TWipeBlur>(target, to, from, false);
    case 26:
        return std::make_unique<TWipeBlur>(target, to, from, true);
    case 29:
        return std::make_unique<TWipeCrack>(target, to, from);
    default:
        return nullptr;
    }
}

} // namespace ruko
