/*
 * Plays a movie file as an image component by holding at most one item taken from VideoMan.
 * SetRunState creates the item and removes it again. In overlay mode, PlaceOverlay gives the item
 * its screen and source rectangles on every step; otherwise CopyFrame copies each frame into
 * FrameSurface, whose store the picture shares. Step drives layout, frame copying, reporting the
 * end once, and the fade mixer; a fade-out owns the item it took and removes it when the fade is
 * dropped. LoadFromStream parks the saved playback state in loaded_ until AfterLoad applies the
 * source, position, pause flag and run state in that order.
 */
#include "components/video.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/numbers.h"
#include "components/baselist.h"
#include "io/fields.h"
#include "media/videoitem.h"

namespace ruko {
namespace {

// Rounds in the current rounding mode and saturates into ±MaxComponentCoord, so a huge zoom
// product cannot overflow int32; under the default mode 12.5 gives 12 and 13.5 gives 14.
int32_t NearestInt(Extended v)
{
    return SaturateToInt32(std::nearbyint(v), -MaxComponentCoord, MaxComponentCoord);
}

} // namespace

// The fade goes first, because a fade-out removes the item it holds; then the component's own item
// is removed from its manager.
TRukoVideo::~TRukoVideo()
{
    DropFade();
    if (Item) Item->SetVolume(-10000);
    RemoveItem();
}

// Fade is moved out first, so the member is already null while the removal runs. A fade-in only
// refers to Item and is simply destroyed here.
void TRukoVideo::DropFade()
{
    // A fade-out holds the item it took over: it goes with the fade.
    std::unique_ptr<TRukoMixer> fade = std::move(Fade);
    if (fade && fade->IsFadeOut()) fade->Item->Manager.Remove(fade->Item);
}

// Item is cleared before the removal. A fade-in refers to this item and goes with it; a fade-out
// holds an item already detached from Item, so it is kept.
void TRukoVideo::RemoveItem()
{
    if (!Item) return;
    TVideoItem* item = Item;
    Item = nullptr;
    if (Fade && !Fade->IsFadeOut()) Fade.reset();
    item->Manager.Remove(item);
}

// With no loaded item the length is read from a temporary item that is added and removed at once;
// with no manager or no file the length is 0.
int32_t TRukoVideo::GetLength() const
{
    if (Item) return Item->GetLength();
    if (!VideoMan || !MediaFileExists(Source)) return 0;
    // Measured on an item of its own, which goes again at once.
    TVideoItem* probe = VideoMan->Add(Source, false);
    const int32_t length = probe->GetLength();
    VideoMan->Remove(probe);
    return length;
}

// Each side is the source size times its zoom, rounded, clamped to [0, MaxComponentSize] and then
// raised to at least 1; a 320 px source at ZoomX 1.5 gives 480, and at ZoomX 0.001 gives 1 rather
// than 0.
void TRukoVideo::SizeToMovie()
{
    NeedsLayout = false;
    if (!Item) {
        SetBounds(Left, Top, 0, 0);
        return;
    }
    auto side = [](int32_t source, Extended zoom) {
        return std::max(1, SaturateToInt32(std::nearbyint(Extended(source) * zoom), 0, MaxComponentSize));
    };
    SetBounds(Left, Top, side(Item->GetSourceWidth(), ZoomX), side(Item->GetSourceHeight(), ZoomY));
}

void TRukoVideo::PlaceOverlay()
{
    if (!Item) return;
    const int32_t sw = Item->GetSourceWidth(), sh = Item->GetSourceHeight();
    // The view divides by the zoom.
    if (!ZoomValid() || !IsShowing()) {
        Item->SetVisible(false);
        return;
    }
    // The destination is the movie's scaled size at the draw position; e.g. a 320 px wide movie at
    // ZoomX 2 drawn at 0 spans 0..640.
    const TRect dest = Bounds(GetDrawLeft(), GetDrawTop(), NearestInt(Extended(sw) * ZoomX),
                              NearestInt(Extended(sh) * ZoomY));
    TRect clip = dest;
    // Intersects with every ancestor's bounds, stopping early once nothing is left.
    for (const TRukoControl* p = Parent; p && !clip.IsEmpty(); p = p->Parent)
        clip = IntersectRect(clip, p->GetBoundsRect());
    // An empty own clip rect means no extra clipping, not clipping to nothing.
    if (const TRect own = GetClipRect(); !own.IsEmpty()) clip = IntersectRect(clip, own);
    if (clip.IsEmpty()) {
        Item->SetVisible(false);
        return;
    }
    // The trimmed screen margins are divided by the zoom: left and top count from the source
    // origin, right and bottom count back from the source size; a dest of 0..640 clipped to
    // 100..640 at ZoomX 2 gives view columns 50..320.
    const TRect view(NearestInt((clip.Left - dest.Left) / ZoomX), NearestInt((clip.Top - dest.Top) / ZoomY),
                     sw - NearestInt((dest.Right - clip.Right) / ZoomX),
                     sh - NearestInt((dest.Bottom - clip.Bottom) / ZoomY));
    // Rounding can empty the view: a 2 px source at zoom 4 clipped to its last screen pixel gives
    // left round(7/4)=2 and right 2.
    if (view.IsEmpty()) {
        Item->SetVisible(false);
        return;
    }
    // Picture coordinates: the window's zoom is the presentation's business.
    Item->SetRect(clip, view);
    Item->SetVisible(true);
}

// An unchanged name does nothing. A new name drops the picture, the item and the surface and sets
// RunState to 2 without loading anything; a later SetRunState(0) or SetRunState(1) loads the new
// source.
void TRukoVideo::SetSource(const std::string& s)
{
    if (s == Source) return;
    Source = s;
    ClearPicture();
    RemoveItem();
    FrameSurface.reset();
    RunState = 2;
}

void TRukoVideo::StartFadeIn()
{
    // Dereferences Item, so callers only call this with an item loaded.
    Fade = std::make_unique<TRukoMixerFadein>(*Item, GetMappedVolume(), Delay);
}

// Copies one scan line at a time through ScanLine, reading the item's frame as w packed 32-bit
// pixels per row; a 320 × 240 frame copies 240 rows of 1280 bytes. A missing frame or a size
// mismatch leaves the old picture.
void TRukoVideo::CopyFrame()
{
    if (!Item || !FrameSurface) return;
    const uint32_t* frame = Item->GetFrame();
    const int32_t w = Item->GetSourceWidth(), h = Item->GetSourceHeight();
    if (!frame || w != FrameSurface->Width() || h != FrameSurface->Height()) return;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(FrameSurface->ScanLine(y), frame + static_cast<size_t>(y) * static_cast<size_t>(w),
                    static_cast<size_t>(w) * 4);
}

// Any fade is dropped first, and RunState is stored even when nothing else happens. States 0 and 1
// load the source when no item exists, 2 unloads and rewinds Position, 3 hands the item to a
// fade-out, and other values only store the byte.
void TRukoVideo::SetRunState(int r)
{
    DropFade();
    RunState = static_cast<uint8_t>(r);
    switch (r) {
    case 0:
    case 1: {
        // With an item already loaded, states 0 and 1 return here, so a repeated call neither
        // reloads nor restarts the movie.
        if (Item || !VideoMan || !MediaFileExists(Source)) return;
        Item = VideoMan->Add(Source, !Overlay);
        Item->SetLoop(RepeatFlag);
        const int32_t sw = Item->GetSourceWidth(), sh = Item->GetSourceHeight();
        // The surface is at least 1 × 1 even for a zero-sized source and starts cleared. Because
        // Picture shares its store, later CopyFrame calls change the picture in place.
        FrameSurface = std::make_unique<TDIBX>(std::max(1, sw), std::max(1, sh), 32);
        FrameSurface->Fill(0);
        Picture.ShareStore(*FrameSurface);
        HasPicture = true;
        CopyFrame();
        SizeToMovie();
        if (Overlay && Visible) PlaceOverlay();
        Invalidate();
        Item->SetPan(Balance);
        if (r == 0) {
            Item->SetVolume(GetMappedVolume());
            Item->Play();
            // Play followed by Pause leaves the item started but held while Paused or AniPaused is
            // set.
            if (!Running()) Item->Pause();
            // Only positions from 1 upward seek; 0 leaves the item where it starts.
            if (Position >= 1) Item->SetPosition(Position);
        } else if (Running()) {
            StartFadeIn();
        }
        return;
    }
    case 2:
        if (!Item) return;
        Invalidate();
        RemoveItem();
        ClearPicture();
        FrameSurface.reset();
        Position = 0;
        return;
    case 3:
        // State 3 with nothing playing deletes the component at once.
        if (!Item) {
            Delete();
            return;
        }
        // The fade takes the item over; it is removed when the fade ends.
        Fade = std::make_unique<TRukoMixerFadeout>(*Item, Delay);
        // Clearing Item keeps RemoveItem and the destructor away from the fading item; DropFade
        // removes it later.
        Item = nullptr;
        Position = 0;
        return;
    default:
        return;
    }
}

// Loads through state 1, which may already have begun a fade-in, then drops that fade and restarts
// from 0. With a positive Delay the item is paused, turned down and faded in again; otherwise it
// plays at once at the mapped volume.
void TRukoVideo::StartPlayback()
{
    Position = 0;
    Paused = false;
    SetRunState(1);
    if (!Item) return;
    DropFade();
    if (Delay > 0) {
        Item->Pause();
        Item->SetVolume(-10000);
        Item->SetPosition(0);
        StartFadeIn();
    } else {
        Item->SetVolume(GetMappedVolume());
        Item->SetPosition(0);
        if (!Item->IsPlaying()) Item->Play();
    }
}

void TRukoVideo::CabinetEnter()
{
    // Only a loaded item in state 0 or 1 is touched, and only while running, so a movie paused by
    // Paused or AniPaused stays paused on leave.
    if (Item && Running() && RunState < 2) Item->Pause();
}

void TRukoVideo::CabinetLeave()
{
    if (Item && Running() && RunState < 2) Item->Play();
}

// Layout is redone first when flagged. A non-zero result from the base class is returned before
// any movie work; otherwise the result is 1 only on the step a fade-out finishes, and 0 in every
// other case.
int TRukoVideo::Step()
{
    if (NeedsLayout) SizeToMovie();
    if (int result = TRukoCustomImage::Step()) return result;
    if (Item) {
        // Overlay placement runs on every step, so the item follows the component's current
        // position and clipping.
        if (Overlay) PlaceOverlay();
        // Brings the picture up to the movie's clock.
        if (Item->NeedPaint() && !Overlay) {
            CopyFrame();
            Invalidate();
        }
        // ended_ is re-armed whenever the item is off its end or repeating, so each new end is
        // reported once; with AutoScrap the component deletes itself instead of posting the
        // play-end command.
        if (!Item->IsEnd() || RepeatFlag) {
            ended_ = false;
        } else if (!ended_) {
            // Once per end: the item goes on reporting it.
            ended_ = true;
            if (AutoScrapFlag)
                Delete();
            else
                Post(PlayEndCommand, PR_ONPLAYEND);
        }
    }
    // A true result from Fade->Step means the fade is done. A finished fade-in just goes; a
    // finished fade-out has its item removed by DropFade, and the step returns 1.
    if (Fade && Fade->Step()) {
        const bool out = Fade->IsFadeOut();
        DropFade();
        if (out) {
            Invalidate();
            return 1;
        }
    }
    return 0;
}

// Running() combines both pause flags, so only a change of the combined value touches the item:
// turning either flag on pauses, and clearing the last one fades in again in state 1 or plays
// otherwise. Toggling AniPaused while Paused is set does nothing.
void TRukoVideo::SetRunningFlag(bool& flag, bool value)
{
    const bool was = Running();
    flag = value;
    if (!Item || Running() == was) return;
    if (!Running())
        Item->Pause();
    else if (RunState == 1)
        StartFadeIn();
    else
        Item->Play();
}

bool TRukoVideo::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_SOURCE:
        return t.SetStr(Source), true;
    case PR_REPEAT:
        return t.SetFlag(RepeatFlag), true;
    case PR_PAUSED:
        return t.SetFlag(Paused), true;
    case PR_VOLUME:
        return t.SetInt(Volume), true;
    case PR_BALANCE:
        return t.SetInt(Balance), true;
    case PR_DELAY:
        return t.SetInt(Delay), true;
    case PR_INDEX:
        // Reads the live item position, or 0 with no item, rather than the stored Position.
        return t.SetInt(Item ? Item->GetPosition() : 0), true;
    case PR_COUNT:
        return t.SetInt(GetLength()), true;
    case PR_PLAYING: {
        // Playing means running and either repeating or short of the last position; with length
        // 100, position 99 counts as not playing. The int64 values keep length - 1 from
        // overflowing.
        const int64_t position = Item ? Item->GetPosition() : 0, length = Item ? Item->GetLength() : 0;
        return t.SetFlag(Running() && (RepeatFlag || position < length - 1)), true;
    }
    case PR_AUTOSCRAP:
        return t.SetFlag(AutoScrapFlag), true;
    case PR_ONPLAYEND:
        return t.SetStr(PlayEndCommand), true;
    case PR_ONIDLE:
        return t.SetStr(IdleCommand), true;
    case PR_REWINDONLOAD:
        return t.SetFlag(RewindOnLoad), true;
    case PR_MUTEONLOAD:
        return t.SetFlag(MuteOnLoad), true;
    case PR_OVERLAY:
        return t.SetFlag(Overlay), true;
    default:
        return TRukoCustomImage::GetOwn(id, t);
    }
}

