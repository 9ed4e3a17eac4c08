#pragma once
// Captions drawn from a picture of glyph cells (LT_CGLABEL): each character of the text is looked
// up in MapText and draws the cell of that number from the current frame of the source picture,
// row by row; a character MapText lacks leaves its cell empty. The frames animate.
#include "components/component.h"
#include "components/images.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ruko {

class TRukoCGLabel : public TRukoControl
{
  public:
    explicit TRukoCGLabel(TRukoBaseList* owner);

    std::string Source;
    std::string Text;
    std::string MapText;
    int32_t GlyphWidth = 1, GlyphHeight = 1; // at least 1
    int32_t LineSpace = 0;
    bool Paused = false;
    uint8_t HAlign = 0;
    int32_t Alpha = 255;
    TRukoImageList Frames;
    // For each text line, the cell of each character (−1: not in MapText).
    std::vector<std::vector<int32_t>> GlyphLines;
    std::string IdleCommand;
    // The frame shown (−1 none) and the milliseconds it has left.
    int32_t FrameIndex = -1;
    int64_t Remaining = 0;

    uint8_t GetCompoType() const override { return LT_CGLABEL; }
    bool IsPaused() const override { return Paused; }
    const std::string& OnIdle() const override { return IdleCommand; }

    void SetSource(const std::string& name);
    void SetText(const std::string& text);
    void SetMapText(const std::string& text);
    void SetGlyphSize(int32_t width, int32_t height);
    void SetLineSpace(int32_t v);
    void MapGlyphs();
    // The size from the longest line and the line count.
    void Resize();
    void PicturesReloaded() override;

    void Paint(TCustomDIBX& surface) override;
    int Step() override;

    void SaveToStream(TKwBigStream& s) const override;
    void LoadFromStream(TKwBigStream& s, int32_t version) override;

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    void ShowFrame(int32_t i);
    void DrawCell(TCustomDIBX& surface, const TBromItemFrame& frame, int32_t x, int32_t y,
                  const TRect& part) const;
};

} // namespace ruko
