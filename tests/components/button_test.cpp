// Buttons: the state transitions of mouse, keys and the clicked animation, groups, the property
// table's row for the kind and the save record at each version threshold.
#include "../graphics/brom_test_support.h"
#include "picture_fixture.h"

#include "base/text.h"
#include "components/baselist.h"
#include "components/button.h"
#include "graphics/bromcache.h"
#include "io/fields.h"
#include "params/paramcollection.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace ruko {
namespace {

// Builds a picture binary of `frames` frames, each 10 by 10 with one layer of white 24-bit rows
// and the given delay.
std::vector<uint8_t> Picture(int frames, int32_t delay)
{
    std::vector<test::TFrameSpec> list;
    for (int f = 0; f < frames; ++f) {
        test::TFrameSpec frame;
        frame.Width = 10;
        frame.Height = 10;
        frame.Delay = delay;
        test::TLayerSpec layer;
        layer.Data = test::Rows24(10, std::vector<uint32_t>(100, 0xFFFFFF));
        frame.Layers.push_back(layer);
        list.push_back(frame);
    }
    return test::BuildBinary(105, {}, list);
}

// Exposes the protected ButtonLoad so a test can read the button's own part of a record after
// loading the images part separately.
struct TButtonProbe : test::TProbe<TRukoButton>
{
    using TProbe::TProbe;
    using TRukoButton::ButtonLoad;
};

class Buttons : public test::TPictureListTest
{
  protected:
    void SetUp() override
    {
        // Make refers to these pictures by lower-case names.
        for (const char* name : {"N.BRM", "H.BRM", "P.BRM"})
            files_[name] = Picture(1, 100);
        // The clicked picture has two 50 ms frames, so its animation ends well within ten 16 ms
        // frames.
        files_["C.BRM"] = Picture(2, 50);
        StartList(64, 64);
        RegisterControlKinds(ComponentKinds());
    }

    // States 0 to 3 get their pictures here; with clicked false, state 3 has no picture, which
    // changes what Click does.
    TRukoButton* Make(const std::string& name, bool clicked = true)
    {
        auto* b = static_cast<TRukoButton*>(list_->CreateComponent(LT_BUTTON));
        b->SetName(name);
        b->SetStateSource(0, "n.brm");
        b->SetStateSource(1, "h.brm");
        b->SetStateSource(2, "p.brm");
        if (clicked) b->SetStateSource(3, "c.brm");
        b->NotifyCommand = "notify";
        b->PlayEndCommand = "ended";
        return b;
    }
    // Input is handled before the step, so a state change caused by input shows after a single
    // call.
    void Frame(int32_t ms = 16)
    {
        list_->InputStep(ms);
        list_->Step();
    }
    int Count(uint8_t code) { return test::CountEvents(*list_, code); }
};

TEST_F(Buttons, MouseAndClickedAnimationWalkTheStates)
{
    TRukoButton* b = Make("b");
    Frame();
    // Each entry runs one action and one frame, then checks the state and the running count of
    // notify events.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        int32_t state;
        int notifies;
    } steps[] = {
        {"hover", [&] { list_->MouseMoveTo(5, 5); }, 1, 0},
        {"press", [&] { list_->MouseDown(true, 5, 5); }, 2, 0},
        {"drag off", [&] { list_->MouseMoveTo(40, 40); }, 0, 0},
        {"release elsewhere", [&] { list_->MouseUp(40, 40); }, 0, 0},
        {"back", [&] { list_->MouseMoveTo(5, 5); }, 1, 0},
        {"press again", [&] { list_->MouseDown(true, 5, 5); }, 2, 0},
        {"release over it", [&] { list_->MouseUp(5, 5); }, 3, 1},
        {"move while clicked", [&] { list_->MouseMoveTo(6, 6); }, 3, 1},
        {"press while clicked", [&] { list_->MouseDown(true, 6, 6); }, 3, 1},
        {"release while clicked", [&] { list_->MouseUp(6, 6); }, 3, 1},
    };
    // Only a release over the button that was pressed sends a notify; input during the clicked
    // state changes neither the state nor the count.
    for (const Step& s : steps) {
        s.act();
        Frame();
        EXPECT_EQ(b->State, s.state) << s.what;
        EXPECT_EQ(Count(PR_ONNOTIFY), s.notifies) << s.what;
    }
    // The clicked animation ends once; the hover asked for meanwhile follows.
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(Count(PR_ONPLAYEND), 1);
    EXPECT_EQ(b->State, 1);
    EXPECT_TRUE(b->HasPicture);
}