bool TRukoVideo::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_SOURCE:
        return SetSource(v.GetStr()), true;
    case PR_REPEAT:
        RepeatFlag = v.GetFlag();
        if (Item) {
            Item->SetLoop(RepeatFlag);
            // Turning repeat on at the end rewinds to 0 unless paused, so the loop starts again;
            // e.g. position 99 of length 100.
            if (RepeatFlag && !Paused && int64_t{Item->GetPosition()} >= int64_t{Item->GetLength()} - 1)
                Item->SetPosition(0);
        }
        return true;
    case PR_PAUSED:
        return SetRunningFlag(Paused, v.GetFlag()), true;
    case PR_ANIPAUSED:
        return SetRunningFlag(AniPaused, v.GetFlag()), true;
    case PR_VOLUME:
        Volume = v.GetInt();
        if (Item) Item->SetVolume(GetMappedVolume());
        // A running fade-in is given the new target volume instead of being cut short.
        if (Fade && !Fade->IsFadeOut()) Fade->To = GetMappedVolume();
        return true;
    case PR_BALANCE:
        Balance = std::clamp(v.GetInt(), -10000, 10000);
        if (Item) Item->SetPan(Balance);
        return true;
    case PR_DELAY:
        return Delay = v.GetInt(), true;
    case PR_INDEX:
        // Position is kept even with no item, so a later load in state 0 seeks there.
        Position = v.GetInt();
        if (Item) Item->SetPosition(Position);
        return true;
    case PR_AUTOSCRAP:
        return AutoScrapFlag = v.GetFlag(), true;
    case PR_ONPLAYEND:
        return PlayEndCommand = v.GetStr(), true;
    case PR_ONIDLE:
        return IdleCommand = v.GetStr(), true;
    case PR_REWINDONLOAD:
        return RewindOnLoad = v.GetFlag(), true;
    case PR_MUTEONLOAD:
        return MuteOnLoad = v.GetFlag(), true;
    case PR_OVERLAY: {
        const bool overlay = v.GetFlag();
        if (overlay == Overlay) return true;
        Overlay = overlay;
        if (Item) {
            // The item is made again in the other mode, at the same place.
            const int32_t position = Item->GetPosition();
            // State 2 zeroes Position, so the live position read above is put back before state 0
            // reloads and seeks to it. The reload goes through state 0, so no fade-in is built and
            // RunState ends as 0.
            SetRunState(2);
            Position = position;
            SetRunState(0);
        }
        return true;
    }
    default:
        return TRukoCustomImage::SetOwn(id, v);
    }
}

