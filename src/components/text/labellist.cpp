/*
 * Measures and renders the captions of a label list and reads and writes the list's settings
 * record. Measure fixes each caption's height and per-character advances from the glyph cache.
 * Render then fills the caption's colour picture and 8-bit mask cell by cell from those advances,
 * and Draw puts the result onto the owner's surface, rendering first whenever the caption is dirty
 * or the surface's pixel format has changed. SetText, SetFontHeight and LoadFromStream only mark
 * captions dirty and never measure, so Measure must run again after anything that changes widths.
 * The settings record can also carry one caption text inside its reserved bytes.
 */
#include "components/labellist.h"

#include "base/error.h"
#include "base/text.h"
#include "io/fields.h"
#include "words/fontpixels.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace ruko {

namespace {

// A glyph cache without any usable face raises; captions then draw nothing, and the run is told
// once rather than at every frame.
void NoteGlyphFailure(const ERukoError& error)
{
    // Shared by every caller and never reset, so only the first glyph failure of the whole run is
    // printed; the message is converted from CP932 before it goes to stderr.
    static bool told = false;
    if (told) return;
    told = true;
    std::fprintf(stderr, "%s (captions are not drawn)\n", Cp932ToUtf8(error.what()).c_str());
}

} // namespace

std::vector<uint16_t> CaptionCodes(const std::string& text)
{
    std::vector<uint16_t> codes;
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = CharLength(text, pos);
        const uint8_t lead = uint8_t(text[pos]);
        // A two-byte character with lead 0x82 and trail 0xA0 becomes 0x82 × 256 + 0xA0 = 0x82A0,
        // and a one-byte 'A' stays 0x41; CharLength decides which case applies.
        codes.push_back(length == 2 ? uint16_t(lead << 8 | uint8_t(text[pos + 1])) : lead);
        pos += length;
    }
    return codes;
}

void TKwLabelDIB::SetText(const std::string& text)
{
    // Advances and Width are not touched here, so Measure must run before a new text gets cells
    // for all of its characters.
    if (text == Text) return;
    Text = text;
    Dirty = true;
}

void TKwLabelDIB::Render()
{
    TCustomDIBX* surface = Owner.Surface;
    if (!surface) return;
    const int32_t format = surface->PixelFormat();
    // The buffers are reallocated only when the measured size or the surface format differs; the
    // mask is always 8 bits per pixel.
    if (Picture.Width() != Width || Picture.Height() != Height || Picture.PixelFormat() != format) {
        Picture.SetSize(Width, Height, format);
        Mask.SetSize(Width, Height, 8);
    }
    renderedFormat_ = format;
    // With no size (not yet measured, or a zero font height) or no glyph cache, Dirty stays true,
    // so the next Draw tries again.
    if (Width <= 0 || Height <= 0 || !Owner.Glyphs) return; // stays dirty
    Mask.Fill(0);
    Picture.Fill(0);
    Owner.Glyphs->SetQuality(Owner.Quality);
    const uint32_t text = uint32_t(surface->ColorToPixel(Owner.FontColor));
    const uint32_t border = uint32_t(surface->ColorToPixel(Owner.BorderColor));
    const uint32_t shadow = uint32_t(surface->ColorToPixel(Owner.ShadowColor));
    const int32_t fontHeight = Owner.DrawnFontHeight();
    const int32_t b = Owner.DrawnBorder(), s = Owner.DrawnShadow();
    const std::vector<uint16_t> codes = CaptionCodes(Text);
    // Advances come from the last Measure, so after a text change without one, only as many
    // characters as have advances are drawn.
    const size_t count = std::min(codes.size(), Advances.size());
    try {
        int32_t x = 0;
        // Stops at the right edge: with advances 10, 12 and 9 and a Width of 25, the cells are
        // 0..10, 10..22 and 22..25, and the last is cut by the min with Width.
        for (size_t i = 0; i < count && x < Width; ++i) {
            const TFontPixelRef glyph =
                Owner.Glyphs->GetGlyph(codes[i], Owner.FontName, Owner.FontStyle, fontHeight);
            const TRect cell(x, 0, int32_t(std::min<int64_t>(int64_t(x) + Advances[i], Width)), fontHeight);
            // The last two arguments tell DrawGlyph whether this cell is the first and whether it
            // is the last of count.
            TFontPixelManager::DrawGlyph(*glyph, Picture, Mask, false, cell, text, border, shadow, b, s,
                                         i == 0, i + 1 == count);
            x = cell.Right;
        }
    } catch (const ERukoError& error) {
        NoteGlyphFailure(error);
        // The mask is zeroed so nothing of the partial render shows, yet Dirty is cleared below,
        // so the caption is not retried until it is marked dirty again.
        Mask.Fill(0);
    }
    Dirty = false;
}

