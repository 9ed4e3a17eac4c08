// Sliders, scroll bars and gauges: geometry, dragging, holding, paging, keys and the wheel, the
// gauge's trail, the property rows of the three kinds and their records.
#include "../graphics/brom_test_support.h"
#include "picture_fixture.h"

#include "components/baselist.h"
#include "components/componentkind.h"
#include "components/gauge.h"
#include "components/slider.h"
#include "io/fields.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace ruko {
namespace {

constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, White = 0xFFFFFF;

class Sliders : public test::TPictureListTest
{
  protected:
    void SetUp() override
    {
        files_["TRACK.BRM"] = test::CellsPicture(2, 10, 4, {Red, Green});
        files_["THUMB.BRM"] = test::CellsPicture(3, 6, 8, {Blue, White, Green});
        files_["BUTTONS.BRM"] = test::CellsPicture(6, 8, 8, {White});
        files_["MASKED.BRM"] = test::CellsPicture(6, 8, 8, {White}, true);
        files_["GAUGE.BRM"] = test::CellsPicture(2, 10, 6, {Green, Red});
        StartList(200, 200);
        RegisterControlKinds(ComponentKinds());
    }

    template <class T> T* Make(int kind, uint8_t orientation, int32_t barSize = 100)
    {
        auto* s = static_cast<T*>(list_->CreateComponent(kind));
        s->SetName("s");
        s->SetBounds(10, 10, 0, 0);
        s->SetOrientation(orientation);
        s->SetBarSize(barSize);
        s->SetSource("track.brm");
        s->SetThumbSource("thumb.brm");
        s->SetButtonSource("buttons.brm");
        s->SetMax(100);
        s->OnNotify = "notify";
        s->OnHold = "hold";
        s->OnRelease = "release";
        return s;
    }
    TRukoSlider* Slider(uint8_t orientation) { return Make<TRukoSlider>(LT_SLIDER, orientation); }
    TRukoScrollbar* Scrollbar(uint8_t orientation) { return Make<TRukoScrollbar>(LT_SCROLLBAR, orientation); }
    void Frame(int32_t ms = 15)
    {
        list_->InputStep(ms);
        list_->Step();
    }
    std::vector<std::string> Events(uint8_t code)
    {
        std::vector<std::string> out;
        for (const TEventRecord& e : list_->Events().Entries())
            if (e.Code == code) out.push_back(e.Args.empty() ? "" : e.Args[0]);
        return out;
    }
    // The pixel as 0xRRGGBB.
    uint32_t PixelAt(int32_t x, int32_t y)
    {
        list_->GetActiveBase().MarkAllDirty();
        list_->Paint();
        const uint32_t c = list_->Surface().PixelToColor(list_->Surface().GetPixel(x, y));
        return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    }
};

TEST_F(Sliders, GeometryOfBothKindsInBothOrientations)
{
    struct Case
    {
        const char* what;
        int kind;
        uint8_t orientation;
        int32_t width, height;
        TRect track, thumbAtValue40;
    } cases[] = {
        // Buttons 8 wide, thumb 6: the slider's thumb centre travels the whole 100-pixel track.
        {"slider horizontal", LT_SLIDER, OT_HORIZONTAL, 122, 8, TRect(21, 12, 121, 16),
         TRect(58, 10, 64, 18)},
        // Upwards: value 40 stands 40 pixels above the track's bottom end.
        {"slider vertical", LT_SLIDER, OT_VERTICAL, 10, 124, TRect(10, 22, 20, 122), TRect(12, 78, 18, 86)},
        // The thumb stays inside the track: 94 pixels of travel.
        {"scroll bar horizontal", LT_SCROLLBAR, OT_HORIZONTAL, 116, 8, TRect(18, 12, 118, 16),
         TRect(56, 10, 62, 18)},
        {"scroll bar vertical", LT_SCROLLBAR, OT_VERTICAL, 10, 116, TRect(10, 18, 20, 118),
         TRect(12, 55, 18, 63)},
    };
    for (const Case& c : cases) {
        TRukoSlider* s = c.kind == LT_SLIDER ? Make<TRukoSlider>(c.kind, c.orientation)
                                             : Make<TRukoScrollbar>(c.kind, c.orientation);
        s->SetValue(40);
        EXPECT_EQ(s->Width, c.width) << c.what;
        EXPECT_EQ(s->Height, c.height) << c.what;
        EXPECT_EQ(s->TrackRect(), c.track) << c.what;
        EXPECT_EQ(s->ThumbRect(), c.thumbAtValue40) << c.what;
        s->Delete();
        Frame();
    }
}

TEST_F(Sliders, ValueReadsClampedAndMaxBelowMinReadsMin)
{
    TRukoSlider* s = Slider(OT_HORIZONTAL);
    s->SetValue(150);
    EXPECT_EQ(s->GetValue(), 100);
    EXPECT_EQ(s->Value, 150); // kept as given
    s->SetValue(-5);
    EXPECT_EQ(s->GetValue(), 0);
    s->SetMin(10);
    s->SetMax(5);
    s->SetValue(7);
    EXPECT_EQ(s->GetValue(), 10);
    EXPECT_EQ(s->ThumbPos, 0);
    // With Max <= Min a click does nothing and the thumb is not drawn.
    list_->MouseDown(true, 30, 14);
    Frame();
    EXPECT_EQ(s->DragMode, 0);
    EXPECT_EQ(PixelAt(20, 10), 0u);
}

TEST_F(Sliders, DragPostsHoldNotifyAndReleaseAndAPressAloneKeepsTheValue)
{
    for (uint8_t orientation : {OT_HORIZONTAL, OT_VERTICAL}) {
        TRukoSlider* s = Slider(orientation);
        s->SetValue(50);
        const TRect thumb = s->ThumbRect();
        const int32_t x = (thumb.Left + thumb.Right) / 2, y = (thumb.Top + thumb.Bottom) / 2;
        list_->MouseMoveTo(x, y);
        Frame();
        EXPECT_EQ(s->ThumbState, 1);
        list_->MouseDown(true, x, y);
        Frame();
        list_->MouseMoveTo(x, y); // no move: the grab keeps the value
        Frame();
        EXPECT_EQ(s->DragMode, 1) << int(orientation);
        EXPECT_EQ(s->ThumbState, 2);
        EXPECT_EQ(s->GetValue(), 50) << int(orientation);
        // 20 pixels towards Max.
        if (orientation == OT_HORIZONTAL)
            list_->MouseMoveTo(x + 20, y);
        else
            list_->MouseMoveTo(x, y - 20);
        Frame();
        EXPECT_EQ(s->GetValue(), 70) << int(orientation);
        // Far past the end: clamped.
        list_->MouseMoveTo(orientation == OT_HORIZONTAL ? 500 : x, orientation == OT_HORIZONTAL ? y : -500);
        Frame();
        EXPECT_EQ(s->GetValue(), 100);
        list_->MouseUp(0, 0);
        Frame();
        EXPECT_EQ(s->DragMode, 0);
        EXPECT_EQ(s->ThumbState, 0);
        EXPECT_EQ(Events(PR_ONHOLD).size(), 1u);
        EXPECT_EQ(Events(PR_ONRELEASE).size(), 1u);
        EXPECT_EQ(Events(PR_ONNOTIFY), (std::vector<std::string>{"70", "100"}));
        s->Delete();
        list_->Events().Replace({});
        Frame();
    }
}

TEST_F(Sliders, AButtonHeldRepeatsAfter300MsEvery50Ms)
{
    TRukoSlider* s = Slider(OT_HORIZONTAL);
    s->SetValue(50);
    const TRect b1 = s->ButtonRect(1);
    list_->MouseDown(true, b1.Left + 2, b1.Top + 2);
    Frame(10);
    EXPECT_EQ(s->GetValue(), 51);
    EXPECT_EQ(s->ButtonStates[1], 2);
    // 29 more frames of 10 ms reach 290 ms; the 30th (300 ms) repeats, then every 5th.
    for (int i = 0; i < 29; ++i)
        Frame(10);
    EXPECT_EQ(s->GetValue(), 51);
    Frame(10);
    EXPECT_EQ(s->GetValue(), 52);
    for (int i = 0; i < 10; ++i)
        Frame(10);
    EXPECT_EQ(s->GetValue(), 54);
    // Off the button the state drops and the value stays.
    list_->MouseMoveTo(150, 150);
    for (int i = 0; i < 10; ++i)
        Frame(10);
    EXPECT_EQ(s->GetValue(), 54);
    EXPECT_EQ(s->ButtonStates[1], 0);
    list_->MouseUp(150, 150);
    Frame();
    EXPECT_EQ(s->DragMode, 0);
}

TEST_F(Sliders, AScrollBarPagesTowardsThePointerUntilTheThumbReachesIt)
{
    TRukoScrollbar* s = Scrollbar(OT_HORIZONTAL);
    s->LargeChange = 10;
    // Track 18..118, travel 94: press at x 100 (value 0, thumb at 18..24).
    list_->MouseDown(true, 100, 14);
    Frame(10);
    EXPECT_EQ(s->DragMode, 5);
    EXPECT_EQ(s->GetValue(), 10);
    EXPECT_TRUE(s->TrackPressed);
    for (int i = 0; i < 100; ++i)
        Frame(10);
    // The thumb's end passed the pointer: paging stopped with the thumb over it.
    const TRect thumb = s->ThumbRect();
    EXPECT_GT(thumb.Right, 100);
    EXPECT_LE(thumb.Left, 100 + 10);
    EXPECT_FALSE(s->TrackPressed);
    list_->MouseUp(100, 14);
    Frame();
    EXPECT_EQ(s->DragMode, 0);
}

TEST_F(Sliders, KeysAndWheelFollowTheDirectionOfEachKind)
{
    struct Case
    {
        const char* what;
        int kind;
        uint8_t orientation;
        int32_t key;
        int32_t after; // from 50, SmallChange 5
    } cases[] = {
        {"slider right", LT_SLIDER, OT_HORIZONTAL, 39, 55},
        {"slider left", LT_SLIDER, OT_HORIZONTAL, 37, 45},
        {"vertical slider up raises", LT_SLIDER, OT_VERTICAL, 38, 55},
        {"vertical slider down lowers", LT_SLIDER, OT_VERTICAL, 40, 45},
        {"vertical scroll bar up lowers", LT_SCROLLBAR, OT_VERTICAL, 38, 45},
        {"vertical scroll bar down raises", LT_SCROLLBAR, OT_VERTICAL, 40, 55},
    };
    for (const Case& c : cases) {
        TRukoSlider* s = c.kind == LT_SLIDER ? Make<TRukoSlider>(c.kind, c.orientation)
                                             : Make<TRukoScrollbar>(c.kind, c.orientation);
        s->SetValue(50);
        s->SmallChange = 5;
        s->KeyRepeat({c.key});
        EXPECT_EQ(s->GetValue(), c.after) << c.what;
        s->Delete();
        Frame();
    }
    // Wheel up raises a slider and lowers a scroll bar; the notch is then not the screen's.
    TRukoSlider* slider = Slider(OT_HORIZONTAL);
    slider->SetValue(50);
    list_->MouseMoveTo(50, 14);
    list_->Wheel(true);
    Frame();
    EXPECT_EQ(slider->GetValue(), 51);
    EXPECT_FALSE(list_->GetActiveBase().WheelUp);
    slider->OnWheelUp = "wheel"; // a title's handler wins
    list_->Wheel(true);
    Frame();
    EXPECT_EQ(slider->GetValue(), 51);
    EXPECT_TRUE(list_->GetActiveBase().WheelUp);
    slider->Delete();
    Frame();
    TRukoScrollbar* bar = Scrollbar(OT_HORIZONTAL);
    bar->SetValue(50);
    list_->Wheel(true);
    Frame();
    EXPECT_EQ(bar->GetValue(), 49);
}

TEST_F(Sliders, ExtremeRangesAndEmptyTracksStaySound)
{
    TRukoSlider* s = Slider(OT_HORIZONTAL);
    s->SetMin(INT32_MIN);
    s->SetMax(INT32_MAX);
    s->SetValue(INT32_MAX - 1);
    s->SmallChange = INT32_MAX;
    s->KeyRepeat({39});
    EXPECT_EQ(s->GetValue(), INT32_MAX);
    s->KeyRepeat({37});
    EXPECT_EQ(s->GetValue(), 0);
    EXPECT_EQ(s->ThumbPos, 50);
    // A scroll bar whose thumb is longer than its track: no travel, no drag, thumb at the start.
    TRukoScrollbar* bar = Scrollbar(OT_HORIZONTAL);
    bar->SetName("bar");
    bar->SetBarSize(4);
    bar->SetValue(60);
    EXPECT_EQ(bar->ThumbPos, 0);
    bar->Grab = 0;
    bar->DragMode = 1;
    bar->MouseMove(bar->TrackRect().Left + 3, 14);
    EXPECT_EQ(bar->GetValue(), 60);
}

TEST_F(Sliders, ButtonMasksDecideHits)
{
    TRukoSlider* s = Slider(OT_HORIZONTAL);
    s->SetButtonSource("masked.brm");
    const TRect b0 = s->ButtonRect(0);
    EXPECT_FALSE(s->ButtonHit(0, b0.Left + 1, b0.Top + 1)); // transparent half
    EXPECT_TRUE(s->ButtonHit(0, b0.Left + 6, b0.Top + 1));
}

TEST_F(Sliders, PaintsFilledPartThumbAndButtons)
{
    TRukoSlider* s = Slider(OT_HORIZONTAL);
    s->SetValue(40);
    EXPECT_EQ(PixelAt(30, 13), Green); // before the thumb: cell 1
    EXPECT_EQ(PixelAt(100, 13), Red);  // after it: cell 0
    EXPECT_EQ(PixelAt(60, 10), Blue);  // the thumb, normal
    EXPECT_EQ(PixelAt(12, 12), White); // button 0
}

class Gauges : public Sliders
{
  protected:
    TRukoGauge* Gauge(int32_t min = 0, int32_t max = 100)
    {
        auto* g = static_cast<TRukoGauge*>(list_->CreateComponent(LT_GAUGE));
        g->SetName("g");
        g->SetBounds(10, 10, 0, 0);
        g->SetBarSize(100);
        g->SetSource("gauge.brm");
        g->SetMin(min);
        g->SetMax(max);
        g->SetValue(max);
        g->Duration = 1000;
        g->Delay = 500;
        for (int i = 0; i < 100 && g->Phase != 0; ++i)
            Frame(10);
        return g;
    }
};

TEST_F(Gauges, ALossKeepsATrailForTheDelayThenShrinks)
{
    TRukoGauge* g = Gauge();
    EXPECT_EQ(g->Width, 100);
    EXPECT_EQ(g->Height, 6);
    g->SetValue(60);
    EXPECT_EQ(g->Shown, 60);
    EXPECT_EQ(g->Lag, 40);
    for (int i = 0; i < 50; ++i)
        Frame(10);
    EXPECT_EQ(g->Lag, 40); // 500 ms of delay
    Frame(10);
    EXPECT_EQ(g->Lag, 39); // 0.1 unit a millisecond
    for (int i = 0; i < 100; ++i)
        Frame(10);
    EXPECT_EQ(g->Lag, 0);
    EXPECT_EQ(g->Phase, 0);
    // A rise grows at the same speed; with Duration 0 it shows at once.
    g->SetValue(80);
    Frame(100);
    EXPECT_EQ(g->Shown, 70);
    g->Duration = 0;
    Frame(10);
    EXPECT_EQ(g->Shown, 80);
}

TEST_F(Gauges, TheBarCountsFromMinAndNeverOverruns)
{
    TRukoGauge* g = Gauge(100, 200);
    g->SetValue(150);
    EXPECT_EQ(PixelAt(10 + 45, 12), Green); // bar: half of 100 pixels
    EXPECT_EQ(PixelAt(10 + 55, 12), Red);   // trail: the lost 50
    g->Reverse = true;
    EXPECT_EQ(PixelAt(10 + 55, 12), Green);
    EXPECT_EQ(PixelAt(10 + 45, 12), Red);
    // A trail larger than what is left is cut at the end.
    g->Reverse = false;
    g->Lag = 1000;
    EXPECT_EQ(PixelAt(10 + 99, 12), Red);
    EXPECT_EQ(PixelAt(10 + 100, 12), 0u);
}

TEST_F(Gauges, PropertyRowsOfTheThreeKinds)
{
    test::TProbe<TRukoSlider> slider(list_.get());
    test::TProbe<TRukoScrollbar> bar(list_.get());
    test::TProbe<TRukoGauge> gauge(list_.get());
    test::ExpectOwnPropertiesOfKind(slider, LT_SLIDER);
    test::ExpectOwnPropertiesOfKind(bar, LT_SCROLLBAR);
    test::ExpectOwnPropertiesOfKind(gauge, LT_GAUGE);
}

// The record of `obj` as a record of `version` holds it: the control part of that version, then
// the class's own fields without the last `dropTail` bytes (the fields that version lacks).
template <class T> T* Reload(TRukoBaseList& list, const T& obj, int32_t version, size_t dropTail = 0)
{
    TKwBigMemoryStream whole, control;
    obj.SaveToStream(whole);
    obj.SaveControlPart(control);
    std::vector<uint8_t> own(whole.Bytes().begin() + int64_t(control.Bytes().size()), whole.Bytes().end());
    own.resize(own.size() - dropTail);
    TKwBigMemoryStream in;
    test::WriteControlPart(in, version, "copy");
    in.Write(own.data(), int64_t(own.size()));
    in.SetPosition(0);
    auto* copy = static_cast<T*>(list.CreateComponent(obj.GetCompoType()));
    copy->LoadFromStream(in, version);
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    return copy;
}

TEST_F(Gauges, RecordsRoundTripAndOlderVersionsGiveDefaults)
{
    TRukoSlider* s = Slider(OT_VERTICAL);
    s->SetValue(30);
    s->CaptureMask = true;
    s->CapMaskLevel = 200;
    struct Case
    {
        int32_t version;
        size_t drop;
        bool captureMask;
        int32_t barSize, level;
    } cases[] = {
        {144, 0, true, 100, 200}, {143, 4, true, 100, 128}, {127, 8, true, 0, 128}, {118, 9, false, 0, 128}};
    for (const Case& c : cases) {
        TRukoSlider* copy = Reload(*list_, *s, c.version, c.drop);
        EXPECT_EQ(copy->CaptureMask, c.captureMask) << c.version;
        EXPECT_EQ(copy->BarSize, c.barSize) << c.version;
        EXPECT_EQ(copy->CapMaskLevel, c.level) << c.version;
        EXPECT_EQ(copy->GetValue(), 30);
        EXPECT_EQ(copy->Height, c.barSize ? 124 : 28) << c.version; // AutoSize ran
        copy->Delete();
    }
    TRukoScrollbar* bar = Scrollbar(OT_HORIZONTAL);
    bar->LargeChange = 7;
    EXPECT_EQ(Reload(*list_, *bar, 144)->LargeChange, 7);
    TRukoGauge* g = Gauge();
    g->SetValue(10); // mid-animation: the copy shows the value
    TRukoGauge* copy = Reload(*list_, *g, 144);
    EXPECT_EQ(copy->Shown, 10);
    EXPECT_EQ(copy->Phase, 0);
    EXPECT_EQ(copy->Width, 100);
    // Without the idle command and the bar size (version 124): the picture's own size.
    TRukoGauge* old = Reload(*list_, *g, 124, 8);
    EXPECT_EQ(old->Width, 10);
}

} // namespace
} // namespace ruko
