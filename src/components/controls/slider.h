#pragma once
// The slider (LT_SLIDER) and the scroll bar built on it (LT_SCROLLBAR): an integer value between
// a minimum and a maximum shown as a thumb on a track with a step button at each end, changed by
// dragging, clicking, holding, keys and the wheel. A slider's thumb centre travels the whole
// track (a vertical one grows upwards); a scroll bar's thumb stays inside its track (growing
// downwards when vertical).
//
// Pictures: the track holds two cells side by side (0 plain, 1 filled or paged), the thumb three
// (normal, under the pointer, pressed), the buttons six (states of button 0, then of button 1).
#include "components/component.h"
#include "components/images.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace ruko {

enum TOrientation : uint8_t
{
    OT_HORIZONTAL = 0,
    OT_VERTICAL = 1,
};

struct TPartSize
{
    int32_t Width = 0, Height = 0;
    bool IsEmpty() const { return Width <= 0 || Height <= 0; }
};

// A value as a range control reads it: inside [min, max], min when max < min.
inline int32_t RangeValue(int32_t value, int32_t min, int32_t max)
{
    return max < min || value < min ? min : std::min(value, max);
}

// Where a repeated pattern of `period` (> 0) pixels stands at `offset` from its anchor.
inline int64_t PatternOffset(int64_t offset, int64_t period)
{
    offset %= period;
    return offset < 0 ? offset + period : offset;
}

// A picture from the image cache as one whole frame (frame 0), or none.
class TCachedPicture
{
  public:
    // Loads `name` from `cache`; a name the cache cannot read leaves no picture.
    void Load(TBromCollection* cache, const std::string& name) { frames_.Load(cache, name); }
    bool Exists() const { return frames_.Count() > 0; }
    const TBromItemFrame& Frame() const { return frames_.Frame(0); }
    int32_t Width() const;
    int32_t Height() const;
    // The mask value at (x, y) of the frame, or -1 without a mask or outside it.
    int32_t MaskAt(int32_t x, int32_t y) const;

  private:
    TRukoImageList frames_;
};

class TRukoSlider : public TRukoControl
{
  public:
    explicit TRukoSlider(TRukoBaseList* owner) : TRukoControl(owner) {}

    std::string Source, ThumbSource, ButtonSource;
    int32_t Min = 0, Max = 0, Value = 0;
    int32_t Alpha = 255;
    bool Paused = false;
    uint8_t Orientation = OT_HORIZONTAL;
    std::string OnNotify;
    TPartSize TrackSize, ThumbSize, ButtonSize;
    TCachedPicture TrackImage, ThumbImage, ButtonImage;
    int32_t ThumbPos = 0;
    int32_t ThumbState = 0; // 0 normal, 1 under the pointer, 2 pressed
    std::array<int32_t, 2> ButtonStates{};
    int32_t Grab = 0;
    int32_t RepeatTimer = 0;
    bool TrackPressed = false;
    std::string OnHold, OnRelease;
    int32_t SmallChange = 1;
    std::string IdleCommand;
    bool CaptureMask = false;
    int32_t CapMaskLevel = 128;
    int32_t BarSize = 0;
    // 0 none, 1 dragging the thumb, 2 and 3 holding button 0 or 1, 4 and 5 paging towards Min
    // or Max.
    int32_t DragMode = 0;

    uint8_t GetCompoType() const override { return LT_SLIDER; }
    bool IsPaused() const override { return Paused; }
    const std::string& OnIdle() const override { return IdleCommand; }

    // PR_VALUE: Value inside [Min, Max]; Min when Max < Min.
    int32_t GetValue() const;
    void SetMin(int32_t v);
    void SetMax(int32_t v);
    void SetValue(int32_t v);
    void SetAlpha(int32_t v);
    void SetSource(const std::string& name);
    void SetThumbSource(const std::string& name);
    void SetButtonSource(const std::string& name);
    void SetOrientation(uint8_t v);
    void SetBarSize(int32_t v);
    // Sets the value (clamped into [Min, Max]) and posts OnNotify when PR_VALUE changed.
    void ChangeValue(int64_t v);

