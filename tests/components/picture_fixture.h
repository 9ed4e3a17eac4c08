#pragma once
// A component list over an image cache that reads pictures from memory, given to the list through
// a fake host, for the picture components' tests.
#include "../graphics/brom_test_support.h"
#include "base/text.h"
#include "components/baselist.h"
#include "components/componentkind.h"
#include "components/images.h"
#include "fakehost.h"
#include "graphics/bromcache.h"
#include "io/fields.h"
#include "params/paramcollection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace ruko::test {

class TPictureListTest : public ::testing::Test
{
  protected:
    // Pictures by upper-cased file name.
    std::map<std::string, std::vector<uint8_t>> files_;
    std::unique_ptr<TBromCollection> cache_;
    TFakeComponentHost host_;
    std::unique_ptr<TRukoBaseList> list_;

    void StartList(int32_t width, int32_t height)
    {
        RegisterPictureKinds(ComponentKinds());
        TBromFileSource source;
        source.Exists = [this](const std::string& name) { return files_.count(UpperCaseText(name)) > 0; };
        source.Load = [this](const std::string& name) { return files_.at(UpperCaseText(name)); };
        cache_ = std::make_unique<TBromCollection>(source, 0);
        host_.PictureCache = cache_.get();
        list_ = std::make_unique<TRukoBaseList>(nullptr, &host_);
        list_->SetSize(width, height);
    }
    void TearDown() override
    {
        list_.reset();
        cache_.reset();
    }
    void Frame(int32_t ms = 15)
    {
        list_->InputStep(ms);
        list_->Step();
    }
    // The screen's pixel after a full repaint (0x00RRGGBB).
    uint32_t Pixel(int x, int y)
    {
        TRukoBase& base = list_->GetActiveBase();
        base.MarkAllDirty();
        list_->Paint();
        return base.GetDrawSurface().GetPixel(x, y) & 0xFFFFFF;
    }
};

// A w × h layered picture of one colour per frame (0x00RRGGBB), each shown `delay` ms.
inline std::vector<uint8_t> ColourPicture(const std::vector<uint32_t>& colours, int32_t delay, int32_t w = 20,
                                          int32_t h = 10)
{
    std::vector<TFrameSpec> frames;
    for (uint32_t colour : colours) {
        TFrameSpec frame;
        frame.Width = w;
        frame.Height = h;
        frame.Delay = delay;
        TLayerSpec layer;
        layer.Data = Rows24(w, std::vector<uint32_t>(size_t(w) * size_t(h), colour));
        frame.Layers.push_back(layer);
        frames.push_back(frame);
    }
    return BuildBinary(105, {}, frames);
}

// A component class with its own property answers opened up.
template <class T> struct TProbe : T
{
    using T::GetOwn;
    using T::SetOwn;
    using T::T;
};

// Reaches the own property answers of any component through their declaring class.
struct TOwnProperties : TRukoObject
{
    static bool Get(TRukoObject& obj, int id, TCustomParam& value)
    {
        bool (TRukoObject::*get)(int, TCustomParam&) = &TOwnProperties::GetOwn;
        return (obj.*get)(id, value);
    }
    static bool Set(TRukoObject& obj, int id, const TCustomParam& value)
    {
        bool (TRukoObject::*set)(int, const TCustomParam&) = &TOwnProperties::SetOwn;
        return (obj.*set)(id, value);
    }
};

// The class answers reading and writing exactly the properties the table gives its kind (0: the
// base windows).
inline void ExpectOwnPropertiesOfKind(TRukoObject& probe, int kind)
{
    for (int id = 0; id < PropertyCount; ++id) {
        const TPropertyInfo& row = PropertyTable[id];
        if (id == PR_NAME || id == PR_PRIORITY || id == PR_TAG || id == PR_COMPOTYPE || id == PR_APPEARX ||
            id == PR_APPEARY)
            continue;
        std::unique_ptr<TCustomParam> value = CreateParamByType(row.Access);
        row.AbsentValue.StoreInto(*value);
        EXPECT_EQ(TOwnProperties::Get(probe, id, *value), (row.GetKinds & CompoTypeBit(kind)) != 0)
            << kind << " reads " << row.Name;
        if (row.IsReadOnly() || id == PR_PARENT) continue;
        EXPECT_EQ(TOwnProperties::Set(probe, id, *value), (row.SetKinds & CompoTypeBit(kind)) != 0)
            << kind << " writes " << row.Name;
    }
}

