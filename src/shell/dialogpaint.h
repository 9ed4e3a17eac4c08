#pragma once
// The classic grey look of a small dialog, drawn by us onto a 32-bit surface: frames, check
// boxes, track bars and push buttons, with texts from the glyph cache. Colours are pixel values
// (0x00RRGGBB).
#include <cstdint>
#include <string>

#include "base/rect.h"
#include "graphics/dibsfc.h"

namespace ruko {

class TFontPixelManager;

constexpr uint32_t DialogFace = 0xD4D0C8;
constexpr uint32_t DialogHighlight = 0xFFFFFF;
constexpr uint32_t DialogShadow = 0x808080;
constexpr uint32_t DialogDarkShadow = 0x404040;
constexpr uint32_t DialogText = 0x000000;

enum class TButtonLook
{
    Normal,
    Default, // the button Enter presses: a black frame around it
    Pushed
};

class TDialogPainter
{
  public:
    // Texts in `faceCp932` at `size` pixels.
    TDialogPainter(TCustomDIBX& surface, TFontPixelManager& glyphs, std::string faceCp932, int size);

    int TextHeight() const { return size_; }
    // Width of a caption; a '&' marks the next character as the access key and takes no room
    // ("&&" is one '&').
    int TextWidth(const std::string& captionCp932) const;
    // The caption with its top-left corner at (x, y), the access key underlined; disabled text is
    // embossed (highlight one pixel down and right, shadow over it).
    void Text(int x, int y, const std::string& captionCp932, bool enabled) const;
    // The caption in one colour, as is.
    void Text(int x, int y, const std::string& captionCp932, uint32_t colour) const;

    void Fill(const TRect& r, uint32_t colour) const;
    // One-pixel frame: top and left edges in `topLeft`, bottom and right in `bottomRight`.
    void Edge(const TRect& r, uint32_t topLeft, uint32_t bottomRight) const;
    // Dotted rectangle of the focused control.
    void FocusRect(const TRect& r) const;

    // `box` 13 × 13; pushed or disabled boxes show the face colour inside.
    void CheckBox(const TRect& box, bool checked, bool pushed, bool enabled) const;
    void PushButton(const TRect& r, const std::string& captionCp932, TButtonLook look, bool focused) const;
    // A horizontal track bar: its channel, a tick under each position and the thumb pointing
    // down at `thumbX`; `tickX` lists the positions' centres.
    void TrackBar(const TRect& r, const std::vector<int>& tickX, int thumbX, bool enabled) const;

  private:
    TCustomDIBX& surface_;
    TFontPixelManager& glyphs_;
    std::string face_;
    int size_;
};

} // namespace ruko