void TKwLabelDIB::Draw(int32_t x, int32_t y)
{
    TCustomDIBX* surface = Owner.Surface;
    if (!surface) return;
    // Renders lazily: on first use, after SetText, Measure or MarkDirty, or when the surface's
    // pixel format has changed.
    if (Dirty || renderedFormat_ != surface->PixelFormat()) Render();
    // Still dirty here means Render could not run, so there is nothing to draw.
    if (Dirty || Width <= 0 || Height <= 0) return;
    const TRect whole = Mask.BoundsRect();
    // Without border or shadow, only the mask is needed, drawn in the font colour at Alpha;
    // otherwise the colour picture is drawn through the mask, using the alpha path only below 255.
    if (Owner.DrawnBorder() == 0 && Owner.DrawnShadow() == 0)
        surface->DrawMaskColor(x, y, Mask, whole, false, false,
                               uint32_t(surface->ColorToPixel(Owner.FontColor)), Owner.Alpha);
    else if (Owner.Alpha < 255)
        surface->DrawAlphaMask(x, y, Picture, whole, false, false, Mask, Owner.Alpha);
    else
        surface->DrawMask(x, y, Picture, whole, false, false, Mask);
}

TKwLabelList::TKwLabelList() : FontName(Utf8ToCp932("ＭＳ Ｐゴシック")) {}

TKwLabelDIB& TKwLabelList::Add()
{
    // Items are held by unique_ptr, so the returned reference stays valid as more are added, until
    // Clear.
    items_.push_back(std::make_unique<TKwLabelDIB>(*this));
    return *items_.back();
}

TKwLabelDIB* TKwLabelList::Item(int64_t i)
{
    return i >= 0 && i < int64_t(items_.size()) ? items_[size_t(i)].get() : nullptr;
}

int32_t TKwLabelList::DrawnFontHeight() const
{
    // Capped only from above; a height of zero or less passes through, and Measure then gives
    // every caption height 0.
    return std::min(FontHeight, MaxFontHeight);
}

int32_t TKwLabelList::DrawnBorder() const
{
    return std::clamp(Border, 0, MaxDecoration);
}

int32_t TKwLabelList::DrawnShadow() const
{
    return std::clamp(Shadow, 0, MaxDecoration);
}

void TKwLabelList::Measure()
{
    const int32_t fontHeight = DrawnFontHeight();
    const int32_t b = DrawnBorder(), s = DrawnShadow();
    // For example, font 12, border 2 and shadow 1 give 12 + 4 + 1 = 17 pixels.
    const int32_t height = fontHeight >= 1 ? fontHeight + 2 * b + s : 0;
    // The cache spans every item of one Measure call and is keyed by character code.
    std::unordered_map<uint16_t, int32_t> advances; // equal characters are measured once
    for (const std::unique_ptr<TKwLabelDIB>& item : items_) {
        item->Height = height;
        item->Advances.clear();
        int64_t width = 0;
        if (height > 0 && Glyphs) {
            try {
                for (uint16_t code : CaptionCodes(item->Text)) {
                    auto [at, fresh] = advances.try_emplace(code, 0);
                    if (fresh) {
                        const TCharMetrics m = Glyphs->GetCharMetrics(code, FontName, FontStyle, fontHeight);
                        // The border is added on both sides and the shadow once to the glyph's
                        // box; the sum is taken in int64 and clamped to 0..MaxCaptionWidth.
                        at->second = int32_t(std::clamp<int64_t>(
                            int64_t(m.LeftBearing) + m.Width + m.RightSpace + 2 * b + s, 0, MaxCaptionWidth));
                    }
                    item->Advances.push_back(at->second);
                    // The running width saturates at MaxCaptionWidth instead of overflowing.
                    width = std::min<int64_t>(width + at->second, MaxCaptionWidth);
                }
            } catch (const ERukoError& error) {
                NoteGlyphFailure(error);
                // On failure the caption has no advances and zero width, so Render draws nothing
                // for it.
                item->Advances.clear();
                width = 0;
            }
        }
        item->Width = int32_t(width);
        // Every item is rendered again after measuring, even where its numbers did not change.
        item->Dirty = true;
    }
}

