/*
 * Implements the sound component on top of TMediaPlayback. The media item is created lazily when
 * the run-state becomes Running or Starting, from the manager chosen by the source's extension. It
 * is removed when the source changes, when the sound stops or when the component goes. Stopping
 * fades the item out under a fresh system name, and Step handles the end, repeat and the fade each
 * frame. Loading keeps the values it reads in loaded_ until AfterLoad applies them through
 * SetSource and SetRunState.
 */
#include "components/sound.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/globals.h"
#include "base/text.h"
#include "components/baselist.h"
#include "io/fields.h"
#include "media/mediaitem.h"

namespace ruko {

TMediaManager* ManagerForSource(TComponentHost& host, const std::string& source)
{
    std::string ext;
    // Only the text after the last dot counts, case-insensitively, so "bgm.OGG" goes to the Ogg
    // manager. A name without a dot, or with another extension, gets no manager.
    if (size_t dot = source.rfind('.'); dot != std::string::npos) ext = LowerCaseText(source.substr(dot));
    if (ext == ".mid" || ext == ".sgt") return host.MidiItems();
    if (ext == ".wma" || ext == ".asf" || ext == ".wmv") return host.WmpItems();
    if (ext == ".ogg" || ext == ".wav") return host.OggItems();
    return nullptr;
}

// --- the sound ---------------------------------------------------------------------------------

TRukoSound::~TRukoSound()
{
    if (!Item) return;
    Item->SetVolume(-10000);
    Playback.DropFade();
    RemoveItem();
}

void TRukoSound::RemoveItem()
{
    if (!Item) return;
    TDMediaItem* item = Item;
    // Item is cleared before the removal, so the rest of this component sees no item from here on.
    Item = nullptr;
    Playback.DropFade();
    item->Manager.Remove(item);
}

int32_t TRukoSound::GetMappedVolume() const
{
    return MappedVolume(Playback.Volume, Item && Item->IsMidi());
}

int32_t TRukoSound::GetLength() const
{
    if (Item) return Item->GetLength();
    // Without an item, the length is measured only for an existing file with a known extension;
    // otherwise it is 0.
    if (!MediaFileExists(Playback.Source)) return 0;
    TMediaManager* manager = ManagerForSource(Host(), Playback.Source);
    if (!manager) return 0;
    // Measured on an item of its own, which goes again at once.
    TDMediaItem* probe = manager->Add(Playback.Source);
    const int32_t length = probe->GetLength();
    manager->Remove(probe);
    return length;
}

void TRukoSound::SetSource(const std::string& s)
{
    // Setting the same source changes nothing, so a playing sound is not interrupted.
    if (s == Playback.Source) return;
    // A new source drops the old item and resets the run-state, pause, position and end, but does
    // not start playing.
    RemoveItem();
    Playback.Source = s;
    Playback.RunState = TRunState::Stopped;
    Playback.Paused = false;
    Playback.Position = 0;
    Playback.Ended = false;
}

void TRukoSound::StartFadeIn()
{
    Playback.StartFadeIn(*Item, GetMappedVolume());
}

void TRukoSound::SetRunState(TRunState r)
{
    Playback.DropFade();
    Playback.Ended = false;
    TrackSkipped = false;
    // Fading in over no time is starting at once.
    Playback.RunState = r == TRunState::Starting && Playback.Delay <= 0 ? TRunState::Running : r;
    switch (Playback.RunState) {
    case TRunState::Running:
    case TRunState::Starting: {
        // An item already present is kept playing; only its fade was dropped and the state set.
        if (Item) return;
        // A missing file that is not a CD_ name cannot play. An auto-scrap sound deletes itself,
        // while others stay without an item.
        if (!MediaFileExists(Playback.Source) && Playback.Source.rfind("CD_", 0) != 0) {
            if (Playback.AutoScrap) Delete();
            return;
        }
        TMediaManager* manager = ManagerForSource(Host(), Playback.Source);
        if (!manager && Playback.Source.rfind("CD_", 0) == 0) {
            // Titles wait for their music to end; a track nobody can play ends at once.
            static bool noted = false;
            // std::exchange makes the message print once per process, however many CD tracks are
            // skipped.
            if (!std::exchange(noted, true))
                std::fprintf(stderr, "rukoplay: %s: CD audio is not available; the track is skipped\n",
                             Cp932ToUtf8(Playback.Source).c_str());
            // Step reports the skipped track's end on the next frame; a paused track is not
            // marked.
            TrackSkipped = !Playback.Paused;
            return;
        }
        if (!manager) return;
        Item = manager->Add(Playback.Source);
        Item->SetPan(Playback.Balance);
        if (Playback.Position > 0) Item->SetPosition(Playback.Position);
        Item->SetLoop(Playback.Repeat);
        Item->SetLoopStart(RepeatPos);
        if (Playback.RunState == TRunState::Running) {
            Item->SetVolume(GetMappedVolume());
            if (Playback.Paused)
                Item->Pause();
            else
                Item->Play();
            if (Playback.Position > 0) Item->SetPosition(Playback.Position);
        } else if (!Playback.Paused) {
            StartFadeIn();
        }
        return;
    }
    case TRunState::Stopped:
        if (!Item) return;
        RemoveItem();
        // Stopping at once removes the item, rewinds and deletes the component; a sound with no
        // item only changes state.
        Playback.Position = 0;
        Delete();
        return;
    case TRunState::Stopping:
        if (!Item) {
            Delete();
            return;
        }
        // StepFade reports when this fade-out finishes, and Step then returns 1 so the component
        // goes.
        Playback.StartFadeOut(*Item);
        // A system name frees the name at once; the counter keeps two fade-outs of one name apart.
        if (Owner)
            SetName(Owner->MakeUniqueName(std::string(1, SOH) + "SCRAP_" + Name + "_"));
        else
            SetName(std::string(1, SOH) + "SCRAP_" + Name);
        return;
    default:
        return;
    }
}

void TRukoSound::StartPlayback()
{
    Playback.Position = 0;
    Playback.Paused = false;
    Playback.Ended = false;
    // SetRunState may create the item itself. If an item was already present, it only dropped the
    // fade, so the item is rewound and restarted here.
    SetRunState(TRunState::Starting);
    if (!Item) return;
    Playback.DropFade();
    if (Playback.Delay <= 0) {
        Item->SetVolume(GetMappedVolume());
        Item->SetPosition(0);
        if (!Item->IsPlaying()) Item->Play();
    } else {
        // With a fade time the item is paused, silenced and rewound before the fade-in, whose
        // first step starts it playing.
        Item->Pause();
        Item->SetVolume(-10000);
        Item->SetPosition(0);
        StartFadeIn();
    }
}

void TRukoSound::ApplyPause()
{
    if (!Item) return;
    // Either pause flag silences the item. A sound still in Starting begins a fresh fade-in from
    // silence once both flags clear.
    if (Playback.Paused || AniPaused) {
        Item->Pause();
        Item->SetVolume(-10000);
    } else if (Playback.RunState == TRunState::Starting) {
        StartFadeIn();
    } else {
        Item->SetVolume(GetMappedVolume());
        Item->Play();
    }
}

int TRukoSound::Step()
{
    // A skipped CD track ends as a played one does, unless it repeats.
    bool atEnd = std::exchange(TrackSkipped, false) && !Playback.Repeat;
    // A repeating item is rewound here when it reports its end, so it never reaches ReachEnd.
    if (Item && Item->IsEnd()) {
        if (Playback.Repeat)
            Item->SetPosition(0);
        else
            atEnd = true;
    }
    if (atEnd) {
        // ReachEnd answers once per end, so the handler is posted once even while the item keeps
        // reporting IsEnd.
        switch (Playback.ReachEnd()) {
        case TMediaPlayback::TEnd::Scrap:
            return 1;
        case TMediaPlayback::TEnd::Report:
            Post(Playback.OnPlayEnd, PR_ONPLAYEND);
            break;
        case TMediaPlayback::TEnd::None:
            break;
        }
    }
    // Returning 1 ends the component, both after auto-scrap and after a finished fade-out.
    return Playback.StepFade() ? 1 : 0;
}

bool TRukoSound::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_SOURCE:
        return t.SetStr(Playback.Source), true;
    case PR_REPEAT:
        return t.SetFlag(Playback.Repeat), true;
    case PR_REPEATPOS:
        return t.SetInt(RepeatPos), true;
    // PR_ANIPAUSED is only written: reading it answers the table's absent value.
    case PR_PAUSED:
        return t.SetFlag(Playback.Paused), true;
    case PR_VOLUME:
        return t.SetInt(Playback.Volume), true;
    case PR_BALANCE:
        return t.SetInt(Playback.Balance), true;
    case PR_DELAY:
        return t.SetInt(Playback.Delay), true;
    case PR_INDEX:
        // PR_INDEX reads the item's live position, not Playback.Position; with no item it reads 0.
        return t.SetInt(Item ? Item->GetPosition() : 0), true;
    case PR_COUNT:
        return t.SetInt(GetLength()), true;
    case PR_PLAYING:
        return t.SetFlag(Item && Item->IsPlaying()), true;
    case PR_AUTOSCRAP:
        return t.SetFlag(Playback.AutoScrap), true;
    case PR_ONPLAYEND:
        return t.SetStr(Playback.OnPlayEnd), true;
    case PR_REWINDONLOAD:
        return t.SetFlag(Playback.RewindOnLoad), true;
    case PR_MUTEONLOAD:
        return t.SetFlag(Playback.MuteOnLoad), true;
    default:
        return TRukoComponent::GetOwn(id, t);
    }
}

