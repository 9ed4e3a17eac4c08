#pragma once
// The tracks of a film. Each is active for a span of film frames and, while active, computes the
// values of its kind for a frame and gives them to a component: in cinema playing one it creates
// itself, in motion playing the film's target control.
//
// Chains: a track with a parent starts where the parent ends and begins with the parent's end
// values. Particle, fire and sound chains of one kind share the component of their first track.
#include "base/rect.h"
#include "cinema/filmdata.h"
#include "components/eventqueue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ruko {

class TFilmManager;
class TRukoBaseList;
class TRukoControl;
class TRukoObject;
class TBromItem;
struct TBromItemFrame;

// One frame of the picture of an image or tile track.
struct TImageFrame
{
    const TBromItemFrame* Picture = nullptr;
    int32_t Duration = 1; // film frames
    TFilmPoint Offset;
};

// What a track gives its component at one frame (each kind fills its own part).
struct TTrackValues
{
    int32_t X = 0, Y = 0;
    double ZoomX = 1, ZoomY = 1, Angle = 0; // Angle in radians
    int32_t Alpha = 255;
    TFilmPoint Anchor;
    // [left, top, left + width, top + height]; none when not clipped.
    std::optional<TRect> ClipRect;
    int32_t BlurSpan = 0, BlurDelay = 0;
    bool FlipH = false, FlipV = false;
    int32_t Priority = 0;
    int32_t FrameIndex = -1;
    const TImageFrame* Frame = nullptr;

    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    int32_t ScrollX = 0, ScrollY = 0, DistanceX = 0, DistanceY = 0;
    int32_t Color = 0, BorderWidth = 0, BorderColor = 0;

    int32_t EmitX = 0, EmitY = 0, SpreadX = 0, SpreadY = 0, Interval = 0, IntervalRandom = 0;
    double Param1 = 0, Param2 = 0, Param3 = 0;
    std::string FileName;
    uint8_t MotionKind = 0;
    int32_t ImageIndex = 0;
    int32_t Power = 0;

    std::string Text, FontName;
    int32_t FontSize = 0, LineSpacing = 0, FontColor = 0;
    uint8_t FontStyle = 0, Antialias = 0, Alignment = 0;

    uint8_t TransitionType = 0;
    int32_t Duration = 0, Elapsed = 0;
    bool Reverse = false, DiffOnly = false;
    std::string RuleName;
    int32_t Param0 = 0, Param1Wipe = 0;

    int32_t Volume = 0, Balance = 0;
};

class TCustomFrameList
{
  public:
    TCustomFrameList(TFilmManager& film, TTrackRecord record);
    virtual ~TCustomFrameList();
    TCustomFrameList(const TCustomFrameList&) = delete;
    TCustomFrameList& operator=(const TCustomFrameList&) = delete;

    TFilmManager& Film;
    // The record as stored (own start values, names as written).
    TTrackRecord Record;
    // The values played: the record with the start values a parent gives.
    TTrackFields Eff;
    TCustomFrameList* Parent = nullptr;
    int32_t Index = 0; // in the film's track list
    bool HasFollower = false;
    int64_t EffStart = 0;
    // Period as played: the stored one until a picture gives its frames' total.
    int32_t Period = 0;

    int Kind() const { return Record.Kind(); }
    int32_t Length() const { return Record.F.Length; }
    // The interpolation span: the length, plus 1 with a follower.
    int64_t Span() const { return int64_t{Length()} + (HasFollower ? 1 : 0); }
    bool ActiveAt(int64_t f) const { return f >= EffStart && f < EffStart + Length(); }
    // The first track of this track's chain of one kind.
    const TCustomFrameList& ChainFirst() const;
    TCustomFrameList& ChainFirst()
    {
        return const_cast<TCustomFrameList&>(std::as_const(*this).ChainFirst());
    }

    // Plays frame f; true when the track is active there.
    virtual bool Update(int32_t f);
    // The kind's values at frame f; false when the track is not active there.
    virtual bool ComputeValues(int32_t f, TTrackValues& v) const;
    // Loads the media after the film was read.
    virtual void Prepare() {}
    // Adds the media file names that exist and are not listed yet (compared without case).
    virtual void CollectFiles(std::vector<std::string>&) const {}
    virtual void DestroyComponent();
    virtual void SetSoundPaused(bool) {}
    virtual void SetPlaying(bool) {}
    // The frame shown at age t (−1 without frames).
    int32_t FrameIndexAt(int64_t t) const;
    std::vector<TImageFrame> Frames;

    // A component made by this track in cinema playing, or none.
    TRukoObject* Component() const;