TEST_F(Buttons, StateAfterClickWithoutPicturesShowsStateZero)
{
    TRukoButton* b = Make("b");
    // Removes the hover picture, so state 1 has nothing to show.
    b->SetStateSource(1, "");
    b->Click();
    EXPECT_EQ(b->State, 3);
    b->SetState(1); // remembered; state 1 has no picture
    EXPECT_EQ(b->StateAfterClick, 1);
    for (int i = 0; i < 10; ++i)
        Frame();
    // After the clicked animation, the remembered state 1 has no picture, so the button falls back
    // to state 0 at frame 0.
    EXPECT_EQ(b->State, 0);
    EXPECT_EQ(b->FrameIndex, 0);
    // Without a clicked picture, AutoScrap destroys the button at the next step.
    TRukoButton* plain = Make("plain", false);
    plain->AutoScrapFlag = true;
    // Without a clicked picture, Click sets the Destroy phase at once instead of running an
    // animation.
    plain->Click();
    EXPECT_EQ(plain->PressPhase, TRukoButton::TPressPhase::Destroy);
    Frame();
    EXPECT_EQ(list_->FindComponent("plain"), nullptr);
}

TEST_F(Buttons, KeysClickAndAGroupNeverLetsAllUp)
{
    TRukoButton* g[3];
    for (int i = 0; i < 3; ++i) {
        g[i] = Make("g" + std::to_string(i), false);
        // The buttons are placed 20 apart and share group 1.
        g[i]->SetLeft(20 * i);
        g[i]->SetGroupIndex(1);
    }
    auto selected = [&] {
        return std::string{g[0]->Selected ? '1' : '0', g[1]->Selected ? '1' : '0',
                           g[2]->Selected ? '1' : '0'};
    };
    // The first member of the group starts selected.
    EXPECT_EQ(selected(), "100");
    g[0]->Click();
    // Without AllowAllUp, clicking the only selected member leaves it selected.
    EXPECT_EQ(selected(), "100");
    // Key 13 clicks g2: it becomes selected and shows state 2, and g0 is deselected.
    g[2]->KeyRepeat({13});
    EXPECT_EQ(selected(), "001");
    EXPECT_EQ(g[2]->State, 2);
    EXPECT_EQ(g[0]->State, 0);
    // Deselecting the last selected member makes the group select g0 again.
    g[2]->SetSelected(false);
    EXPECT_EQ(selected(), "100");
    // Setting AllowAllUp on one member sets it on the whole group, and then a click can deselect
    // g0 so that none stays selected.
    g[1]->SetAllowAllUp(true);
    EXPECT_TRUE(g[0]->AllowAllUp && g[2]->AllowAllUp);
    g[0]->Click();
    EXPECT_EQ(selected(), "000");
}

TEST_F(Buttons, EveryPropertyIsImplementedExactlyByTheKindsTheTableNames)
{
    TButtonProbe button(list_.get());
    test::ExpectOwnPropertiesOfKind(button, LT_BUTTON);
}

