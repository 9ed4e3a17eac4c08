/*
 * Tests sound volume mapping, volume fades, sound components, timers, property motions and cabinet
 * notifications. Fades are driven through a fake media item that records the volume and whether it
 * was played. TSoundFixture wires a WAV mixer, Ogg and MIDI managers and a fake host into a base
 * list. It writes three WAV files of known length and advances playback by pulling mixer frames by
 * hand. GameTime and FrameDelta are process-wide, so the fixtures set them up and reset them.
 * TMotionFixture adds a target box and runs a motion step by step, recording the box's Left.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "../archive/fixtures.h"
#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/globals.h"
#include "base/processobject.h"
#include "components/baselist.h"
#include "components/box.h"
#include "components/componentkind.h"
#include "components/propmotion.h"
#include "components/sound.h"
#include "components/timer.h"
#include "fakehost.h"
#include "media/mediaitem.h"
#include "media/midiplay.h"
#include "media/wavout.h"

namespace ruko {
namespace {

// Outside MIDI, volumes 1..1000 map linearly onto -5000..0, so 1 gives -5000 + 5 = -4995. MIDI
// maps 0..1000 onto the full -10000..0. Zero or less is -10000, and anything above 1000 is 0.
TEST(SoundVolume, MappedVolumeUsesTheUpperHalfExceptForMidi)
{
    struct TCase
    {
        int32_t Volume;
        bool Midi;
        int32_t Mapped;
    } cases[] = {{500, false, -2500}, {0, false, -10000}, {-5, false, -10000}, {1, false, -4995},
                 {1000, false, 0},    {1001, false, 0},   {500, true, -5000},  {0, true, -10000},
                 {1500, true, 0},     {-3, true, -10000}};
    for (const TCase& c : cases)
        EXPECT_EQ(MappedVolume(c.Volume, c.Midi), c.Mapped) << c.Volume << (c.Midi ? " midi" : "");
}

// An item that records what the fades do to it.
class TFakeManager final : public TMediaManager
{
  public:
    // Never creates items; the fade tests build their item directly.
    TDMediaItem* Add(const std::string&) override { return nullptr; }
};
// Stores the volume set on it, records Play, and reports MIDI as given to its constructor.
class TFakeItem final : public TDMediaItem
{
  public:
    TFakeItem(TMediaManager& m, bool midi) : TDMediaItem(m), midi_(midi) {}
    int32_t GetVolume() const override { return Volume; }
    void SetVolume(int32_t v) override { Volume = v; }
    void Play() override { Played = true; }
    bool IsMidi() const override { return midi_; }
    int32_t Volume = 0;
    bool Played = false;

  private:
    bool midi_;
};

struct TFadeCase
{
    bool Midi;
    bool In;
    int32_t Duration;
    int32_t At;
    int32_t Volume; // after the step at `At`
    // Whether the Step at At returned true, which ends the fade.
    bool Done;
};

// The first Step at GameTime 0 never finishes. Later steps run at At/2 and then at At, stopping
// early if one finishes.
TEST(SoundFades, VolumesAlongTheFade)
{
    const TFadeCase cases[] = {
        // A fade-in to 0 over 1000 ms: silent at its first step, then from -5000 up to 0.
        {false, true, 1000, 0, -5000, false},
        {false, true, 1000, 500, -2500, false},
        {false, true, 1000, 1000, 0, true},
        // A MIDI fade-in rises over the whole span.
        {true, true, 1000, 0, -10000, false},
        {true, true, 1000, 500, -5000, false},
        // Fade-outs from 0: the upper half, or all of it for MIDI.
        {false, false, 1000, 500, -2500, false},
        {true, false, 1000, 500, -5000, false},
        {false, false, 1000, 1000, -2500, true}, // the volume is not touched again
        // Long fades keep 64-bit products.
        {false, true, 2000000000, 1500000000, -1250, false},
    };
    for (const TFadeCase& c : cases) {
        TFakeManager manager;
        TFakeItem item(manager, c.Midi);
        GameTime = 0;
        std::unique_ptr<TRukoMixer> fade;
        if (c.In)
            fade = std::make_unique<TRukoMixerFadein>(item, 0, c.Duration);
        else
            fade = std::make_unique<TRukoMixerFadeout>(item, c.Duration);
        // The first step silences a fade-in item and starts it playing.
        EXPECT_FALSE(fade->Step());
        if (c.In) {
            EXPECT_EQ(item.Volume, -10000);
            EXPECT_TRUE(item.Played);
        }
        bool done = false;
        for (int32_t t : {c.At / 2, c.At}) {
            GameTime = t;
            done = fade->Step();
            if (done) break;
        }
        EXPECT_EQ(item.Volume, c.Volume) << c.Duration << " at " << c.At;
        EXPECT_EQ(done, c.Done) << c.Duration << " at " << c.At;
    }
    // GameTime is global, so it is reset for later tests.
    GameTime = 0;
}

TEST(SoundFades, FadesWithoutTimeEndAtOnce)
{
    // A zero or negative duration finishes on the first Step. A fade-out then leaves the volume
    // alone, while a fade-in sets its target and plays.
    for (int32_t duration : {0, -500}) {
        TFakeManager manager;
        TFakeItem item(manager, false);
        item.Volume = -300;
        TRukoMixerFadeout out(item, duration);
        EXPECT_TRUE(out.Step()) << duration;
        EXPECT_EQ(item.Volume, -300);
        TRukoMixerFadein in(item, -700, duration);
        EXPECT_TRUE(in.Step()) << duration;
        EXPECT_EQ(item.Volume, -700);
        EXPECT_TRUE(item.Played);
    }
}

// An 8-bit mono PCM WAV file of `frames` frames at `rate`.
std::string Wav(int rate, int frames)
{
    // Little-endian encoders for the header fields.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // Unsigned 8-bit samples at the midpoint 0x80, with a spike every 50th sample.
    std::string data(static_cast<size_t>(frames), '\x80');
    for (size_t i = 0; i < data.size(); i += 50)
        data[i] = '\xC0';
    // RIFF size is 36 plus the data. The format is PCM, mono, byte rate equal to the sample rate,
    // block align 1 and 8 bits.
    return "RIFF" + u32(36 + static_cast<uint32_t>(frames)) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
           u32(static_cast<uint32_t>(rate)) + u32(static_cast<uint32_t>(rate)) + u16(1) + u16(8) + "data" +
           u32(static_cast<uint32_t>(frames)) + data;
}

struct TSoundFixture : ::testing::Test
{
    test::TScratchFolder folder;
    TProcessObject<TVrFileManager> files{FileManager};
    TWavOut mixer{500};
    TMidiPlayV player{""};
    TOggManager ogg{&mixer, TVolumeLaw::Linear};
    TMidiManager midi{&player};
    TFakeComponentHost host;
    TLocalEventQueue events;
    TRukoBaseList list{&events, &host};

    TSoundFixture()
    {
        files.Create();
        files->SetBaseFolder(folder.Path() + "/");
        host.Ogg = &ogg;
        host.Midi = &midi;
        RegisterMediaKinds(ComponentKinds());
        // GameTime and FrameDelta are globals shared by every component; the destructor zeroes
        // them again.
        GameTime = 0;
        FrameDelta = 15;
        // 800 frames at 8000 per second last 100 ms.
        test::WriteHost(folder / "short.wav", Wav(8000, 800));  // 100 ms
        test::WriteHost(folder / "two.wav", Wav(8000, 16000));  // 2000 ms
        test::WriteHost(folder / "five.wav", Wav(8000, 40000)); // 5000 ms
    }
    ~TSoundFixture() override
    {
        GameTime = 0;
        FrameDelta = 0;
    }
    TRukoSound* Sound(const std::string& name, const std::string& source)
    {
        auto* sound = dynamic_cast<TRukoSound*>(list.CreateComponent(LT_SOUND));
        sound->SetName(name);
        sound->SetSource(source);
        return sound;
    }
    void PullMs(int ms) { PullFrames(AudioFramesAt(ms)); }
    // Pulls in chunks of at most AudioMaxPullFrames; the buffer holds two int16 values per frame.
    void PullFrames(int64_t frames)
    {
        std::vector<int16_t> out(static_cast<size_t>(AudioMaxPullFrames) * 2);
        while (frames > 0) {
            const int n = static_cast<int>(std::min<int64_t>(frames, AudioMaxPullFrames));
            mixer.Pull(out.data(), n);
            frames -= n;
        }
    }
    // Counts queued events with the given code.
    int Count(uint8_t code) const
    {
        return static_cast<int>(std::count_if(events.Items.begin(), events.Items.end(),
                                              [&](const TEventRecord& e) { return e.Code == code; }));
    }
};

TEST_F(TSoundFixture, OnPlayEndComesOncePerEnd)
{
    TRukoSound* sound = Sound("s", "short.wav");
    sound->Playback.OnPlayEnd = "end.rsb";
    sound->SetRunState(TRunState::Running);
    // One frame short of the sound's end, so no end event yet. The next frame ends it, and three
    // further Steps still raise only one event.
    PullFrames(4409);
    list.Step();
    EXPECT_EQ(Count(PR_ONPLAYEND), 0);
    PullFrames(1);
    for (int i = 0; i < 3; ++i)
        list.Step();
    EXPECT_EQ(Count(PR_ONPLAYEND), 1);
    // Played again, it ends again.
    auto zero = CreateParamByType(ptInt);
    zero->SetInt(0);
    // Setting PR_INDEX to 0 plays the sound again from the start, and it ends again after 100 ms.
    sound->SetProperty(PR_INDEX, *zero);
    PullMs(100);
    list.Step();
    EXPECT_EQ(Count(PR_ONPLAYEND), 2);
}

TEST_F(TSoundFixture, AutoScrapDestroysAFinishedSound)
{
    TRukoSound* sound = Sound("s", "short.wav");
    sound->Playback.AutoScrap = true;
    sound->SetRunState(TRunState::Running);
    PullMs(100);
    list.Step();
    EXPECT_EQ(list.FindComponent("s"), nullptr);
    // The finished sound's item is gone from the Ogg manager as well.
    EXPECT_EQ(ogg.Count(), 0);
}

TEST_F(TSoundFixture, AMissingSourceStartsNothing)
{
    TRukoSound* kept = Sound("kept", "missing.ogg");
    kept->SetRunState(TRunState::Running);
    EXPECT_EQ(kept->Item, nullptr);
    TRukoSound* scrapped = Sound("scrapped", "missing.ogg");
    scrapped->Playback.AutoScrap = true;
    scrapped->SetRunState(TRunState::Running);
    // A missing source keeps the component unless AutoScrap is set; then the next Step removes it.
    list.Step();
    EXPECT_NE(list.FindComponent("kept"), nullptr);
    EXPECT_EQ(list.FindComponent("scrapped"), nullptr);
    // Other extensions and CD tracks have no manager.
    for (const char* source : {"short.mp3", "CD_3"}) {
        TRukoSound* other = Sound("other", source);
        other->SetRunState(TRunState::Running);
        EXPECT_EQ(other->Item, nullptr) << source;
    }
}

TEST_F(TSoundFixture, AFadeOutFreesTheNameAndTwoOfOneNameBothFinish)
{
    TRukoSound* first = Sound("bgm", "five.wav");
    first->SetRunState(TRunState::Running);
    first->Playback.Delay = 1000;
    // Stopping with a Delay starts a fade-out and frees the name at once, so a second sound can
    // take "bgm" while the first fades.
    first->SetRunState(TRunState::Stopping);
    EXPECT_EQ(list.FindComponent("bgm"), nullptr);
    TRukoSound* second = Sound("bgm", "five.wav");
    second->SetRunState(TRunState::Running);
    EXPECT_EQ(list.FindComponent("bgm"), second);
    second->Playback.Delay = 1000;
    second->SetRunState(TRunState::Stopping);
    EXPECT_NE(first->Name, second->Name);
    list.Step();
    EXPECT_TRUE(list.Contains(first)) << "the second fade-out must not delete the first";
    EXPECT_EQ(ogg.Count(), 2);
    GameTime = 1000;
    // Both fades end at GameTime 1000, after which neither item remains.
    list.Step();
    EXPECT_EQ(ogg.Count(), 0);
}

TEST_F(TSoundFixture, ANegativeFadeTimeStopsAtOnce)
{
    TRukoSound* sound = Sound("s", "five.wav");
    sound->SetRunState(TRunState::Running);
    sound->Playback.Delay = -100;
    sound->SetRunState(TRunState::Stopping);
    list.Step();
    // A negative Delay ends the sound with no fade.
    list.Step();
    EXPECT_EQ(ogg.Count(), 0);
}

TEST_F(TSoundFixture, ShortEffectsAreNotRestartedByLoading)
{
    TRukoSound* two = Sound("two", "two.wav");
    two->SetRunState(TRunState::Running);
    TRukoSound* five = Sound("five", "five.wav");
    five->SetRunState(TRunState::Running);
    // After 500 ms "two" has 1500 ms left and "five" has 4500 ms. Loading restarts only "five", at
    // position 500, and replaces the saved items, leaving one.
    PullMs(500);
    TKwBigMemoryStream s;
    list.SaveToStream(s);
    s.SetPosition(0);
    list.LoadFromStream(s, 150);
    auto* loadedTwo = dynamic_cast<TRukoSound*>(list.FindComponent("two"));
    auto* loadedFive = dynamic_cast<TRukoSound*>(list.FindComponent("five"));
    ASSERT_NE(loadedTwo, nullptr);
    ASSERT_NE(loadedFive, nullptr);
    EXPECT_EQ(loadedTwo->Item, nullptr);
    ASSERT_NE(loadedFive->Item, nullptr);
    EXPECT_TRUE(loadedFive->Item->IsPlaying());
    EXPECT_EQ(loadedFive->Item->GetPosition(), 500);
    EXPECT_EQ(ogg.Count(), 1);
}

TEST_F(TSoundFixture, ADamagedSaveStartsNothing)
{
    TRukoSound* five = Sound("five", "five.wav");
    five->SetRunState(TRunState::Running);
    TKwBigMemoryStream s;
    list.SaveToStream(s);
    std::vector<uint8_t> bytes(static_cast<size_t>(s.GetSize()));
    s.SetPosition(0);
    s.Read(bytes.data(), s.GetSize());
    // Cutting the last 6 bytes makes the load throw. The running sound's single item stays, and
    // the cut load starts none.
    bytes.resize(bytes.size() - 6);
    TKwBigMemoryStream cut(bytes);
    EXPECT_THROW(list.LoadFromStream(cut, 150), ERukoError);
    EXPECT_EQ(ogg.Count(), 1);
}

TEST_F(TSoundFixture, SoundOffPausesAndSoundOnResumes)
{
    TRukoSound* sound = Sound("s", "five.wav");
    sound->SetRunState(TRunState::Running);
    PullMs(100);
    list.SetSoundOn(false);
    EXPECT_FALSE(sound->Item->IsPlaying());
    TRukoSound* effect = Sound("e", "short.wav");
    effect->Playback.OnPlayEnd = "end.rsb";
    effect->SetRunState(TRunState::Running);
    // With sound off, the new effect ends at once, and its end event is raised on the next Step.
    list.Step();
    EXPECT_EQ(Count(PR_ONPLAYEND), 1) << "an effect started without sound ends at once";
    list.SetSoundOn(true);
    EXPECT_TRUE(sound->Item->IsPlaying());
    // Turning sound back on resumes the paused sound from 100.
    EXPECT_EQ(sound->Item->GetPosition(), 100);
}

TEST_F(TSoundFixture, TicksDuringARunningCallAreSkipped)
{
    // A timer with interval 1000 whose notify call is queued as an event.
    auto* timer = dynamic_cast<TRukoTimer*>(list.CreateComponent(LT_TIMER));
    auto interval = CreateParamByType(ptInt);
    interval->SetInt(1000);
    timer->SetProperty(PR_DELAY, *interval);
    auto command = CreateParamByType(ptStr);
    command->SetStr("tick.rsb");
    timer->SetProperty(PR_ONNOTIFY, *command);
    std::vector<int32_t> calls;
    for (int32_t t = 0; t <= 6000; t += 500) {
        GameTime = t;
        // The call made at 1000 runs until 4500.
        if (t == 4500) events.Items.clear();
        const size_t before = events.Items.size();
        list.Step();
        if (events.Items.size() > before) calls.push_back(t);
        // Later calls run at once.
        if (t >= 5000) events.Items.clear();
    }
    EXPECT_EQ(calls, (std::vector<int32_t>{1000, 5000, 6000}));
}

TEST_F(TSoundFixture, AnAutoScrapTimerGoesAfterItsCallRan)
{
    auto* timer = dynamic_cast<TRukoTimer*>(list.CreateComponent(LT_TIMER));
    timer->SetName("t");
    // With interval 0 the first Step queues the call. The timer is kept while that call is still
    // queued, and is removed on the Step after the queue empties.
    timer->Interval = 0;
    timer->AutoScrap = true;
    timer->OnNotify = "tick.rsb";
    list.Step();
    EXPECT_EQ(events.Items.size(), 1u);
    list.Step();
    EXPECT_NE(list.FindComponent("t"), nullptr);
    events.Items.clear();
    list.Step();
    EXPECT_EQ(list.FindComponent("t"), nullptr);
}

struct TMotionFixture : TSoundFixture
{
    TRukoBox* box = nullptr;
    TMotionFixture()
    {
        box = dynamic_cast<TRukoBox*>(list.CreateComponent(LT_BOX));
        box->SetName("box");
    }
    // Creates a motion that looks up its target by the name "box".
    TRukoPropMotion* Motion(int32_t id, Extended to, int32_t duration, int32_t easing = 0)
    {
        auto* m = dynamic_cast<TRukoPropMotion*>(list.CreateComponent(LT_PROPMOTION));
        m->TargetName = "box";
        m->PropId = id;
        m->TargetValue = to;
        m->Duration = duration;
        m->Easing = easing;
        return m;
    }
    // Left after each step until the motion went.
    std::vector<int32_t> Run(TRukoPropMotion* m)
    {
        std::vector<int32_t> lefts;
        const TComponentHandle h = m->Handle;
        // Stops when the motion's handle no longer resolves, or after 100 steps.
        for (int i = 0; i < 100 && list.Resolve(h); ++i) {
            list.Step();
            lefts.push_back(box->Left);
        }
        return lefts;
    }
};

TEST_F(TMotionFixture, LinearMotionReachesItsValueAtDurationMinusOne)
{
    FrameDelta = 333;
    // Steps fall at elapsed 0, 333, 666 and 999. 100 × 333 / 1000 gives 33, and 999 = duration - 1
    // counts as the end, giving 100.
    EXPECT_EQ(Run(Motion(PR_LEFT, 100, 1000)), (std::vector<int32_t>{0, 33, 66, 100}));
}

TEST_F(TMotionFixture, EasedMotions)
{
    FrameDelta = 250;
    // Easing 1 starts slowly and easing 2 quickly; both reach 100 at elapsed 1000.
    EXPECT_EQ(Run(Motion(PR_LEFT, 100, 1000, 1)), (std::vector<int32_t>{0, 7, 29, 61, 100}));
    box->Left = 0;
    EXPECT_EQ(Run(Motion(PR_LEFT, 100, 1000, 2)), (std::vector<int32_t>{0, 38, 70, 92, 100}));
}

TEST_F(TMotionFixture, AnInvalidIdOrAMissingTargetEndsTheMotion)
{
    // Each of these ids is rejected: the motion goes after one Step and Left stays 5.
    for (int32_t id : {171, 300, -1}) {
        box->Left = 5;
        EXPECT_EQ(Run(Motion(id, 100, 1000)), (std::vector<int32_t>{5})) << id;
    }
    TRukoPropMotion* m = Motion(PR_LEFT, 100, 1000);
    m->TargetName = "nobody";
    EXPECT_EQ(Run(m).size(), 1u);
}

TEST_F(TMotionFixture, TheTargetIsHeldByHandle)
{
    FrameDelta = 100;
    TRukoPropMotion* m = Motion(PR_LEFT, 100, 1000);
    const TComponentHandle motion = m->Handle;
    list.Step();
    box->Delete();
    // With its target deleted, the motion ends. The new box of the same name is not taken up, so
    // its Left stays 0.
    list.Step();
    auto* other = dynamic_cast<TRukoBox*>(list.CreateComponent(LT_BOX));
    other->SetName("box");
    list.Step();
    EXPECT_EQ(list.Resolve(motion), nullptr);
    // Asked by address only, as the motion is gone (unless the new box took its place).
    if (static_cast<void*>(other) != static_cast<void*>(m)) {
        EXPECT_FALSE(list.Contains(m));
    }
    EXPECT_EQ(other->Left, 0);
}

TEST_F(TMotionFixture, ALoadedMotionGoesOnFromItsSavedStart)
{
    FrameDelta = 500;
    TRukoPropMotion* m = Motion(PR_LEFT, 100, 2000);
    m->SetName("m");
    for (int i = 0; i < 3; ++i)
        list.Step(); // 0, 25, 50
    ASSERT_EQ(box->Left, 50);
    TKwBigMemoryStream s;
    list.SaveToStream(s);
    s.SetPosition(0);
    list.LoadFromStream(s, 150);
    list.Step();
    auto* loadedBox = dynamic_cast<TRukoBox*>(list.FindComponent("box"));
    ASSERT_NE(loadedBox, nullptr);
    // After loading, the motion keeps its saved start, so the next step gives 75.
    EXPECT_EQ(loadedBox->Left, 75) << "re-reading the start would give 87";
}

// Counts what a cabinet does to it (movies pause there).
class TCabinetWatcher final : public TRukoBox
{
  public:
    using TRukoBox::TRukoBox;
    // Each entry into or exit from a cabinet is counted.
    void CabinetEnter() override { ++Entered; }
    void CabinetLeave() override { ++Left; }
    int Entered = 0, Left = 0;
};

TEST(Cabinets, ControlsAndTheirChildrenAreToldWhenTheyEnterAndLeaveOne)
{
    TRukoBaseList list;
    TRukoControl* cabinet = list.CreateComponent(LT_CABINET)->AsControl();
    TRukoControl* box = list.CreateComponent(LT_BOX)->AsControl();
    // Registered with the list first, then owned by box through InsertChild.
    auto watcher = std::make_unique<TCabinetWatcher>(&list);
    TCabinetWatcher* child = watcher.get();
    list.Register(child);
    box->InsertChild(std::move(watcher));
    TRukoControl* other = list.CreateComponent(LT_BOX)->AsControl();

    box->SetParent(other); // no cabinet on either side
    EXPECT_EQ(child->Entered + child->Left, 0);
    // The child is counted when its parent box moves into the cabinet.
    box->SetParent(cabinet);
    EXPECT_EQ(child->Entered, 1);
    // Moving directly into the same cabinet is not a new entry.
    child->SetParent(cabinet); // still in one
    EXPECT_EQ(child->Entered, 1);
    child->SetParent(&list.GetActiveBase());
    // Moving to the active base counts one leave.
    EXPECT_EQ(child->Left, 1);
}

} // namespace
} // namespace ruko
