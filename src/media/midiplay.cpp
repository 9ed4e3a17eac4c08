/*
 * Plays a Standard MIDI File through FluidSynth on the audio pull. Load reads the song and resets
 * the cursor. PlayFrom positions the cursor, replaying every non-note event on the way so the
 * channel state matches the target. RenderAdd, called for each pull, plays events as their frame
 * comes due and renders the synthesiser between them into the mix. One mutex guards the song,
 * cursor, controller tables and flags, which the main thread and the pull share. HasSoundFont
 * creates the synthesiser on first use; without one, events still reach OnSend but nothing is
 * heard.
 */
#include "media/midiplay.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace ruko {
namespace {

bool IsFile(const std::string& path)
{
    struct stat st
    {
    };
    // An empty path is never a file, and only regular files count, so a directory is skipped.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// FluidSynth speaks only when we report one of its errors.
void SilenceFluidSynth()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

constexpr uint8_t GmSystemOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};

} // namespace

std::string ChooseSoundFont(const std::string& given, const std::string& fromIni)
{
    // The first path that names an existing regular file wins: the one given, then the one from
    // the ini, then two system soundfonts. When none exists the result is an empty path.
    for (const std::string& path : {given, fromIni, std::string("/usr/share/sounds/sf2/default-GM.sf2"),
                                    std::string("/usr/share/sounds/sf2/TimGM6mb.sf2")})
        if (IsFile(path)) return path;
    return "";
}

TMidiPlayV::TMidiPlayV(const std::string& soundFontPath, bool warnWhenSilent)
    : soundFontPath_(soundFontPath), warnWhenSilent_(warnWhenSilent && soundFontPath.empty()),
      left_(AudioMaxPullFrames), right_(AudioMaxPullFrames)
{
    // Every controller of every channel starts at a 100% scale, which sends stored values
    // unchanged.
    for (auto& channel : scales_)
        channel.fill(100);
}

bool TMidiPlayV::HasSoundFont()
{
    // Only the main thread sets the synthesiser up; the pull sees it only once it is complete.
    if (soundFontTried_ || soundFontPath_.empty()) return soundFont_ >= 0;
    // Only one attempt is made; a failed load is not retried for later songs.
    soundFontTried_ = true;
    SilenceFluidSynth();
    fluid_settings_t* settings = new_fluid_settings();
    if (!settings) return false;
    fluid_settings_setnum(settings, "synth.sample-rate", AudioRate);
    fluid_settings_setint(settings, "synth.polyphony", 256);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    const int soundFont = synth ? fluid_synth_sfload(synth, soundFontPath_.c_str(), 1) : -1;
    if (soundFont < 0)
        std::fprintf(stderr, "rukoplay: the soundfont %s does not load; MIDI music plays silently\n",
                     soundFontPath_.c_str());
    // The lock is taken only for the assignment, so the slow soundfont load does not hold up the
    // pull.
    std::lock_guard guard(lock_);
    settings_ = settings;
    synth_ = synth;
    soundFont_ = soundFont;
    return soundFont_ >= 0;
}

int TMidiPlayV::ActiveVoices() const
{
    std::lock_guard guard(lock_);
    return synth_ ? fluid_synth_get_active_voice_count(synth_) : 0;
}

TMidiPlayV::~TMidiPlayV()
{
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
}

void TMidiPlayV::Load(std::span<const uint8_t> file)
{
    TMidiSong song = ReadSmf(file);
    // The new song is fully read before the lock is taken and the current song replaced.
    HasSoundFont();
    if (warnWhenSilent_) {
        warnWhenSilent_ = false;
        std::fprintf(stderr,
                     "rukoplay: no soundfont /usr/share/sounds/sf2/TimGM6mb.sf2 (give --soundfont FILE.sf2);"
                     " MIDI music plays silently\n");
    }
    std::lock_guard guard(lock_);
    // A playing song is silenced before its events are replaced; the new song stays stopped until
    // PlayFrom.
    if (enabled_) {
        enabled_ = false;
        AllNotesOff();
    }
    song_ = std::move(song);
    current_ = 0;
    frame_ = 0;
    // Controller 7 of each channel goes back to 127 for the new song, so SendController sends 127
    // × scale / 100 until the song changes it.
    for (auto& channel : controllers_)
        channel[7] = 127;
}

bool TMidiPlayV::OpenDevice(int)
{
    std::lock_guard guard(lock_);
    // The port index is ignored; opening only sets the flag. While the device is closed, SendShort
    // and SendLong drop everything.
    open_ = true;
    return true;
}

void TMidiPlayV::CloseDevice()
{
    std::lock_guard guard(lock_);
    if (!open_) return;
    if (enabled_) AllNotesOff();
    enabled_ = false;
    // The reset clears the synthesiser's state, but the controller table here keeps its values.
    if (synth_) fluid_synth_system_reset(synth_);
    open_ = false;
}

