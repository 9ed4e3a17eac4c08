/*
 * Plays a film from the Source file inside a control. A film that uses base windows or a back
 * colour draws into Inner, a base list the cinema steps, paints from and feeds pointer input to;
 * any other film gets the cinema as its parent control, with Inner only giving the size. Step
 * turns the run's frame time into Time and a frame number, then handles the end by repeat,
 * auto-scrap or the OnPlayEnd command. Countdown, set to 2 by SetSource and SetIndex, holds Time
 * still for two steps and forces the first frame. Properties and the saved stream expose the same
 * playback state.
 */
#include "cinema/cinema.h"

#include "archive/vrfiles.h"
#include "base/fileio.h"
#include "base/numbers.h"
#include "components/baselist.h"
#include "io/fields.h"

#include <cmath>

namespace ruko {

// The films inside reach the run through the cinema's own host.
TRukoCinema::TRukoCinema(TRukoBaseList* owner)
    : TRukoControl(owner), Inner(std::make_unique<TRukoBaseList>(nullptr, &Host()))
{
}

TRukoCinema::~TRukoCinema()
{
    // The film's components are children of this cinema (or lie in Inner): free them first.
    Film.reset();
}

void TRukoCinema::SetSource(const std::string& name)
{
    // Invalidating before the early return repaints even when the name is unchanged; the later
    // Invalidate covers the new bounds.
    Invalidate();
    // The same name keeps the loaded film and its position; LoadFromStream clears Source first to
    // force a reload.
    if (name == Playback.Source) return;
    Playback.Source = name;
    Film.reset();
    // An empty or missing name leaves Film null; the playback state below is reset all the same.
    if (!name.empty() && (FileManager ? FileManager->Exists(name) : HostFileExists(name))) {
        Film = std::make_unique<TFilmManager>();
        // The volume is handed over before loading.
        Film->Volume = Playback.Volume;
        Film->LoadFromFile(name);
        if (Film->UsesBaseWindows() || Film->BackColor >= 0) {
            Film->BaseList = Inner.get();
            // The effects inside draw from the run's seed too.
            if (Owner) Inner->EffectRandom.Seed(uint32_t(Owner->EffectRandom.Below(INT32_MAX)));
        } else {
            Film->ParentControl = this;
            // Here Inner is sized to the film, so the bounds below follow the film's size.
            Inner->SetSize(Film->Width, Film->Height);
        }
        Film->Prepare();
        // The cinema takes Inner's size at its current place.
        SetBounds(Left, Top, Inner->Width(), Inner->Height());
    }
    StepInner();
    Invalidate();
    Time = 0;
    Playback.Ended = false;
    // Two steps pass before Time moves: the first sets the frame unconditionally, the second only
    // if it differs; Time advances from the third step.
    Countdown = 2;
}

void TRukoCinema::SetVolume(int32_t v)
{
    // Negative volumes become 0.
    Playback.Volume = std::max(v, 0);
    if (Film) Film->Volume = Playback.Volume;
}

void TRukoCinema::SetIndex(int32_t frame)
{
    // Example with Fps 30: frame 7 gives 233.33 ms, truncated to 233; Step divides by 33.33 and
    // rounds 6.99 back to frame 7.
    Time = TruncToInt32(double(frame) * 1000 / Fps);
    Playback.Ended = false;
    Countdown = 2;
}

int TRukoCinema::Step()
{
    // A nonzero answer of the base step wins and the film is not stepped.
    if (int result = TRukoControl::Step()) return result;
    if (Film) {
        Film->SetPlaying(!Playback.Paused && !AniPaused);
        if (!Playback.Paused && !Playback.Ended && !AniPaused && Countdown < 1 && Owner)
            Time = ClampToInt32(std::max<int64_t>(0, int64_t{Time} + Owner->FrameDelta));
        const double msPerFrame = 1000.0 / Fps;
        int64_t frame = int64_t(std::nearbyint(Time / msPerFrame));
        const int32_t length = Film->Length;
        if (frame >= length) {
            if (!Playback.Repeat) {
                // Auto-scrap holds at every step, also when it was set after the end.
                if (Playback.AutoScrap) return 1;
                // OnPlayEnd is posted only when ReachEnd answers Report; the frame then holds at
                // the last one.
                if (Playback.ReachEnd() == TMediaPlayback::TEnd::Report && !Playback.OnPlayEnd.empty())
                    Post(Playback.OnPlayEnd, PR_ONPLAYEND);
                frame = int64_t{length} - 1;
            } else {
                // Example: length 10, LoopStart 2 and frame 12 give 12 % 10 + 2 = 4; Time is reset
                // to frame 4 so counting goes on from there. max(length, 1) keeps the modulo off
                // zero.
                frame = std::min<int64_t>(frame % std::max(length, 1) + Film->LoopStart, int64_t{length} - 1);
                Time = SaturateToInt32(std::nearbyint(double(frame) * msPerFrame));
            }
        }
        // An empty film plays no frame.
        if (length > 0 && (Countdown == 2 || frame != Film->CurrentFrame)) Film->SetFrame(int32_t(frame));
        if (Countdown > 0) --Countdown;
    }
    StepInner();
    return 0;
}

void TRukoCinema::StepInner()
{
    if (!PlaysInner()) return;
    // Inner takes the pointer it was given and steps with the outer frame's time.
    Inner->InputStep(Owner ? Owner->FrameDelta : 0);
    Inner->Step();
    // Through InvalidateRect: what changed inside shows only within the cinema's clip and its
    // parents' bounds.
    if (Inner->TransitionKind != 0) {
        InvalidateRect(GetDrawRect());
        return;
    }
    const int32_t x = GetDrawLeft(), y = GetDrawTop();
    // Inner's dirty rectangles are in Inner's coordinates; each is moved by the cinema's draw
    // position, summed in 64 bits and clamped.
    for (const TRect& r : Inner->GetActiveBase().DirtyList.Rects())
        InvalidateRect(TRect(ClampToInt32(int64_t{r.Left} + x), ClampToInt32(int64_t{r.Top} + y),
                             ClampToInt32(int64_t{r.Right} + x), ClampToInt32(int64_t{r.Bottom} + y)));
}

void TRukoCinema::PassToInner(TPointer what, int32_t x, int32_t y)
{
    if (!PlaysInner()) return;
    // Points are moved into Inner's coordinates, where (0, 0) is the cinema's draw position.
    x = ClampToInt32(int64_t{x} - GetDrawLeft());
    y = ClampToInt32(int64_t{y} - GetDrawTop());
    switch (what) {
    case TPointer::Move:
        Inner->MouseMoveTo(x, y);
        break;
    case TPointer::LeftDown:
    case TPointer::RightDown:
        // Both buttons press through MouseDown, the flag telling left from right; both releases go
        // through MouseUp.
        Inner->MouseDown(what == TPointer::LeftDown, x, y);
        break;
    case TPointer::Up:
        Inner->MouseUp(x, y);
        break;
    }
}

void TRukoCinema::LButtonDown(int32_t x, int32_t y)
{
    // Inner hears the press before the cinema's own handling.
    PassToInner(TPointer::LeftDown, x, y);
    TRukoControl::LButtonDown(x, y);
}

void TRukoCinema::RButtonDown(int32_t x, int32_t y)
{
    PassToInner(TPointer::RightDown, x, y);
    TRukoControl::RButtonDown(x, y);
}

void TRukoCinema::LButtonUp(int32_t x, int32_t y)
{
    PassToInner(TPointer::Up, x, y);
    TRukoControl::LButtonUp(x, y);
}

void TRukoCinema::RButtonUp(int32_t x, int32_t y)
{
    PassToInner(TPointer::Up, x, y);
    TRukoControl::RButtonUp(x, y);
}

void TRukoCinema::MouseMove(int32_t x, int32_t y)
{
    PassToInner(TPointer::Move, x, y);
    TRukoControl::MouseMove(x, y);
}

void TRukoCinema::MouseLeave(TRukoControl* next)
{
    // Outside every component of Inner.
    if (PlaysInner()) Inner->MouseUp(-1, -1);
    TRukoControl::MouseLeave(next);
}

void TRukoCinema::Paint(TCustomDIBX& surface)
{
    if (PlaysInner() && GetVisible()) {
        const int32_t x = GetDrawLeft(), y = GetDrawTop();
        const TRect outer = surface.ClipRect;
        // The target's clip, moved into Inner's coordinates, is marked dirty so Inner paints all
        // of it the target will show, not only what changed.
        Inner->GetActiveBase().AddDirtyRect(
            TRect(ClampToInt32(int64_t{outer.Left} - x), ClampToInt32(int64_t{outer.Top} - y),
                  ClampToInt32(int64_t{outer.Right} - x), ClampToInt32(int64_t{outer.Bottom} - y)));
        Inner->Paint();
        // Only the rectangles Inner reports are copied, each at the cinema's draw position.
        for (const TRect& r : Inner->TakeDirty())
            surface.Draw(ClampToInt32(int64_t{r.Left} + x), ClampToInt32(int64_t{r.Top} + y),
                         Inner->Surface(), r, false, false, false);
    }
    // Children are painted after the film, so they lie on top of it.
    PaintChildren(surface);
}

TRukoControl* TRukoCinema::HitTest(int32_t x, int32_t y, uint32_t acceptedMask)
{
    if (!GetVisible() || !GetBoundsRect().Contains(x, y)) return nullptr;
    const TRect clip = GetClipRect();
    // An empty clip rectangle does not limit hits.
    if (!clip.IsEmpty() && !clip.Contains(x, y)) return nullptr;
    // The cinema itself is a hit only when acceptedMask has the bit numbered by IgnoreMouse.
    TRukoControl* result = (acceptedMask >> IgnoreMouse) & 1 ? this : nullptr;
    // The film's own components (system names) are not hit.
    for (size_t i = Children.size(); i-- > 0;) {
        TRukoControl& child = *Children[i];
        if (child.Name.empty() || child.Name[0] == SOH) continue;
        if (TRukoControl* hit = child.HitTest(x, y, acceptedMask)) return hit;
    }
    return result;
}

bool TRukoCinema::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_SOURCE:
        return t.SetStr(Playback.Source), true;
    case PR_REPEAT:
        return t.SetFlag(Playback.Repeat), true;
    case PR_PAUSED:
        return t.SetFlag(Playback.Paused), true;
    case PR_AUTOSCRAP:
        return t.SetFlag(Playback.AutoScrap), true;
    case PR_ONPLAYEND:
        return t.SetStr(Playback.OnPlayEnd), true;
    case PR_ONIDLE:
        return t.SetStr(IdleCommand), true;
    case PR_INDEX:
        return t.SetInt(Film ? Film->CurrentFrame : 0), true;
    case PR_COUNT:
        return t.SetInt(Film ? Film->Length : 0), true;
    case PR_PLAYING:
        // Playing means a film exists, its current frame is before the last, and neither pause is
        // set.
        return t.SetFlag(Film && Film->CurrentFrame < int64_t{Film->Length} - 1 && !Playback.Paused &&
                         !AniPaused),
               true;
    case PR_VOLUME:
        return t.SetInt(Playback.Volume), true;
    case PR_REWINDONLOAD:
        return t.SetFlag(Playback.RewindOnLoad), true;
    case PR_MUTEONLOAD:
        return t.SetFlag(Playback.MuteOnLoad), true;
    case PR_WIDTH:
        return t.SetInt(Inner->Width()), true;
    case PR_HEIGHT:
        return t.SetInt(Inner->Height()), true;
    default:
        return TRukoControl::GetOwn(id, t);
    }
}

