/*
 * Keeps, for one document, the glyphs a font manager gave it, in a table keyed by look and
 * character code. A key packs the code, size, style, quality and face index into 64 bits. slots_
 * is an open-addressing table with linear probing into glyphs_, sized as a power of two and kept
 * at least twice the glyph count. Follow empties everything when the manager's identity changes.
 * Clear renews the generation, so looks made before it are rebuilt. Age drops the glyphs not asked
 * for since the previous Age.
 */
#include "words/glyphkeep.h"

#include <algorithm>

namespace ruko {

namespace {

// A document keeping more than this starts again: it asks for more distinct glyphs than any page
// shows, and each is made once more at most.
constexpr size_t MaxKept = 4096;
// Face indices occupy bits 50–63 of a key, so at most 2^14 faces fit.
constexpr size_t MaxFaces = size_t(1) << 14;

// Spreads the key's bits so that keys differing only in their high fields still land apart in the
// low bits the table masks with.
uint64_t Mix(uint64_t key)
{
    key ^= key >> 31;
    key *= 0x7FB5D329728EA185ull;
    key ^= key >> 27;
    key *= 0x81DADEF4BC2DD44Dull;
    return key ^ (key >> 33);
}

} // namespace

// Linear search, with the last face found remembered: asking for the same face again costs one
// comparison.
size_t TGlyphKeep::FaceIndex(const std::string& face)
{
    if (lastFace_ < faces_.size() && faces_[lastFace_] == face) return lastFace_;
    for (size_t i = 0; i < faces_.size(); ++i)
        if (faces_[i] == face) return lastFace_ = i;
    faces_.push_back(face);
    return lastFace_ = faces_.size() - 1;
}

// Rebuilds slots_ from glyphs_ in index order. Capacity must be a power of two for the masking and
// larger than the glyph count, so that every probe ends at an empty slot.
void TGlyphKeep::Rehash(size_t capacity)
{
    slots_.assign(capacity, 0);
    for (size_t i = 0; i < glyphs_.size(); ++i) {
        size_t at = Mix(glyphs_[i].Key) & (capacity - 1);
        while (slots_[at])
            at = (at + 1) & (capacity - 1);
        slots_[at] = uint32_t(i + 1);
    }
}

// Compares ownership rather than pointers. A new identity allocated where the old one lay still
// counts as a different manager.
void TGlyphKeep::Follow(const TFontPixelManager& fonts)
{
    const std::shared_ptr<const void>& identity = fonts.Identity();
    if (source_.owner_before(identity) || identity.owner_before(source_)) {
        Clear();
        source_ = identity;
    }
}

TGlyphKeep::TLook TGlyphKeep::LookFor(TFontPixelManager& fonts, const std::string& face, int32_t style,
                                      int32_t size)
{
    Follow(fonts);
    TLook look;
    look.Face = &face;
    look.Style = style;
    look.Size = size;
    // A value that does not fit its key field (24 bits of size, 8 of style) leaves Generation at
    // 0. Ref then asks the manager on every call.
    if (size < 0 || size >= (1 << 24) || style < 0 || style > 0xFF) return look;
    // Checked before FaceIndex may add a face, so every index stays below 2^14.
    if (faces_.size() >= MaxFaces) Clear();
    // Code takes bits 0–15, size 16–39, style 40–47, quality 48–49 (added in Ref) and face 50–63.
    // For example, size 24, style 1 and face 2 give 24<<16 | 1<<40 | 2<<50.
    look.Key = uint64_t(size) << 16 | uint64_t(style) << 40 | uint64_t(FaceIndex(face)) << 50;
    look.Generation = generation_;
    return look;
}

const TFontPixelRef& TGlyphKeep::Ref(TFontPixelManager& fonts, uint16_t code, TLook& look)
{
    Follow(fonts);
    // An unpacked look is held only in unkept_, so its reference lasts until the next call that
    // replaces it.
    if (look.Generation == 0) {
        unkept_ = fonts.GetGlyph(code, *look.Face, look.Style, look.Size);
        return unkept_;
    }
    // A look made before a Clear names a face index that may now mean another face. It is remade
    // in place and the call repeated.
    if (look.Generation != generation_) {
        look = LookFor(fonts, *look.Face, look.Style, look.Size);
        return Ref(fonts, code, look);
    }
    // The manager's quality is part of the key, so the same look at another quality is kept as a
    // separate glyph.
    const uint64_t key = look.Key | code | uint64_t(fonts.Quality() & 3) << 48;
    if (!slots_.empty())
        for (size_t at = Mix(key) & (slots_.size() - 1); slots_[at]; at = (at + 1) & (slots_.size() - 1)) {
            TKept& kept = glyphs_[slots_[at] - 1];
            if (kept.Key != key) continue;
            // Marks the glyph as asked for in this age, so the next Age keeps it.
            kept.Used = age_;
            return kept.Glyph;
        }
    // Full: the keep starts again. After Clear the look's generation is outdated, so the repeated
    // call remakes the look before keeping the glyph.
    if (glyphs_.size() >= MaxKept) {
        Clear();
        return Ref(fonts, code, look);
    }
    glyphs_.push_back(TKept{key, fonts.GetGlyph(code, *look.Face, look.Style, look.Size), age_});
    // Grows once the table would pass half full, rebuilding every slot; otherwise only the new
    // entry is placed.
    if (glyphs_.size() * 2 > slots_.size()) {
        Rehash(std::max<size_t>(64, slots_.size() * 2));
    } else {
        size_t at = Mix(key) & (slots_.size() - 1);
        while (slots_[at])
            at = (at + 1) & (slots_.size() - 1);
        // Holds index + 1, since 0 marks an empty slot.
        slots_[at] = uint32_t(glyphs_.size());
    }
    return glyphs_.back().Glyph;
}

void TGlyphKeep::Age()
{
    const size_t before = glyphs_.size();
    // Erasing moves later glyphs to lower indices, so slots_ must be rebuilt whenever anything was
    // removed.
    std::erase_if(glyphs_, [&](const TKept& kept) { return kept.Used != age_; });
    ++age_;
    if (glyphs_.size() != before && !slots_.empty()) Rehash(slots_.size());
}

void TGlyphKeep::Clear()
{
    glyphs_.clear();
    slots_.clear();
    faces_.clear();
    lastFace_ = 0;
    unkept_.reset();
    // Generation skips 0, which marks a look whose glyphs are not kept.
    if (++generation_ == 0) generation_ = 1;
}

} // namespace ruko