bool TMidiPlayV::IsOpen() const
{
    std::lock_guard guard(lock_);
    return open_;
}

void TMidiPlayV::GmReset()
{
    std::lock_guard guard(lock_);
    SendLong(GmSystemOn);
}

void TMidiPlayV::PlayFrom(int ms)
{
    std::lock_guard guard(lock_);
    enabled_ = false;
    const int count = static_cast<int>(song_.Events.size());
    // The first event at or after ms, so nothing that already sounded before ms sounds again;
    // past the song, its start.
    auto next = std::lower_bound(song_.Events.begin(), song_.Events.end(), ms,
                                 [](const TMidiMsgEvent& e, int t) { return e.Time < t; });
    const bool within = next != song_.Events.end();
    // Example: with events at 0, 500 and 1000 ms, ms = 700 gives target 2. A ms past the last
    // event gives target 0.
    const int target = within ? static_cast<int>(next - song_.Events.begin()) : 0;
    // Going back means replaying from the start, because events already sent cannot be undone.
    // Going forward continues from the current event.
    if (target < current_) {
        AllNotesOff();
        current_ = 0;
        frame_ = 0;
    } else if (target > current_) {
        AllNotesOff();
    }
    // Chasing: every event on the way but the notes, so programs and controllers are as the song
    // left them at the target.
    while (current_ < target && current_ < count) {
        const TMidiMsgEvent& e = song_.Events[static_cast<size_t>(current_)];
        frame_ = FrameOf(e.Time);
        if (e.Kind != TMidiKind::NoteOn && e.Kind != TMidiKind::NoteOff) PlayEvent(e);
        ++current_;
    }
    // Play on from the position asked for, not from the chased event's time.
    if (within) frame_ = std::max(frame_, FrameOf(ms));
    enabled_ = true;
}

void TMidiPlayV::Stop()
{
    std::lock_guard guard(lock_);
    if (!enabled_) return;
    enabled_ = false;
    AllNotesOff();
}

bool TMidiPlayV::IsPlaying() const
{
    std::lock_guard guard(lock_);
    return enabled_;
}

bool TMidiPlayV::IsEnd() const
{
    std::lock_guard guard(lock_);
    // The last event marks the end and is never played, so reaching it counts as the end. A
    // looping song never ends, and an empty song is at its end at once.
    return !loop_ && current_ >= static_cast<int>(song_.Events.size()) - 1;
}

int TMidiPlayV::GetPosition() const
{
    std::lock_guard guard(lock_);
    // frame_ counts output frames at AudioRate; the result is truncated to whole ms.
    return static_cast<int>(frame_ * 1000 / AudioRate);
}

bool TMidiPlayV::GetLoop() const
{
    std::lock_guard guard(lock_);
    return loop_;
}

void TMidiPlayV::SetLoop(bool loop)
{
    std::lock_guard guard(lock_);
    loop_ = loop;
}

int TMidiPlayV::Length() const
{
    std::lock_guard guard(lock_);
    return song_.Length;
}

void TMidiPlayV::SetControllerScale(int controller, int percent)
{
    // Controllers outside 0..127 are ignored. The percent is not bounded here, but the value sent
    // is clamped to 0..127.
    if (controller < 0 || controller > 127) return;
    std::lock_guard guard(lock_);
    for (int ch = 0; ch < 16; ++ch) {
        scales_[ch][controller] = percent;
        // While playing, the rescaled value goes out at once on every channel.
        if (enabled_) SendController(ch, controller);
    }
}

void TMidiPlayV::SendController(int channel, int controller)
{
    // Example: a stored 100 at 50% sends 50; at 200% it would be 200, which is clamped to 127.
    const int64_t scaled = int64_t{controllers_[channel][controller]} * scales_[channel][controller] / 100;
    const uint8_t bytes[3] = {static_cast<uint8_t>(0xB0 + channel), static_cast<uint8_t>(controller),
                              static_cast<uint8_t>(std::clamp<int64_t>(scaled, 0, 127))};
    SendShort(bytes);
}

void TMidiPlayV::AllNotesOff()
{
    // Sustain off as well: all-notes-off leaves pedalled notes sounding.
    for (int ch = 0; ch < 16; ++ch) {
        const uint8_t sustain[3] = {static_cast<uint8_t>(0xB0 + ch), 0x40, 0x00};
        const uint8_t notesOff[3] = {static_cast<uint8_t>(0xB0 + ch), 0x7B, 0x00};
        SendShort(sustain);
        SendShort(notesOff);
    }
}

void TMidiPlayV::PlayEvent(const TMidiMsgEvent& e)
{
    auto d = song_.Data(e);
    if (e.Class == TMidiClass::Channel) {
        if (e.Kind == TMidiKind::ControlChange) {
            const int ch = d[0] & 0x0F;
            // The unscaled value is stored so that a later scale change can recompute what is
            // sent.
            controllers_[ch][d[1]] = d[2];
            SendController(ch, d[1]);
        } else {
            SendShort(d);
        }
    } else if (e.Class == TMidiClass::SysEx) {
        SendLong(d);
    }
}

