#pragma once
// The gauge (LT_GAUGE): a value between a minimum and a maximum shown as the length of a bar. A
// rise grows the bar over time; a loss shows the new bar at once and keeps the lost part as a
// trail that starts to shrink after a delay. The picture holds two cells side by side: the bar
// (left) and the trail (right), each repeated along the bar.
#include "components/slider.h"

namespace ruko {

class TRukoGauge : public TRukoControl
{
  public:
    explicit TRukoGauge(TRukoBaseList* owner) : TRukoControl(owner) {}

    static constexpr int32_t PhaseIdle = 0, PhaseShrinking = 100, PhaseGrowing = 200;

    std::string Source;
    int32_t Min = 0, Max = 0, Value = 0;
    int32_t Alpha = 255;
    bool Paused = false;
    uint8_t Orientation = OT_HORIZONTAL;
    int32_t Duration = 0; // ms the bar takes over the whole range
    int32_t Delay = 0;    // ms before a loss starts to shrink
    TCachedPicture Image;
    int32_t BarWidth = 0, BarHeight = 0;
    int32_t Shown = 0; // the value the bar shows
    int32_t Lag = 0;   // the trailing part
    int32_t Phase = PhaseIdle;
    double LagValue = 0;
    int32_t DelayLeft = 0;
    bool Reverse = false;
    std::string IdleCommand;
    int32_t BarSize = 0;

    uint8_t GetCompoType() const override { return LT_GAUGE; }
    bool IsPaused() const override { return Paused; }
    const std::string& OnIdle() const override { return IdleCommand; }

    // PR_VALUE: Value inside [Min, Max]; Min when Max < Min.
    int32_t GetValue() const;
    void SetSource(const std::string& name);
    void SetOrientation(uint8_t v);
    void SetBarSize(int32_t v);
    void SetMin(int32_t v);
    void SetMax(int32_t v);
    void SetValue(int32_t v);

    int Step() override;
    void Paint(TCustomDIBX& surface) override;

    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    // The bar size from the picture and BarSize; the gauge takes it as its size.
    void Resize();
    void Finish();
    // Paints cell `cell` over `length` pixels starting `from` pixels from the start end.
    void PaintSegment(TCustomDIBX& surface, int cell, int64_t from, int64_t length) const;
};

} // namespace ruko