  protected:
    TComponentHandle component_ = 0;
    TRukoBaseList* componentList_ = nullptr;
    // Set by the film: the first track of a chain of one sharing kind (none: this track).
    TCustomFrameList* chainFirst_ = nullptr;
    friend class TFilmManager;
    // The position shift of relative motion playing.
    TFilmPoint Shift() const;
    // Interpolation helpers over this track's age and span.
    int32_t Int(int32_t s, int32_t e, uint8_t ease, int32_t f) const;
    double Real(double s, double e, uint8_t ease, int32_t f) const;
    // Left, top, width, height from the positions and sizes (right and bottom interpolated).
    void Bounds(int32_t f, TTrackValues& v) const;
    void Clip(int32_t f, TTrackValues& v) const;
    void Blur(int32_t f, TTrackValues& v) const;
    // Priority as the playing gives it (motion: base + own, image tracks: own as sub-priority).
    int32_t PlayedPriority() const;
    // The control a cinema component of this track goes under.
    TRukoControl* ComponentParent() const;
    // Makes `made` the track's component: named, registered and placed under ComponentParent.
    TRukoControl* Adopt(std::unique_ptr<TRukoControl> made);
    // The track's cinema component, made as a T when missing; none without a list to make it in.
    template <class T> TRukoControl* CinemaComponent();
    // Update of the kinds that drive one control: the film's target in motion playing, else the
    // track's own T, made when missing and freed outside the span.
    using TApplyValues = void (*)(TRukoControl& control, const TTrackValues& v, bool motion);
    template <class T> bool PlayOnControl(int32_t f, TApplyValues apply);
    // The same for the kinds whose chain shares one component: it belongs to the chain's first
    // track and lives while the frame lies within the chain.
    template <class T> bool PlayOnSharedControl(int32_t f, TApplyValues apply);
    bool CinemaPlaying() const;
    // The end of this track's chain of one sharing kind (exclusive; set on the chain's first).
    int64_t chainEnd_ = 0;
};

class TCustomImageFrameList : public TCustomFrameList
{
  public:
    using TCustomFrameList::TCustomFrameList;
    bool ComputeValues(int32_t f, TTrackValues& v) const override;
};

class TImageFrameList : public TCustomImageFrameList
{
  public:
    using TCustomImageFrameList::TCustomImageFrameList;
    ~TImageFrameList() override;
    bool Update(int32_t f) override;
    bool ComputeValues(int32_t f, TTrackValues& v) const override;
    void Prepare() override;
    void CollectFiles(std::vector<std::string>& names) const override;
    std::string ResolvedFileName() const;

  protected:
    TBromItem* item_ = nullptr;
    bool loadedOnce_ = false;
};

class TTileFrameList final : public TImageFrameList
{
  public:
    using TImageFrameList::TImageFrameList;
    bool Update(int32_t f) override;
    bool ComputeValues(int32_t f, TTrackValues& v) const override;
    void Prepare() override;
};

class TLabelFrameList final : public TCustomImageFrameList
{
  public:
    using TCustomImageFrameList::TCustomImageFrameList;
    bool Update(int32_t f) override;
    bool ComputeValues(int32_t f, TTrackValues& v) const override;
};

class TRectFrameList : public TCustomFrameList
{
  public:
    using TCustomFrameList::TCustomFrameList;
};

class TBoxFrameList final : public TRectFrameList
{
  public:
    using TRectFrameList::TRectFrameList;
    bool Update(int32_t f) override;
    bool ComputeValues(int32_t f, TTrackValues& v) const override;
};

class TParticleFrameList final : public TRectFrameList
{
  public:
    using TRectFrameList::TRectFrameList;
    bool Update(int32_t f) override;
    bool ComputeValues(int32_t f, TTrackValues& v) const override;
    void CollectFiles(std::vector<std::string>& names) const override;
};

class TFireFrameList final : public TRectFrameList
{
  public:
    using TRectFrameList::TRectFrameList;
    bool Update(int32_t f) override;
    bool ComputeValues(int32_t f, TTrackValues& v) const override;
};

// Read by the film manager; plays nothing itself.
class TWipeFrameList final : public TCustomFrameList
{
  public:
    using TCustomFrameList::TCustomFrameList;
    bool Update(int32_t) override { return false; }
    bool ComputeValues(int32_t f, TTrackValues& v) const override;
    // The rule picture: appended to the film's directory unless absolute.
    std::string ResolvedRuleName() const;
};

class TSoundFrameList final : public TCustomFrameList
{
  public:
    using TCustomFrameList::TCustomFrameList;
    bool Update(int32_t f) override;
    bool ComputeValues(int32_t f, TTrackValues& v) const override;
    void Prepare() override;
    void CollectFiles(std::vector<std::string>& names) const override;
    void SetSoundPaused(bool paused) override;
    void SetPlaying(bool playing) override;
    std::string ResolvedFileName() const;
    // The chain's sound (made by its first track), or none.
    TRukoObject* Sound() const;

  private:
    int32_t lastFrame_ = -1;
    bool repeats_ = false;
    // The chain's first track makes the sound; false when there is no component list.
    bool EnsureSound();
    // The last frame the sound plays at (exclusive): the span, cut at the film's last frame.
    int64_t SoundEnd() const;
    friend class TFilmManager;
};

// The track of a kind byte (low seven bits); none for kinds beyond the eight.
std::unique_ptr<TCustomFrameList> CreateFrameList(TFilmManager& film, TTrackRecord record);

// A film name resolved against the film's directory (".." steps, absolute names as given).
std::string ResolveFilmName(const std::string& name, const std::string& directory);

} // namespace ruko
