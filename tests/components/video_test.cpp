/*
 * Plays movie components over a scratch game folder that holds a generated MJPEG clip and a junk
 * file. Time advances in 15 ms steps, and the mixer's audio is pulled up to the game clock before
 * each list step. Each frame carries its own number in its pixels, and the test reads it back to
 * check the video timing. The tests cover shown frames and end events, overlay geometry under each
 * zoom, and fade-out removal. They also cover damaged sources, resuming after a save and load, and
 * the record's layout at each version threshold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "../archive/fixtures.h"
#include "../media/makemedia.h"
#include "archive/vrfiles.h"
#include "base/globals.h"
#include "base/processobject.h"
#include "components/baselist.h"
#include "components/componentkind.h"
#include "components/eventqueue.h"
#include "components/video.h"
#include "fakehost.h"
#include "media/videoitem.h"
#include "media/wavout.h"
#include "picture_fixture.h"

namespace ruko {
namespace {

// WriteTestMovie writes to a path, so the movie goes to a temporary file from mkstemp and is read
// back whole, then removed. The name is a writable char array because mkstemp fills in the
// trailing XXXXXX in place.
std::string MovieBytes(const test::TMoviePlan& plan)
{
    char name[] = "/tmp/rukomovieXXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    test::WriteTestMovie(name, plan);
    std::ifstream in(name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(name);
    return bytes;
}

// A game folder with clip.avi (3 s, MJPEG + PCM, 160 × 120) and a damaged bad.mpg; the clock
// moves as it does headless.
struct TVideoFixture : ::testing::Test
{
    test::TScratchFolder folder;
    TProcessObject<TVrFileManager> files{FileManager};
    // Declaration order matters here: videos is built from the mixer, and list from events and
    // host, so each must be declared after what it uses.
    TWavOut mixer{500};
    TVideoManager videos{&mixer, TVolumeLaw::Linear, false};
    TFakeComponentHost host;
    TLocalEventQueue events;
    TRukoBaseList list{&events, &host};
    test::TMoviePlan plan;
    int64_t pulled = 0;

    // Sets the globals the list reads, GameTime from zero and FrameDelta to 15 ms, and writes the
    // two sources into the scratch folder before any test creates a movie.
    TVideoFixture()
    {
        files.Create();
        files->SetBaseFolder(folder.Path() + "/");
        host.Videos = &videos;
        RegisterMediaKinds(ComponentKinds());
        list.SetSize(320, 240);
        GameTime = 0;
        FrameDelta = 15;
        plan.Kind = test::TTestMovie::AviMjpeg;
        test::WriteHost(folder / "clip.avi", MovieBytes(plan));
        test::WriteHost(folder / "bad.mpg", std::string(400, 'x'));
    }
    // The list is reset first, then the globals go back to zero so later tests do not inherit this
    // clock.
    ~TVideoFixture() override
    {
        list.Reset();
        GameTime = 0;
        FrameDelta = 0;
    }
    TRukoVideo* Movie(const std::string& name, const std::string& source, bool overlay)
    {
        auto* movie = dynamic_cast<TRukoVideo*>(list.CreateComponent(LT_VIDEO));
        movie->SetName(name);
        movie->Overlay = overlay;
        movie->SetSource(source);
        return movie;
    }
    // Frames of 15 ms, each stepping the list after the output consumed its time.
    void Run(int ms)
    {
        // Run(ms) takes ms / 15 steps, rounded up, so Run(1020) is 68 steps.
        for (int t = 0; t < ms; t += 15) {
            GameTime += 15;
            std::vector<int16_t> out(static_cast<size_t>(AudioMaxPullFrames) * 2);
            // The mixer is pulled up to GameTime * 441 / 10 frames, in chunks of at most
            // AudioMaxPullFrames. After the first step that is 15 * 441 / 10 = 661 frames.
            for (const int64_t until = int64_t{GameTime} * 441 / 10; pulled < until;) {
                const int n = static_cast<int>(std::min<int64_t>(until - pulled, AudioMaxPullFrames));
                mixer.Pull(out.data(), n);
                pulled += n;
            }
            list.Step();
        }
    }
    int Shown(const TRukoVideo& movie) const
    {
        return test::ReadFrameNumber(plan, [&](int x, int y) {
            // Bits 8..15 of each 32-bit pixel in the picture's scan line are handed to
            // ReadFrameNumber, which reads the frame number laid out by plan.
            return int(reinterpret_cast<const uint32_t*>(movie.Picture.ScanLine(y))[x] >> 8 & 255);
        });
    }
    int Count(uint8_t code) const
    {
        return static_cast<int>(std::count_if(events.Items.begin(), events.Items.end(),
                                              [&](const TEventRecord& e) { return e.Code == code; }));
    }
};

TEST_F(TVideoFixture, TheFramesArriveInThePictureAndTheEndIsPostedOnce)
{
    TRukoVideo* movie = Movie("m", "clip.avi", false);
    movie->Playback.OnPlayEnd = "end.rsb";
    movie->SetRunState(TRunState::Running);
    EXPECT_EQ(movie->Width, 160);
    EXPECT_EQ(movie->Height, 120);
    Run(1020);
    EXPECT_EQ(Shown(*movie), 25);
    Run(2100);
    EXPECT_EQ(Shown(*movie), 74);
    EXPECT_EQ(Count(PR_ONPLAYEND), 1);
    // Played again from the start, it ends again.
    auto zero = CreateParamByType(ptInt);
    zero->SetInt(0);
    // Setting PR_INDEX to 0 plays the clip again from the start, and its end is posted again.
    movie->SetProperty(PR_INDEX, *zero);
    Run(3100);
    EXPECT_EQ(Count(PR_ONPLAYEND), 2);
}

TEST_F(TVideoFixture, AnOverlayHidesWhereNothingShowsOrTheZoomIsNoSize)
{
    TRukoVideo* movie = Movie("m", "clip.avi", true);
    movie->SetRunState(TRunState::Running);
    movie->SetBounds(200, 150, movie->Width, movie->Height);
    struct TCase
    {
        Extended Zoom;
        bool Shown;
        TRect Dest, View;
    } cases[] = {
        {1, true, TRect(200, 150, 320, 240), TRect(0, 0, 120, 90)},
        {0.5, true, TRect(200, 150, 280, 210), TRect(0, 0, 160, 120)},
        {0, false, {}, {}},
        {-1, false, {}, {}},
        {std::numeric_limits<Extended>::quiet_NaN(), false, {}, {}},
        {std::numeric_limits<Extended>::infinity(), false, {}, {}},
    };
    for (const TCase& c : cases) {
        movie->SetZoom(c.Zoom, c.Zoom);
        Run(15);
        TRect dest, view;
        const bool shown = movie->Item->OverlayFrame(dest, view) != nullptr;
        EXPECT_EQ(shown, c.Shown) << c.Zoom;
        // Geometry is only compared when both the test and the movie expect a frame.
        if (!shown || !c.Shown) continue;
        EXPECT_EQ(dest, c.Dest) << c.Zoom;
        EXPECT_EQ(view, c.View) << c.Zoom;
    }
    movie->SetZoom(1, 1);
    movie->SetVisible(false);
    Run(15);
    TRect dest, view;
    EXPECT_EQ(movie->Item->OverlayFrame(dest, view), nullptr);
}

TEST_F(TVideoFixture, AFadeOutRemovesItsItemWhenItEnds)
{
    TRukoVideo* movie = Movie("m", "clip.avi", true);
    movie->SetRunState(TRunState::Running);
    Run(300);
    movie->Playback.Delay = 300;
    movie->SetRunState(TRunState::Stopping);
    // Stopping with a 300 ms delay detaches the item from the component at once, but the manager
    // keeps it through the fade. After 330 ms both the component and the item are gone.
    EXPECT_EQ(movie->Item, nullptr);
    EXPECT_EQ(videos.Count(), 1);
    Run(330);
    EXPECT_EQ(list.FindComponent("m"), nullptr);
    EXPECT_EQ(videos.Count(), 0);
}

TEST_F(TVideoFixture, ADamagedMovieEndsAtOnce)
{
    ::testing::internal::CaptureStderr();
    TRukoVideo* kept = Movie("kept", "bad.mpg", false);
    kept->Playback.OnPlayEnd = "end.rsb";
    kept->SetRunState(TRunState::Running);
    TRukoVideo* scrapped = Movie("scrapped", "bad.mpg", true);
    scrapped->Playback.AutoScrap = true;
    scrapped->SetRunState(TRunState::Running);
    ::testing::internal::GetCapturedStderr();
    Run(60);
    EXPECT_EQ(Count(PR_ONPLAYEND), 1);
    EXPECT_NE(list.FindComponent("kept"), nullptr);
    EXPECT_EQ(list.FindComponent("scrapped"), nullptr);
    // The kept movie still has its item in the manager, and the auto-scrapped one has none.
    EXPECT_EQ(videos.Count(), 1);
}

TEST_F(TVideoFixture, ALoadedMovieGoesOnWhereItWasSaved)
{
    TRukoVideo* movie = Movie("m", "clip.avi", false);
    movie->Playback.Repeat = true;
    movie->Playback.Volume = 700;
    movie->SetRunState(TRunState::Running);
    Run(1020);
    TKwBigMemoryStream s;
    list.SaveToStream(s);
    s.SetPosition(0);
    // The list is loaded as version 150 from its own save. The movie resumes at 1020 ms, so the
    // next step shows frame 25, the same frame the first test saw at that time.
    list.LoadFromStream(s, 150);
    auto* loaded = dynamic_cast<TRukoVideo*>(list.FindComponent("m"));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->Item, nullptr);
    EXPECT_FALSE(loaded->Overlay);
    EXPECT_TRUE(loaded->Playback.Repeat);
    EXPECT_EQ(loaded->Playback.Volume, 700);
    EXPECT_EQ(loaded->Item->GetPosition(), 1020);
    EXPECT_EQ(videos.Count(), 1);
    Run(15);
    EXPECT_EQ(Shown(*loaded), 25);
}

// The movie's part of its record as `version` lays it out: clip.avi at 1020 ms, volume 700, the
// balance past its range, a 250 ms fade, rewind and mute on load, not an overlay.
void WriteMoviePart(TKwBigStream& s, int32_t version)
{
    WriteStr(s, "clip.avi");
    WriteBool(s, true);  // Repeat
    WriteBool(s, false); // AutoScrap
    WriteBool(s, false); // Paused
    WriteInt(s, 700);    // Volume
    // The loaded balance is expected back as 10000.
    WriteInt(s, 20000);  // Balance
    WriteInt(s, 250);    // Delay
    WriteInt(s, 1020);   // position
    WriteByte(s, 0);     // RunState
    WriteStr(s, "end.rsb");
    WriteStr(s, "idle.rsb");
    // Each optional field is written only from the version whose threshold the test below puts on
    // either side.
    if (version > 107) WriteBool(s, true);   // RewindOnLoad
    if (version >= 112) WriteBool(s, false); // Overlay
    if (version > 128) WriteBool(s, true);   // MuteOnLoad
}

TEST_F(TVideoFixture, MovieRecordsLoadAtEveryVersionThreshold)
{
    // The versions straddle each threshold, 107/108, 111/112 and 128/129, and 145 is the newest.
    for (int32_t version : {107, 108, 111, 112, 128, 129, 145}) {
        TKwBigMemoryStream s;
        test::WriteControlPart(s, version, "m");
        test::WriteCustomImagePart(s, version);
        WriteMoviePart(s, version);
        s.SetPosition(0);
        auto* movie = dynamic_cast<TRukoVideo*>(list.CreateComponent(LT_VIDEO));
        movie->LoadFromStream(s, version);
        EXPECT_EQ(s.GetPosition(), int64_t(s.Bytes().size())) << version;
        test::ExpectCustomImage(*movie, version);
        movie->AfterLoad();
        EXPECT_EQ(movie->Playback.Source, "clip.avi");
        EXPECT_TRUE(movie->Playback.Repeat);
        EXPECT_EQ(movie->Playback.Balance, 10000);
        EXPECT_EQ(movie->Playback.Delay, 250);
        EXPECT_EQ(movie->Playback.OnPlayEnd, "end.rsb");
        EXPECT_EQ(movie->IdleCommand, "idle.rsb");
        // Before these fields were stored: no rewind, an overlay, no mute.
        EXPECT_EQ(movie->Playback.RewindOnLoad, version > 107) << version;
        EXPECT_EQ(movie->Overlay, version < 112) << version;
        EXPECT_EQ(movie->Playback.MuteOnLoad, version > 128) << version;
        // From 129, MuteOnLoad is stored as true and the volume loads as 0. From 108, RewindOnLoad
        // is stored as true and the item restarts at 0 rather than at 1020.
        EXPECT_EQ(movie->Playback.Volume, version > 128 ? 0 : 700) << version;
        ASSERT_NE(movie->Item, nullptr) << version;
        EXPECT_EQ(movie->Item->GetPosition(), version > 107 ? 0 : 1020) << version;
        // The newest layout holds it all: saved, loaded and started again, it saves the same bytes.
        TKwBigMemoryStream first, second;
        movie->SaveToStream(first);
        first.SetPosition(0);
        movie->Delete();
        list.Step();
        auto* again = dynamic_cast<TRukoVideo*>(list.CreateComponent(LT_VIDEO));
        again->LoadFromStream(first, 145);
        again->AfterLoad();
        again->SaveToStream(second);
        EXPECT_EQ(first.Bytes(), second.Bytes()) << version;
        // The size is set again after the reset, as in the constructor, so the next version starts
        // from the same list.
        list.Reset();
        list.SetSize(320, 240);
    }
}

} // namespace
} // namespace ruko
