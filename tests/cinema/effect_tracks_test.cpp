// Label, fire and particle tracks driving their components, chains sharing one component, a
// motion shared by many particles, and the pointer and clip of a cinema's own list.
#include "cinema/cinema.h"
#include "film_fixture.h"

#include "cinema/filmtext.h"
#include "cinema/motion.h"
#include "components/baselist.h"
#include "components/componentkind.h"
#include "components/fire.h"
#include "components/label.h"
#include "components/particle.h"

#include <gtest/gtest.h>

namespace ruko {
namespace {

using test::LoadText;

// Gives the base's single child as T, or nullptr when the base has other than one child or that
// child is not a T, so each test can assert that a track made exactly one component.
template <class T> T* Only(TRukoBase& base)
{
    if (base.Children.size() != 1) return nullptr;
    return dynamic_cast<T*>(base.Children[0].get());
}

TEST(EffectTracks, ALabelTrackShowsItsTextWhereTheTrackSays)
{
    TRukoBaseList list;
    TFilmManager film;
    film.BaseList = &list;
    // Each key lands on a label field: Alignment 1 is read as HA_CENTER, FontSize as FontHeight,
    // and the escaped CR LF in Text reaches the label as real line breaks.
    LoadText(film, "film RukoCinema 111\ntrack label\nLength 10\nPriority 3\nAnchor 2 1\n"
                   "StartPos 0 0\nEndPos 90 9\nText \"ab\\r\\ncd\"\nFontSize 14\nFontColor 255\n"
                   "Alignment 1\nFlipH 1\nStartAlpha 100\nEndAlpha 100\n");
    film.SetFrame(5);
    auto* label = Only<TRukoLabel>(list.GetActiveBase());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Text(), "ab\r\ncd");
    EXPECT_EQ(label->FontHeight, 14);
    EXPECT_EQ(label->FontColor, 255);
    EXPECT_EQ(label->HAlign, HA_CENTER);
    EXPECT_TRUE(label->FlipH);
    EXPECT_EQ(label->Alpha, 100);
    EXPECT_EQ(label->Priority, 3);
    EXPECT_EQ(label->Left, 50);
    EXPECT_EQ(label->Top, 5);
    EXPECT_EQ(label->OffsetX, 2);
    // Frame 10 is one past the track's ten frames, so the label is removed from the active base.
    film.SetFrame(10);
    EXPECT_EQ(list.GetActiveBase().Children.size(), 0u);
}

TEST(EffectTracks, AFireChainKeepsOneFireAndItsFlamesWhileTheSizeStays)
{
    TRukoBaseList list;
    TFilmManager film;
    film.BaseList = &list;
    // Two tracks of one chain (frames 0..9 and 10..19); the second grows the buffer.
    LoadText(film, "film RukoCinema 111\n"
                   "track fire\nLength 10\nStartPos 5 6\nEndPos 5 6\nStartWidth 40\nStartHeight 20\n"
                   "EndWidth 40\nEndHeight 20\nPower 128\n"
                   "track fire\nParent 0\nLength 10\nEndWidth 60\nEndHeight 20\nPower 128\n");
    film.SetFrame(0);
    auto* fire = Only<TRukoFire>(list.GetActiveBase());
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->OrigWidth, 40);
    EXPECT_EQ(fire->Left, 5);
    EXPECT_DOUBLE_EQ(fire->Divisor, 4.2175);
    fire->Prepare();
    // Prepare builds the flames; frames 0..9 keep 40 by 20, so Ready survives the move to frame 5.
    film.SetFrame(5);
    EXPECT_TRUE(fire->Ready); // the same size: the flames go on
    // Frame 12 is the second track's third frame: starting from the parent's end width 40 and
    // heading for 60 over 10 frames, 20 × 2 / 9 adds 4 to give 44, and the size change clears
    // Ready.
    film.SetFrame(12);
    EXPECT_EQ(Only<TRukoFire>(list.GetActiveBase()), fire); // the chain's one fire
    EXPECT_EQ(fire->OrigWidth, 44);
    EXPECT_FALSE(fire->Ready);
    // Frame 20 lies past both tracks of the chain, so the fire is gone.
    film.SetFrame(20);
    EXPECT_EQ(list.GetActiveBase().Children.size(), 0u);
}