bool TRukoSound::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_SOURCE:
        return SetSource(v.GetStr()), true;
    case PR_REPEAT:
        Playback.Repeat = v.GetFlag();
        if (Item) {
            Item->SetLoop(Playback.Repeat);
            // Turning repeat on at the last millisecond of a finished, unpaused item rewinds it
            // and clears the end report, so it loops again.
            if (Playback.Repeat && !Playback.Paused &&
                int64_t{Item->GetPosition()} >= int64_t{Item->GetLength()} - 1) {
                Item->SetPosition(0);
                Playback.Ended = false;
            }
        }
        return true;
    case PR_REPEATPOS:
        RepeatPos = v.GetInt();
        if (Item) Item->SetLoopStart(RepeatPos);
        return true;
    case PR_PAUSED:
    case PR_ANIPAUSED: {
        bool& flag = id == PR_PAUSED ? Playback.Paused : AniPaused;
        const bool value = v.GetFlag();
        // Only a change is applied, so setting the same flag again does not restart a fade-in.
        if (value != flag) {
            flag = value;
            ApplyPause();
        }
        return true;
    }
    case PR_VOLUME:
        Playback.Volume = v.GetInt();
        if (Item) Item->SetVolume(GetMappedVolume());
        return true;
    case PR_BALANCE:
        // Balance is clamped to -10000..10000 before it reaches the item, so 12000 is stored as
        // 10000.
        Playback.Balance = std::clamp(v.GetInt(), -10000, 10000);
        if (Item) Item->SetPan(Playback.Balance);
        return true;
    case PR_DELAY:
        // The fade time is read only when the next fade starts.
        return Playback.Delay = v.GetInt(), true;
    case PR_INDEX:
        Playback.Position = v.GetInt();
        if (Item) {
            Item->SetPosition(Playback.Position);
            Playback.Ended = false;
            // Seeking also resumes an unpaused item that had stopped playing, such as one at its
            // end.
            if (!Playback.Paused && !Item->IsPlaying()) Item->Play();
        }
        return true;
    case PR_AUTOSCRAP:
        return Playback.AutoScrap = v.GetFlag(), true;
    case PR_ONPLAYEND:
        return Playback.OnPlayEnd = v.GetStr(), true;
    case PR_REWINDONLOAD:
        return Playback.RewindOnLoad = v.GetFlag(), true;
    case PR_MUTEONLOAD:
        return Playback.MuteOnLoad = v.GetFlag(), true;
    default:
        return TRukoComponent::SetOwn(id, v);
    }
}

