#pragma once
// Glyphs a text document measures and draws, held beside the shared glyph cache. A page using
// more distinct glyphs than the cache holds would otherwise make every glyph anew for each
// measure and each render, as the cache lets go of the least recently used ones in page order.
// Ageing lets go of the glyphs not asked for since the age before: a document keeps those of its
// last two texts at most.
#include "words/fontpixels.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ruko {

class TGlyphKeep
{
  public:
    // The glyph as `fonts.GetGlyph` gives it (and raises), found again while kept. The reference
    // stays valid until the next call of any method.
    const TFontPixel& Get(TFontPixelManager& fonts, uint16_t code, const std::string& face, int32_t style,
                          int32_t size)
    {
        return *Ref(fonts, code, face, style, size);
    }
    // The same glyph, shared, for a holder that keeps it past the next call.
    const TFontPixelRef& Ref(TFontPixelManager& fonts, uint16_t code, const std::string& face, int32_t style,
                             int32_t size)
    {
        TLook look = LookFor(fonts, face, style, size);
        return Ref(fonts, code, look);
    }
    // What a glyph is asked for besides its code, found once for the many characters of a look.
    // `Face` must outlive it.
    struct TLook
    {
        uint64_t Key = 0;
        uint32_t Generation = 0; // the keep's when the key was made; 0: the glyphs are not kept
        const std::string* Face = nullptr;
        int32_t Style = 0, Size = 0;
    };
    TLook LookFor(TFontPixelManager& fonts, const std::string& face, int32_t style, int32_t size);
    // As above; a look the keep has since outgrown is found again in place.
    const TFontPixelRef& Ref(TFontPixelManager& fonts, uint16_t code, TLook& look);
    void Age();
    void Clear();
    size_t Count() const { return glyphs_.size(); }

  private:
    struct TKept
    {
        uint64_t Key;
        TFontPixelRef Glyph;
        uint32_t Used; // the age it was last asked for in
    };

    void Follow(const TFontPixelManager& fonts);
    size_t FaceIndex(const std::string& face);
    void Rehash(size_t capacity);

    std::vector<TKept> glyphs_;
    std::vector<uint32_t> slots_; // open addressing: index + 1 into glyphs_, 0 for none
    std::vector<std::string> faces_;
    size_t lastFace_ = 0;
    std::weak_ptr<const void> source_; // the identity of the manager the glyphs came from
    uint32_t age_ = 0;
    uint32_t generation_ = 1; // renewed by Clear, which forgets the faces keys name
    TFontPixelRef unkept_;    // a glyph whose key does not pack, held for its caller
};

} // namespace ruko
