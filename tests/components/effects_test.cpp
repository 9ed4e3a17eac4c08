/*
 * Tests the fire and wave effect components inside a 64 by 48 list with the effect kinds
 * registered. Fire cases cover the palette, how power sets the divisor and decay table, burn
 * timing, size and zoom, seeded flames and drawing added onto the background. Wave cases cover the
 * sine row offsets, how the phase advances, shifting children row by row, and widening dirty
 * rectangles. Both kinds are checked against their property table rows and saved records,
 * including older fire layouts. Pixels are read by painting the whole active base.
 */
#include "components/baselist.h"
#include "components/box.h"
#include "components/componentkind.h"
#include "components/fire.h"
#include "components/wave.h"
#include "io/fields.h"
#include "picture_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ruko {
namespace {

class EffectsTest : public ::testing::Test
{
  protected:
    TRukoBaseList list_;

    void SetUp() override
    {
        // Kinds must be registered before CreateComponent can make LT_FIRE or LT_WAVE.
        RegisterEffectKinds(ComponentKinds());
        list_.SetSize(64, 48);
    }
    TRukoFire* NewFire(int32_t width, int32_t height, int32_t left = 0, int32_t top = 0)
    {
        auto* fire = static_cast<TRukoFire*>(list_.CreateComponent(LT_FIRE));
        fire->SetName("fire");
        // The original size is the size of the flame buffer.
        fire->SetOrigSize(width, height);
        fire->SetLeft(left);
        fire->SetTop(top);
        return fire;
    }
    TRukoWave* NewWave(int32_t left, int32_t top, int32_t width, int32_t height)
    {
        auto* wave = static_cast<TRukoWave*>(list_.CreateComponent(LT_WAVE));
        wave->SetName("wave");
        wave->SetBounds(left, top, width, height);
        return wave;
    }
    void Frame(int32_t ms = 15)
    {
        list_.InputStep(ms);
        list_.Step();
    }
    // Marks everything dirty and paints so the whole surface is current, then masks off the top
    // byte.
    uint32_t Pixel(int x, int y)
    {
        TRukoBase& base = list_.GetActiveBase();
        base.MarkAllDirty();
        list_.Paint();
        return base.GetDrawSurface().GetPixel(x, y) & 0xFFFFFF;
    }
};

TEST(FirePalette, GradientBetweenAnchorsWithItsFiveExceptions)
{
    // Expected palette entries at chosen indices.
    const struct
    {
        int Index;
        uint32_t Rgb;
    } cases[] = {
        {0, 0x000000},   {16, 0x331301},  {32, 0x662703},  {112, 0xD56107}, {113, 0xD66207},
        {114, 0xD66307}, {115, 0xD76507}, {118, 0xD96808}, {119, 0xD96A08}, {123, 0xDC6E08},
        {160, 0xF39D0D}, {192, 0xFFC037}, {254, 0xFFE5AD}, {255, 0xFFE6AF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirePalette32()[size_t(c.Index)], c.Rgb) << c.Index;
}

TEST_F(EffectsTest, PowerSetsTheDivisorFromTheValueAsGivenAndDecayStaysInRange)
{
    TRukoFire* fire = NewFire(16, 16);
    // A new fire starts at power 1 with divisor 4.5.
    EXPECT_EQ(fire->Power, 1);
    EXPECT_DOUBLE_EQ(fire->Divisor, 4.5);
    fire->SetPower(128);
    EXPECT_DOUBLE_EQ(fire->Divisor, 4.2175);
    EXPECT_EQ(fire->Decay[0], 0);
    EXPECT_EQ(fire->Decay[1023], 243);
    fire->SetPower(0);
    EXPECT_DOUBLE_EQ(fire->Divisor, 5.5);
    fire->SetPower(300);
    EXPECT_EQ(fire->Power, 255);
    // Power is capped at 255, but the divisor uses the 300 as given: (128 − 300) / 128 × 1.2825 +
    // 4.2175 ≈ 2.494; power 0 gives 1.2825 + 4.2175 = 5.5.
    EXPECT_DOUBLE_EQ(fire->Divisor, (128.0 - 300) / 128 * 1.2825 + 4.2175);
    // A power this large leaves no positive divisor: the small sums would decay below zero and
    // index before the clamp table; they give no heat instead.
    for (int32_t p : {1000, 2000000000}) {
        fire->SetPower(p);
        // The divisor never falls below 0.0001.
        EXPECT_DOUBLE_EQ(fire->Divisor, 0.0001);
        EXPECT_EQ(fire->Decay[1], 0);
        EXPECT_EQ(fire->Decay[1023], 254);
        for (uint8_t d : fire->Decay)
            EXPECT_LE(d, 254);
    }
}

TEST_F(EffectsTest, FireBurnsTwentyFiveTimesASecondOnceReady)
{
    TRukoFire* fire = NewFire(20, 12);
    // The fire becomes Ready only after its first frame prepares the buffer.
    EXPECT_FALSE(fire->Ready);
    Frame();
    ASSERT_TRUE(fire->Ready);
    EXPECT_EQ(fire->RowPhase, 0);
    // 15 ms frames from the preparing one on: 120 ms hold three burns of 40.
    for (int i = 0; i < 7; ++i)
        Frame();
    EXPECT_EQ(fire->RowPhase, 3);
    // A paused fire stops burning, so RowPhase stays at 3.
    fire->AniPaused = true;
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(fire->RowPhase, 3);
    // The hot rows at the bottom, transparent above the flames' reach.
    EXPECT_EQ(fire->Buffer.GetPixel(5, 11), 254u);
    EXPECT_EQ(fire->Buffer.GetPixel(5, 0), 16u);
}

TEST_F(EffectsTest, FireSizeFollowsTheBufferAndReadyClearsOnlyOnAChange)
{
    TRukoFire* fire = NewFire(30, 20);
    // Zoom scales the shown size: 30 × 1.5 = 45 and 20 × 0.5 = 10.
    fire->SetZoom(1.5L, 0.5L);
    EXPECT_EQ(fire->Width, 45);
    EXPECT_EQ(fire->Height, 10);
    fire->SetWidth(3);
    EXPECT_EQ(fire->Width, 3); // the control setter itself; scripts reach the property
    auto v = CreateParamByType(ptInt);
    v->SetInt(99);
    // Through the property, width is ignored, because the shown size follows the buffer and zoom.
    fire->SetProperty(PR_WIDTH, *v);
    EXPECT_EQ(fire->Width, 3);
    fire->SetZoom(1, 1);
    EXPECT_EQ(fire->Width, 30);
    Frame();
    ASSERT_TRUE(fire->Ready);
    // Films set every value each frame: the same size keeps the flames.
    v->SetInt(30);
    // Setting the same original width keeps the current flames; a different one clears Ready.
    fire->SetProperty(PR_ORIGWIDTH, *v);
    EXPECT_TRUE(fire->Ready);
    v->SetInt(31);
    fire->SetProperty(PR_ORIGWIDTH, *v);
    EXPECT_FALSE(fire->Ready);
    // Sides are capped, and a negative side is none.
    fire->SetOrigSize(100000, -5);
    EXPECT_EQ(fire->OrigWidth, TRukoFire::MaxSide);
    EXPECT_EQ(fire->OrigHeight, 0);
    // With a zero-height buffer, the shown height is still 1.
    EXPECT_EQ(fire->Height, 1);
}

TEST_F(EffectsTest, BuffersTooSmallToBurnStayAsPrepared)
{
    // Fewer than four rows used to write before the buffer.
    for (auto [w, h] : {std::pair{2, 10}, {10, 3}, {0, 0}, {1, 1}, {3, 4}}) {
        TRukoFire* fire = NewFire(w, h);
        fire->Prepare();
        fire->Burn();
        // Burning needs at least 3 columns and 4 rows; a smaller buffer keeps the prepared value
        // 16 in its bottom row.
        const bool burns = w >= 3 && h >= 4;
        if (w > 0 && h > 0) {
            EXPECT_EQ(fire->Buffer.GetPixel(0, h - 1), burns ? 254u : 16u) << w << "x" << h;
        }
        // Each case deletes its fire and runs a frame before the next one is made.
        fire->Delete();
        Frame();
    }
}

TEST_F(EffectsTest, FlamesFollowTheSeedAndDrawOverATransparentBackground)
{
    // A separate list per run means only the seed differs between runs.
    auto flames = [](uint32_t seed) {
        TRukoBaseList list;
        list.SetSize(40, 40);
        list.EffectRandom.Seed(seed);
        auto* fire = static_cast<TRukoFire*>(list.CreateComponent(LT_FIRE));
        fire->SetOrigSize(24, 24);
        fire->Prepare();
        for (int i = 0; i < 30; ++i)
            fire->Burn();
        return fire->Buffer.Surface().Bits;
    };
    EXPECT_EQ(flames(7), flames(7));
    EXPECT_NE(flames(7), flames(8));

    // On a black background, the added result is the scaled palette entry alone.
    list_.SetColor(0x000000);
    TRukoFire* fire = NewFire(20, 16, 10, 8);
    Frame();
    fire->Burn();
    // Added to black: floor(255 × entry / 256) per channel.
    auto added = [](uint32_t rgb) {
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8)
            out |= (((rgb >> shift) & 255u) * 255u / 256u) << shift;
        return out;
    };
    // The fire is at 10,8 with 16 rows, so screen row 23 is its bottom buffer row and row 8 is its
    // top row.
    EXPECT_EQ(Pixel(15, 8 + 15), added(FirePalette32()[254]));
    EXPECT_EQ(Pixel(15, 8), 0u);
    // Zoomed, the buffer stretches over the drawn rectangle.
    fire->SetZoom(2, 2);
    // Zoom 2 draws 40 by 32 from 10,8, so 49,39 is the bottom-right pixel.
    EXPECT_EQ(Pixel(10 + 39, 8 + 31), added(FirePalette32()[254]));
}

TEST_F(EffectsTest, EffectsAnswerExactlyTheirRowsOfThePropertyTable)
{
    test::TProbe<TRukoFire> fire(&list_);
    test::ExpectOwnPropertiesOfKind(fire, LT_FIRE);
    test::TProbe<TRukoWave> wave(&list_);
    test::ExpectOwnPropertiesOfKind(wave, LT_WAVE);
}

TEST_F(EffectsTest, RecordsLoadAsSavedAndOldZoomsAsIntegers)
{
    TRukoFire* fire = NewFire(40, 30);
    fire->SetPower(90);
    fire->SetZoom(1.25L, 0.75L);
    fire->IdleCommand = "idle.rsb";
    fire->Paused = true;
    // ExpectStableRecord checks that the record saves and loads back unchanged.
    test::ExpectStableRecord(list_, *fire);
    TRukoWave* wave = NewWave(3, 4, 50, 20);
    wave->SetAmp(-7);
    wave->SetWaveLen(33);
    wave->SetPeriod(900);
    wave->IdleCommand = "w.rsb";
    test::ExpectStableRecord(list_, *wave);

    // Version 142: zooms in 1/256; 103 and older end after the first zoom.
    for (int32_t version : {142, 103}) {
        TKwBigMemoryStream s;
        // The fire fields are power 128, the sides 10 and 8, and the x zoom 512.
        test::WriteControlPart(s, version, "old");
        WriteInt(s, 128);
        WriteInt(s, 10);
        WriteInt(s, 8);
        WriteInt(s, 512);
        if (version > 103) {
            WriteStr(s, "idle");
            WriteBool(s, false);
            WriteInt(s, 384);
        }
        s.SetPosition(0);
        auto* loaded = static_cast<TRukoFire*>(list_.CreateComponent(LT_FIRE));
        loaded->LoadFromStream(s, version);
        EXPECT_EQ(s.GetPosition(), int64_t(s.Bytes().size())) << version;
        EXPECT_DOUBLE_EQ(loaded->Divisor, 4.2175) << version;
        EXPECT_EQ(loaded->Width, 20) << version;
        // 10 × 512/256 = 20 in width. After 103, the y zoom 384/256 gives 8 × 1.5 = 12; version
        // 103 records end before it, so the height stays 8.
        EXPECT_EQ(loaded->Height, version > 103 ? 12 : 8) << version;
    }
}

TEST_F(EffectsTest, WaveOffsetsFollowTheSineAndThePhaseRunsThrough255Values)
{
    TRukoWave* wave = NewWave(0, 0, 60, 40);
    wave->SetAmp(9);
    wave->SetWaveLen(20);
    // A 0 ms frame computes the offsets without moving the phase.
    Frame(0);
    ASSERT_EQ(wave->WaveSurface.Offsets.size(), 40u);
    // Row i is offset by round(sin(2π·Phase/256 + 2π·i/20) × 9).
    auto expected = [&](size_t i) {
        return int32_t(std::nearbyint(
            std::sin(2 * std::numbers::pi * wave->Phase / 256 + double(i) * 2 * std::numbers::pi / 20) * 9));
    };
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(wave->WaveSurface.Offsets[i], expected(i)) << i;
    // Rows 20 apart repeat.
    EXPECT_EQ(wave->WaveSurface.Offsets[3], wave->WaveSurface.Offsets[23]);
    // 2000 ms at 256 units each: the phase moves back by 256 = one turn of 255 and one more.
    for (int i = 0; i < 8; ++i)
        Frame(250);
    EXPECT_EQ(wave->Phase, 254);
    // 2000 ms divides evenly, so nothing is left over.
    EXPECT_EQ(wave->PhaseRest, 0);
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(wave->WaveSurface.Offsets[i], expected(i)) << i;
    // A long period's remainder times 256 passes 32 bits.
    wave->SetPeriod(INT32_MAX);
    wave->PhaseRest = INT32_MAX - 1;
    Frame(299);
    // The remainder is taken in 64 bits, so the multiply by 256 does not overflow.
    EXPECT_EQ(wave->PhaseRest, int32_t((int64_t{299} * 256 + INT32_MAX - 1) % INT32_MAX));
    // One more unit moves the phase back from 254 to 253.
    EXPECT_EQ(wave->Phase, 253);
}

TEST_F(EffectsTest, WaveShiftsItsChildrenRowByRowAndDrawsPlainWithoutAmplitude)
{
    list_.SetColor(0x000000);
    TRukoWave* wave = NewWave(10, 5, 40, 30);
    wave->SetWaveLen(30);
    auto* box = static_cast<TRukoBox*>(list_.CreateComponent(LT_BOX));
    box->SetName("box");
    box->SetParent(wave);
    box->SetBounds(10, 0, 10, 30); // screen columns 20..29, rows 5..34
    box->SetColor(0xFFFFFF);
    // With amplitude 0, the child draws at its own columns.
    wave->SetAmp(0);
    Frame(0);
    EXPECT_EQ(Pixel(20, 10), 0xFFFFFFu);
    EXPECT_EQ(Pixel(19, 10), 0u);
    wave->SetAmp(-6);
    Frame(0);
    // Each row of the child is shifted by that row's offset, and both edges are checked.
    for (int row : {0, 4, 11, 20}) {
        const int32_t dx = wave->WaveSurface.Offsets[size_t(row)];
        EXPECT_EQ(Pixel(20 + dx, 5 + row), 0xFFFFFFu) << row;
        EXPECT_EQ(Pixel(19 + dx, 5 + row), 0u) << row;
        EXPECT_EQ(Pixel(30 + dx, 5 + row), 0u) << row;
    }
}

TEST_F(EffectsTest, DirtyRectanglesBelowAWaveWidenByTheAmplitudesReach)
{
    TRukoWave* wave = NewWave(10, 5, 40, 30);
    wave->SetAmp(-6);
    auto* box = static_cast<TRukoBox*>(list_.CreateComponent(LT_BOX));
    box->SetName("box");
    box->SetParent(wave);
    box->SetBounds(10, 2, 5, 5);
    Frame(0);
    list_.Paint();
    // Taking the dirty list after painting clears it, so the next call sees only the invalidation.
    list_.TakeDirty();
    box->Invalidate();
    // A negative amplitude reaches as far as a positive one.
    EXPECT_EQ(list_.TakeDirty(), std::vector<TRect>{TRect(14, 7, 31, 12)});
}

} // namespace
} // namespace ruko
