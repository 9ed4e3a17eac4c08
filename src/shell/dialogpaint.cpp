/*
 * Paints classic bevelled dialog controls onto a surface, drawing captions with a font-pixel
 * manager. Captions are measured per character, drawn glyph by glyph into an 8-bit coverage mask,
 * and the mask is then inked onto the surface in one colour. CP932 captions use '&' access-key
 * marks, which are resolved so the marked character gets an underlined glyph. Check boxes, push
 * buttons, focus rectangles and track bars are built from Edge, Fill and single-pixel plots in the
 * Dialog* colours. Disabled states appear as an offset highlight under shadow-coloured text, or as
 * a checkered fill.
 */
#include "shell/dialogpaint.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "words/fontpixels.h"

namespace ruko {
namespace {

// Code holds a one-byte character as is, or a two-byte one with its lead byte in the high 8 bits.
struct TCaptionChar
{
    uint16_t Code = 0;
    bool AccessKey = false;
};

// The characters of a caption with its '&' marks resolved.
std::vector<TCaptionChar> CaptionChars(const std::string& caption)
{
    std::vector<TCaptionChar> chars;
    bool marked = false;
    // CharLength decides whether a character takes one byte or two. A lead byte L and trail byte T
    // pack as L << 8 | T, so no two-byte code can equal '&'.
    for (size_t pos = 0; pos < caption.size();) {
        size_t length = CharLength(caption, pos);
        uint16_t code = static_cast<unsigned char>(caption[pos]);
        if (length == 2) code = uint16_t(code << 8 | static_cast<unsigned char>(caption[pos + 1]));
        pos += length;
        // A first '&' is dropped and marks the next character as the access key. An '&' right
        // after it is kept as a plain '&', so "&&" shows one '&' without underline. A trailing
        // lone '&' disappears.
        if (code == '&' && !marked) {
            marked = true;
            continue;
        }
        chars.push_back({code, marked && code != '&'});
        marked = false;
    }
    return chars;
}

// The classic check mark, 7 × 7.
constexpr const char* CheckMark[] = {"......#", ".....##", "#...###", "##.###.",
                                     "#####..", ".###...", "..#...."};

} // namespace

// Only references to the surface and glyph manager are kept, so both must outlive the painter.
TDialogPainter::TDialogPainter(TCustomDIBX& surface, TFontPixelManager& glyphs, std::string faceCp932,
                               int size)
    : surface_(surface), glyphs_(glyphs), face_(std::move(faceCp932)), size_(size)
{
}

// Sums each character's advance (LeftBearing + Width + RightSpace, clamped at zero) with the same
// metrics Text uses, so centring matches what is drawn. Dropped '&' marks add nothing.
int TDialogPainter::TextWidth(const std::string& captionCp932) const
{
    int width = 0;
    for (const TCaptionChar& c : CaptionChars(captionCp932)) {
        TCharMetrics m = glyphs_.GetCharMetrics(c.Code, face_, 0, size_);
        width += std::max(0, m.LeftBearing + m.Width + m.RightSpace);
    }
    return width;
}

// Disabled text is drawn twice: a highlight copy one pixel right and down, then the
// shadow-coloured text over it.
void TDialogPainter::Text(int x, int y, const std::string& captionCp932, bool enabled) const
{
    if (!enabled) Text(x + 1, y + 1, captionCp932, DialogHighlight);
    Text(x, y, captionCp932, enabled ? DialogText : DialogShadow);
}

void TDialogPainter::Text(int x, int y, const std::string& captionCp932, uint32_t colour) const
{
    const int width = TextWidth(captionCp932);
    // An empty caption, or one whose characters are all zero-width, draws nothing and creates no
    // bitmaps.
    if (width <= 0) return;
    // The glyphs compose their coverage on a mask of the text's size; the ink goes through it.
    TDIBX ink(width, size_, 32), mask(width, size_, 8);
    mask.Fill(0);
    int penX = 0;
    std::vector<TCaptionChar> chars = CaptionChars(captionCp932);
    for (size_t i = 0; i < chars.size(); ++i) {
        const TCaptionChar& c = chars[i];
        TCharMetrics m = glyphs_.GetCharMetrics(c.Code, face_, 0, size_);
        int advance = std::max(0, m.LeftBearing + m.Width + m.RightSpace);
        // Only the access-key character is requested with the underline style.
        TFontPixelRef glyph = glyphs_.GetGlyph(c.Code, face_, c.AccessKey ? FsUnderline : 0, size_);
        // Each glyph gets a cell from penX to penX + advance, the full size_ high, so glyphs sit
        // side by side on the mask.
        TFontPixelManager::DrawGlyph(*glyph, ink, mask, false, TRect(penX, 0, penX + advance, size_), 0, 0, 0,
                                     0, 0, i == 0, i + 1 == chars.size());
        penX += advance;
    }
    surface_.DrawMaskColor(x, y, mask, TRect(0, 0, width, size_), false, false, colour, 255);
}

void TDialogPainter::Fill(const TRect& r, uint32_t colour) const
{
    surface_.FillRect(r, colour);
}

// Top and left lines take topLeft; bottom and right take bottomRight. For r = (0,0,4,4), the top
// row covers x 0–2, the left column y 0–3, the bottom row x 1–3 at y 3, and the right column x 3
// at y 0–3.
void TDialogPainter::Edge(const TRect& r, uint32_t topLeft, uint32_t bottomRight) const
{
    if (r.IsEmpty()) return;
    // The corners where the colours meet: bottom-left takes the top-left colour, top-right the other.
    Fill(TRect(r.Left, r.Top, r.Right - 1, r.Top + 1), topLeft);
    Fill(TRect(r.Left, r.Top, r.Left + 1, r.Bottom), topLeft);
    Fill(TRect(r.Left + 1, r.Bottom - 1, r.Right, r.Bottom), bottomRight);
    Fill(TRect(r.Right - 1, r.Top, r.Right, r.Bottom), bottomRight);
}

// Marks only pixels whose x + y is even, giving a dotted outline one pixel wide.
void TDialogPainter::FocusRect(const TRect& r) const
{
    if (r.IsEmpty()) return;
    auto dot = [&](int x, int y) {
        if ((x + y) % 2 == 0) surface_.SetPixel(x, y, DialogText);
    };
    for (int x = r.Left; x < r.Right; ++x) {
        dot(x, r.Top);
        dot(x, r.Bottom - 1);
    }
    for (int y = r.Top; y < r.Bottom; ++y) {
        dot(r.Left, y);
        dot(r.Right - 1, y);
    }
}

// The mark covers columns and rows 3 to 9 from the box's corner, so it stays within the inner fill
// only when the box is at least 12 pixels on each side.
void TDialogPainter::CheckBox(const TRect& box, bool checked, bool pushed, bool enabled) const
{
    Edge(box, DialogShadow, DialogHighlight);
    Edge(TRect(box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1), DialogDarkShadow, DialogFace);
    Fill(TRect(box.Left + 2, box.Top + 2, box.Right - 2, box.Bottom - 2),
         pushed || !enabled ? DialogFace : DialogHighlight);
    if (!checked) return;
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 7; ++column)
            if (CheckMark[row][column] == '#')
                surface_.SetPixel(box.Left + 3 + column, box.Top + 3 + row,
                                  enabled ? DialogText : DialogShadow);
}

