#include <gtest/gtest.h>

#include "../archive/fixtures.h"
#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/globals.h"
#include "base/processobject.h"
#include "base/text.h"
#include "io/bigstream.h"
#include "makemedia.h"
#include "media/moviedecoder.h"
#include "media/videoitem.h"
#include "media/wavout.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace ruko {
namespace {

using test::TMoviePlan;
using test::TTestMovie;

std::vector<uint8_t> MakeMovie(const TMoviePlan& movie)
{
    char name[] = "/tmp/rukomovieXXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    test::WriteTestMovie(name, movie);
    std::ifstream in(name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(name);
    return bytes;
}

int ShownFrame(const uint32_t* pixels, const TMoviePlan& movie)
{
    if (!pixels) return -2;
    return test::ReadFrameNumber(movie,
                                 [&](int x, int y) { return int(pixels[y * movie.Width + x] >> 8 & 255); });
}

TEST(MovieDecoder, ShowsTheFrameDueAtEachTimeInEveryFormatAcrossSeeks)
{
    // Forward, back (a seek), to the end, back to the start, far ahead (a seek forward).
    const int64_t times[] = {1020, 2025, 500, 2990, 60, 2999, 100, 9000, 1500};
    for (TTestMovie kind :
         {TTestMovie::Mpeg1, TTestMovie::Wmv2, TTestMovie::AviMjpeg, TTestMovie::Theora, TTestMovie::Wmv1,
          TTestMovie::AviMsVideo1, TTestMovie::AviCinepak, TTestMovie::AviMpeg4}) {
        TMoviePlan plan;
        plan.Kind = kind;
        TMovieDecoder movie(TRangeStream::OverBytes(MakeMovie(plan)));
        EXPECT_EQ(movie.Width(), 160);
        EXPECT_EQ(movie.Height(), 120);
        EXPECT_NEAR(movie.LengthMs(), 3000, 100) << movie.FormatName();
        // Pictures count from the container's start: behind a sound encoder's delay, the first
        // one may start a little later.
        movie.ShowAt(0);
        EXPECT_EQ(ShownFrame(movie.Pixels(), plan), 0);
        const int64_t first = movie.CurrentMs();
        EXPECT_GE(first, 0);
        EXPECT_LT(first, 50) << movie.FormatName();
        for (int64_t ms : times) {
            movie.ShowAt(ms);
            const int64_t due = std::clamp<int64_t>((ms - first) / 40, 0, 74);
            EXPECT_EQ(ShownFrame(movie.Pixels(), plan), due) << movie.FormatName() << " at " << ms;
            EXPECT_EQ(movie.CurrentMs(), first + due * 40) << movie.FormatName() << " at " << ms;
        }
        EXPECT_TRUE(movie.AtEnd() || movie.CurrentMs() < 2900);
    }
}

TEST(MovieDecoder, RefusesWhatIsNoMovieAndPicturesOverTheSizeLimit)
{
    TMoviePlan wide;
    wide.Kind = TTestMovie::AviMjpeg;
    wide.Width = MaxMovieSide + 8;
    wide.Height = 16;
    wide.Frames = 1;
    wide.Sound = false;
    const std::vector<uint8_t> inputs[] = {MakeMovie(wide),
                                           std::vector<uint8_t>(500, 0x47),
                                           {},
                                           test::MakeTestSound({test::TTestSound::WavS16, 44100, 2, 4410})};
    for (const std::vector<uint8_t>& bytes : inputs) {
        try {
            TMovieDecoder movie(TRangeStream::OverBytes(bytes));
            ADD_FAILURE() << "opened " << bytes.size() << " bytes";
        } catch (const ERukoError& e) {
            EXPECT_EQ(e.what(), Utf8ToCp932("サウンドデータが不正です"));
        }
    }
}

// Game files in a scratch folder, the mixer pulled by hand (1 ms = 44.1 frames), the video manager.
struct TMovieFixture : ::testing::Test
{
    test::TScratchFolder folder;
    TProcessObject<TVrFileManager> files{FileManager};
    TWavOut mixer{500};
    TProcessObject<TVideoManager> videos{VideoMan};
    int64_t pulled = 0;

    TMovieFixture()
    {
        files.Create();
        files->SetBaseFolder(folder.Path() + "/");
        videos.Create(&mixer, TVolumeLaw::Linear, false);
        GameTime = 0;
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        test::WriteHost(folder / name, std::string(bytes.begin(), bytes.end()));
    }
    // Time passes as it does headless: the game clock and the frames the output consumed.
    void Advance(int ms)
    {
        GameTime += ms;
        const int64_t until = int64_t{GameTime} * 441 / 10;
        std::vector<int16_t> out(static_cast<size_t>(AudioMaxPullFrames) * 2);
        while (pulled < until) {
            const int n = static_cast<int>(std::min<int64_t>(until - pulled, AudioMaxPullFrames));
            mixer.Pull(out.data(), n);
            pulled += n;
        }
    }
};

TEST_F(TMovieFixture, AMovieFollowsItsSoundAndEndsOnce)
{
    TMoviePlan plan;
    plan.Kind = TTestMovie::AviMjpeg;
    Write("clip.avi", MakeMovie(plan));
    TVideoItem* item = VideoMan->Add("clip.avi", true);
    EXPECT_EQ(item->GetSourceWidth(), 160);
    EXPECT_EQ(item->GetLength(), 3000);
    EXPECT_EQ(ShownFrame(item->GetFrame(), plan), 0);
    item->Play();
    Advance(1020);
    EXPECT_TRUE(item->NeedPaint());
    EXPECT_EQ(item->GetPosition(), 1020);
    EXPECT_EQ(ShownFrame(item->GetFrame(), plan), 25);
    item->FrameDone();
    EXPECT_FALSE(item->NeedPaint());
    // Paused, the clock stands while the game's goes on.
    item->Pause();
    Advance(500);
    EXPECT_EQ(item->GetPosition(), 1020);
    item->Play();
    Advance(1000);
    EXPECT_EQ(ShownFrame(item->GetFrame(), plan), 50);
    EXPECT_FALSE(item->IsEnd());
    // The end is seen once the pictures are brought up to the clock (every step does).
    Advance(1000);
    item->NeedPaint();
    EXPECT_TRUE(item->IsEnd());
    EXPECT_EQ(ShownFrame(item->GetFrame(), plan), 74);
    // A repeat starts again from the first frame.
    item->SetPosition(0);
    item->SetLoop(true);
    Advance(3000 + 540);
    EXPECT_FALSE(item->IsEnd());
    EXPECT_EQ(ShownFrame(item->GetFrame(), plan), 13);
}

TEST_F(TMovieFixture, ASilentMovieRunsOnTheGameClock)
{
    TMoviePlan plan;
    plan.Kind = TTestMovie::Theora;
    plan.Sound = false;
    Write("clip.ogv", MakeMovie(plan));
    TVideoItem* item = VideoMan->Add("clip.ogv", true);
    item->Play();
    Advance(2025);
    EXPECT_EQ(ShownFrame(item->GetFrame(), plan), 50);
    item->SetPosition(500);
    EXPECT_EQ(ShownFrame(item->GetFrame(), plan), 12);
}

TEST_F(TMovieFixture, ADamagedMovieStandsAtItsEndAndSaysSo)
{
    Write("bad.mpg", std::vector<uint8_t>(300, 0x42));
    ::testing::internal::CaptureStderr();
    TVideoItem* item = VideoMan->Add("bad.mpg", true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "サウンドデータが不正です\n");
    item->Play();
    EXPECT_TRUE(item->IsEnd());
    EXPECT_EQ(item->GetLength(), 0);
    EXPECT_EQ(item->GetSourceWidth(), 0);
    EXPECT_EQ(item->GetFrame(), nullptr);
}

TEST_F(TMovieFixture, AnOverlayIsDrawnStretchedAndClippedToThePicture)
{
    TMoviePlan plan;
    plan.Kind = TTestMovie::Mpeg1;
    plan.Sound = false;
    Write("clip.mpg", MakeMovie(plan));
    TVideoItem* item = VideoMan->Add("clip.mpg", false);
    EXPECT_EQ(item->GetFrame(), nullptr); // frames go to the overlay, not to a component
    std::vector<uint32_t> picture(200 * 100, 0x123456);
    // Nothing shows until placed and visible.
    EXPECT_TRUE(DrawVideoOverlays(picture.data(), 200, 100).empty());
    // The right half of the movie, twice as large, partly outside the picture.
    item->SetRect(TRect(40, 20, 200, 260), TRect(80, 0, 160, 120));
    item->SetVisible(true);
    const std::vector<TRect> drawn = DrawVideoOverlays(picture.data(), 200, 100);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], TRect(40, 20, 200, 100));
    EXPECT_EQ(picture[19 * 200 + 100], 0x123456u);
    EXPECT_EQ(picture[20 * 200 + 39], 0x123456u);
    // Frame 0: every block black; the drawn area is the movie's.
    EXPECT_LT(picture[50 * 200 + 100] >> 8 & 255, 64u);
}

} // namespace
} // namespace ruko
