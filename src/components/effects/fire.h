#pragma once
// The fire effect (LT_FIRE): a rising-flame simulation in an 8-bit buffer, burnt 25 times a
// second and drawn added onto the screen through the fire palette. Its size follows the buffer
// (OrigWidth, OrigHeight) and the zoom factors; Width and Height cannot be set.
#include "components/component.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ruko {

// The fire palette as 32-bit pixel values (0x00RRGGBB), by buffer value.
const std::array<uint32_t, 256>& FirePalette32();

class TRukoFire : public TRukoControl
{
  public:
    // Buffer sides beyond this are cut to it (a script's size would otherwise allocate freely).
    static constexpr int32_t MaxSide = 4096;
    // Buffer values up to this are transparent.
    static constexpr uint8_t Transparent = 16;

    explicit TRukoFire(TRukoBaseList* owner);

    int32_t Power = 1;
    int32_t OrigWidth = 0, OrigHeight = 0;
    Extended ZoomX = 1, ZoomY = 1;
    TDIBX Buffer;
    std::vector<uint8_t> Noise;
    std::vector<int32_t> RowCycle, ColumnCycle;
    std::array<uint8_t, 256> Clamp{};
    std::array<uint8_t, 1024> Decay{};
    double Divisor = 0;
    int32_t ColumnPhase = 0, RowPhase = 0;
    std::string IdleCommand;
    bool Paused = false;
    int32_t Elapsed = 0;
    bool Ready = false;

    uint8_t GetCompoType() const override { return LT_FIRE; }
    bool IsPaused() const override { return Paused; }
    const std::string& OnIdle() const override { return IdleCommand; }
    int32_t GetZoomX() const override;
    int32_t GetZoomY() const override;

    // p is stored within 0..255, but the divisor is computed from p as given.
    void SetPower(int32_t p);
    void SetDivisor(double x);
    void SetOrigSize(int32_t width, int32_t height);
    void SetZoom(Extended zoomX, Extended zoomY);
    // Sizes the buffer, fills the noise and the cycles and clears the flames.
    void Prepare();
    // One step of the simulation.
    void Burn();

    int Step() override;
    void Paint(TCustomDIBX& surface) override;
    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    // Width and Height from the buffer size and the zoom.
    void Resize();
    bool ZoomValid() const;
};

} // namespace ruko