TEST_F(Buttons, RecordsLoadAtEachThresholdAndShowTheSelectedState)
{
    TRukoButton* source = Make("saved");
    source->GroupIndex = 2;
    source->Selected = true;
    source->AllowAllUp = true;
    source->IdleCommand = "idle";
    source->Caption.FontHeight = 20;
    source->PressPhase = TRukoButton::TPressPhase::Pressed;
    // For each version, a record is written by hand with only the fields that version holds.
    for (int32_t version : {103, 104, 136, 137, 150}) {
        // The newest record cut back to what an older version holds after the images part.
        TKwBigMemoryStream images;
        // The qualified call writes only the TRukoImages part, with no button fields after it.
        static_cast<const TRukoImages*>(source)->TRukoImages::SaveToStream(images);
        TKwBigMemoryStream s;
        s.Write(images.Bytes().data(), int64_t(images.Bytes().size()));
        WriteStr(s, "h.brm");
        WriteStr(s, "p.brm");
        // Group index 2, then Selected and AllowAllUp, matching the source's values.
        WriteInt(s, 2);
        WriteBool(s, true);
        WriteBool(s, true);
        WriteStr(s, "notify");
        // The idle command and the clicked source appear only after version 103, and the caption
        // part only after 136.
        if (version > 103) {
            WriteStr(s, "idle");
            WriteStr(s, "c.brm");
        }
        if (version > 136) source->Caption.SaveToStream(s);
        s.SetPosition(0);
        auto probe = std::make_unique<TButtonProbe>(list_.get());
        TButtonProbe* b = probe.get();
        // The images part was written in the current form, so it always loads as version 150; only
        // ButtonLoad sees the older version.
        b->TRukoImages::LoadFromStream(s, 150);
        b->ButtonLoad(s, version);
        // Reading to the exact end shows that ButtonLoad's version checks match the fields
        // written.
        EXPECT_EQ(s.GetPosition(), int64_t(s.Bytes().size())) << version;
        EXPECT_EQ(b->GroupIndex, 2);
        EXPECT_TRUE(b->Selected);
        // A selected button comes back showing state 2. The record holds no press phase, so the
        // loaded button is Idle although the source was Pressed.
        EXPECT_EQ(b->State, 2) << version;
        EXPECT_EQ(b->PressPhase, TRukoButton::TPressPhase::Idle);
        EXPECT_TRUE(b->HasPicture);
        EXPECT_EQ(b->ClickedSource, version > 103 ? "c.brm" : "");
        // Records from before the caption part leave the default font height of 12.
        EXPECT_EQ(b->Caption.FontHeight, version > 136 ? 20 : 12) << version;
        test::ExpectStableRecord(*list_, *b);
    }
}

TEST_F(Buttons, TheCaptionTextComesBackFromTheRecordAndOlderRecordsLeaveIt)
{
    TRukoButton* source = Make("saved");
    // The caption is stored as CP932 bytes.
    const std::string caption = Utf8ToCp932("左の道");
    source->SetCaptionText(caption);
    TKwBigMemoryStream record;
    source->SaveToStream(record);
    record.SetPosition(0);
    TButtonProbe loaded(list_.get());
    loaded.LoadFromStream(record, 150);
    EXPECT_EQ(loaded.CaptionText, caption);
    test::ExpectStableRecord(*list_, loaded);

    // A record without the kept text, as written before: the caption stays as it was.
    TKwBigMemoryStream images;
    static_cast<const TRukoImages*>(source)->TRukoImages::SaveToStream(images);
    TKwBigMemoryStream old;
    old.Write(images.Bytes().data(), int64_t(images.Bytes().size()));
    for (const char* text : {"h.brm", "p.brm"})
        WriteStr(old, text);
    WriteInt(old, 0);
    WriteBool(old, false);
    WriteBool(old, false);
    WriteStr(old, "");
    WriteStr(old, "");
    // Empty notify command, idle command and clicked source.
    WriteStr(old, "");
    source->Caption.SaveToStream(old);
    old.SetPosition(0);
    TButtonProbe kept(list_.get());
    kept.SetCaptionText("before");
    kept.LoadFromStream(old, 150);
    EXPECT_EQ(kept.CaptionText, "before");
    // The reader consumes the whole record without looking for a text that is not there.
    EXPECT_EQ(old.GetPosition(), int64_t(old.Bytes().size()));
}

} // namespace
} // namespace ruko