TEST(EffectTracks, AParticleTrackGivesItsEmitterTheEmissionRecord)
{
    TRukoBaseList list;
    list.SetSize(100, 100);
    TFilmManager film;
    film.BaseList = &list;
    LoadText(film, "film RukoCinema 111\nWidth 100\nHeight 100\ntrack particle\nLength 20\n"
                   "MotionKind 1\nStartEmitX 10\nEndEmitX 10\nStartEmitY 2\nEndEmitY 2\n"
                   "StartSpreadX 30\nEndSpreadX 30\nStartInterval 50\nEndInterval 50\n"
                   "StartParam1 1.5\nEndParam1 1.5\nStartWidth 100\nStartHeight 100\nEndWidth 100\n"
                   "EndHeight 100\n");
    // Frame 3 is inside the 20 frames; the Start and End values agree, so the emission record
    // holds the same numbers on any frame.
    film.SetFrame(3);
    auto* emitter = Only<TRukoParticle>(list.GetActiveBase());
    ASSERT_NE(emitter, nullptr);
    ASSERT_NE(emitter->Param, nullptr);
    EXPECT_EQ(*emitter->Param, (TRukoParticleParam{10, 2, 30, 1, 50, 1}));
    EXPECT_EQ(emitter->MotionKind, PM_SNOW);
    EXPECT_EQ(double(emitter->Params[0]), 1.5);
    EXPECT_EQ(emitter->Width, 100);
    // An emitter without a picture still births and moves its particles.
    list.InputStep(15);
    list.Step();
    ASSERT_EQ(emitter->SpriteCount(), 1u);
    const int32_t x = emitter->Sprites()[0]->BaseX;
    EXPECT_GE(x, 10);
    EXPECT_LT(x, 40);
    film.SetFrame(20);
    EXPECT_EQ(list.GetActiveBase().Children.size(), 0u);
}

TEST(EffectTracks, MotionPlayingWritesLabelAndFireValuesIntoTheTarget)
{
    // The label and fire kinds must be registered before CreateComponent can build them.
    RegisterTextKinds(ComponentKinds());
    RegisterEffectKinds(ComponentKinds());
    TRukoBaseList list;
    list.FrameDelta = 15;
    auto& label = *static_cast<TRukoLabel*>(list.CreateComponent(LT_LABEL));
    label.SetName("l");
    label.SetPriority(10);
    auto motion = std::make_unique<TFilmMotion>(label);
    // The motion owns its own film, which LoadText fills with a single label track of 30 frames.
    LoadText(*motion->Film, "film RukoMotion 111\ntrack label\nLength 30\nPriority 2\nStartPos 7 8\n"
                            "EndPos 7 8\nText \"go\"\nFontSize 20\n");
    label.Motion = std::move(motion);
    label.Step();
    EXPECT_EQ(label.Text(), "go");
    EXPECT_EQ(label.FontHeight, 20);
    // The motion writes its position into MotionX and MotionY, leaving the label's own Left at 0.
    EXPECT_EQ(label.MotionX, 7);
    EXPECT_EQ(label.Left, 0);
    EXPECT_EQ(label.Priority, 12); // the label's own 10 plus the track's 2

    auto& fire = *static_cast<TRukoFire*>(list.CreateComponent(LT_FIRE));
    fire.SetName("f");
    auto fireMotion = std::make_unique<TFilmMotion>(fire);
    LoadText(*fireMotion->Film, "film RukoMotion 111\ntrack fire\nLength 30\nStartPos 3 4\nEndPos 3 4\n"
                                "StartWidth 16\nStartHeight 8\nEndWidth 16\nEndHeight 8\nPower 200\n");
    fire.Motion = std::move(fireMotion);
    // One Step plays the fire track's frame into the fire: size, power and motion offset come from
    // the track, and the flames become ready.
    fire.Step();
    EXPECT_EQ(fire.OrigWidth, 16);
    EXPECT_EQ(fire.Power, 200);
    EXPECT_EQ(fire.MotionY, 4);
    EXPECT_TRUE(fire.Ready);
    fire.Step();
    EXPECT_TRUE(fire.Ready); // the same size every frame keeps the flames
}