// The object and control parts of a plain control as a record of `version` lays them out.
inline void WriteControlPart(TKwBigStream& s, int32_t version, const std::string& name)
{
    WriteStr(s, name);
    WriteInt(s, 3); // Priority
    if (version > 103) WriteInt(s, 0);
    if (version >= 120) WriteStr(s, "tag");
    for (int32_t v : {5, 6, 0, 0, 0, 0}) // Left, Top, Width, Height, OffsetX, OffsetY
        WriteInt(s, v);
    WriteBool(s, false);
    if (version >= 130)
        for (int i = 0; i < 4; ++i)
            WriteInt(s, 0);
    if (version > 103) {
        for (int i = 0; i < 4; ++i)
            WriteInt(s, 0);
        WriteBool(s, false);
    }
    WriteBool(s, true);
    WriteInt(s, 0);
    for (int32_t v : {0, 0, 1, 1})
        WriteInt(s, v);
    WriteByte(s, IM_NONE);
    WriteStr(s, "");
    WriteStr(s, "");
    if (version > 101) WriteStr(s, "");
    for (int i = 0; i < 7; ++i)
        WriteStr(s, "");
    if (version > 117) {
        WriteBool(s, false);
        for (int i = 0; i < 5; ++i)
            WriteStr(s, "");
    }
    WriteInt(s, 0); // children
}

// The drawing core's fields: zoom 1.5 × 2, a fifth of a turn, mirrored, blur 30/90, level 200.
inline void WriteCustomImagePart(TKwBigStream& s, int32_t version)
{
    WriteInt(s, 300);
    if (version >= 143) {
        WriteExtended(s, 1.5L);
        WriteExtended(s, 51.0L / 255 * 2 * std::numbers::pi_v<Extended>);
        WriteBool(s, true);
    } else {
        WriteInt(s, 384);
        WriteInt(s, 51);
    }
    WriteBool(s, true);
    WriteBool(s, false);
    WriteBool(s, true);
    if (version >= 143)
        WriteExtended(s, 2.0L);
    else if (version >= 104)
        WriteInt(s, 512);
    if (version > 139) {
        WriteInt(s, 30);
        WriteInt(s, 90);
    }
    if (version >= 144) WriteInt(s, 200);
}

inline void WriteAnimationPart(TKwBigStream& s, int32_t index)
{
    WriteInt(s, 42);    // Remaining
    WriteInt(s, index); // frame
    WriteInt(s, 128);   // Brightness
    WriteBool(s, true); // Paused
    WriteU32(s, 0);     // LastFrameWait: no steps
}

inline void ExpectCustomImage(const TRukoCustomImage& image, int32_t version)
{
    EXPECT_EQ(image.Alpha, 300);
    EXPECT_EQ(image.ZoomX, 1.5L);
    EXPECT_EQ(image.ZoomY, version >= 104 ? 2.0L : 1.5L);
    EXPECT_NEAR(double(image.Angle), 51.0 / 255 * 2 * std::numbers::pi, 1e-12);
    EXPECT_EQ(image.AntiAlias, version >= 143);
    EXPECT_TRUE(image.FlipH);
    EXPECT_FALSE(image.FlipV);
    EXPECT_TRUE(image.CaptureMask);
    EXPECT_EQ(image.BlurSpan, version > 139 ? 30 : 0);
    EXPECT_EQ(image.BlurDelay, version > 139 ? 90 : 0);
    EXPECT_EQ(image.CapMaskLevel, version >= 144 ? 200 : 128);
}

// Saves `obj`, loads the bytes as the newest version into a fresh object of the same kind and
// saves that again: both records must agree.
inline void ExpectStableRecord(TRukoBaseList& list, TRukoObject& obj)
{
    TKwBigMemoryStream first;
    obj.SaveToStream(first);
    first.SetPosition(0);
    TRukoObject* again = list.CreateComponent(obj.GetCompoType());
    again->LoadFromStream(first, 150);
    EXPECT_EQ(first.GetPosition(), int64_t(first.Bytes().size()));
    TKwBigMemoryStream second;
    again->SaveToStream(second);
    EXPECT_EQ(first.Bytes(), second.Bytes());
}

// The events queued so far as "code:arg,arg" words, then forgotten.
inline std::string TakeEvents(TRukoBaseList& list)
{
    std::string out;
    for (const TEventRecord& e : list.Events().Entries()) {
        out += (out.empty() ? "" : " ") + std::to_string(e.Code) + ":";
        for (size_t i = 0; i < e.Args.size(); ++i)
            out += (i ? "," : "") + e.Args[i];
    }
    list.Events().Replace({});
    return out;
}

// The events queued with `code`.
inline int CountEvents(TRukoBaseList& list, uint8_t code)
{
    int n = 0;
    for (const TEventRecord& e : list.Events().Entries())
        n += e.Code == code;
    return n;
}

} // namespace ruko::test