void TKwLabelList::MarkDirty()
{
    for (const std::unique_ptr<TKwLabelDIB>& item : items_)
        item->Dirty = true;
}

int32_t TKwLabelList::MaxWidth() const
{
    int32_t widest = 0;
    for (const std::unique_ptr<TKwLabelDIB>& item : items_)
        widest = std::max(widest, item->Width);
    return widest;
}

void TKwLabelList::Clear()
{
    items_.clear();
}

void TKwLabelList::SetFontHeight(int32_t height)
{
    // This only marks captions dirty; widths keep the old font height until Measure runs.
    if (height == FontHeight) return;
    FontHeight = height;
    MarkDirty();
}

void TKwLabelList::SaveToStream(TKwBigStream& s) const
{
    // Whatever reserved bytes were loaded are written back unchanged.
    SaveRecord(s, Reserved);
}

void TKwLabelList::SaveToStream(TKwBigStream& s, std::string_view keptText) const
{
    size_t length = 0;
    // Only whole characters are kept: a character that would end past MaxKeptText (207 bytes) is
    // dropped with all that follow it, and the min keeps a trailing lead byte within the text.
    while (length < keptText.size()) {
        const size_t next = std::min(length + CharLength(keptText, length), keptText.size());
        if (next > MaxKeptText) break;
        length = next;
    }
    // Zero-initialised, so the bytes after the text are zeros; the loaded Reserved bytes are not
    // used in this record.
    std::array<uint8_t, ReservedSize> reserved{};
    std::copy(KeptTextMark.begin(), KeptTextMark.end(), reserved.begin());
    reserved[KeptTextMark.size()] = uint8_t(length);
    std::copy_n(keptText.begin(), length, reserved.begin() + KeptTextMark.size() + 1);
    SaveRecord(s, reserved);
}

std::optional<std::string> TKwLabelList::KeptText() const
{
    if (!std::equal(KeptTextMark.begin(), KeptTextMark.end(), Reserved.begin())) return std::nullopt;
    const size_t length = Reserved[KeptTextMark.size()];
    // A length byte above 207 counts as no kept text, which also keeps the copy inside the array.
    if (length > MaxKeptText) return std::nullopt;
    const auto text = Reserved.begin() + KeptTextMark.size() + 1;
    return std::string(text, text + ptrdiff_t(length));
}

void TKwLabelList::SaveRecord(TKwBigStream& s, const std::array<uint8_t, ReservedSize>& reserved) const
{
    // This field order is the record layout; LoadFromStream reads the same order.
    WriteInt(s, Quality);
    WriteInt(s, Border);
    WriteInt(s, Alpha);
    WriteInt(s, FontHeight);
    WriteStr(s, FontName);
    WriteInt(s, FontColor);
    WriteInt(s, BorderColor);
    WriteByte(s, FontStyle);
    WriteExact(s, reserved.data(), int64_t(reserved.size()));
    WriteInt(s, Shadow);
    WriteInt(s, ShadowColor);
}

void TKwLabelList::LoadFromStream(TKwBigStream& s, int32_t version)
{
    int32_t quality = ReadInt(s);
    // Older records knew only smoothing on or off.
    if (version < 109) quality = quality > 1 ? 3 : 0;
    const int32_t border = ReadInt(s);
    const int32_t alpha = ReadInt(s);
    const int32_t fontHeight = ReadInt(s);
    std::string fontName = ReadStr(s);
    const int32_t fontColor = ReadInt(s);
    const int32_t borderColor = ReadInt(s);
    const uint8_t fontStyle = ReadByte(s);
    std::array<uint8_t, ReservedSize> reserved;
    ReadExact(s, reserved.data(), int64_t(reserved.size()));
    // Records of version 121 or lower keep the list's current shadow settings.
    int32_t shadow = Shadow, shadowColor = ShadowColor;
    if (version > 121) {
        shadow = ReadInt(s);
        shadowColor = ReadInt(s);
    }
    // Members are assigned only after every read has returned.
    Quality = quality;
    Border = border;
    Alpha = alpha;
    FontHeight = fontHeight;
    FontName = std::move(fontName);
    FontColor = fontColor;
    BorderColor = borderColor;
    FontStyle = fontStyle;
    Reserved = reserved;
    Shadow = shadow;
    ShadowColor = shadowColor;
    // Captions are only marked dirty; their widths need a new Measure.
    MarkDirty();
}

} // namespace ruko