TEST(EffectTracks, ParticlesSharingAMotionEachGetTheFrame)
{
    TRukoBaseList list;
    TRukoControl& owner = *list.CreateComponent(LT_BOX)->AsControl();
    TFilmMotion motion(owner);
    LoadText(*motion.Film, "film RukoMotion 111\ntrack box\nLength 100\nStartPos 0 0\nEndPos 99 0\n"
                           "StartWidth 4\nStartHeight 4\nEndWidth 4\nEndHeight 4\n");
    TRukoControl& a = *list.CreateComponent(LT_BOX)->AsControl();
    TRukoControl& b = *list.CreateComponent(LT_BOX)->AsControl();
    TRukoMotion::TSharedState stateA, stateB;
    // Each particle keeps its own TSharedState; PlayShared answers false while the 100 frames are
    // not yet past.
    EXPECT_FALSE(motion.PlayShared(a, 500, stateA));
    // The film already stands at frame 30: b is given it all the same.
    EXPECT_FALSE(motion.PlayShared(b, 500, stateB));
    EXPECT_EQ(a.MotionX, 30);
    EXPECT_EQ(b.MotionX, 30);
    EXPECT_EQ(b.Width, 4);
    EXPECT_TRUE(motion.PlayShared(b, 2000, stateB)); // past the 100 frames
}

TEST(EffectTracks, ACinemaPassesThePointerIntoItsOwnListAndShowsItWithinItsClip)
{
    RegisterCinemaKinds(ComponentKinds());
    const std::string path = ::testing::TempDir() + "inner_clip.rmt";
    {
        TKwBigMemoryStream s;
        // A background colour plays in the cinema's own list; the box moves across it.
        WriteFilmData(s,
                      FilmFromText("film RukoCinema 111\nWidth 40\nHeight 30\nBackColor 0\n"
                                   "track box\nLength 60\nStartPos 0 0\nEndPos 59 0\nStartWidth 5\n"
                                   "StartHeight 5\nEndWidth 5\nEndHeight 5\nStartColor 255\nEndColor 255\n",
                                   "inner_clip.txt"));
        s.SaveToFile(path);
    }
    TRukoBaseList list;
    list.SetSize(100, 100);
    auto& cinema = *static_cast<TRukoCinema*>(list.CreateComponent(LT_CINEMA));
    cinema.SetName("c");
    cinema.SetLeft(10);
    cinema.SetTop(20);
    cinema.SetSource(path);
    ASSERT_TRUE(cinema.PlaysInner());
    // The cinema stands at (10, 20), so the point (15, 27) reaches its inner list as (5, 7);
    // button presses pass through the same way.
    cinema.MouseMove(15, 27);
    EXPECT_EQ(cinema.Inner->GetActiveBase().MouseX, 5);
    EXPECT_EQ(cinema.Inner->GetActiveBase().MouseY, 7);
    cinema.LButtonDown(16, 27);
    EXPECT_TRUE(cinema.Inner->GetActiveBase().LHeld);
    cinema.LButtonUp(16, 27);
    EXPECT_FALSE(cinema.Inner->GetActiveBase().LHeld);

    // Clipped to its left 8 columns, the cinema reports no change right of them.
    cinema.SetClip(0, 0, 8, 30);
    // A first step and TakeDirty drop the changes of the opening frame, so the loop sees only what
    // the moving box dirties.
    list.InputStep(15);
    list.Step();
    list.TakeDirty();
    for (int i = 0; i < 4; ++i) {
        list.InputStep(100);
        list.Step();
        for (const TRect& r : list.GetActiveBase().DirtyList.Rects())
            EXPECT_LE(r.Right, 18) << i;
        list.TakeDirty();
    }
}

} // namespace
} // namespace ruko