bool TRukoCinema::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_SOURCE:
        return SetSource(v.GetStr()), true;
    case PR_REPEAT:
        Playback.Repeat = v.GetFlag();
        // Clearing Ended lets the end be reached again under the new setting.
        Playback.Ended = false;
        return true;
    case PR_PAUSED:
    case PR_ANIPAUSED: {
        // Both pauses share one sound state: sound stays paused while either is set, and Film is
        // told only on a change.
        bool& flag = id == PR_PAUSED ? Playback.Paused : AniPaused;
        const bool value = v.GetFlag();
        if (value != flag) {
            flag = value;
            if (Film) Film->SetSoundPaused(Playback.Paused || AniPaused);
        }
        return true;
    }
    case PR_AUTOSCRAP:
        return Playback.AutoScrap = v.GetFlag(), true;
    case PR_ONPLAYEND:
        return Playback.OnPlayEnd = v.GetStr(), true;
    case PR_ONIDLE:
        return IdleCommand = v.GetStr(), true;
    case PR_INDEX:
        return SetIndex(v.GetInt()), true;
    case PR_VOLUME:
        return SetVolume(v.GetInt()), true;
    case PR_REWINDONLOAD:
        return Playback.RewindOnLoad = v.GetFlag(), true;
    case PR_MUTEONLOAD:
        return Playback.MuteOnLoad = v.GetFlag(), true;
    case PR_WIDTH:
    case PR_HEIGHT: {
        // Sizes below 1 become 1; Inner is resized, then the control handles the same property.
        const int32_t size = std::max(SizeFromScript(v), 1);
        Inner->SetSize(id == PR_WIDTH ? size : Inner->Width(), id == PR_HEIGHT ? size : Inner->Height());
        return TRukoControl::SetOwn(id, v);
    }
    default:
        return TRukoControl::SetOwn(id, v);
    }
}

