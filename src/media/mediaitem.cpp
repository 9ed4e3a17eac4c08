/*
 * Turns volume and pan attenuations into the mixer's 0..256 gains, keeps each manager's item list,
 * and suspends and resumes items through their SuspendMark. TOggWaveItem opens its file through
 * FileManager and OpenSoundDecoder and hands the decoder to the mixer as a TWavBuffer. It forwards
 * every control to that buffer, converting between milliseconds and buffer bytes or frames. The
 * global switches walk whichever of the three managers exist; movies take part only in suspend and
 * resume.
 */
#include "media/mediaitem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "archive/vrfiles.h"
#include "base/debugreport.h"
#include "base/error.h"
#include "base/text.h"
#include "media/decoder.h"
#include "media/videoitem.h"
#include "media/wavout.h"

namespace ruko {

TWmpManager* WmpMan = nullptr;
TOggManager* OggMan = nullptr;
TMidiManager* MidiMan = nullptr;

namespace {

int32_t FramesToMs(int64_t frames)
{
    // Adding half the rate before dividing rounds to the nearest ms. Negative counts become 0 and
    // huge counts stop at INT32_MAX.
    return static_cast<int32_t>(
        std::clamp<int64_t>((frames * 1000 + AudioRate / 2) / AudioRate, 0, INT32_MAX));
}

// 256 × 10^(v/2000): hundredths of a decibel as an amplitude.
int DecibelGain(int32_t attenuation)
{
    if (attenuation >= 0) return 256;
    if (attenuation <= -10000) return 0;
    // Example: -2000 gives 256 × 10^-1 = 25.6, rounded to 26. Values at 0 or above are held at
    // full gain.
    return static_cast<int>(std::lround(256.0 * std::pow(10.0, attenuation / 2000.0)));
}

} // namespace

int MixerGain(int32_t volume, TVolumeLaw law)
{
    if (law == TVolumeLaw::Decibels) return DecibelGain(volume);
    // Every volume below -5000 means silence. Example: -2500 gives (2500 × 256) / 5000 = 128. The
    // clamp holds positive volumes at 256.
    const int64_t v = std::max<int64_t>(volume, -5000);
    return static_cast<int>(std::clamp<int64_t>((v + 5000) * 256 / 5000, 0, 256));
}

void PanScales(int32_t pan, int& left, int& right)
{
    pan = std::clamp(pan, -10000, 10000);
    // Only the side away from the pan is attenuated: pan 2000 leaves right at 256 and sets left to
    // DecibelGain(-2000) = 26.
    left = pan > 0 ? DecibelGain(-pan) : 256;
    right = pan < 0 ? DecibelGain(pan) : 256;
}

// --- items and managers -----------------------------------------------------------------------

bool TDMediaItem::DeferWhileDisabled()
{
    if (Manager.Enabled) return false;
    // A looping item is marked so that ResumeAll starts it once the manager is enabled again. Any
    // other item is recorded as ended, so IsEnd reports true.
    if (GetLoop())
        SuspendMark = true;
    else
        endedWhileDisabled_ = true;
    return true;
}

TMediaManager::~TMediaManager() = default;

TDMediaItem* TMediaManager::Append(std::unique_ptr<TDMediaItem> item)
{
    items_.push_back(std::move(item));
    return items_.back().get();
}

void TMediaManager::Remove(TDMediaItem* item)
{
    auto it = std::find_if(items_.begin(), items_.end(), [&](auto& i) { return i.get() == item; });
    if (it == items_.end()) return;
    // Out of the list before it goes, so nothing its destructor calls finds it there.
    std::unique_ptr<TDMediaItem> gone = std::move(*it);
    items_.erase(it);
}

void TMediaManager::Clear()
{
    while (!items_.empty())
        Remove(items_.back().get());
}

void TMediaManager::SuspendAll()
{
    if (!Enabled || Suspended) return;
    for (auto& item : items_) {
        const bool playing = item->IsPlaying() && !item->IsPaused() && !item->IsEnd();
        if (playing) item->Pause();
        item->SuspendMark = playing; // after Pause, which forgets a mark
    }
    Suspended = true;
}

void TMediaManager::ResumeAll()
{
    if (!Enabled || !Suspended) return;
    Suspended = false;
    for (auto& item : items_)
        if (item->SuspendMark) {
            item->SuspendMark = false;
            item->Play();
        }
}

void TMediaManager::SetEnabled(bool enabled)
{
    if (!enabled) {
        // SuspendAll does nothing once Enabled is false, so it must run before the flag drops. On
        // the way back the flag must rise first, or ResumeAll would return at once.
        SuspendAll();
        Enabled = false;
    } else {
        Enabled = true;
        ResumeAll();
    }
}

namespace {

template <class F> void EachManager(F f)
{
    // Managers that are null are skipped. The order is Windows Media, Ogg, MIDI.
    for (TMediaManager* m : {static_cast<TMediaManager*>(WmpMan), static_cast<TMediaManager*>(OggMan),
                             static_cast<TMediaManager*>(MidiMan)})
        if (m) f(*m);
}

} // namespace

void SetMediaEnabled(bool enabled)
{
    EachManager([&](TMediaManager& m) { m.SetEnabled(enabled); });
}

// Movies pause and resume with the rest, but sound being off does not stop them.
void SuspendAllMedia()
{
    if (VideoMan) VideoMan->SuspendAll();
    EachManager([](TMediaManager& m) { m.SuspendAll(); });
}

void ResumeAllMedia()
{
    if (VideoMan) VideoMan->ResumeAll();
    EachManager([](TMediaManager& m) { m.ResumeAll(); });
}

bool MediaFileExists(const std::string& name)
{
    const bool found = FileManager && !name.empty() && FileManager->Exists(name);
    // Only missing files are reported, and names starting with "CD_" are left out of the debug
    // report.
    if (!found && !name.empty() && DebugReporting() && name.rfind("CD_", 0) != 0)
        DebugReport("file \"" + Cp932ToUtf8(name) + "\" not found");
    return found;
}

// --- sounds through the mixer -----------------------------------------------------------------

TOggWaveItem::TOggWaveItem(TMediaManager& manager, TWavOut* mixer, TVolumeLaw law, const std::string& name)
    : TDMediaItem(manager), mixer_(mixer), law_(law)
{
    // Without a mixer or file manager the item keeps no buffer, so it reports itself ended with
    // length 0.
    if (!mixer_ || !FileManager) return;
    try {
        buffer_ = mixer_->AddBuffer(OpenSoundDecoder(FileManager->OpenRange(name)));
    } catch (const ERukoError& e) {
        // The scenario goes on with a silent item that has already ended.
        std::fprintf(stderr, "%s\n", Cp932ToUtf8(e.what()).c_str());
        if (DebugReporting() && FileManager->Exists(name))
            DebugReport("sound \"" + Cp932ToUtf8(name) + "\" does not decode: " + Cp932ToUtf8(e.what()));
    }
}

TOggWaveItem::~TOggWaveItem()
{
    // The buffer is handed back to the mixer rather than deleted here.
    if (buffer_) mixer_->RemoveBuffer(buffer_);
}

bool TOggWaveItem::GetLoop() const
{
    return buffer_ && buffer_->Loop.load();
}

void TOggWaveItem::SetLoop(bool loop)
{
    if (buffer_) buffer_->Loop = loop;
}

int32_t TOggWaveItem::GetLoopStart() const
{
    // LoopStart is held in bytes; dividing by WavBytesPerFrame gives frames, which are then
    // converted to ms.
    return buffer_ ? FramesToMs(buffer_->LoopStart.load() / WavBytesPerFrame) : 0;
}

void TOggWaveItem::SetLoopStart(int32_t ms)
{
    // A negative ms becomes 0 before conversion to a byte offset.
    if (buffer_) buffer_->LoopStart = WavMsToBytes(std::max(ms, 0));
}

int32_t SetBufferPan(TWavBuffer* buffer, int32_t pan)
{
    // Clamped here as well as inside PanScales, so the value returned, and kept by the caller, is
    // the clamped one.
    pan = std::clamp(pan, -10000, 10000);
    int left, right;
    PanScales(pan, left, right);
    if (buffer) buffer->SetPanScales(left, right);
    return pan;
}

void SetBufferVolume(TWavBuffer* buffer, int32_t volume, TVolumeLaw law)
{
    if (buffer) buffer->SetVolume(MixerGain(volume, law));
}

void TOggWaveItem::SetPan(int32_t pan)
{
    pan_ = SetBufferPan(buffer_, pan);
}

void TOggWaveItem::SetVolume(int32_t volume)
{
    volume_ = volume;
    SetBufferVolume(buffer_, volume, law_);
}

int32_t TOggWaveItem::GetPosition() const
{
    return buffer_ ? FramesToMs(buffer_->GetPlayPos() / WavBytesPerFrame) : 0;
}

void TOggWaveItem::SetPosition(int32_t ms)
{
    // Moving the position revives an item that ended while sound was off, so IsEnd follows the
    // buffer again.
    endedWhileDisabled_ = false;
    if (buffer_) buffer_->SetReadPos(WavMsToBytes(std::max(ms, 0)));
}

int32_t TOggWaveItem::GetLength() const
{
    return buffer_ ? FramesToMs(buffer_->StreamSize() / WavBytesPerFrame) : 0;
}

bool TOggWaveItem::IsEnd() const
{
    return !buffer_ || endedWhileDisabled_ || buffer_->IsDone();
}

bool TOggWaveItem::IsPlaying() const
{
    return buffer_ && !endedWhileDisabled_ && buffer_->Started() && !buffer_->Paused() && !buffer_->IsDone();
}

void TOggWaveItem::Play()
{
    paused_ = false;
    // paused_ is cleared even when playing is deferred or there is no buffer.
    if (DeferWhileDisabled() || !buffer_) return;
    buffer_->Play();
}

void TOggWaveItem::Pause()
{
    // Paused by its owner: not to be resumed with the others.
    SuspendMark = false;
    paused_ = true;
    if (buffer_) buffer_->Pause();
}

TDMediaItem* TOggManager::Add(const std::string& name)
{
    return Append(std::make_unique<TOggWaveItem>(*this, mixer_, law_, name));
}

TDMediaItem* TWmpManager::Add(const std::string& name)
{
    return Append(std::make_unique<TWmpItem>(*this, mixer_, law_, name));
}

} // namespace ruko
