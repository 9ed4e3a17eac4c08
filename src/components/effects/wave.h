#pragma once
// The wave effect (LT_WAVE): a container that ripples what its children draw by shifting each row
// sideways, the shift following a sine over the rows that runs on with time. The wave draws
// nothing itself.
#include "components/component.h"

#include <string>

namespace ruko {

class TRukoWave : public TRukoControl
{
  public:
    // The phase runs through this many values per turn (one short of 256, as it always has).
    static constexpr int32_t PhaseCount = 255;

    explicit TRukoWave(TRukoBaseList* owner);

    TDIBXWave WaveSurface;
    int32_t Amp = 10;
    int32_t WaveLen = 200;
    int32_t Phase = 0;
    int32_t PhaseRest = 0;
    int32_t Period = 2000;
    std::string IdleCommand;
    bool Paused = false;

    uint8_t GetCompoType() const override { return LT_WAVE; }
    bool IsPaused() const override { return Paused; }
    const std::string& OnIdle() const override { return IdleCommand; }

    void SetAmp(int32_t v);
    void SetWaveLen(int32_t v);
    void SetPeriod(int32_t v);
    // Recomputes the row offsets for the phase; true when one changed.
    bool UpdateOffsets();

    int Step() override;
    void Paint(TCustomDIBX& surface) override;
    void NotifyDirty(TRect& r) const override;
    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    // Gives the proxy one offset per row of the wave and the wave's drawn top as its origin.
    void FitSurface();
};

} // namespace ruko