void TRukoVideo::SaveToStream(TKwBigStream& s) const
{
    // The field order must match LoadFromStream exactly; the position written is the live item
    // position, or 0 with no item.
    TRukoCustomImage::SaveToStream(s);
    WriteStr(s, Source);
    WriteBool(s, RepeatFlag);
    WriteBool(s, AutoScrapFlag);
    WriteBool(s, Paused);
    WriteInt(s, Volume);
    WriteInt(s, Balance);
    WriteInt(s, Delay);
    WriteInt(s, Item ? Item->GetPosition() : 0);
    WriteByte(s, RunState);
    WriteStr(s, PlayEndCommand);
    WriteStr(s, IdleCommand);
    WriteBool(s, RewindOnLoad);
    WriteBool(s, Overlay);
    WriteBool(s, MuteOnLoad);
}

void TRukoVideo::LoadFromStream(TKwBigStream& s, int32_t version)
{
    // Values that need a live item go into loaded_ for AfterLoad; the rest are set at once.
    // RewindOnLoad is read only after version 107, Overlay from 112 (older records default to
    // overlay mode), and MuteOnLoad only after 128; the && skips the read entirely for older
    // streams.
    TRukoCustomImage::LoadFromStream(s, version);
    auto loaded = std::make_unique<TLoaded>();
    loaded->Source = ReadStr(s);
    RepeatFlag = ReadBool(s);
    AutoScrapFlag = ReadBool(s);
    loaded->Paused = ReadBool(s);
    Volume = ReadInt(s);
    Balance = std::clamp(ReadInt(s), -10000, 10000);
    loaded->Delay = ReadInt(s);
    loaded->Position = ReadInt(s);
    loaded->State = ReadByte(s);
    PlayEndCommand = ReadStr(s);
    IdleCommand = ReadStr(s);
    RewindOnLoad = version > 107 && ReadBool(s);
    Overlay = version >= 112 ? ReadBool(s) : true;
    MuteOnLoad = version > 128 && ReadBool(s);
    loaded_ = std::move(loaded);
}

void TRukoVideo::AfterLoad()
{
    // Runs once per load because loaded_ is taken. Delay is zeroed during the reload so no fade is
    // built, and put back before the final state. A saved state 3 first loads the movie through
    // state 0, so the fade-out has an item to take over. MuteOnLoad and RewindOnLoad override the
    // saved volume and position.
    if (!loaded_) return;
    std::unique_ptr<TLoaded> loaded = std::move(loaded_);
    Delay = 0;
    if (MuteOnLoad) Volume = 0;
    SetSource(loaded->Source);
    Position = RewindOnLoad ? 0 : loaded->Position;
    Paused = loaded->Paused;
    if (loaded->State == 3) SetRunState(0);
    Delay = loaded->Delay;
    SetRunState(loaded->State);
}

} // namespace ruko
