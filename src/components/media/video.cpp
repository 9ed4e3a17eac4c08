/*
 * Drives a movie item from TVideoManager for the movie component. SetRunState makes the item and
 * starts it playing, paused or fading in; it also removes the item or hands it to a fade-out. Step
 * keeps the overlay rectangle or the copied frame current, handles the movie's end and advances
 * the fade. Paused and AniPaused together decide Running(), and SetRunningFlag pauses or resumes
 * the item when that combination changes. Loading only records the saved state in loaded_, and
 * AfterLoad replays it through SetSource and SetRunState.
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

// Rounds to the nearest integer and saturates to ±MaxComponentCoord, so a huge zoom cannot
// overflow a rectangle edge.
int32_t NearestInt(Extended v)
{
    return SaturateToInt32(std::nearbyint(v), -MaxComponentCoord, MaxComponentCoord);
}

} // namespace

TRukoVideo::~TRukoVideo()
{
    // Any fade is dropped first, then the item is silenced at -10000 before it is removed.
    Playback.DropFade();
    if (Item) Item->SetVolume(-10000);
    RemoveItem();
}

void TRukoVideo::RemoveItem()
{
    if (!Item) return;
    // Item is cleared before the fade-in is dropped and the manager removes the item, so the
    // component no longer points at it during removal.
    TVideoItem* item = Item;
    Item = nullptr;
    Playback.DropFadeIn();
    item->Manager.Remove(item);
}

int32_t TRukoVideo::GetLength() const
{
    if (Item) return Item->GetLength();
    TVideoManager* videos = Host().VideoItems();
    // Without an item, the length comes from a temporary item; it is 0 when there is no video
    // manager or the file does not exist.
    if (!videos || !MediaFileExists(Playback.Source)) return 0;
    // Measured on an item of its own, which goes again at once.
    TVideoItem* probe = videos->Add(Playback.Source, false);
    const int32_t length = probe->GetLength();
    videos->Remove(probe);
    return length;
}

void TRukoVideo::SizeToMovie()
{
    NeedsLayout = false;
    if (!Item) {
        SetBounds(Left, Top, 0, 0);
        return;
    }
    // Each side is the source size times the zoom, rounded, kept within 0..MaxComponentSize and
    // raised to at least 1. A 320-pixel-wide movie at ZoomX 1.5 gets Width 480, and a 0-wide one
    // gets 1.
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
    const TRect dest = Bounds(GetDrawLeft(), GetDrawTop(), NearestInt(Extended(sw) * ZoomX),
                              NearestInt(Extended(sh) * ZoomY));
    TRect clip = dest;
    // Walks up the parents while something is left, narrowing the rectangle to each parent's
    // bounds; the component's own clip rectangle narrows it last.
    for (const TRukoControl* p = Parent; p && !clip.IsEmpty(); p = p->Parent)
        clip = IntersectRect(clip, p->GetBoundsRect());
    if (const TRect own = GetClipRect(); !own.IsEmpty()) clip = IntersectRect(clip, own);
    if (clip.IsEmpty()) {
        Item->SetVisible(false);
        return;
    }
    // Maps the visible part back into movie pixels. With sw 320 and ZoomX 2 the destination is 640
    // wide; if dest.Left is 100 and the clip starts at 300, the view starts at (300 - 100) / 2 =
    // 100 and, with nothing cut on the right, ends at 320.
    const TRect view(NearestInt((clip.Left - dest.Left) / ZoomX), NearestInt((clip.Top - dest.Top) / ZoomY),
                     sw - NearestInt((dest.Right - clip.Right) / ZoomX),
                     sh - NearestInt((dest.Bottom - clip.Bottom) / ZoomY));
    if (view.IsEmpty()) {
        Item->SetVisible(false);
        return;
    }
    // Picture coordinates: the window's zoom is the presentation's business.
    Item->SetRect(clip, view);
    Item->SetVisible(true);
}

void TRukoVideo::SetSource(const std::string& s)
{
    // Setting the same name again keeps the item and state. A new name drops the picture, item and
    // frame surface and leaves the component Stopped.
    if (s == Playback.Source) return;
    Playback.Source = s;
    ClearPicture();
    RemoveItem();
    FrameSurface.reset();
    Playback.RunState = TRunState::Stopped;
}

void TRukoVideo::StartFadeIn()
{
    Playback.StartFadeIn(*Item, GetMappedVolume());
}

void TRukoVideo::CopyFrame()
{
    if (!Item || !FrameSurface) return;
    const uint32_t* frame = Item->GetFrame();
    const int32_t w = Item->GetSourceWidth(), h = Item->GetSourceHeight();
    // Copies only when the item has a frame of exactly the surface's size, row by row through
    // ScanLine at 4 bytes per pixel.
    if (!frame || w != FrameSurface->Width() || h != FrameSurface->Height()) return;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(FrameSurface->ScanLine(y), frame + static_cast<size_t>(y) * static_cast<size_t>(w),
                    static_cast<size_t>(w) * 4);
}

void TRukoVideo::SetRunState(TRunState r)
{
    // Any fade is dropped and the new state is stored before anything else, even when a branch
    // below returns early.
    Playback.DropFade();
    Playback.RunState = r;
    switch (r) {
    case TRunState::Running:
    case TRunState::Starting: {
        TVideoManager* videos = Host().VideoItems();
        // An existing item is kept as it is; without a video manager or the file, the state
        // changes but no item is made.
        if (Item || !videos || !MediaFileExists(Playback.Source)) return;
        Item = videos->Add(Playback.Source, !Overlay);
        Item->SetLoop(Playback.Repeat);
        const int32_t sw = Item->GetSourceWidth(), sh = Item->GetSourceHeight();
        // The surface is at least 1 × 1 at 32 bits and starts filled with 0. The picture shares
        // its store, so CopyFrame shows through Picture.
        FrameSurface = std::make_unique<TDIBX>(std::max(1, sw), std::max(1, sh), 32);
        FrameSurface->Fill(0);
        Picture.ShareStore(*FrameSurface);
        HasPicture = true;
        CopyFrame();
        SizeToMovie();
        if (Overlay && Visible) PlaceOverlay();
        Invalidate();
        Item->SetPan(Playback.Balance);
        if (r == TRunState::Running) {
            Item->SetVolume(GetMappedVolume());
            Item->Play();
            // Running plays at the mapped volume, pauses at once when either pause flag is set,
            // and seeks only to a stored position of 1 or more.
            if (!Running()) Item->Pause();
            if (Playback.Position >= 1) Item->SetPosition(Playback.Position);
        } else if (Running()) {
            StartFadeIn();
        }
        return;
    }
    case TRunState::Stopped:
        if (!Item) return;
        // Invalidated while the picture is still there, so the area it covered is repainted.
        Invalidate();
        RemoveItem();
        ClearPicture();
        FrameSurface.reset();
        Playback.Position = 0;
        return;
    case TRunState::Stopping:
        if (!Item) {
            // Stopping with no item deletes the component at once.
            Delete();
            return;
        }
        // The fade takes the item over; it is removed when the fade ends.
        Playback.StartFadeOut(*Item);
        // Item is cleared because the fade now holds it.
        Item = nullptr;
        return;
    default:
        return;
    }
}

void TRukoVideo::StartPlayback()
{
    Playback.Position = 0;
    Playback.Paused = false;
    SetRunState(TRunState::Starting);
    // SetRunState returns early when an item already exists, so the rewind and start below run in
    // both cases.
    if (!Item) return;
    // Drops any fade-in SetRunState just started. With a Delay the item is paused, silenced and
    // rewound before a new fade-in; otherwise it plays from 0 at the mapped volume.
    Playback.DropFade();
    if (Playback.Delay > 0) {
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
    // Only an unpaused item in a state ordered before Stopped is paused on entering and played
    // again on leaving.
    if (Item && Running() && Playback.RunState < TRunState::Stopped) Item->Pause();
}

void TRukoVideo::CabinetLeave()
{
    if (Item && Running() && Playback.RunState < TRunState::Stopped) Item->Play();
}

int TRukoVideo::Step()
{
    // Size is brought up to date before the base step runs.
    if (NeedsLayout) SizeToMovie();
    if (int result = TRukoCustomImage::Step()) return result;
    if (Item) {
        // Placed every step, as parents, scroll and clip may have moved.
        if (Overlay) PlaceOverlay();
        // Brings the picture up to the movie's clock.
        if (Item->NeedPaint() && !Overlay) {
            CopyFrame();
            Invalidate();
        }
        // Ended is cleared while the movie is short of its end or repeats. At the end, ReachEnd
        // decides between deleting the component, posting OnPlayEnd, or nothing.
        if (!Item->IsEnd() || Playback.Repeat) {
            Playback.Ended = false;
        } else {
            switch (Playback.ReachEnd()) {
            case TMediaPlayback::TEnd::Scrap:
                Delete();
                break;
            case TMediaPlayback::TEnd::Report:
                Post(Playback.OnPlayEnd, PR_ONPLAYEND);
                break;
            case TMediaPlayback::TEnd::None:
                break;
            }
        }
    }
    // While a fade is running, the component is invalidated and Step returns 1.
    if (Playback.StepFade()) {
        Invalidate();
        return 1;
    }
    return 0;
}

void TRukoVideo::SetRunningFlag(bool& flag, bool value)
{
    // Acts only when an item exists and the combined Running() value flips. Resuming in Starting
    // restarts the fade-in instead of playing.
    const bool was = Running();
    flag = value;
    if (!Item || Running() == was) return;
    if (!Running())
        Item->Pause();
    else if (Playback.RunState == TRunState::Starting)
        StartFadeIn();
    else
        Item->Play();
}

bool TRukoVideo::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_SOURCE:
        return t.SetStr(Playback.Source), true;
    case PR_REPEAT:
        return t.SetFlag(Playback.Repeat), true;
    case PR_PAUSED:
        return t.SetFlag(Playback.Paused), true;
    case PR_VOLUME:
        return t.SetInt(Playback.Volume), true;
    case PR_BALANCE:
        return t.SetInt(Playback.Balance), true;
    case PR_DELAY:
        return t.SetInt(Playback.Delay), true;
    case PR_INDEX:
        return t.SetInt(Item ? Item->GetPosition() : 0), true;
    case PR_COUNT:
        return t.SetInt(GetLength()), true;
    case PR_PLAYING: {
        // 64-bit arithmetic, so length - 1 cannot overflow. With length 1000, position 999 already
        // reads as not playing unless Repeat is set.
        const int64_t position = Item ? Item->GetPosition() : 0, length = Item ? Item->GetLength() : 0;
        return t.SetFlag(Running() && (Playback.Repeat || position < length - 1)), true;
    }
    case PR_AUTOSCRAP:
        return t.SetFlag(Playback.AutoScrap), true;
    case PR_ONPLAYEND:
        return t.SetStr(Playback.OnPlayEnd), true;
    case PR_ONIDLE:
        return t.SetStr(IdleCommand), true;
    case PR_REWINDONLOAD:
        return t.SetFlag(Playback.RewindOnLoad), true;
    case PR_MUTEONLOAD:
        return t.SetFlag(Playback.MuteOnLoad), true;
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
        Playback.Repeat = v.GetFlag();
        if (Item) {
            Item->SetLoop(Playback.Repeat);
            // Turning Repeat on while an unpaused movie sits at its last position rewinds it to 0.
            if (Playback.Repeat && !Playback.Paused &&
                int64_t{Item->GetPosition()} >= int64_t{Item->GetLength()} - 1)
                Item->SetPosition(0);
        }
        return true;
    case PR_PAUSED:
        return SetRunningFlag(Playback.Paused, v.GetFlag()), true;
    case PR_ANIPAUSED:
        return SetRunningFlag(AniPaused, v.GetFlag()), true;
    case PR_VOLUME:
        Playback.Volume = v.GetInt();
        if (Item) Item->SetVolume(GetMappedVolume());
        // A running fade-in is retargeted to the new volume; a fade-out keeps its target.
        if (Playback.Fade && !Playback.Fade->IsFadeOut()) Playback.Fade->To = GetMappedVolume();
        return true;
    case PR_BALANCE:
        Playback.Balance = std::clamp(v.GetInt(), -10000, 10000);
        if (Item) Item->SetPan(Playback.Balance);
        return true;
    case PR_DELAY:
        // Only stored here; StartPlayback reads it.
        return Playback.Delay = v.GetInt(), true;
    case PR_INDEX:
        Playback.Position = v.GetInt();
        if (Item) Item->SetPosition(Playback.Position);
        return true;
    case PR_AUTOSCRAP:
        return Playback.AutoScrap = v.GetFlag(), true;
    case PR_ONPLAYEND:
        return Playback.OnPlayEnd = v.GetStr(), true;
    case PR_ONIDLE:
        return IdleCommand = v.GetStr(), true;
    case PR_REWINDONLOAD:
        return Playback.RewindOnLoad = v.GetFlag(), true;
    case PR_MUTEONLOAD:
        return Playback.MuteOnLoad = v.GetFlag(), true;
    case PR_OVERLAY: {
        const bool overlay = v.GetFlag();
        if (overlay == Overlay) return true;
        Overlay = overlay;
        if (Item) {
            // The item is made again in the other mode, at the same place.
            const int32_t position = Item->GetPosition();
            // Stopped resets Playback.Position to 0, so the position is restored after it. The
            // item then comes back Running, whatever state it was in.
            SetRunState(TRunState::Stopped);
            Playback.Position = position;
            SetRunState(TRunState::Running);
        }
        return true;
    }
    default:
        return TRukoCustomImage::SetOwn(id, v);
    }
}

void TRukoVideo::SaveToStream(TKwBigStream& s) const
{
    TRukoCustomImage::SaveToStream(s);
    WriteStr(s, Playback.Source);
    WriteBool(s, Playback.Repeat);
    WriteBool(s, Playback.AutoScrap);
    WriteBool(s, Playback.Paused);
    WriteInt(s, Playback.Volume);
    WriteInt(s, Playback.Balance);
    WriteInt(s, Playback.Delay);
    // The live item position is saved, or 0 without an item; the run state goes as one byte.
    WriteInt(s, Item ? Item->GetPosition() : 0);
    WriteByte(s, static_cast<uint8_t>(Playback.RunState));
    WriteStr(s, Playback.OnPlayEnd);
    WriteStr(s, IdleCommand);
    WriteBool(s, Playback.RewindOnLoad);
    WriteBool(s, Overlay);
    WriteBool(s, Playback.MuteOnLoad);
}

void TRukoVideo::LoadFromStream(TKwBigStream& s, int32_t version)
{
    TRukoCustomImage::LoadFromStream(s, version);
    // Source, pause flag, delay, position and state go to loaded_ rather than being applied now.
    auto loaded = std::make_unique<TLoaded>();
    loaded->Source = ReadStr(s);
    Playback.Repeat = ReadBool(s);
    Playback.AutoScrap = ReadBool(s);
    loaded->Paused = ReadBool(s);
    Playback.Volume = ReadInt(s);
    Playback.Balance = std::clamp(ReadInt(s), -10000, 10000);
    loaded->Delay = ReadInt(s);
    loaded->Position = ReadInt(s);
    loaded->State = static_cast<TRunState>(ReadByte(s));
    Playback.OnPlayEnd = ReadStr(s);
    IdleCommand = ReadStr(s);
    // The && keeps older records from reading a field they lack. Records before version 112
    // default to overlay mode.
    Playback.RewindOnLoad = version > 107 && ReadBool(s);
    Overlay = version >= 112 ? ReadBool(s) : true;
    Playback.MuteOnLoad = version > 128 && ReadBool(s);
    loaded_ = std::move(loaded);
}

void TRukoVideo::AfterLoad()
{
    if (!loaded_) return;
    std::unique_ptr<TLoaded> loaded = std::move(loaded_);
    // Delay is held at 0, and the volume is zeroed under MuteOnLoad, before the source is set
    // again.
    Playback.Delay = 0;
    if (Playback.MuteOnLoad) Playback.Volume = 0;
    SetSource(loaded->Source);
    Playback.Position = Playback.RewindOnLoad ? 0 : loaded->Position;
    Playback.Paused = loaded->Paused;
    // A record saved while Stopping is first brought to Running, so the Stopping request below has
    // an item to hand to the fade-out.
    if (loaded->State == TRunState::Stopping) SetRunState(TRunState::Running);
    // The saved Delay returns only for the final state request.
    Playback.Delay = loaded->Delay;
    SetRunState(loaded->State);
}

} // namespace ruko
