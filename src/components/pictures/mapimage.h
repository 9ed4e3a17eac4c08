#pragma once
// The image with selectable map areas (LT_MAPIMG): a base picture, a hover picture shown only
// inside the area under the pointer (or chosen by keys), and the choice of an area by click or
// key, which can close the image. Both pictures animate, always repeating.
#include "components/component.h"
#include "components/images.h"
#include "components/mapareas.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ruko {

class TRukoMapImage : public TRukoControl
{
  public:
    static constexpr int32_t Closing = 100, Closed = 101;

    explicit TRukoMapImage(TRukoBaseList* owner);

    std::string Source, HoverSource, MapSource;
    int32_t Alpha = 255;
    int32_t Brightness = 0;
    bool AutoScrapFlag = false, RClickScrapFlag = false, Paused = false;
    std::string OnMapIn, OnMapOut, OnSelect, IdleCommand;
    std::vector<TMapArea> Areas;
    int32_t Area = -1; // the area under the pointer, −1 none
    int32_t CloseState = 0;
    bool Disabled = false;

    uint8_t GetCompoType() const override { return LT_MAPIMG; }
    bool IsPaused() const override { return Paused; }
    bool IsDisabled() const override { return Disabled; }
    const std::string& OnIdle() const override { return IdleCommand; }
    bool AutoScrap() const override { return AutoScrapFlag; }
    bool Repeat() const override { return true; }
    bool RClickScrap() const override { return RClickScrapFlag; }
    bool ClosesOnRightClick() const override { return true; }

    // The base picture; the component takes the size of its first frame (0 × 0 without one).
    void SetSource(const std::string& name);
    void SetHoverSource(const std::string& name);
    // Reads the areas from the map file; without the file, no areas. A new map selects nothing.
    void SetMapSource(const std::string& name);
    void SetAlpha(int32_t v);
    void SetBrightness(int32_t b);
    void SelectArea(int32_t a);
    void Choose();
    // The frame shown of the base (0) or hover (1) pictures, −1 none.
    int32_t FrameOf(int layer) const { return layers_[size_t(layer)].Index; }

    void Paint(TCustomDIBX& surface) override;
    void MouseMove(int32_t x, int32_t y) override;
    void MouseLeave(TRukoControl* next) override;
    void LButtonDown(int32_t x, int32_t y) override;
    void KeyRepeat(const std::vector<int32_t>& keys) override;
    bool HandleRightClick() override;
    int Step() override;
    void PicturesReloaded() override;

    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    // No area has been applied to a prepared mask yet.
    static constexpr int32_t Unprepared = INT32_MIN;

    // One animated picture with an 8-bit mask per frame: the frame's mask as loaded (255 where it
    // has none, less its colour key), and a copy fitted to an area: the base picture's with the
    // area cut out, the hover picture's limited to it.
    struct TLayer
    {
        TRukoImageList Frames;
        int32_t Index = -1;
        int64_t Remaining = 0;
        TDIBX Picture;
        bool HasPicture = false;
        std::vector<TDIBX> LoadedMasks, PreparedMasks;
        std::vector<int32_t> PreparedFor;
    };
    std::array<TLayer, 2> layers_;

    void LoadLayer(TLayer& layer, const std::string& name);
    // The loaded masks of every frame, none prepared yet.
    void ReadMasks(TLayer& layer);
    void ShowFrame(TLayer& layer, int32_t i);
    // Fits frame i's mask to `Area`, changing only the pixels of the old and the new area.
    void PrepareMask(int layerIndex, int32_t i);
    // Advances an animation by the frame's time; true when the frame changed.
    bool Animate(TLayer& layer);
    // The area's pixels on the screen (empty for none).
    TRect AreaRect(int32_t a) const;
    void InvalidateArea(int32_t a);
};

} // namespace ruko
