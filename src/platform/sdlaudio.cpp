/*
 * Plays the source through an SDL device whose callback pulls frames on SDL's audio thread. When
 * no device opens or the device is removed, the source goes to the clocked sink instead, and
 * AdvanceSink drives it from the main thread. While a device is open, source_ and devicePulled_
 * change only under SDL's device lock.
 */
#include "platform/sdlaudio.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ruko {

TSdlAudioOutput::TSdlAudioOutput(std::function<int64_t()> clock) : clock_(std::move(clock)) {}

TSdlAudioOutput::~TSdlAudioOutput()
{
    // The subsystem is quit only here when a device is open, since Open and DeviceRemoved quit it
    // themselves when they end without one.
    if (device_) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

bool TSdlAudioOutput::Open()
{
    // Only the first call tries to open a device; later calls report whether one is open.
    if (opened_) return device_ != 0;
    opened_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{};
        want.freq = AudioRate;
        want.format = AUDIO_S16SYS;
        want.channels = AudioChannels;
        want.samples = 1024;
        want.callback = &TSdlAudioOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware takes.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        // Keeps SDL's subsystem init and quit in pairs when no device opens.
        if (device_ == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (device_ == 0) {
        std::fprintf(stderr, "rukoplay: no audio device (%s); sounds play silently\n", SDL_GetError());
        // The sink gets the source before it starts, so it carries on from the clock's present
        // time.
        sink_.SetSource(source_);
        sink_.Start(clock_());
        return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    clockPaced_ = driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0);
    // Scratch space for the largest chunk PaceToClock drops at once.
    if (clockPaced_) dropped_.resize(static_cast<size_t>(AudioMaxPullFrames) * AudioChannels);
    // Taken just before unpausing, so pacing counts from when callbacks can begin.
    deviceStart_ = std::chrono::steady_clock::now();
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void TSdlAudioOutput::SetSource(TAudioSource* source)
{
    // The lock keeps the callback from pulling while the source is swapped.
    if (device_) SDL_LockAudioDevice(device_);
    source_ = source;
    sink_.SetSource(source);
    if (device_) SDL_UnlockAudioDevice(device_);
}

int64_t TSdlAudioOutput::FramesPulled() const
{
    // Without a device, the count is what the device pulled before it was lost plus what the sink
    // has pulled since.
    if (!device_) return devicePulled_ + sink_.FramesPulled();
    SDL_LockAudioDevice(device_);
    int64_t pulled = devicePulled_;
    SDL_UnlockAudioDevice(device_);
    return pulled;
}

void TSdlAudioOutput::SetCapture(const std::string& wavPath)
{
    sink_.SetCapture(wavPath);
}

void TSdlAudioOutput::AdvanceSink()
{
    // Does nothing while a device is open, since the callback pulls then.
    if (!device_) sink_.Advance(clock_());
}

void TSdlAudioOutput::DeviceRemoved(uint32_t device)
{
    if (device_ == 0 || device != device_) return;
    // Closing waits for a callback under way, which may wait for the source's lock: this thread
    // holds none of the source's locks, so the callback can finish and nothing deadlocks.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Zeroed so the destructor does not close the device again and pulling moves to the main
    // thread.
    device_ = 0;
    std::fprintf(stderr, "rukoplay: the audio device was lost; sound goes on silently\n");
    sink_.SetSource(source_);
    sink_.Start(clock_());
}

bool TSdlAudioOutput::PaceToClock(int frames)
{
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - deviceStart_)
            .count();
    // The frame the clock has reached; for example, 500000 µs elapsed gives half of AudioRate.
    const int64_t due = elapsed * AudioRate / 1000000;
    // A real device takes about a buffer ahead of what it plays; no more than that.
    if (devicePulled_ >= due + frames) return false;
    // The frames the clock passed while the driver slept too long were never heard.
    for (int64_t behind = due - devicePulled_ - frames; behind > 0;) {
        int n = static_cast<int>(std::min<int64_t>(behind, AudioMaxPullFrames));
        TClockedAudioSink::PullInto(source_, dropped_.data(), n, sink_.Capture());
        devicePulled_ += n;
        behind -= n;
    }
    return true;
}

void TSdlAudioOutput::Callback(void* self, uint8_t* stream, int bytes)
{
    auto& output = *static_cast<TSdlAudioOutput*>(self);
    auto* out = reinterpret_cast<int16_t*>(stream);
    int frames = bytes / (AudioChannels * static_cast<int>(sizeof(int16_t)));
    if (output.clockPaced_ && !output.PaceToClock(frames)) {
        std::memset(stream, 0, static_cast<size_t>(bytes));
        return;
    }
    while (frames > 0) {
        // Pulls in chunks of at most AudioMaxPullFrames.
        int n = frames < AudioMaxPullFrames ? frames : AudioMaxPullFrames;
        TClockedAudioSink::PullInto(output.source_, out, n, output.sink_.Capture());
        output.devicePulled_ += n;
        out += n * AudioChannels;
        frames -= n;
    }
}

} // namespace ruko