    virtual void AutoSize();
    virtual void UpdateThumb();
    virtual TRect TrackRect() const;
    virtual TRect ThumbRect() const;
    virtual TRect ButtonRect(int i) const;
    virtual void PaintParts(TCustomDIBX& surface);
    // True when the upper (or left) button and the Up key raise the value.
    virtual bool UpIncreases() const { return Orientation == OT_VERTICAL; }

    bool TrackHit(int32_t x, int32_t y) const;
    bool ThumbHit(int32_t x, int32_t y) const;
    bool ButtonHit(int i, int32_t x, int32_t y) const;

    void Paint(TCustomDIBX& surface) override;
    TRukoControl* HitTest(int32_t x, int32_t y, uint32_t acceptedMask) override;
    void MouseMove(int32_t x, int32_t y) override;
    void LButtonDown(int32_t x, int32_t y) override;
    void LButtonUp(int32_t x, int32_t y) override;
    void MouseHold() override;
    void MouseLeave(TRukoControl* next) override;
    void KeyRepeat(const std::vector<int32_t>& keys) override;
    bool WheelTurned(bool up) override;

    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;
    // The value the thumb stands for when dragged to pointer (x, y).
    void DragTo(int32_t x, int32_t y);
    // The track's length along the bar, and how far the thumb travels in it.
    int32_t TrackLength() const;
    virtual int64_t ThumbTravel() const { return TrackLength(); }
    // How far the thumb reaches past the track's ends in all (a slider's thumb centre travels it).
    virtual int64_t ThumbOverhang() const { return ThumbLength(); }
    // The thumb and button states from the pointer, as when it moves without a drag.
    void UpdateStates(int32_t x, int32_t y);
    void SetStates(int32_t thumb, int32_t button0, int32_t button1);
    int32_t ThumbLength() const;
    // Where along the track a drag to (x, y) puts the thumb, in pixels from the value Min.
    virtual int64_t DragPosition(int32_t x, int32_t y) const;
    // The grab offset that keeps the value when the thumb is pressed at (x, y).
    virtual int32_t GrabAt(int32_t x, int32_t y) const;
    // A press on the track beside the thumb.
    virtual void PressTrack(int32_t x, int32_t y);
    // One repeat of a held track (scroll bars page; a slider drags instead).
    virtual void HoldPage(int32_t, int32_t) {}
    virtual bool WheelUpRaises() const { return true; }
    // The change a press of button i makes.
    int64_t ButtonStep(int i) const;
    // Counts down the hold timer; true at each repeat.
    bool HoldTick();
    // Reloads the part sizes from the pictures and BarSize.
    void ReloadSizes();
    void PaintButtonsAndThumb(TCustomDIBX& surface);
    // Paints cell `cell` of the track tiled over part of the bar; the pattern is anchored at the
    // track's start.
    void PaintTrackPart(TCustomDIBX& surface, const TRect& part, int cell) const;
    int64_t PointerAlong(int32_t x, int32_t y) const { return Orientation == OT_VERTICAL ? y : x; }
    void SetThumbPos(int64_t pos);
};

class TRukoScrollbar : public TRukoSlider
{
  public:
    using TRukoSlider::TRukoSlider;

    int32_t LargeChange = 1;

    uint8_t GetCompoType() const override { return LT_SCROLLBAR; }
    TRect TrackRect() const override;
    TRect ThumbRect() const override;
    void PaintParts(TCustomDIBX& surface) override;
    bool UpIncreases() const override { return false; }

    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;

  protected:
    int64_t ThumbTravel() const override;
    int64_t ThumbOverhang() const override { return 0; }
    int64_t DragPosition(int32_t x, int32_t y) const override;
    int32_t GrabAt(int32_t x, int32_t y) const override;
    void PressTrack(int32_t x, int32_t y) override;
    void HoldPage(int32_t x, int32_t y) override;
    bool WheelUpRaises() const override { return false; }
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;
};

} // namespace ruko
