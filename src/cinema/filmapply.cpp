// What the tracks give their components: in cinema playing components they make themselves, in
// motion playing the film's target control. Every value is given every frame; the setters change
// nothing when the value is the current one.
#include "archive/vrfiles.h"
#include "base/numbers.h"
#include "cinema/filmmanager.h"
#include "components/baselist.h"
#include "components/box.h"
#include "components/fire.h"
#include "components/image.h"
#include "components/images.h"
#include "components/label.h"
#include "components/particle.h"
#include "components/tile.h"
#include "graphics/bromcache.h"
#include "params/param.h"

#include <cmath>

namespace ruko {

namespace {

// One film frame in milliseconds at 60 frames per second (1000/60). EnsureSound uses it to turn a
// track's length in frames into milliseconds: 120 frames give trunc(2000.0000000000002) = 2000 ms.
constexpr double MsPerFilmFrame = 16.666666666666668;

// These helpers wrap a value in the matching param type and pass it through the object's generic
// SetProperty by property id. That is how components reached only as TRukoObject, such as the
// sound, are driven.
void SetIntProp(TRukoObject& obj, int id, int32_t value)
{
    TParamInt p;
    p.SetInt(value);
    obj.SetProperty(id, p);
}

void SetFlagProp(TRukoObject& obj, int id, bool value)
{
    TParamFlag p;
    p.SetFlag(value);
    obj.SetProperty(id, p);
}

void SetStrProp(TRukoObject& obj, int id, const std::string& value)
{
    TParamStr p;
    p.SetStr(value);
    obj.SetProperty(id, p);
}

// Reads an int property by id into a fresh TParamInt and returns its value.
int32_t GetIntProp(TRukoObject& obj, int id)
{
    TParamInt p;
    obj.GetProperty(id, p);
    return p.GetInt();
}

bool GetFlagProp(TRukoObject& obj, int id)
{
    TParamFlag p;
    obj.GetProperty(id, p);
    return p.GetFlag();
}

// A track with a clip rectangle passes its left, top, Width() and Height(). A track without one
// sets a clip of 0, 0, 0, 0.
void ApplyClip(TRukoControl& c, const TTrackValues& v)
{
    if (v.ClipRect)
        c.SetClip(v.ClipRect->Left, v.ClipRect->Top, v.ClipRect->Width(), v.ClipRect->Height());
    else
        c.SetClip(0, 0, 0, 0);
}

// Only custom images and boxes take alpha here; any other control is left unchanged.
void ApplyAlpha(TRukoControl& c, int32_t alpha)
{
    if (auto* image = dynamic_cast<TRukoCustomImage*>(&c))
        image->SetAlpha(alpha);
    else if (auto* box = dynamic_cast<TRukoBox*>(&c))
        box->SetAlpha(alpha);
}

// Copies the blur span and delay straight into the fields of an image or box; other controls get
// nothing.
void ApplyBlur(TRukoControl& c, const TTrackValues& v)
{
    if (auto* image = dynamic_cast<TRukoCustomImage*>(&c)) {
        image->BlurSpan = v.BlurSpan;
        image->BlurDelay = v.BlurDelay;
    } else if (auto* box = dynamic_cast<TRukoBox*>(&c)) {
        box->BlurSpan = v.BlurSpan;
        box->BlurDelay = v.BlurDelay;
    }
}

// Motion playing writes the position the control is drawn at while the motion is attached.
void ApplyPlace(TRukoControl& c, int32_t x, int32_t y, bool motion)
{
    // In motion playing only the motion position moves; in cinema playing the control's own left
    // and top change instead.
    if (motion) {
        c.SetMotionPos(x, y);
    } else {
        c.SetLeft(x);
        c.SetTop(y);
    }
}

// The picture part of image and tile tracks.
void ApplyPicture(TRukoControl& c, const TTrackValues& v, bool motion, bool subPriority)
{
    // image is null for controls that are not custom images. Their picture, zoom, flip and angle
    // are then left alone, and only the placement, alpha, blur and clip below reach them.
    auto* image = dynamic_cast<TRukoCustomImage*>(&c);
    // When the track has no frame, or the frame has no picture, surface stays null. The picture is
    // then not touched, and motion playing keeps the target's size.
    const TBromItemFrame* picture = v.Frame ? v.Frame->Picture : nullptr;
    const TDIBX* surface = picture ? picture->Surface.get() : nullptr;
    if (image && surface) {
        // The picture counts as already shown when the image holds one of the same size whose
        // first scan line is the same memory. Only otherwise is the cached frame loaded again, so
        // an unchanged frame costs nothing each tick.
        const bool shown = image->HasPicture && image->Picture.Width() == surface->Width() &&
                           image->Picture.Height() == surface->Height() &&
                           image->Picture.ScanLine(0) == surface->ScanLine(0);
        auto* images = dynamic_cast<TRukoCustomImages*>(image);
        // Image lists pass their brightness to ShowCachedFrame; plain images pass 0.
        if (!shown) image->ShowCachedFrame(*picture, images ? images->Brightness : 0);
        if (images) images->FrameIndex = v.FrameIndex;
    }
    if (motion) {
        if (surface) {
            // In motion playing the target's size is the picture's size times the zoom, rounded to
            // nearest and at least 1. For example, zoom 1.5 on a 101-pixel picture gives
            // nearbyint(151.5) = 152 under the default ties-to-even mode, and zoom 0 gives 1.
            c.SetWidth(std::max(1, SaturateToInt32(std::nearbyint(v.ZoomX * surface->Width()))));
            c.SetHeight(std::max(1, SaturateToInt32(std::nearbyint(v.ZoomY * surface->Height()))));
        }
    } else if (image && surface) {
        // Before the zoom changes: an unzoomed image takes the picture's size.
        if (image->ZoomX == 1) c.SetWidth(surface->Width());
        if (image->ZoomY == 1) c.SetHeight(surface->Height());
    }
    // The caller chooses: image tracks in motion playing pass subPriority, so the target's own
    // priority is left as it is.
    if (subPriority)
        c.SetSubPriority(v.Priority);
    else
        c.SetPriority(v.Priority);
    ApplyPlace(c, v.X, v.Y, motion);
    const TFilmPoint offset = v.Frame ? v.Frame->Offset : TFilmPoint{};
    // The drawing offset is the anchor minus the frame's offset, computed in 64 bits and clamped
    // to int32. An anchor of (10, 20) with a frame offset of (4, 25) gives an offset of (6, -5);
    // without a frame the offset is the anchor itself.
    c.SetOffsetX(ClampToInt32(int64_t{v.Anchor.X} - offset.X));
    c.SetOffsetY(ClampToInt32(int64_t{v.Anchor.Y} - offset.Y));
    if (image) {
        image->SetZoom(v.ZoomX, v.ZoomY);
        image->SetFlip(v.FlipH, v.FlipV);
        image->SetAngle(v.Angle);
        // Cinema playing turns anti-aliasing off on the images it makes; motion playing leaves the
        // target's setting.
        if (!motion) image->SetAntiAlias(false);
        image->CaptureMask = true;
    }
    // Alpha, blur and clip are applied after the placement for every picture track, whether or not
    // the control is an image.
    ApplyAlpha(c, v.Alpha);
    ApplyBlur(c, v);
    ApplyClip(c, v);
}

// ApplyPicture may size an unzoomed image to its picture. The track's own width and height,
// clamped to 0..MaxComponentSize, then replace that size.
void ApplyTile(TRukoControl& c, const TTrackValues& v, bool motion)
{
    ApplyPicture(c, v, motion, false);
    c.SetWidth(std::clamp(v.Width, 0, MaxComponentSize));
    c.SetHeight(std::clamp(v.Height, 0, MaxComponentSize));
    // Scroll and distance reach only a TRukoTile; a control of another kind gets just the picture
    // and the size.
    if (auto* tile = dynamic_cast<TRukoTile*>(&c)) {
        tile->SetScroll(v.ScrollX, v.ScrollY);
        tile->SetDistance(v.DistanceX, v.DistanceY);
    }
}

// Places a rectangle: in motion playing at the motion's position.
void ApplyBounds(TRukoControl& c, const TTrackValues& v, bool motion)
{
    // A negative size becomes 0, and a size past MaxComponentSize is cut to it: a width of -5
    // gives 0.
    const int32_t w = std::clamp(v.Width, 0, MaxComponentSize), h = std::clamp(v.Height, 0, MaxComponentSize);
    if (motion) {
        // Motion playing moves the target through its motion position and sizes it separately.
        // Cinema playing sets all four bounds in one call.
        c.SetMotionPos(v.Left, v.Top);
        c.SetWidth(w);
        c.SetHeight(h);
    } else {
        c.SetBounds(v.Left, v.Top, w, h);
    }
}

// Bounds come first, then order, alpha, fill colour, the border (boxes only), blur and clip.
void ApplyBox(TRukoControl& c, const TTrackValues& v, bool motion)
{
    ApplyBounds(c, v, motion);
    c.SetPriority(v.Priority);
    ApplyAlpha(c, v.Alpha);
    c.SetColor(v.Color);
    if (auto* box = dynamic_cast<TRukoBox*>(&c)) box->SetBorder(v.BorderWidth, v.BorderColor);
    ApplyBlur(c, v);
    ApplyClip(c, v);
}

void SetFloatProp(TRukoObject& obj, int id, double value)
{
    TParamFloat p;
    p.SetFloat(value);
    obj.SetProperty(id, p);
}

// Placed like an image's picture: position, centre point from the anchor, order, alpha, turn and
// zoom; then the text and its font. Every setter leaves an equal value alone.
void ApplyLabel(TRukoControl& c, const TTrackValues& v, bool motion)
{
    c.SetPriority(v.Priority);
    ApplyPlace(c, v.X, v.Y, motion);
    // Unlike ApplyPicture, the anchor is used as the offset directly, with no frame offset
    // subtracted.
    c.SetOffsetX(v.Anchor.X);
    c.SetOffsetY(v.Anchor.Y);
    SetStrProp(c, PR_FONTNAME, v.FontName);
    SetIntProp(c, PR_FONTHEIGHT, v.FontSize);
    SetIntProp(c, PR_LINESPACE, v.LineSpacing);
    SetIntProp(c, PR_FONTCOLOR, v.FontColor);
    SetIntProp(c, PR_FONTSTYLE, v.FontStyle);
    // Antialias is stored as a byte; any non-zero value turns it on.
    SetFlagProp(c, PR_ANTIALIAS, v.Antialias != 0);
    SetIntProp(c, PR_HALIGN, v.Alignment);
    SetFlagProp(c, PR_FLIPH, v.FlipH);
    SetFlagProp(c, PR_FLIPV, v.FlipV);
    SetStrProp(c, PR_TEXT, v.Text);
    SetIntProp(c, PR_ALPHA, v.Alpha);
    SetFloatProp(c, PR_FLOATANGLE, v.Angle);
    SetFloatProp(c, PR_FLOATZOOMX, v.ZoomX);
    SetFloatProp(c, PR_FLOATZOOMY, v.ZoomY);
}

void ApplyParticle(TRukoControl& c, const TTrackValues& v, bool motion)
{
    // Bounds, order and clip reach any control. The emitter settings below reach only a
    // TRukoParticle, so a control of another kind stops after the clip.
    ApplyBounds(c, v, motion);
    c.SetPriority(v.Priority);
    ApplyClip(c, v);
    auto* emitter = dynamic_cast<TRukoParticle*>(&c);
    if (!emitter) return;
    emitter->Alpha = v.Alpha;
    emitter->SetSource(v.FileName);
    emitter->SetMotionKind(v.MotionKind);
    // The track's ImageIndex field is what the emitter receives as PreRun.
    emitter->PreRun = v.ImageIndex;
    emitter->Params = {v.Param1, v.Param2, v.Param3};
    emitter->SetParam({v.EmitX, v.EmitY, v.SpreadX, v.SpreadY, v.Interval, v.IntervalRandom});
}

void ApplyFire(TRukoControl& c, const TTrackValues& v, bool motion)
{
    // A fire is placed by its point, not by bounds. Its size goes to SetOrigSize rather than to
    // the control's width and height.
    ApplyPlace(c, v.X, v.Y, motion);
    c.SetPriority(v.Priority);
    if (auto* fire = dynamic_cast<TRukoFire*>(&c)) {
        // A size equal to the current one keeps the flames (only a change prepares them anew).
        fire->SetOrigSize(v.Width, v.Height);
        fire->SetZoom(v.ZoomX, v.ZoomY);
        fire->SetPower(v.Power);
    }
    ApplyClip(c, v);
}

} // namespace

// --- components of cinema playing -----------------------------------------------------------

TRukoControl* TCustomFrameList::ComponentParent() const
{
    // A film playing on a control puts its components there. Otherwise the parent is one of the
    // base list's bases: the film's parity at the track's start, XOR 1 when the track uses the
    // other base, so parity 1 with OtherBase gives base 0.
    if (Film.ParentControl) return Film.ParentControl;
    if (!Film.BaseList) return nullptr;
    return &Film.BaseList->GetBase(Film.ParityAt(EffStart) ^ (Eff.OtherBase ? 1 : 0));
}

// Names, registers and parents a newly made component, then records it as this track's component.
// With no parent or no owner list it returns null, and the made component is destroyed along with
// the unique_ptr.
TRukoControl* TCustomFrameList::Adopt(std::unique_ptr<TRukoControl> made)
{
    TRukoControl* parent = ComponentParent();
    TRukoBaseList* list = made->Owner;
    if (!parent || !list) return nullptr;
    // Every name starts with SOH. Components of a film played on a control also carry that
    // control's name between two SOH characters, so names made for different controls' films do
    // not share a prefix.
    const std::string prefix = Film.ParentControl
                                   ? std::string(1, SOH) + Film.ParentControl->Name + std::string(1, SOH)
                                   : std::string(1, SOH);
    // raw is taken before the move, because InsertChild takes ownership; the pointer is still
    // needed to invalidate and record the handle.
    TRukoControl* raw = made.get();
    raw->Name = list->MakeUniqueName(prefix);
    list->Register(raw);
    parent->InsertChild(std::move(made));
    raw->Invalidate();
    // The track keeps the handle and the owning list, not the pointer.
    component_ = raw->Handle;
    componentList_ = list;
    return raw;
}

template <class T> TRukoControl* TCustomFrameList::CinemaComponent()
{
    // An existing component is reused, so a new one is made only on the first frame that needs it,
    // or after DestroyComponent has freed the last one.
    if (TRukoObject* existing = Component()) return existing->AsControl();
    // The owner list is the film's base list, or else the list that owns the film's parent
    // control; with neither, no component is made.
    TRukoBaseList* list = Film.BaseList        ? Film.BaseList
                          : Film.ParentControl ? Film.ParentControl->Owner
                                               : nullptr;
    if (!list) return nullptr;
    return Adopt(std::make_unique<T>(list));
}

template <class T> bool TCustomFrameList::PlayOnControl(int32_t f, TApplyValues apply)
{
    TTrackValues v;
    if (!ComputeValues(f, v)) {
        if (CinemaPlaying()) DestroyComponent();
        return false;
    }
    if (Film.MotionPlaying) {
        if (Film.Target) apply(*Film.Target, v, true);
    } else if (TRukoControl* c = CinemaComponent<T>()) {
        apply(*c, v, false);
    }
    return true;
}

// Like PlayOnControl, but all tracks of one chain share a single component owned by the chain's
// first track, so a particle or fire carries on from one track to the next.
template <class T> bool TCustomFrameList::PlayOnSharedControl(int32_t f, TApplyValues apply)
{
    TCustomFrameList& first = ChainFirst();
    TTrackValues v;
    // For example, take tracks over frames 100–149 and 150–199 with chainEnd_ 200. At frame 160
    // the first track is inactive but keeps the component for the second track; at frame 200 it
    // frees it.
    if (!ComputeValues(f, v)) {
        // The chain's first track frees the shared component once the frame leaves the chain.
        if (CinemaPlaying() && &first == this && (f < EffStart || f >= chainEnd_)) DestroyComponent();
        return false;
    }
    if (Film.MotionPlaying) {
        if (Film.Target) apply(*Film.Target, v, true);
    } else if (TRukoControl* c = first.CinemaComponent<T>()) {
        apply(*c, v, false);
    }
    return true;
}

bool TLabelFrameList::Update(int32_t f)
{
    return PlayOnControl<TRukoLabel>(f, ApplyLabel);
}

bool TParticleFrameList::Update(int32_t f)
{
    // Particle and fire tracks share a component along their chain; label, image, tile and box
    // tracks each make their own.
    return PlayOnSharedControl<TRukoParticle>(f, ApplyParticle);
}

bool TFireFrameList::Update(int32_t f)
{
    return PlayOnSharedControl<TRukoFire>(f, ApplyFire);
}

bool TImageFrameList::Update(int32_t f)
{
    // Motion playing gives an image track's order as the sub-priority.
    return PlayOnControl<TRukoImage>(
        f, [](TRukoControl& c, const TTrackValues& v, bool motion) { ApplyPicture(c, v, motion, motion); });
}

bool TTileFrameList::Update(int32_t f)
{
    return PlayOnControl<TRukoTile>(f, ApplyTile);
}

bool TBoxFrameList::Update(int32_t f)
{
    return PlayOnControl<TRukoBox>(f, ApplyBox);
}

// --- sound ----------------------------------------------------------------------------------

TRukoObject* TSoundFrameList::Sound() const
{
    // Every track of a chain uses the sound owned by the chain's first track.
    return ChainFirst().Component();
}

void TSoundFrameList::Prepare()
{
    // Only the chain's first track makes the sound ahead of playing; the other tracks share it.
    if (&ChainFirst() == this) EnsureSound();
}

bool TSoundFrameList::EnsureSound()
{
    // Makes the chain's shared sound once and stores it in the first track. It fails in several
    // cases: media loading is off, there is no base list or it is being destroyed, the first
    // track's file name is empty, or a file manager exists and cannot find the file.
    auto& first = static_cast<TSoundFrameList&>(ChainFirst());
    if (first.Sound()) return true;
    if (!Film.LoadMedia || !Bases || Bases->Destroying()) return false;
    const std::string name = first.ResolvedFileName();
    if (name.empty() || (FileManager && !FileManager->Exists(name))) return false;
    TRukoObject* sound = Bases->CreateComponent(LT_SOUND);
    if (!sound) return false;
    sound->SetName(Bases->MakeUniqueName(std::string(1, SOH)));
    SetStrProp(*sound, PR_SOURCE, name);
    SetIntProp(*sound, PR_VOLUME,
               int32_t(std::clamp<int64_t>(int64_t{first.Eff.StartVolume} * Film.Volume / 1000, 0, 1000)));
    // PR_COUNT is compared with trackMs below, so both are treated as milliseconds.
    const int64_t soundMs = GetIntProp(*sound, PR_COUNT);
    const int64_t trackMs = int64_t(std::trunc(double(first.Length()) * MsPerFilmFrame));
    const int64_t end = first.EffStart + first.Length();
    // The film loops back into this track when the track reaches the film's end and the loop start
    // lies inside the track, strictly between frame 0 and the film's last frame.
    const bool loopInside = end >= Film.Length && Film.LoopStart >= first.EffStart && Film.LoopStart < end &&
                            Film.LoopStart > 0 && Film.LoopStart < int64_t{Film.Length} - 1;
    // The sound repeats when it is shorter than its track or when the film's loop returns into it.
    // For example, a 1500 ms sound on a 120-frame (2000 ms) track repeats.
    first.repeats_ = soundMs < trackMs || loopInside;
    SetFlagProp(*sound, PR_REPEAT, first.repeats_);
    SetIntProp(*sound, PR_BALANCE, first.Eff.StartBalance);
    // The sound is made running but paused; Update starts it on an active frame while the film
    // plays forwards.
    SetFlagProp(*sound, PR_PAUSED, true);
    sound->SetRunState(TRunState::Running);
    first.component_ = sound->Handle;
    first.componentList_ = Bases;
    return true;
}

bool TSoundFrameList::Update(int32_t f)
{
    TTrackValues v;
    const bool active = ComputeValues(f, v);
    // A frame lower than the last one seen counts as going backwards. A negative lastFrame_ means
    // no frame has been seen.
    const bool backwards = lastFrame_ >= 0 && f < lastFrame_;
    // Recorded before any return, so every frame, active or not, becomes the point of comparison
    // for the next one.
    lastFrame_ = f;
    TSoundFrameList& first = static_cast<TSoundFrameList&>(ChainFirst());
    if (!active) {
        // The chain's first track pauses the shared sound outside the whole chain.
        if (&first == this && (f < EffStart || f >= chainEnd_))
            if (TRukoObject* sound = Sound()) SetFlagProp(*sound, PR_PAUSED, true);
        return false;
    }
    // If no sound can be made, the frame still reports the track as active.
    if (!EnsureSound()) return true;
    TRukoObject& sound = *Sound();
    // Volume and balance follow the track even on frames where the sound is kept paused.
    SetIntProp(sound, PR_VOLUME, v.Volume);
    SetIntProp(sound, PR_BALANCE, v.Balance);
    if (!Film.Playing || Film.SoundPaused || backwards) {
        SetFlagProp(sound, PR_PAUSED, true);
        return true;
    }
    // A paused or stopped sound is started and not sought on this frame; drift is checked from the
    // next frame on.
    if (GetFlagProp(sound, PR_PAUSED) || sound.GetRunState() == TRunState::Stopped) {
        sound.StartPlayback();
        return true;
    }
    // The expected position in ms since the chain's first track began, at 60 frames per second:
    // frame 460 with a chain start of 100 gives 360 * 1000 / 60 = 6000.
    int64_t wanted = (int64_t{f} - first.EffStart) * 1000 / 60;
    // A repeating sound is compared within one loop, else it would be moved every frame after
    // its first.
    const int64_t length = GetIntProp(sound, PR_COUNT);
    if (first.repeats_ && length > 0) wanted %= length;
    // The sound is moved only when it has drifted by 3000 ms or more, so small timing differences
    // cause no seek. A position of 5000 against a wanted 6000 is left; 2000 against 6000 is set to
    // 6000.
    if (std::llabs(int64_t{GetIntProp(sound, PR_INDEX)} - wanted) >= 3000)
        SetIntProp(sound, PR_INDEX, ClampToInt32(wanted));
    return true;
}

void TSoundFrameList::SetSoundPaused(bool paused)
{
    // Only the first track, which owns the shared sound, changes its pause state.
    if (&ChainFirst() != this) return;
    if (TRukoObject* sound = Sound()) SetFlagProp(*sound, PR_PAUSED, paused);
}

void TSoundFrameList::SetPlaying(bool playing)
{
    // Stopping pauses the sound. Starting is left to Update, which resumes the sound on the next
    // active frame.
    if (playing || &ChainFirst() != this) return;
    if (TRukoObject* sound = Sound()) SetFlagProp(*sound, PR_PAUSED, true);
}

} // namespace ruko