void TMidiPlayV::SendShort(std::span<const uint8_t> d)
{
    if (!open_ || d.empty()) return;
    // OnSend sees every message, with the frame it falls on, even when no synthesiser is loaded.
    if (OnSend) OnSend(frame_, d);
    if (!synth_) return;
    const int ch = d[0] & 0x0F;
    const int a = d.size() > 1 ? d[1] : 0, b = d.size() > 2 ? d[2] : 0;
    switch (d[0] & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth_, ch, a);
        break;
    case 0x90:
        // A note-on with velocity 0 is treated as a note-off.
        if (b == 0)
            fluid_synth_noteoff(synth_, ch, a);
        else
            fluid_synth_noteon(synth_, ch, a, b);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth_, ch, a, b);
        break;
    case 0xB0:
        fluid_synth_cc(synth_, ch, a, b);
        break;
    case 0xC0:
        fluid_synth_program_change(synth_, ch, a);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth_, ch, a);
        break;
    case 0xE0:
        // The two 7-bit data bytes form the 14-bit bend value, low byte first.
        fluid_synth_pitch_bend(synth_, ch, a | (b << 7));
        break;
    }
}

void TMidiPlayV::SendLong(std::span<const uint8_t> d)
{
    if (!open_ || d.empty()) return;
    if (OnSend) OnSend(frame_, d);
    if (!synth_) return;
    // FluidSynth takes the bytes between F0 and F7.
    size_t first = d[0] == 0xF0 || d[0] == 0xF7 ? 1 : 0;
    size_t last = d.size();
    if (last > first && d[last - 1] == 0xF7) --last;
    if (last <= first) return;
    fluid_synth_sysex(synth_, reinterpret_cast<const char*>(d.data() + first), static_cast<int>(last - first),
                      nullptr, nullptr, nullptr, 0);
}

void TMidiPlayV::Render(int32_t* mix, int frames)
{
    if (!synth_ || soundFont_ < 0 || frames <= 0) return;
    // Voices are counted before rendering. With none active and the previous block all zeros,
    // synthesis is skipped.
    const bool silent = fluid_synth_get_active_voice_count(synth_) == 0;
    if (silent && quiet_) return;
    fluid_synth_write_float(synth_, frames, left_.data(), 0, 1, right_.data(), 0, 1);
    bool heard = false;
    for (int i = 0; i < frames; ++i) {
        // Each sample is clipped to ±1, scaled to the 16-bit range, then added to the 32-bit mix.
        const auto l = static_cast<int32_t>(std::lrint(std::clamp(left_[i], -1.0f, 1.0f) * 32767.0f));
        const auto r = static_cast<int32_t>(std::lrint(std::clamp(right_[i], -1.0f, 1.0f) * 32767.0f));
        mix[2 * i] += l;
        mix[2 * i + 1] += r;
        heard |= (l | r) != 0;
    }
    // quiet_ is set only when no voice was active and the block came out all zeros. At least one
    // block is rendered after the last voice stops, before rendering is skipped.
    quiet_ = silent && !heard;
}

void TMidiPlayV::RenderAdd(int32_t* mix, int frames)
{
    std::lock_guard guard(lock_);
    // The pull may not ask for more frames than the float buffers hold.
    frames = std::clamp(frames, 0, AudioMaxPullFrames);
    const int count = static_cast<int>(song_.Events.size());
    int done = 0;
    while (done < frames) {
        // A song of no length cannot loop: it would spin here.
        const bool loops = loop_ && count > 0 && song_.Events.back().Time > song_.Events.front().Time;
        // A stopped, empty or finished song still renders, so notes already sounding die away.
        if (!enabled_ || count == 0 || (current_ >= count - 1 && !loops)) {
            Render(mix + 2 * done, frames - done);
            break;
        }
        const int64_t now = frame_;
        const TMidiMsgEvent& e = song_.Events[static_cast<size_t>(current_)];
        const int64_t at = FrameOf(e.Time);
        // Every event due at or before the current frame is played before any audio is rendered,
        // so events land on their exact frame.
        if (at <= now) {
            if (current_ < count - 1) {
                PlayEvent(e);
                ++current_;
            } else {
                // The last event, the end of the song, is never played: a loop starts again there.
                AllNotesOff();
                current_ = 0;
                // The loop restarts at the first event's time, not at frame 0.
                frame_ = FrameOf(song_.Events.front().Time);
            }
            continue;
        }
        // Renders up to the next event or the end of the request, whichever comes first.
        const int step = static_cast<int>(std::min<int64_t>(at - now, frames - done));
        Render(mix + 2 * done, step);
        done += step;
        frame_ += step;
    }
}

} // namespace ruko
