#pragma once
// Where a text document draws its glyphs: the colour surface and the coverage mask beside it.
// Colours are read only by glyphs with an outline or a shadow, while they are drawn (they blend
// over what is there) and while they are shown; a glyph without either shows its own colour
// through the mask. So such a glyph writes its coverage at once and owes its colours until a
// reader reaches them. Owed colours are paid in the order they were drawn, each with every older
// one it covers, so a reader sees what writing every colour at once would have left.
#include "base/rect.h"
#include "words/fontpixels.h"

#include <cstdint>
#include <vector>

namespace ruko {

class TGlyphCanvas
{
  public:
    TGlyphCanvas() = default;
    TGlyphCanvas(const TGlyphCanvas&) = delete;
    TGlyphCanvas& operator=(const TGlyphCanvas&) = delete;
    ~TGlyphCanvas() { Forget(); }

    // TFontPixelManager::DrawGlyph (not opaque), with the same result wherever colours are read.
    TRect Draw(const TFontPixelRef& glyph, TCustomDIBX& colour, TCustomDIBX& mask, const TRect& cell,
               uint32_t textColour, uint32_t borderColour, uint32_t shadowColour, int32_t border,
               int32_t shadow, bool leftOpen, bool rightOpen);
    // Writes the colours owed inside `area`: call before reading the colour surface there.
    void Settle(TCustomDIBX& colour, TCustomDIBX& mask, const TRect& area);
    // The mask was cleared or the surfaces replaced or resized: colours under mask 0 are never
    // read. The surfaces' pixels and clips are read again after it.
    void Forget();
    size_t OwedCount() const { return pending_; }

    // False: every glyph writes its colours at once, the reference owing is checked against.
    bool Defers = true;

  private:
    enum : uint8_t
    {
        Pending,
        Queued,
        Paid
    };
    struct TOwed
    {
        const TFontPixel* Glyph; // held in held_
        TRect Cell, Box;         // Box: where the glyph wrote, inside the surfaces
        uint32_t Text;
        uint8_t State;
    };
    // Glyphs owed one after another, indexed together: the last run stays open, unindexed,
    // until a glyph outside its box or a reader comes.
    struct TRun
    {
        uint32_t First, Count;
        TRect Box;
    };
    struct TLink
    {
        uint32_t Run;
        int32_t Next;
    };

    bool Tiles(const TRect& area, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    void Owe(const TFontPixelRef& glyph, const TRect& cell, const TRect& box, uint32_t text);
    void CloseRun();
    void Collect(const TRect& area, uint32_t before);
    void Pay(TCustomDIBX& colour, TCustomDIBX& mask, const TRect& area);
    void Use(const TCustomDIBX& colour, TCustomDIBX& mask);
    void Aim(const TCustomDIBX& colour, TCustomDIBX& mask);

    std::vector<TOwed> owed_;
    // Each glyph owed once, so that owing a glyph again costs no reference count.
    std::vector<TFontPixelRef> held_;
    std::vector<TRun> runs_;
    bool runOpen_ = false;
    std::vector<TLink> links_;
    std::vector<int32_t> heads_; // per tile of the surface: its newest link, -1 for none
    int32_t columns_ = 0, rows_ = 0;
    size_t pending_ = 0;
    std::vector<uint32_t> due_;
    const TCustomDIBX* colour_ = nullptr;
    const TCustomDIBX* mask_ = nullptr;
    TRect bounds_;
    // Where plain glyphs write their masks, asked once while the surfaces stay.
    bool aimed_ = false;
    int32_t maskWidth_ = 0, maskHeight_ = 0;
    uint8_t* maskBits_ = nullptr;
    intptr_t maskPitch_ = 0;
    TRect clip_;
};

} // namespace ruko