void TRukoCinema::SaveToStream(TKwBigStream& s) const
{
    // The field order here is the order LoadFromStream reads; the current frame is stored, not
    // Time.
    SaveControlPart(s);
    WriteStr(s, Playback.Source);
    WriteBool(s, Playback.Repeat);
    WriteBool(s, Playback.Paused);
    WriteBool(s, Playback.AutoScrap);
    WriteStr(s, Playback.OnPlayEnd);
    WriteStr(s, IdleCommand);
    WriteInt(s, Film ? Film->CurrentFrame : 0);
    WriteBool(s, Playback.RewindOnLoad);
    WriteInt(s, Playback.Volume);
    WriteBool(s, Playback.MuteOnLoad);
    WriteBool(s, Playback.Ended);
}

void TRukoCinema::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
    const std::string source = ReadStr(s);
    Playback.Repeat = ReadBool(s);
    Playback.Paused = ReadBool(s);
    Playback.AutoScrap = ReadBool(s);
    Playback.OnPlayEnd = ReadStr(s);
    // Older streams lack later fields: IdleCommand after version 103, frame and RewindOnLoad after
    // 116, volume and MuteOnLoad after 128, Ended after 132; missing ones keep the values set
    // before.
    if (version > 103) IdleCommand = ReadStr(s);
    int32_t frame = 0;
    if (version > 116) {
        frame = ReadInt(s);
        Playback.RewindOnLoad = ReadBool(s);
    }
    int32_t volume = Playback.Volume;
    if (version > 128) {
        volume = ReadInt(s);
        Playback.MuteOnLoad = ReadBool(s);
    }
    const bool ended = version > 132 ? ReadBool(s) : false;
    // MuteOnLoad drops the loaded volume to 0.
    if (Playback.MuteOnLoad) volume = 0;
    // The volume is set before SetSource so the new film starts with it.
    SetVolume(volume);
    // Clearing Source makes SetSource load even when the name is the one already playing.
    Playback.Source.clear();
    SetSource(source);
    // The frame is restored after SetSource, which resets Time to 0; RewindOnLoad keeps frame 0.
    if (frame > 0 && !Playback.RewindOnLoad) SetIndex(frame);
    // Ended goes last because SetSource and SetIndex clear it.
    Playback.Ended = ended;
}

} // namespace ruko