void TRukoSound::SaveToStream(TKwBigStream& s) const
{
    TRukoComponent::SaveToStream(s);
    WriteStr(s, Playback.Source);
    WriteBool(s, Playback.Repeat);
    WriteBool(s, Playback.AutoScrap);
    WriteBool(s, Playback.Paused);
    WriteBool(s, AniPaused);
    WriteBool(s, Playback.Ended);
    WriteInt(s, Playback.Volume);
    WriteInt(s, Playback.Balance);
    WriteInt(s, Playback.Delay);
    WriteInt(s, Item ? Item->GetPosition() : 0);
    // Short effects are not restarted by loading.
    TRunState state = Playback.RunState;
    // A non-repeating sound of at most 2999 ms that is running or starting is saved as stopped, so
    // loading does not replay it. A length of 0, as for a missing file, counts as short.
    if (!Playback.Repeat && (state == TRunState::Running || state == TRunState::Starting) &&
        GetLength() <= 2999)
        state = TRunState::Stopped;
    WriteByte(s, static_cast<uint8_t>(state));
    WriteStr(s, Playback.OnPlayEnd);
    WriteBool(s, Playback.RewindOnLoad);
    WriteBool(s, Playback.MuteOnLoad);
    WriteInt(s, RepeatPos);
}

void TRukoSound::LoadFromStream(TKwBigStream& s, int32_t version)
{
    TRukoComponent::LoadFromStream(s, version);
    // The values that drive playback are held until AfterLoad, which applies them through
    // SetSource and SetRunState.
    auto loaded = std::make_unique<TLoaded>();
    loaded->Source = ReadStr(s);
    Playback.Repeat = ReadBool(s);
    Playback.AutoScrap = ReadBool(s);
    loaded->Paused = ReadBool(s);
    loaded->AniPaused = ReadBool(s);
    loaded->Ended = ReadBool(s);
    Playback.Volume = ReadInt(s);
    Playback.Balance = std::clamp(ReadInt(s), -10000, 10000);
    loaded->Delay = ReadInt(s);
    loaded->Position = ReadInt(s);
    loaded->State = static_cast<TRunState>(ReadByte(s));
    Playback.OnPlayEnd = ReadStr(s);
    // Fields added in later stream versions read as false or 0 from older streams: RewindOnLoad
    // from version 108, MuteOnLoad from 129 and RepeatPos from 138.
    Playback.RewindOnLoad = version > 107 && ReadBool(s);
    Playback.MuteOnLoad = version > 128 && ReadBool(s);
    RepeatPos = version > 137 ? ReadInt(s) : 0;
    loaded_ = std::move(loaded);
}