// Any look other than Normal adds a one-pixel frame in the text colour and moves the bevel inside
// it. Pushed replaces the raised bevel with a flat shadow edge.
void TDialogPainter::PushButton(const TRect& r, const std::string& captionCp932, TButtonLook look,
                                bool focused) const
{
    Fill(r, DialogFace);
    TRect inner = r;
    if (look != TButtonLook::Normal) {
        Edge(r, DialogText, DialogText);
        inner = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    }
    if (look == TButtonLook::Pushed) {
        Edge(inner, DialogShadow, DialogShadow);
    } else {
        Edge(inner, DialogHighlight, DialogDarkShadow);
        Edge(TRect(inner.Left + 1, inner.Top + 1, inner.Right - 1, inner.Bottom - 1), DialogFace,
             DialogShadow);
    }
    const int shift = look == TButtonLook::Pushed ? 1 : 0;
    // Centring uses integer division. A 75×23 button with a 30-pixel caption at size 12 puts the
    // text 22 pixels in and 5 down, one more each way when pushed.
    Text(r.Left + (r.Width() - TextWidth(captionCp932)) / 2 + shift, r.Top + (r.Height() - size_) / 2 + shift,
         captionCp932, true);
    if (focused) FocusRect(TRect(r.Left + 4, r.Top + 4, r.Right - 4, r.Bottom - 4));
}

// All positions are fixed offsets from r: the channel is inset 8 pixels on each side, ticks are 3
// pixels tall at the given x values, and the thumb spans thumbX − 5 to thumbX + 5.
void TDialogPainter::TrackBar(const TRect& r, const std::vector<int>& tickX, int thumbX, bool enabled) const
{
    // The channel: a sunken groove 4 pixels high across the bar.
    const TRect channel(r.Left + 8, r.Top + 8, r.Right - 8, r.Top + 12);
    Edge(channel, DialogShadow, DialogHighlight);
    Edge(TRect(channel.Left + 1, channel.Top + 1, channel.Right - 1, channel.Bottom - 1), DialogDarkShadow,
         DialogFace);
    for (int x : tickX)
        Fill(TRect(x, r.Top + 22, x + 1, r.Top + 25), enabled ? DialogText : DialogShadow);

    // The thumb: an 11-pixel body 15 high, then a point 5 high.
    const int left = thumbX - 5, right = thumbX + 6, top = r.Top + 2, bodyBottom = top + 15;
    // When disabled, pixels with an odd x + y take the highlight colour, giving a checkered body.
    for (int y = top; y < bodyBottom; ++y)
        for (int x = left; x < right; ++x)
            surface_.SetPixel(x, y, !enabled && (x + y) % 2 ? DialogHighlight : DialogFace);
    // The body has highlight on the top and left, and dark shadow then shadow on its two right
    // columns. It has no bottom line because the point continues below.
    Fill(TRect(left, top, right - 1, top + 1), DialogHighlight);
    Fill(TRect(left, top, left + 1, bodyBottom), DialogHighlight);
    Fill(TRect(right - 1, top, right, bodyBottom), DialogDarkShadow);
    Fill(TRect(right - 2, top + 1, right - 1, bodyBottom), DialogShadow);
    // Each row of the point narrows by one pixel per side, from thumbX − 4…thumbX + 4 down to a
    // single pixel at thumbX. The to > from test keeps that tip pixel from being overwritten with
    // shadow.
    for (int row = 0; row < 5; ++row) {
        const int y = bodyBottom + row, from = left + row + 1, to = right - row - 2;
        for (int x = from; x <= to; ++x)
            surface_.SetPixel(x, y, !enabled && (x + y) % 2 ? DialogHighlight : DialogFace);
        surface_.SetPixel(from - 1, y, DialogHighlight);
        surface_.SetPixel(to + 1, y, DialogDarkShadow);
        if (to > from) surface_.SetPixel(to, y, DialogShadow);
    }
}

} // namespace ruko
