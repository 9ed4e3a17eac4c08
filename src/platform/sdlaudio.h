#pragma once
// The SDL audio output: one device pulling 44100 Hz s16 stereo in ~1024-frame callbacks, or the
// clocked sink when no device opens.
//
// A driver with no hardware behind it ("dummy", "disk") calls back after sleeping about a
// buffer's time, so on a busy machine it pulls slower than time passes (and a little faster on an
// idle one): the positions of sounds, which count pulled frames, would drift from the clock. Such
// a device is paced by the steady clock instead: it drops the frames the clock has passed and
// gives silence while it is a buffer ahead.
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio.h"

namespace ruko {

// `clock` is the platform's clock in ms; the sink follows it when no device opens. Call
// AdvanceSink from the platform's Wait.
class TSdlAudioOutput final : public TAudioOutput
{
  public:
    explicit TSdlAudioOutput(std::function<int64_t()> clock);
    ~TSdlAudioOutput() override;

    bool Open() override;
    bool IsOpen() const override { return device_ != 0 || sink_.IsStarted(); }
    bool PullsOnMainThread() const override { return device_ == 0; }
    void SetSource(TAudioSource* source) override;
    int64_t FramesPulled() const override;
    void SetCapture(const std::string& wavPath) override;

    void AdvanceSink();
    // The device SDL reported removed: ours goes over to the sink, which carries on from the
    // clock's present time. Call on the main thread, outside any lock the source takes.
    void DeviceRemoved(uint32_t device);
    uint32_t Device() const { return device_; }
    // True for a device of a driver without hardware, paced by the steady clock.
    bool ClockPaced() const { return clockPaced_; }

  private:
    static void Callback(void* self, uint8_t* stream, int bytes);
    // Pulls into the device's buffer; false when the device is a buffer ahead of the clock.
    bool PaceToClock(int frames);

    std::function<int64_t()> clock_;
    TClockedAudioSink sink_; // also holds the capture file for both paths
    uint32_t device_ = 0;
    bool opened_ = false;
    TAudioSource* source_ = nullptr;
    // Written by the device thread under SDL's device lock; kept, and added to the sink's count,
    // once the device is gone.
    int64_t devicePulled_ = 0;
    bool clockPaced_ = false;
    std::chrono::steady_clock::time_point deviceStart_;
    std::vector<int16_t> dropped_; // the frames a paced device drops, never heard
};

} // namespace ruko