void TRukoSound::AfterLoad()
{
    if (!loaded_) return;
    std::unique_ptr<TLoaded> loaded = std::move(loaded_);
    // A volume of 0 maps to -10000 for every kind of item, so the sound loads silent.
    if (Playback.MuteOnLoad) Playback.Volume = 0;
    SetSource(loaded->Source);
    Playback.Position = Playback.RewindOnLoad ? 0 : loaded->Position;
    Playback.Paused = loaded->Paused;
    AniPaused = loaded->AniPaused;
    Playback.Ended = loaded->Ended;
    // Delay is zeroed so the loaded sound starts at once instead of fading in; the saved value is
    // restored before the final state is set.
    Playback.Delay = 0;
    // A sound saved mid fade-out is first made to play, so the Stopping state set below has an
    // item to fade out over the saved Delay.
    if (loaded->State == TRunState::Stopping) SetRunState(TRunState::Running);
    Playback.Delay = loaded->Delay;
    // A sound whose end was already reported keeps its saved state without an item, so it neither
    // replays nor reports again.
    if (Playback.Ended)
        Playback.RunState = loaded->State;
    else
        SetRunState(loaded->State);
    // The pause flags are applied last, once the item exists, so a loaded paused sound is paused
    // and silent.
    if (Playback.Paused || AniPaused) ApplyPause();
}

} // namespace ruko
