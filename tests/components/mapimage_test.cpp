// Map images: the hover picture inside the area under the pointer, choosing by mouse and keys,
// closing, a new map, the property table's row for the kind and the record at each threshold.
#include "../archive/fixtures.h"
#include "../graphics/brom_test_support.h"
#include "picture_fixture.h"

#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/text.h"
#include "components/mapimage.h"
#include "io/fields.h"

#include <gtest/gtest.h>

#include <functional>

namespace ruko {
namespace {

// Colours are 0xRRGGBB values, compared directly with what Pixel returns.
constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, Black = 0;

// One frame per colour, each lasting delay.
std::vector<uint8_t> Picture(const std::vector<uint32_t>& colours, int32_t delay)
{
    return test::ColourPicture(colours, delay);
}

// Serialises the areas with WriteMapFile and copies the bytes into a string for WriteHost.
std::string MapBytes(const std::vector<TMapArea>& areas)
{
    TKwBigMemoryStream s;
    WriteMapFile(s, areas);
    return std::string(s.Bytes().begin(), s.Bytes().end());
}

class MapImages : public test::TPictureListTest
{
  protected:
    test::TScratchFolder folder;
    TVrFileManager files;

    // The base picture is a single red frame. The hover picture alternates green and blue every
    // 50. The host's file manager reads map files from the scratch folder; the trailing slash
    // joins folder and file name.
    void SetUp() override
    {
        files_["BASE.BRM"] = Picture({Red}, 100);
        files_["HOVER.BRM"] = Picture({Green, Blue}, 50);
        StartList(40, 20);
        files.SetBaseFolder(folder.Path() + "/");
        host_.Files = &files;
        // "left" is the square 0..9; "round" the ellipse in 10..19 × 0..9; "all" lies under both.
        test::WriteHost(folder / "m.map", MapBytes({{"left", TMapRegion::Rectangle(0, 0, 9, 9)},
                                                    {"round", TMapRegion::Ellipse(10, 0, 19, 9)},
                                                    {"all", TMapRegion::Rectangle(0, 0, 19, 9)}}));
        test::WriteHost(folder / "one.map", MapBytes({{"only", TMapRegion::Rectangle(0, 0, 3, 3)}}));
        // Only an area count of 5 with no areas after it, so reading it hits the damage error.
        test::WriteHost(folder / "bad.map", std::string("\x05\x00\x00\x00", 4));
    }

