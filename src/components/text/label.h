#pragma once
// Text captions of scripts (LT_LABEL): lines of text laid out once through the glyph cache into a
// colour picture and an 8-bit mask, then drawn in the font colour at natural size, stretched when
// zoomed, and rotated about the centre point. A label may play a motion file.
//
// The text picture never grows beyond MaxComponentSize on a side nor MaxTextPixels in all: lines
// past that height are not drawn, so no font size, line spacing or text length can ask for a
// huge surface.
#include "components/component.h"
#include "graphics/dibsfc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ruko {

class TRukoLabel : public TRukoControl
{
  public:
    static constexpr int64_t MaxTextPixels = int64_t(16) << 20;

    explicit TRukoLabel(TRukoBaseList* owner);

    std::vector<std::string> Lines;
    std::string FontName; // "ＭＳ Ｐゴシック"; empty lays out with "ＭＳ ゴシック"
    int32_t FontHeight = 12;
    int32_t LineSpace = 0;
    uint8_t FontStyle = 0;
    TDIBX Picture;
    TDIBX Mask;
    int32_t Alpha = 255;
    int32_t FontColor = 0;
    uint8_t HAlign = HA_LEFT;
    bool AntiAlias = false;
    bool FlipH = false, FlipV = false;
    Extended Angle = 0; // radians
    int32_t TextWidth = 0, TextHeight = 0;
    Extended ZoomX = 1, ZoomY = 1;
    std::string IdleCommand;
    std::string Source; // a motion file; only ".rmt" names are loaded
    bool RepeatFlag = false;
    bool AutoScrapFlag = false;
    std::string PlayEndCommand;
    bool Paused = false;
    // For each line with drawn pixels, the part of Mask that holds them.
    std::vector<TRect> LineRects;

    uint8_t GetCompoType() const override { return LT_LABEL; }
    bool IsPaused() const override { return Paused; }
    const std::string& OnIdle() const override { return IdleCommand; }
    const std::string& OnPlayEnd() const override { return PlayEndCommand; }
    bool AutoScrap() const override { return AutoScrapFlag; }
    bool Repeat() const override { return RepeatFlag; }

    // The lines joined by CR LF, without a final break.
    std::string Text() const;
    // Nothing when `text` equals Text(); else its lines (a last empty one dropped) and Layout.
    void SetText(const std::string& text);
    // Measures and renders the text, and sizes the label to it.
    void Layout();
    void SetSource(const std::string& name);
    void SetFloatZoomX(Extended zoom);
    void SetFloatZoomY(Extended zoom);
    void SetFloatAngle(Extended radians);
    void SetFlip(bool h, bool v);
    void SetAlpha(int32_t v);

    // A finite angle that is not a whole turn.
    bool IsRotated() const;
    // Finite, positive zoom factors; otherwise nothing is drawn rotated or hit rotated.
    bool ZoomValid() const;
    int32_t GetZoomX() const override;
    int32_t GetZoomY() const override;
    bool GetFlipH() const override { return FlipH; }
    bool GetFlipV() const override { return FlipV; }
    TRect GetBoundsRect() const override;
    // Base coordinates of the point (Left, Top), the pivot of rotation.
    void GetOriginPoint(int32_t& x, int32_t& y) const;

    void Paint(TCustomDIBX& surface) override;
    TRukoControl* HitTest(int32_t x, int32_t y, uint32_t acceptedMask) override;

    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    // Setters of the layout's inputs: store, and lay out again when the value changed.
    template <typename T> void Relayout(T& field, T value);
    void SetZoomAxis(Extended& zoom, int32_t& size, int32_t textSize, Extended value);
    void PlaceRotated(int32_t& x, int32_t& y) const;
    bool HasTextPicture() const;
};

} // namespace ruko
