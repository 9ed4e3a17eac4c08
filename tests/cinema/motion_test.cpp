/*
 * Tests how a film's motion drives a control and how a cinema film manager makes components.
 * Attach loads film text into a motion and hands it to the control. After that, each Step of the
 * control advances the motion by the list's FrameDelta and writes position, size and priority into
 * the control. Other cases cover pause inheritance for SOH-named children, detaching by move or
 * source change, repeating from LoopStart, and tracks that create and free components on base 1.
 */
#include "film_fixture.h"

#include "cinema/filmtext.h"
#include "cinema/motion.h"
#include "components/baselist.h"
#include "components/box.h"

#include <gtest/gtest.h>

namespace ruko {
namespace {

using test::LoadText;

// The list's factory creates the box, so the box belongs to the list; the cast relies on LT_BOX
// producing a TRukoBox.
TRukoBox* NewBox(TRukoBaseList& list, const std::string& name)
{
    auto* box = static_cast<TRukoBox*>(list.CreateComponent(LT_BOX));
    box->SetName(name);
    return box;
}

TFilmMotion& Attach(TRukoControl& control, const std::string& text)
{
    // The film text is loaded into the motion's film before the control takes ownership of the
    // motion.
    auto motion = std::make_unique<TFilmMotion>(control);
    LoadText(*motion->Film, text);
    // The reference is taken before the move, because the unique_ptr is empty afterwards; it stays
    // valid while the control holds the motion.
    TFilmMotion& made = *motion;
    control.Motion = std::move(motion);
    return made;
}

// One box track lasting 100 frames at priority 4, moving to x 99 at a constant 5 by 5 size.
const char* const Slide = "film RukoMotion 111\ntrack box\nLength 100\nPriority 4\nEndPos 99 0\n"
                          "StartWidth 5\nStartHeight 5\nEndWidth 5\nEndHeight 5\n";

TEST(Motion, FirstTwoStepsShowFrameZeroThenTimeRuns)
{
    TRukoBaseList list;
    // Each Step adds 15 ms to the motion's time.
    list.FrameDelta = 15;
    TRukoBox* box = NewBox(list, "b");
    box->SetPriority(3);
    TFilmMotion& motion = Attach(*box, Slide);
    // The first two steps both stay at time 0, and each later step adds 15.
    const int32_t times[] = {0, 0, 15, 30, 45};
    for (int32_t wanted : times) {
        box->Step();
        EXPECT_EQ(motion.Time, wanted);
    }
    EXPECT_EQ(motion.Frame, 3); // nearest(45 ÷ 16.67)
    // With EndPos 99 over a 100-frame track, frame 3 lands at x 3.
    EXPECT_EQ(box->MotionX, 3);
    EXPECT_EQ(box->Width, 5);
    EXPECT_EQ(box->Priority, 7); // the box's own 3 plus the track's 4
}

TEST(Motion, SystemNamedControlsFollowTheirParentsPause)
{
    TRukoBaseList list;
    list.FrameDelta = 15;
    TRukoBox* parent = NewBox(list, "p");
    // A name starting with SOH marks the control that follows its parent's AniPaused; the plain
    // child "y" runs on its own flag.
    TRukoBox* film = NewBox(list, std::string(1, SOH) + "x");
    film->SetParent(parent);
    TRukoBox* plain = NewBox(list, "y");
    plain->SetParent(parent);
    TFilmMotion& a = Attach(*film, Slide);
    TFilmMotion& b = Attach(*plain, Slide);
    parent->AniPaused = true;
    film->AniPaused = false;
    for (int i = 0; i < 4; ++i) {
        film->Step();
        plain->Step();
    }
    EXPECT_EQ(a.Time, 0);
    // Four steps give the times 0, 0, 15, 30, so the plain child reaches 30 while the SOH child
    // stays held at 0.
    EXPECT_EQ(b.Time, 30);
}

TEST(Motion, ScriptMovesAndDetaching)
{
    TRukoBaseList list;
    list.FrameDelta = 15;
    TRukoBox* box = NewBox(list, "b");
    // Two 2-frame tracks: the box track moves to x 50, and the image track's priority 9 comes out
    // as SubPriority.
    TFilmMotion& motion = Attach(*box, "film RukoMotion 111\ntrack box\nLength 2\nPriority 4\nEndPos 50 0\n"
                                       "track image\nLength 2\nPriority 9\nStartPos 50 0\nEndPos 50 0\n");
    // Six steps reach 60 ms, which is past both 2-frame tracks.
    for (int i = 0; i < 6; ++i)
        box->Step();
    ASSERT_TRUE(motion.Ended());
    EXPECT_EQ(box->MotionX, 50);
    EXPECT_EQ(box->SubPriority, 9);
    // The move clears the motion's position; the ended motion writes it again at its next step.
    box->SetLeft(7);
    EXPECT_EQ(box->MotionX, 0);
    box->Step();
    EXPECT_EQ(box->MotionX, 50);
    box->SetSource("");
    box->SetSource("x.rmt"); // no film factory here: the motion goes and nothing comes
    // Removing the motion resets every value it wrote to zero rather than leaving its last output.
    EXPECT_FALSE(box->HasMotion());
    EXPECT_EQ(box->MotionX, 0);
    EXPECT_EQ(box->MotionY, 0);
    EXPECT_EQ(box->SubPriority, 0);
}

TEST(Motion, RepeatGoesOnAtTheLoopStart)
{
    TRukoBaseList list;
    list.FrameDelta = 15;
    TRukoBox* box = NewBox(list, "b");
    // With RepeatFlag set, the motion loops from LoopStart instead of ending.
    box->RepeatFlag = true;
    TFilmMotion& motion = Attach(*box, "film RukoMotion 111\nLoopStart 2\ntrack box\nLength 4\n");
    int32_t frames[8];
    for (int32_t& f : frames) {
        box->Step();
        f = motion.Frame;
    }
    // Time 0, 0, 15, 30, 45, 60 → frame 4 → 4 mod 4 + 2 = 2 (time 33), then 48 → 3.
    const int32_t wanted[] = {0, 0, 1, 2, 3, 2, 3, 2};
    EXPECT_TRUE(std::equal(std::begin(frames), std::end(frames), std::begin(wanted)));
    EXPECT_FALSE(motion.Ended());
}

TEST(CinemaPlaying, TracksMakeAndFreeTheirComponentsOnTheirBaseWindow)
{
    TRukoBaseList list;
    TFilmManager film;
    // Tracks create their components in the list this pointer names.
    film.BaseList = &list;
    // The track starts at frame 2 and runs 3 frames at 4,5 with size 6 by 7, so its draw rect is
    // TRect(4, 5, 10, 12); OtherBase 1 places it on base 1.
    LoadText(
        film,
        "film RukoCinema 111\ntrack box\nStart 2\nLength 3\nStartPos 4 5\nEndPos 4 5\n"
        "StartWidth 6\nStartHeight 7\nEndWidth 6\nEndHeight 7\nStartColor 255\nEndColor 255\nOtherBase 1\n");
    film.SetFrame(0);
    EXPECT_EQ(list.GetBase(1).Children.size(), 0u);
    film.SetFrame(2);
    ASSERT_EQ(list.GetBase(1).Children.size(), 1u);
    const TRukoControl& made = *list.GetBase(1).Children[0];
    // A made component is named SOH followed by its track index.
    EXPECT_EQ(made.Name, std::string(1, SOH) + "0");
    EXPECT_EQ(made.GetDrawRect(), TRect(4, 5, 10, 12));
    EXPECT_EQ(made.Color, 255);
    // Frame 5 is start 2 plus length 3, just past the track, so its component is freed.
    film.SetFrame(5);
    EXPECT_EQ(list.GetBase(1).Children.size(), 0u);
}

} // namespace
} // namespace ruko
