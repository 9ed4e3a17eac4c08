/*
 * Computes, for each track kind of a film, the values it shows at one film frame, and loads and
 * lists the media files those tracks name. Every kind's ComputeValues first calls its base class,
 * so a frame outside the track's span returns false with nothing filled. The shared helpers then
 * interpolate start and end fields over the track's age (frame minus EffStart) across Span(),
 * offset positions by Shift() in relative motion playing, and fill clip and blur. Image and tile
 * tracks build Frames in Prepare from a loaded picture, and their durations give the Period that
 * FrameIndexAt cycles through. CreateFrameList picks the class from the record's kind.
 */
#include "cinema/filmtrack.h"

#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/numbers.h"
#include "base/text.h"
#include "cinema/filmeasing.h"
#include "cinema/filmmanager.h"
#include "components/baselist.h"
#include "graphics/bromcache.h"

#include <cmath>
#include <numbers>

namespace ruko {

namespace {

// A film frame is a 60th of a second: 1000 / 60 ms.
constexpr double MsPerFilmFrame = 16.666666666666668;

// Adds in 64 bits and clamps, so a shift near the int32 limits saturates instead of wrapping.
int32_t Shifted(int32_t v, int32_t by)
{
    return ClampToInt32(int64_t{v} + by);
}

// False for an empty name, and also whenever no FileManager is installed.
bool Exists(const std::string& name)
{
    return !name.empty() && FileManager && FileManager->Exists(name);
}

// Keeps each name once, so tracks sharing a file add it a single time.
void AddExisting(std::vector<std::string>& names, const std::string& name)
{
    if (Exists(name) && !HoldsName(names, name)) names.push_back(name);
}

} // namespace

// An empty name stays empty rather than becoming the directory itself.
std::string ResolveFilmName(const std::string& name, const std::string& directory)
{
    if (name.empty()) return name;
    return ExpandRelativePath(name, directory);
}

// --- every track ----------------------------------------------------------------------------

TCustomFrameList::TCustomFrameList(TFilmManager& film, TTrackRecord record)
    : Film(film), Record(std::move(record)), Eff(Record.F), Period(Record.F.Period)
{
}

TCustomFrameList::~TCustomFrameList()
{
    // Frees the cinema component this track made, if its list still exists.
    DestroyComponent();
}

const TCustomFrameList& TCustomFrameList::ChainFirst() const
{
    // A null chainFirst_ means this track starts its own chain.
    return chainFirst_ ? *chainFirst_ : *this;
}

TRukoObject* TCustomFrameList::Component() const
{
    // Null when no handle was made, there is no list, or the list is being torn down, so a track
    // outliving its list never resolves into it.
    if (!component_ || !componentList_ || componentList_->Destroying()) return nullptr;
    return componentList_->Resolve(component_);
}

void TCustomFrameList::DestroyComponent()
{
    if (TRukoObject* c = Component()) componentList_->FreeComponent(c);
    // The handle is cleared even when nothing resolved, so later Component() calls return null.
    component_ = 0;
}

bool TCustomFrameList::CinemaPlaying() const
{
    // Cinema playing is simply the absence of motion playing.
    return !Film.MotionPlaying;
}

TFilmPoint TCustomFrameList::Shift() const
{
    // The shift is the control's position at the start of motion minus the film's Origin:
    // MotionOrigin (100, 50) and Origin (20, 10) give (80, 40), added to both start and end
    // positions.
    if (!Film.MotionPlaying || !Film.Relative) return {};
    return {ClampToInt32(int64_t{Film.MotionOrigin.X} - Film.Origin.X),
            ClampToInt32(int64_t{Film.MotionOrigin.Y} - Film.Origin.Y)};
}

int32_t TCustomFrameList::Int(int32_t s, int32_t e, uint8_t ease, int32_t f) const
{
    // The age is counted from EffStart, the start a parent chain gives, in 64 bits so a large
    // EffStart cannot overflow.
    return InterpolateInt(s, e, ease, int64_t{f} - EffStart, Span());
}

double TCustomFrameList::Real(double s, double e, uint8_t ease, int32_t f) const
{
    return InterpolateReal(s, e, ease, int64_t{f} - EffStart, Span());
}

void TCustomFrameList::Bounds(int32_t f, TTrackValues& v) const
{
    const TFilmPoint d = Shift();
    // Both ends are shifted before interpolating, so the whole path moves with the control.
    const int32_t sx = Shifted(Eff.StartPos.X, d.X), ex = Shifted(Eff.EndPos.X, d.X);
    const int32_t sy = Shifted(Eff.StartPos.Y, d.Y), ey = Shifted(Eff.EndPos.Y, d.Y);
    v.Left = Int(sx, ex, Eff.EaseX, f);
    v.Top = Int(sy, ey, Eff.EaseY, f);
    // Right and bottom are interpolated as inclusive edges (position + size − 1) and the size is
    // derived from them: start x 0 width 10 gives right 9, end x 100 width 30 gives right 129, and
    // an ease at its halfway value gives left 50, right 69, width 20.
    const int32_t right = Int(ClampToInt32(int64_t{sx} + Eff.StartWidth - 1),
                              ClampToInt32(int64_t{ex} + Eff.EndWidth - 1), Eff.EaseX, f);
    const int32_t bottom = Int(ClampToInt32(int64_t{sy} + Eff.StartHeight - 1),
                               ClampToInt32(int64_t{ey} + Eff.EndHeight - 1), Eff.EaseY, f);
    v.Width = ClampToInt32(int64_t{right} - v.Left + 1);
    v.Height = ClampToInt32(int64_t{bottom} - v.Top + 1);
}

void TCustomFrameList::Clip(int32_t f, TTrackValues& v) const
{
    const int32_t w = Int(Eff.StartClipSize.X, Eff.EndClipSize.X, Eff.EaseClipX, f);
    const int32_t h = Int(Eff.StartClipSize.Y, Eff.EndClipSize.Y, Eff.EaseClipY, f);
    // A clip width or height below 1 at this frame means no clipping at all, not an empty clip.
    if (w < 1 || h < 1) {
        v.ClipRect.reset();
        return;
    }
    const int32_t l = Int(Eff.StartClipPos.X, Eff.EndClipPos.X, Eff.EaseClipX, f);
    const int32_t t = Int(Eff.StartClipPos.Y, Eff.EndClipPos.Y, Eff.EaseClipY, f);
    // The rectangle's right and bottom are exclusive: left + width, top + height.
    v.ClipRect = TRect(l, t, ClampToInt32(int64_t{l} + w), ClampToInt32(int64_t{t} + h));
}

void TCustomFrameList::Blur(int32_t f, TTrackValues& v) const
{
    // Blur always uses ease 0, and is skipped entirely when both ends are zero.
    v.BlurSpan = Eff.StartBlurSpan || Eff.EndBlurSpan ? Int(Eff.StartBlurSpan, Eff.EndBlurSpan, 0, f) : 0;
    v.BlurDelay =
        Eff.StartBlurDelay || Eff.EndBlurDelay ? Int(Eff.StartBlurDelay, Eff.EndBlurDelay, 0, f) : 0;
}

int32_t TCustomFrameList::PlayedPriority() const
{
    // Only non-image tracks in motion playing add the control's base priority; image tracks keep
    // their own value.
    if (!Film.MotionPlaying || Kind() == tkImage) return Eff.Priority;
    return ClampToInt32(int64_t{Film.BasePriority} + Eff.Priority);
}

bool TCustomFrameList::ComputeValues(int32_t f, TTrackValues& v) const
{
    // Outside the span v is left untouched; derived kinds rely on this return to stop early.
    if (!ActiveAt(f)) return false;
    v.Priority = PlayedPriority();
    v.FlipH = Eff.FlipH != 0;
    v.FlipV = Eff.FlipV != 0;
    return true;
}

bool TCustomFrameList::Update(int32_t f)
{
    // The base only reports activity; kinds that drive components override this.
    TTrackValues v;
    return ComputeValues(f, v);
}

int32_t TCustomFrameList::FrameIndexAt(int64_t t) const
{
    if (Frames.empty()) return -1;
    // The age wraps into [0, Period), with a period of zero or less treated as 1, and negative
    // ages wrap forward.
    t %= std::max<int64_t>(1, Period);
    if (t < 0) t += std::max<int64_t>(1, Period);
    // Subtracts durations until one overshoots: durations 3 and 5 with age 4 give 4 − 3 = 1, then
    // 1 − 5 < 0, so frame 1. An age beyond the durations' total falls to the last frame.
    for (size_t i = 0; i < Frames.size(); ++i) {
        t -= Frames[i].Duration;
        if (t < 0) return int32_t(i);
    }
    return int32_t(Frames.size() - 1);
}

// --- image, tile and label ------------------------------------------------------------------

bool TCustomImageFrameList::ComputeValues(int32_t f, TTrackValues& v) const
{
    if (!TCustomFrameList::ComputeValues(f, v)) return false;
    const TFilmPoint d = Shift();
    v.X = Int(Shifted(Eff.StartPos.X, d.X), Shifted(Eff.EndPos.X, d.X), Eff.EaseX, f);
    v.Y = Int(Shifted(Eff.StartPos.Y, d.Y), Shifted(Eff.EndPos.Y, d.Y), Eff.EaseY, f);
    v.ZoomX = Real(Eff.StartZoomX, Eff.EndZoomX, Eff.EaseZoomX, f);
    v.ZoomY = Real(Eff.StartZoomY, Eff.EndZoomY, Eff.EaseZoomY, f);
    // The angle is stored in degrees and returned in radians; both ends zero skip the
    // interpolation.
    v.Angle = Eff.StartAngle != 0 || Eff.EndAngle != 0
                  ? Real(Eff.StartAngle, Eff.EndAngle, Eff.EaseAngle, f) / 360 * 2 * std::numbers::pi
                  : 0;
    v.Alpha = InterpolateAlpha(Eff.StartAlpha, Eff.EndAlpha, int64_t{f} - EffStart, Span());
    v.Anchor = Eff.Anchor;
    Clip(f, v);
    Blur(f, v);
    return true;
}

TImageFrameList::~TImageFrameList()
{
    // Gives back the picture this track acquired in Prepare.
    if (item_) item_->Release(this);
}

std::string TImageFrameList::ResolvedFileName() const
{
    return ResolveFilmName(Eff.FileName, Film.Directory);
}

void TImageFrameList::Prepare()
{
    // Without media loading or a picture cache the track keeps its previous frames and period.
    if (!Film.LoadMedia || !BromMan) return;
    // The old picture is released and the frames cleared first, so Prepare can run again for a new
    // file.
    if (item_) item_->Release(this);
    item_ = nullptr;
    Frames.clear();
    const std::string name = ResolvedFileName();
    // A missing file leaves no frames and the stored Period unchanged.
    if (name.empty() || !BromMan->Exists(name)) return;
    try {
        item_ = &BromMan->Acquire(this, name, false, false);
    } catch (const ERukoError&) {
        // A picture that cannot be read leaves the track without frames.
        return;
    }
    int64_t period = 0;
    for (const TBromItemFrame& frame : item_->Frames) {
        TImageFrame made;
        made.Picture = &frame;
        // Delays in ms become whole film frames, at least 1: 100 ms gives 6, 0 ms gives 1.
        made.Duration = std::max(1, SaturateToInt32(std::nearbyint(frame.Delay / MsPerFilmFrame)));
        made.Offset = {frame.OffsetX, frame.OffsetY};
        period += made.Duration;
        Frames.push_back(made);
    }
    // Period becomes the total of the frame durations only when the picture had frames.
    if (!Frames.empty()) Period = ClampToInt32(period);
}

void TImageFrameList::CollectFiles(std::vector<std::string>& names) const
{
    AddExisting(names, ResolvedFileName());
}

bool TImageFrameList::ComputeValues(int32_t f, TTrackValues& v) const
{
    if (!TCustomImageFrameList::ComputeValues(f, v)) return false;
    v.FrameIndex = FrameIndexAt(int64_t{f} - EffStart);
    // Frame points into Frames, so it is only valid until the next Prepare clears that vector.
    v.Frame = v.FrameIndex >= 0 ? &Frames[size_t(v.FrameIndex)] : nullptr;
    return true;
}

void TTileFrameList::Prepare()
{
    TImageFrameList::Prepare();
    // Runs once, after the first load that yields a surface.
    if (loadedOnce_ || Frames.empty() || !Frames[0].Picture->Surface) return;
    loadedOnce_ = true;
    const int32_t w = Frames[0].Picture->Surface->Width(), h = Frames[0].Picture->Surface->Height();
    // Zero sizes in Eff (not Record) take the picture's own size, so a tile written without a size
    // covers one picture.
    for (int32_t* size : {&Eff.StartWidth, &Eff.EndWidth})
        if (*size == 0) *size = w;
    for (int32_t* size : {&Eff.StartHeight, &Eff.EndHeight})
        if (*size == 0) *size = h;
}

bool TTileFrameList::ComputeValues(int32_t f, TTrackValues& v) const
{
    if (!TImageFrameList::ComputeValues(f, v)) return false;
    // Tiles add bounds on top of the image values; scroll is interpolated and the distances are
    // constant.
    Bounds(f, v);
    v.ScrollX = Int(Eff.StartScrollX, Eff.EndScrollX, Eff.EaseScrollX, f);
    v.ScrollY = Int(Eff.StartScrollY, Eff.EndScrollY, Eff.EaseScrollY, f);
    v.DistanceX = Eff.DistanceX;
    v.DistanceY = Eff.DistanceY;
    return true;
}

bool TLabelFrameList::ComputeValues(int32_t f, TTrackValues& v) const
{
    // Label text and font fields are passed through without interpolation.
    if (!TCustomImageFrameList::ComputeValues(f, v)) return false;
    v.Text = Eff.Text;
    v.FontName = Eff.FontName;
    v.FontSize = Eff.FontSize;
    v.LineSpacing = Eff.LineSpacing;
    v.FontStyle = Eff.FontStyle;
    v.FontColor = Eff.FontColor;
    v.Antialias = Eff.Antialias;
    v.Alignment = Eff.Alignment;
    return true;
}

// --- box, particle, fire --------------------------------------------------------------------

bool TBoxFrameList::ComputeValues(int32_t f, TTrackValues& v) const
{
    // Colors and alpha use their own interpolators, which take no ease; border width uses ease 0.
    if (!TCustomFrameList::ComputeValues(f, v)) return false;
    const int64_t t = int64_t{f} - EffStart;
    Bounds(f, v);
    // The age is computed once in 64 bits and shared by the colour and alpha interpolators.
    v.Alpha = InterpolateAlpha(Eff.StartAlpha, Eff.EndAlpha, t, Span());
    v.Color = InterpolateColor(Eff.StartColor, Eff.EndColor, t, Span());
    v.BorderWidth = Int(Eff.StartBorderWidth, Eff.EndBorderWidth, 0, f);
    v.BorderColor = InterpolateColor(Eff.StartBorderColor, Eff.EndBorderColor, t, Span());
    Clip(f, v);
    Blur(f, v);
    return true;
}

bool TParticleFrameList::ComputeValues(int32_t f, TTrackValues& v) const
{
    if (!TCustomFrameList::ComputeValues(f, v)) return false;
    Bounds(f, v);
    v.Alpha = InterpolateAlpha(Eff.StartAlpha, Eff.EndAlpha, int64_t{f} - EffStart, Span());
    Clip(f, v);
    v.EmitX = Int(Eff.StartEmitX, Eff.EndEmitX, Eff.EaseEmitX, f);
    v.EmitY = Int(Eff.StartEmitY, Eff.EndEmitY, Eff.EaseEmitY, f);
    v.SpreadX = Int(Eff.StartSpreadX, Eff.EndSpreadX, 0, f);
    v.SpreadY = Int(Eff.StartSpreadY, Eff.EndSpreadY, 0, f);
    v.Interval = Int(Eff.StartInterval, Eff.EndInterval, 0, f);
    v.IntervalRandom = Int(Eff.StartIntervalRandom, Eff.EndIntervalRandom, 0, f);
    v.Param1 = Real(Eff.StartParam1, Eff.EndParam1, 0, f);
    v.Param2 = Real(Eff.StartParam2, Eff.EndParam2, 0, f);
    v.Param3 = Real(Eff.StartParam3, Eff.EndParam3, 0, f);
    // The particle file name is resolved on each frame rather than stored.
    v.FileName = ResolveFilmName(Eff.FileName, Film.Directory);
    v.MotionKind = Eff.MotionKind;
    v.ImageIndex = Eff.ImageIndex;
    return true;
}

void TParticleFrameList::CollectFiles(std::vector<std::string>& names) const
{
    const std::string name = ResolveFilmName(Eff.FileName, Film.Directory);
    // A name already listed stops here, before any film it names is read again.
    if (!Exists(name) || HoldsName(names, name)) return;
    names.push_back(name);
    // A film held already adds nothing: a film naming itself would never end otherwise.
    if (LowerCaseText(name).ends_with(".rmt")) ListFilmFiles(name, names);
}

bool TFireFrameList::ComputeValues(int32_t f, TTrackValues& v) const
{
    if (!TCustomFrameList::ComputeValues(f, v)) return false;
    const TFilmPoint d = Shift();
    v.X = Int(Shifted(Eff.StartPos.X, d.X), Shifted(Eff.EndPos.X, d.X), Eff.EaseX, f);
    v.Y = Int(Shifted(Eff.StartPos.Y, d.Y), Shifted(Eff.EndPos.Y, d.Y), Eff.EaseY, f);
    // Width and height are not shifted but use the X and Y eases of the position.
    v.Width = Int(Eff.StartWidth, Eff.EndWidth, Eff.EaseX, f);
    v.Height = Int(Eff.StartHeight, Eff.EndHeight, Eff.EaseY, f);
    v.ZoomX = Real(Eff.StartZoomX, Eff.EndZoomX, Eff.EaseZoomX, f);
    v.ZoomY = Real(Eff.StartZoomY, Eff.EndZoomY, Eff.EaseZoomY, f);
    v.Power = Eff.Power;
    Clip(f, v);
    return true;
}

// --- transition -----------------------------------------------------------------------------

std::string TWipeFrameList::ResolvedRuleName() const
{
    const std::string& name = Eff.RuleName;
    if (name.empty()) return name;
    // A name starting with a backslash or with a drive letter and colon is used as given.
    if (name[0] == '\\' || (name.size() > 1 && name[1] == ':')) return name;
    // Joined by plain concatenation: no ".." steps are resolved here, unlike ResolveFilmName.
    return Film.Directory + name;
}

bool TWipeFrameList::ComputeValues(int32_t f, TTrackValues& v) const
{
    // A wipe only reports its state; Duration is the track length and Elapsed its age.
    if (!ActiveAt(f)) return false;
    v.TransitionType = Eff.TransitionType;
    v.Duration = Length();
    v.Elapsed = ClampToInt32(int64_t{f} - EffStart);
    v.Reverse = Eff.Reverse != 0;
    v.RuleName = ResolvedRuleName();
    v.Param0 = Eff.Param0;
    v.Param1Wipe = Eff.Param1;
    v.DiffOnly = Eff.DiffOnly != 0;
    return true;
}

// --- sound ----------------------------------------------------------------------------------

std::string TSoundFrameList::ResolvedFileName() const
{
    return ResolveFilmName(Eff.FileName, Film.Directory);
}

int64_t TSoundFrameList::SoundEnd() const
{
    // The end is cut one frame before the film's end: a track at 50 with length 20 in a 60-frame
    // film ends at 59, so frame 59 plays no sound.
    return std::min<int64_t>(EffStart + Length(), int64_t{Film.Length} - 1);
}

bool TSoundFrameList::ComputeValues(int32_t f, TTrackValues& v) const
{
    // Uses SoundEnd instead of ActiveAt, so the film's last frame never counts as active.
    if (f < EffStart || f >= SoundEnd()) return false;
    // The film's volume scales the track's on a 0..1000 scale: 800 × 500 / 1000 = 400, clamped to
    // 0..1000.
    const int64_t volume =
        int64_t{Int(Eff.StartVolume, Eff.EndVolume, Eff.EaseVolume, f)} * Film.Volume / 1000;
    v.Volume = int32_t(std::clamp<int64_t>(volume, 0, 1000));
    v.Balance = Int(Eff.StartBalance, Eff.EndBalance, Eff.EaseBalance, f);
    return true;
}

void TSoundFrameList::CollectFiles(std::vector<std::string>& names) const
{
    AddExisting(names, ResolvedFileName());
}

// --- making tracks --------------------------------------------------------------------------

std::unique_ptr<TCustomFrameList> CreateFrameList(TFilmManager& film, TTrackRecord record)
{
    // The kind comes from the record; an unknown kind returns null, which callers must check.
    switch (record.Kind()) {
    case tkImage:
        return std::make_unique<TImageFrameList>(film, std::move(record));
    case tkLabel:
        return std::make_unique<TLabelFrameList>(film, std::move(record));
    case tkBox:
        return std::make_unique<TBoxFrameList>(film, std::move(record));
    case tkWipe:
        return std::make_unique<TWipeFrameList>(film, std::move(record));
    case tkSound:
        return std::make_unique<TSoundFrameList>(film, std::move(record));
    case tkTile:
        return std::make_unique<TTileFrameList>(film, std::move(record));
    case tkParticle:
        return std::make_unique<TParticleFrameList>(film, std::move(record));
    case tkFire:
        return std::make_unique<TFireFrameList>(film, std::move(record));
    default:
        return nullptr;
    }
}

} // namespace ruko