    // Creates a map image with base, hover and map sources and the three event scripts set. It is
    // left at (0,0) unless a test moves it.
    TRukoMapImage* Make(const std::string& name = "map")
    {
        auto* m = static_cast<TRukoMapImage*>(list_->CreateComponent(LT_MAPIMG));
        m->SetName(name);
        m->SetSource("base.brm");
        m->SetHoverSource("hover.brm");
        m->SetMapSource("m.map");
        m->OnMapIn = "in";
        m->OnMapOut = "out";
        m->OnSelect = "select";
        return m;
    }
    // Called on its own to drop the events queued so far, before the events a test checks.
    std::string TakeEvents() { return test::TakeEvents(*list_); }
};

// The image sits at (5,5), so area coordinates are the pointer minus 5. Pointer (20,10) is local
// (15,5), the ellipse centre; (15,5) is local (10,0), the ellipse's corner, held only by "all".
// Entering an area queues "104:name,index" and leaving queues "105:…", the leaving event first.
TEST_F(MapImages, TheHoverPictureShowsOnlyInsideTheAreaUnderThePointer)
{
    TRukoMapImage* map = Make();
    map->SetLeft(5);
    map->SetTop(5);
    EXPECT_EQ(map->Width, 20);
    EXPECT_EQ(map->Height, 10);
    // Before any hover, the base picture covers the whole image.
    EXPECT_EQ(Pixel(7, 7), Red);
    struct Step
    {
        int x, y;
        int32_t area;
        const char* events;
        std::vector<std::pair<int, int>> hover, base;
    } steps[] = {
        {7, 7, 0, "104:left,0", {{5, 5}, {14, 14}}, {{15, 5}, {24, 14}}},
        {20, 10, 1, "105:left,0 104:round,1", {{20, 10}, {19, 9}}, {{15, 5}, {14, 10}, {24, 14}}},
        // The ellipse's corner is outside it, and outside every other area but "all" (third).
        {15, 5, 2, "105:round,1 104:all,2", {{15, 5}, {5, 5}, {24, 14}}, {}},
        {30, 17, -1, "105:all,2", {}, {{5, 5}, {24, 14}}},
    };
    for (const Step& s : steps) {
        list_->MouseMoveTo(s.x, s.y);
        Frame();
        // Area is the index of the area under the pointer, and -1 once it leaves the image (5..24
        // by 5..14).
        EXPECT_EQ(map->Area, s.area) << s.x << "," << s.y;
        EXPECT_EQ(TakeEvents(), s.events) << s.x << "," << s.y;
        for (auto [x, y] : s.hover)
            EXPECT_EQ(Pixel(x, y), Green) << x << "," << y;
        for (auto [x, y] : s.base)
            EXPECT_EQ(Pixel(x, y), Red) << x << "," << y;
    }
}

// Hover frames last 50. Four steps of 15 add 60, which moves to frame 1; four more reach 120,
// which wraps back to frame 0.
TEST_F(MapImages, TheHoverAnimationRepeatsAndRestartsInEachNewArea)
{
    TRukoMapImage* map = Make();
    list_->MouseMoveTo(2, 2);
    Frame();
    EXPECT_EQ(map->FrameOf(1), 0);
    for (int i = 0; i < 4; ++i)
        Frame(15);
    EXPECT_EQ(map->FrameOf(1), 1);
    EXPECT_EQ(Pixel(2, 2), Blue);
    for (int i = 0; i < 4; ++i)
        Frame(15);
    EXPECT_EQ(map->FrameOf(1), 0); // repeats
    for (int i = 0; i < 4; ++i)
        Frame(15);
    EXPECT_EQ(map->FrameOf(1), 1);
    // Local (15,5) is in "round", a different area, so the hover animation restarts at frame 0
    // without any time passing.
    list_->MouseMoveTo(15, 5);
    Frame(0);
    EXPECT_EQ(map->FrameOf(1), 0);
    EXPECT_EQ(Pixel(15, 5), Green);
    // A step far longer than both frames shows the next frame, not a burst of rounds.
    Frame(299);
    EXPECT_EQ(map->FrameOf(1), 1);
}

// The press is followed by a Frame before the release. The select event is queued as
// "72:name,index", and the host's selection name and index are set.
TEST_F(MapImages, AClickChoosesTheAreaAndAutoScrapClosesTheImage)
{
    TRukoMapImage* map = Make();
    map->AutoScrapFlag = true;
    list_->MouseMoveTo(15, 5);
    Frame();
    TakeEvents();
    list_->MouseDown(true, 15, 5);
    Frame();
    list_->MouseUp(15, 5);
    EXPECT_EQ(TakeEvents(), "72:round,1");
    EXPECT_EQ(host_.SelStr, "round");
    EXPECT_EQ(host_.SelIndex, 1);
    // Closing (its step in the same frame): shown once more, taking no input; then gone.
    EXPECT_EQ(map->CloseState, TRukoMapImage::Closed);
    EXPECT_TRUE(map->Disabled);
    EXPECT_EQ(list_->FindComponent("map"), map);
    list_->MouseDown(true, 2, 2);
    Frame();
    EXPECT_EQ(TakeEvents(), "");
    EXPECT_EQ(list_->FindComponent("map"), nullptr);
}

TEST_F(MapImages, KeysWalkTheAreasAndChooseAndEscapeCloses)
{
    TRukoMapImage* map = Make();
    map->SetHandleKey(true);
    map->RClickScrapFlag = true;
    // The pointer is kept off the image so that only keys change Area.
    list_->MouseMoveTo(39, 19); // away from the image
    Frame();
    TakeEvents();
    // Each key is pressed for one Frame and released for another.
    auto key = [&](int code) {
        list_->SetKeyState(code, true);
        list_->SetKeyPressed(code, true);
        Frame();
        list_->SetKeyState(code, false);
        Frame();
    };
    struct Step
    {
        int key;
        int32_t area;
        const char* events;
    } steps[] = {
        {40, 0, "104:left,0"},             // down from none: the first
        {39, 1, "105:left,0 104:round,1"}, // right: the next
        {40, 2, "105:round,1 104:all,2"},
        {40, 0, "105:all,2 104:left,0"}, // down from the last: the first
        {38, 2, "105:left,0 104:all,2"}, // up from the first: the last
        {37, 1, "105:all,2 104:round,1"},
        {13, 1, "72:round,1"},
        {32, 1, "72:round,1"},
    };
    for (const Step& s : steps) {
        key(s.key);
        EXPECT_EQ(map->Area, s.area) << s.key;
        EXPECT_EQ(TakeEvents(), s.events) << s.key;
    }
    EXPECT_EQ(host_.SelStr, "round");
    // With RClickScrap set, key 27 clears the host selection and removes the image.
    key(27);
    EXPECT_EQ(host_.SelStr, "");
    EXPECT_EQ(host_.SelIndex, -1);
    EXPECT_EQ(list_->FindComponent("map"), nullptr);
}

TEST_F(MapImages, WithoutAreasTheArrowsSelectNothing)
{
    TRukoMapImage* map = Make();
    // A missing map file leaves no areas without raising an error, unlike the damaged file below.
    map->SetMapSource("missing.map");
    map->SetHandleKey(true);
    for (int code : {40, 39, 38, 37, 13}) {
        list_->SetKeyState(code, true);
        list_->SetKeyPressed(code, true);
        Frame();
        list_->SetKeyState(code, false);
        EXPECT_EQ(map->Area, -1) << code;
    }
    EXPECT_EQ(TakeEvents(), "");
    EXPECT_EQ(Pixel(2, 2), Red);
}

TEST_F(MapImages, ARightClickClosesTheImageAndClearsTheSelection)
{
    TRukoMapImage* map = Make();
    host_.SelStr = "before";
    host_.SelIndex = 4;
    // Without RClickScrap the right click goes to the component under the pointer.
    list_->MouseDown(false, 2, 2);
    Frame();
    list_->MouseUp(2, 2);
    EXPECT_EQ(map->CloseState, 0);
    map->RClickScrapFlag = true;
    list_->MouseDown(false, 2, 2);
    Frame();
    list_->MouseUp(2, 2);
    // With the flag, it closes and empties the selection (name "" and index -1). The next Frame
    // removes it, and the list's right-click closers are then empty.
    EXPECT_EQ(map->CloseState, TRukoMapImage::Closed);
    EXPECT_EQ(host_.SelStr, "");
    EXPECT_EQ(host_.SelIndex, -1);
    Frame();
    EXPECT_EQ(list_->FindComponent("map"), nullptr);
    EXPECT_TRUE(list_->RightClickClosers.empty());
}

TEST_F(MapImages, ANewMapSelectsNothingWithoutEventsAndADamagedOneIsRefused)
{
    TRukoMapImage* map = Make();
    list_->MouseMoveTo(15, 5);
    Frame();
    ASSERT_EQ(map->Area, 1);
    TakeEvents();
    // A new map drops the current area to -1 without a leave event and redraws with base only.
    map->SetMapSource("one.map");
    EXPECT_EQ(map->Area, -1);
    EXPECT_EQ(TakeEvents(), "");
    EXPECT_EQ(Pixel(15, 5), Red);
    EXPECT_EQ(Pixel(2, 2), Red);
    try {
        map->SetMapSource("bad.map");
        ADD_FAILURE() << "a damaged map was read";
    } catch (const ERukoError& error) {
        // The error names the file before the damage message. MapSource and Areas stay as they
        // were.
        EXPECT_EQ(error.what(), "bad.map:" + Utf8ToCp932("ファイルが破壊されています"));
    }
    EXPECT_EQ(map->MapSource, "one.map");
    ASSERT_EQ(map->Areas.size(), 1u);
    list_->MouseMoveTo(2, 2);
    Frame();
    EXPECT_EQ(map->Area, 0);
    EXPECT_EQ(Pixel(2, 2), Green);
    // one.map's area covers only local 0..3, so (5,5) shows base.
    EXPECT_EQ(Pixel(5, 5), Red);
}

TEST_F(MapImages, AlphaBlendsBothPicturesAndAMissingSourceHasNoSize)
{
    TRukoMapImage* map = Make();
    list_->MouseMoveTo(2, 2);
    Frame();
    map->SetAlpha(0);
    EXPECT_EQ(Pixel(2, 2), Black);
    EXPECT_EQ(Pixel(15, 5), Black);
    map->SetAlpha(300); // additive, strength 44, through the full mask: 255 * 44 / 256 * 255 / 256
    EXPECT_EQ(Pixel(2, 2), 0x002A00u);
    EXPECT_EQ(Pixel(15, 5), 0x2A0000u);
    // A source that cannot be loaded gives the image zero width and height.
    map->SetSource("gone.brm");
    EXPECT_EQ(map->Width, 0);
    EXPECT_EQ(map->Height, 0);
}

TEST_F(MapImages, ReloadedPicturesAreShownAgainWithTheirMasksFittedAfresh)
{
    TRukoMapImage* map = Make();
    list_->MouseMoveTo(2, 2);
    for (int i = 0; i < 5; ++i)
        Frame();
    // After five frames the hover animation is on frame 1.
    ASSERT_EQ(map->FrameOf(1), 1);
    files_["HOVER.BRM"] = Picture({Blue}, 50);
    files_["BASE.BRM"] = Picture({Green}, 100);
    cache_->ReloadAll(false);
    // After the cache reload, PicturesReloaded restarts the hover at frame 0 and redraws with the
    // new pictures: blue hover in "left" and green base elsewhere.
    map->PicturesReloaded();
    EXPECT_EQ(map->FrameOf(1), 0);
    EXPECT_EQ(Pixel(2, 2), Blue);
    EXPECT_EQ(Pixel(15, 5), Green);
    // Moving to "round" shows the new hover there, while "left" goes back to the new base.
    list_->MouseMoveTo(15, 5);
    Frame();
    EXPECT_EQ(Pixel(2, 2), Green);
    EXPECT_EQ(Pixel(15, 5), Blue);
}

TEST_F(MapImages, EveryPropertyIsImplementedExactlyByTheKindsTheTableNames)
{
    test::TProbe<TRukoMapImage> map(list_.get());
    test::ExpectOwnPropertiesOfKind(map, LT_MAPIMG);
    // The kind's PR_REPEAT property reads as on.
    TParamFlag repeat;
    map.GetOwn(PR_REPEAT, repeat);
    EXPECT_TRUE(repeat.GetFlag());
}

TEST_F(MapImages, RecordsLoadAtEachThresholdAndRoundTrip)
{
    // Versions on each side of 103/104 and 114/115. Past 103 a record carries a string, a bool and
    // the select script; past 114 it carries a close state.
    for (int32_t version : {103, 104, 114, 115, 150}) {
        for (int32_t closeState : {0, 100, 7}) {
            TKwBigMemoryStream s;
            test::WriteControlPart(s, version, "saved");
            for (const char* text : {"base.brm", "hover.brm", "m.map"})
                WriteStr(s, text);
            // Two ints; the second is read as Brightness.
            WriteInt(s, 200);
            WriteInt(s, 128);
            WriteStr(s, "in");
            WriteStr(s, "out");
            WriteBool(s, true);
            WriteBool(s, true);
            if (version > 103) {
                WriteStr(s, "idle");
                WriteBool(s, true);
                WriteStr(s, "select");
            }
            if (version > 114) WriteInt(s, closeState);
            s.SetPosition(0);
            auto* map = static_cast<TRukoMapImage*>(list_->CreateComponent(LT_MAPIMG));
            map->LoadFromStream(s, version);
            // Loading must consume the whole record, no more and no less.
            EXPECT_EQ(s.GetPosition(), int64_t(s.Bytes().size())) << version;
            EXPECT_EQ(map->Width, 20);
            EXPECT_EQ(map->Areas.size(), 3u);
            EXPECT_EQ(map->Brightness, 128);
            EXPECT_EQ(map->OnMapOut, "out");
            EXPECT_TRUE(map->RClickScrapFlag);
            EXPECT_EQ(map->OnSelect, version > 103 ? "select" : "") << version;
            // Paused is true only for versions that carry the bool after "idle".
            EXPECT_EQ(map->Paused, version > 103) << version;
            // Only a saved state of 100 survives loading. Any other value, like 7, and any version
            // up to 114, loads as 0; Disabled follows whether the state is nonzero.
            const int32_t state = version > 114 && closeState == 100 ? 100 : 0;
            EXPECT_EQ(map->CloseState, state) << version << " " << closeState;
            EXPECT_EQ(map->Disabled, state != 0);
            test::ExpectStableRecord(*list_, *map);
            // Delete followed by a Frame removes the component before the next iteration creates
            // another one.
            map->Delete();
            Frame();
        }
    }
}

} // namespace
} // namespace ruko
