// The text box's rows, scrolling and drawing: rows wrapped where the line-breaking rules allow
// (a memo) or one row (an edit), the text rendered through the glyph cache into a mask of the
// text area, then painted over the background with the selection, the composition, the caret,
// the sunken edge and the memo's scroll bar.
#include "base/error.h"
#include "base/numbers.h"
#include "base/text.h"
#include "components/baselist.h"
#include "components/textbox.h"
#include "words/fontpixels.h"
#include "words/kwword.h"

#include <algorithm>

namespace ruko {

namespace {

// Builds the 16-bit code of a one- or two-byte character, with the lead byte as the high byte. For
// example, bytes 0x82 0xA0 give 0x82A0, and a single byte gives its unsigned value.
uint16_t CodeAt(std::string_view text, size_t pos, size_t length)
{
    return length == 2 ? uint16_t(uint8_t(text[pos]) << 8 | uint8_t(text[pos + 1])) : uint8_t(text[pos]);
}

bool IsBreakByte(char c)
{
    return c == '\r' || c == '\n';
}

// Length of the line break at pos (CR LF, CR or LF), 0 when none.
size_t BreakLength(std::string_view text, size_t pos)
{
    if (pos >= text.size() || !IsBreakByte(text[pos])) return 0;
    return text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
}

// The classic sunken client edge.
constexpr int32_t EdgeShadow = 0x808080, EdgeDark = 0x404040, EdgeLight = 0xC0C0C0, EdgeHighlight = 0xFFFFFF;
constexpr int32_t BarFace = 0xF0F0F0, BarButton = 0xD4D0C8, BarThumb = 0xA0A0A0, BarArrow = 0x404040;

} // namespace

// --- rows ---------------------------------------------------------------------------------------

const std::string& TRukoTextBox::ShownText() const
{
    // While a composition is pending, the box shows composed_, which is the text with the
    // composition inserted at caret_ by Relayout. Otherwise it shows text_ itself.
    return composition_.empty() ? text_ : composed_;
}

size_t TRukoTextBox::ShownPos(size_t textPos) const
{
    // Maps a text offset to a shown offset: offsets after the caret move past the composition. For
    // example, with caret 4 and a 6-byte composition, offset 5 becomes 11, while 4 stays 4, the
    // composition's start.
    return composition_.empty() || textPos < caret_ ? textPos : textPos + composition_.size();
}

std::string TRukoTextBox::FaceName() const
{
    // An empty FontName falls back to a built-in face name, converted to CP932 bytes.
    return FontName.empty() ? Utf8ToCp932("ＭＳ Ｐゴシック") : FontName;
}

int32_t TRukoTextBox::LineHeight() const
{
    // Computed in 64 bits so INT32_MIN negates without overflow, then clamped to 1..MaxFontSize.
    // Rows are exactly this tall, and it is also the glyph size asked for.
    const int64_t size = FontHeight < 0 ? -int64_t{FontHeight} : FontHeight;
    return int32_t(std::clamp<int64_t>(size, 1, MaxFontSize));
}

void TRukoTextBox::FontChanged()
{
    // Widths are cleared before Relayout because layout measures through CharWidth. Scrolling
    // comes after, since it needs the new rows.
    widths_.clear();
    Relayout();
    ScrollCaretIntoView();
    Invalidate();
}

int32_t TRukoTextBox::CharWidth(uint16_t code)
{
    // Control codes and DEL occupy a position but no pixels.
    if (code < ' ' || code == 0x7F) return 0;
    // The table is allocated on first use, with one slot per 16-bit code, and -1 marks a code not
    // yet measured.
    if (widths_.empty()) widths_.assign(65536, -1);
    int32_t& width = widths_[code];
    if (width >= 0) return width;
    const int32_t size = LineHeight();
    // Fallback width is half the line height for single-byte codes and the full height otherwise:
    // size 16 gives 8 or 16. It stays in effect when there is no glyph manager or the metrics call
    // throws.
    width = code < 256 ? size / 2 : size;
    if (TFontPixelManager* glyphs = Host().Glyphs()) {
        try {
            glyphs->SetQuality(3);
            const TCharMetrics m = glyphs->GetCharMetrics(code, FaceName(), FontStyle & 15, size);
            // The advance is left bearing plus width plus right space, bounded so that long rows
            // sum without extreme values.
            width = int32_t(
                std::clamp<int64_t>(int64_t{m.LeftBearing} + m.Width + m.RightSpace, 0, MaxFontSize * 4));
        } catch (const ERukoError&) {
            // Without a usable face the box still edits; the text is then not drawn.
        }
    }
    return width;
}

TRect TRukoTextBox::TextArea() const
{
    const TRect r = GetDrawRect();
    // A box at the ends of the coordinate range keeps its text area inside the range.
    auto inside = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // The text starts one pixel inside the edge on each side. A memo also gives up ScrollBarWidth
    // on the right.
    const int32_t left = inside(int64_t{r.Left} + EdgeWidth + 1),
                  top = inside(int64_t{r.Top} + EdgeWidth + 1);
    const int32_t right = inside(int64_t{r.Right} - EdgeWidth - 1 - (MultiLine ? ScrollBarWidth : 0));
    const int32_t bottom = inside(int64_t{r.Bottom} - EdgeWidth - 1);
    // A box smaller than its edges gets an empty area, never an inverted one.
    return TRect(left, top, std::max(right, left), std::max(bottom, top));
}

int32_t TRukoTextBox::WrapWidth() const
{
    // Zero means no wrapping, so an edit stays one row however long its text is.
    return MultiLine ? TextArea().Width() : 0;
}

int32_t TRukoTextBox::VisibleRows() const
{
    // At least one row, even when the area is shorter than a line.
    return std::max(TextArea().Height() / LineHeight(), 1);
}

// Appends rows covering shown offsets from..to. Start..End is the row's text, and Next is where
// the following row begins, past any line break. X holds cumulative pixel offsets: X[0] is 0,
// there is one more entry per character, and X.back() is the row width. Only a memo ends rows at
// break bytes; an edit measures them as ordinary characters.
void TRukoTextBox::LayoutRows(size_t from, size_t to, std::vector<TRow>& rows)
{
    const std::string& text = ShownText();
    const int32_t wrap = WrapWidth();
    size_t pos = from;
    for (;;) {
        TRow row;
        row.Start = pos;
        int64_t width = 0;
        size_t breakAt = std::string::npos, end = to;
        uint16_t prev = 0;
        for (size_t p = pos; p < to;) {
            if (MultiLine && IsBreakByte(text[p])) {
                end = p;
                break;
            }
            const size_t length = CharLength(text, p);
            const uint16_t code = CodeAt(text, p, length);
            // Remembers the last spot where the line-breaking rules allow a break before code and
            // prev may end a row.
            if (p > pos && CharBreakAllowed(prev, code) && !MayNotEnd(prev)) breakAt = p;
            const int32_t w = CharWidth(code);
            // The check p > pos keeps at least one character per row, so the loop always advances.
            // With wrap 20 and three 8-pixel characters, the third gives 16 + 8 > 20 and the row
            // ends at it, or earlier at breakAt.
            if (wrap > 0 && p > pos && width + w > wrap) {
                // Where the rules allow, else between characters (a unit wider than the row).
                end = breakAt != std::string::npos ? breakAt : p;
                break;
            }
            width += w;
            prev = code;
            p += length;
        }
        row.End = end;
        row.X.push_back(0);
        int64_t x = 0;
        for (size_t p = pos; p < end;) {
            const size_t length = CharLength(text, p);
            // Saturates rather than overflowing the int32 offsets.
            x = std::min<int64_t>(x + CharWidth(CodeAt(text, p, length)), INT32_MAX);
            row.X.push_back(int32_t(x));
            p += length;
        }
        // Only a row stopped at a break byte gets Next > End. A wrapped row has Next == End, which
        // RelayoutEdit uses to tell wrapped rows from paragraph ends.
        const size_t brk = end < to ? BreakLength(text, end) : 0;
        row.Next = end + brk;
        rows.push_back(std::move(row));
        if (brk == 0 && end >= to) break;
        pos = end + brk;
        if (pos >= to) {
            // A break at the very end opens one more, empty row.
            if (to == text.size()) rows.push_back(TRow{to, to, to, {0}});
            break;
        }
    }
}

// Builds composed_ first, because layout reads ShownText. It stores the wrap width so Paint can
// detect a resize, and re-clamps topRow_ because the row count may have shrunk.
void TRukoTextBox::Relayout()
{
    if (!composition_.empty()) {
        composed_ = text_;
        composed_.insert(caret_, composition_);
    } else {
        composed_.clear();
    }
    rows_.clear();
    layoutWidth_ = WrapWidth();
    LayoutRows(0, ShownText().size(), rows_);
    maskDirty_ = true;
    ScrollTo(topRow_);
}

// Called after text_ bytes from..oldTo became from..newTo. An edit, a pending composition or an
// empty row list takes the full Relayout.
void TRukoTextBox::RelayoutEdit(size_t from, size_t oldTo, size_t newTo)
{
    if (!MultiLine || !composition_.empty() || rows_.empty()) return Relayout();
    // Only the paragraphs the change touched are wrapped again; the rows after them shift.
    auto first = size_t(std::upper_bound(rows_.begin(), rows_.end(), from,
                                         [](size_t p, const TRow& r) { return p < r.Start; }) -
                        rows_.begin());
    // Starts from the row holding from, then walks back over rows that wrapped into it (End ==
    // Next), because rewrapping can pull words back onto them.
    first = first > 0 ? first - 1 : 0;
    while (first > 0 && rows_[first - 1].End == rows_[first - 1].Next)
        --first;
    auto last = size_t(std::upper_bound(rows_.begin(), rows_.end(), oldTo,
                                        [](size_t p, const TRow& r) { return p < r.Start; }) -
                       rows_.begin());
    last = last > 0 ? last - 1 : 0;
    // Extends forward over wrapped rows to the paragraph's last row.
    while (last + 1 < rows_.size() && rows_[last].End == rows_[last].Next)
        ++last;
    const int64_t delta = int64_t(newTo) - int64_t(oldTo);
    const size_t start = rows_[first].Start;
    // The range end is the old Next shifted by the size change. For example, Next 40 with oldTo 10
    // and newTo 13 gives 43.
    size_t end = size_t(int64_t(rows_[last].Next) + delta);
    // Reaching the end, the change also decides the empty row a final line break opens.
    if (end >= text_.size()) end = text_.size(), last = rows_.size() - 1;
    std::vector<TRow> fresh;
    LayoutRows(start, end, fresh);
    // Rows past the paragraph keep their breaks and only shift. Indices still refer to the old
    // rows here, so this runs before the erase.
    for (size_t i = last + 1; i < rows_.size(); ++i) {
        rows_[i].Start = size_t(int64_t(rows_[i].Start) + delta);
        rows_[i].End = size_t(int64_t(rows_[i].End) + delta);
        rows_[i].Next = size_t(int64_t(rows_[i].Next) + delta);
    }
    rows_.erase(rows_.begin() + ptrdiff_t(first), rows_.begin() + ptrdiff_t(last) + 1);
    rows_.insert(rows_.begin() + ptrdiff_t(first), std::make_move_iterator(fresh.begin()),
                 std::make_move_iterator(fresh.end()));
    maskDirty_ = true;
    ScrollTo(topRow_);
}

size_t TRukoTextBox::CaretShownPos() const
{
    if (composition_.empty()) return caret_;
    size_t pos = caret_;
    // Steps compCursor_ characters into the composition, never past its end. For example, caret_ 4
    // with two two-byte characters gives 8.
    for (int32_t k = 0; k < compCursor_ && pos < caret_ + composition_.size(); ++k)
        pos += CharLength(composed_, pos);
    return pos;
}

size_t TRukoTextBox::RowOf(size_t textPos) const
{
    return RowOfShown(ShownPos(textPos));
}

size_t TRukoTextBox::RowOfShown(size_t pos) const
{
    // Binary search for the last row with Start <= pos; rows_ stays sorted by Start. Offsets
    // before the first row map to row 0.
    auto it = std::upper_bound(rows_.begin(), rows_.end(), pos,
                               [](size_t p, const TRow& r) { return p < r.Start; });
    return it == rows_.begin() ? 0 : size_t(it - rows_.begin()) - 1;
}

int32_t TRukoTextBox::RowLeft(const TRow& row) const
{
    const TRect area = TextArea();
    const int64_t width = row.X.back();
    // An edit scrolls sideways by scrollX_, while a memo row is placed by HAlign. For example,
    // area 100 and row 60 add 20 when centred, or 40 when right-aligned.
    int64_t left = area.Left - (MultiLine ? 0 : scrollX_);
    if (MultiLine && HAlign == HA_CENTER) left += (area.Width() - width) / 2;
    if (MultiLine && HAlign == HA_RIGHT) left += area.Width() - width;
    return int32_t(std::clamp<int64_t>(left, INT32_MIN / 2, INT32_MAX / 2));
}

int32_t TRukoTextBox::XInRow(const TRow& row, size_t textPos) const
{
    return XInRowShown(row, ShownPos(textPos));
}

int32_t TRukoTextBox::XInRowShown(const TRow& row, size_t shownPos) const
{
    const std::string& text = ShownText();
    // Counts characters from the row start up to pos, capped at End, and returns the offset
    // reached.
    const size_t pos = std::min(shownPos, row.End);
    size_t i = 0;
    for (size_t p = row.Start; p < pos && i + 1 < row.X.size(); p += CharLength(text, p))
        ++i;
    return row.X[i];
}

size_t TRukoTextBox::PosInRow(const TRow& row, int32_t x) const
{
    const std::string& text = ShownText();
    size_t p = row.Start;
    for (size_t i = 0; i + 1 < row.X.size(); ++i) {
        // The nearer side of the character.
        if (x < (int64_t{row.X[i]} + row.X[i + 1]) / 2) break;
        p += CharLength(text, p);
    }
    p = std::min(p, row.End);
    if (!composition_.empty() && p > caret_)
        p = p < caret_ + composition_.size() ? caret_ : p - composition_.size();
    return p;
}

size_t TRukoTextBox::PosAt(int32_t x, int32_t y) const
{
    if (rows_.empty()) return 0;
    const TRect area = TextArea();
    const int64_t row =
        MultiLine ? topRow_ + (int64_t{y} - area.Top) / LineHeight() - (y < area.Top ? 1 : 0) : 0;
    const TRow& r = rows_[size_t(std::clamp<int64_t>(row, 0, int64_t(rows_.size()) - 1))];
    return PosInRow(r, x - RowLeft(r));
}

void TRukoTextBox::ScrollTo(int32_t topRow)
{
    const int32_t rows = int32_t(std::min<size_t>(rows_.size(), INT32_MAX));
    // The largest top leaves a full last page. With 30 rows and 10 visible, the top stays within
    // 0..20. No repaint happens when nothing changes.
    const int32_t top = std::clamp(topRow, 0, std::max(rows - VisibleRows(), 0));
    if (top == topRow_) return;
    topRow_ = top;
    maskDirty_ = true;
    Invalidate();
}

void TRukoTextBox::ScrollCaretIntoView()
{
    if (rows_.empty()) return;
    const size_t caret = CaretShownPos();
    const size_t row = RowOfShown(caret);
    // A memo scrolls by whole rows: a caret above becomes the top row, and one below becomes the
    // last visible row.
    if (MultiLine) {
        const int32_t r = int32_t(std::min<size_t>(row, INT32_MAX));
        if (r < topRow_)
            ScrollTo(r);
        else if (r >= topRow_ + VisibleRows())
            ScrollTo(r - VisibleRows() + 1);
        return;
    }
    const TRow& line = rows_[row];
    const int32_t width = TextArea().Width();
    const int64_t x = XInRowShown(line, caret);
    int64_t scroll = scrollX_;
    if (x < scroll) scroll = x;
    // Keeps the caret's x inside scroll..scroll+width. For example, width 100, scroll 0 and x 150
    // give scroll 51.
    if (x >= scroll + width) scroll = x - width + 1;
    // Never scrolled further than the text needs.
    scroll = std::clamp<int64_t>(scroll, 0, std::max<int64_t>(int64_t{line.X.back()} - width + 1, 0));
    if (scroll != scrollX_) {
        scrollX_ = int32_t(scroll);
        maskDirty_ = true;
        Invalidate();
    }
}

TRect TRukoTextBox::CaretRect() const
{
    // The caret is one pixel wide and a line tall. Its top counts rows from topRow_, so a
    // scrolled-away caret lies outside the area and Paint's clip hides it.
    if (rows_.empty()) return TextArea();
    const size_t caret = CaretShownPos();
    const size_t row = RowOfShown(caret);
    const TRow& r = rows_[row];
    const int64_t x = XInRowShown(r, caret);
    const TRect area = TextArea();
    const int64_t left = RowLeft(r) + x;
    const int64_t top = area.Top + (int64_t(row) - topRow_) * LineHeight();
    return TRect(int32_t(std::clamp<int64_t>(left, INT32_MIN / 2, INT32_MAX / 2)),
                 int32_t(std::clamp<int64_t>(top, INT32_MIN / 2, INT32_MAX / 2)),
                 int32_t(std::clamp<int64_t>(left + 1, INT32_MIN / 2, INT32_MAX / 2)),
                 int32_t(std::clamp<int64_t>(top + LineHeight(), INT32_MIN / 2, INT32_MAX / 2)));
}

// --- scroll bar ---------------------------------------------------------------------------------

TRect TRukoTextBox::ScrollBarRect() const
{
    if (!MultiLine) return TRect();
    const TRect r = GetDrawRect();
    // The bar is ScrollBarWidth wide inside the right edge; edits have none.
    const int32_t left = std::max(r.Right - EdgeWidth - ScrollBarWidth, r.Left + EdgeWidth);
    return TRect(left, r.Top + EdgeWidth, std::max(r.Right - EdgeWidth, left),
                 std::max(r.Bottom - EdgeWidth, r.Top + EdgeWidth));
}

TRect TRukoTextBox::ThumbRect() const
{
    const TRect bar = ScrollBarRect();
    const int64_t rows = int64_t(rows_.size()), visible = VisibleRows();
    // The track is the bar minus its two square arrow buttons.
    const int64_t track = int64_t{bar.Height()} - 2 * ScrollBarWidth;
    if (rows <= visible || track < 8) return TRect();
    // The thumb is proportional to visible/rows, with a minimum of 8: track 100 with 10 of 40 rows
    // gives 25. Its offset follows topRow_ over rows - visible.
    const int64_t thumb = std::max<int64_t>(track * visible / rows, 8);
    const int64_t top = bar.Top + ScrollBarWidth + (track - thumb) * topRow_ / (rows - visible);
    return TRect(bar.Left, int32_t(top), bar.Right, int32_t(top + thumb));
}

// --- painting -----------------------------------------------------------------------------------

TRect TRukoTextBox::MaskRect() const
{
    // Only what can be on the screen is rendered, whatever the box's size.
    const TRect area = TextArea();
    return Owner ? IntersectRect(area, TRect(0, 0, Owner->Width(), Owner->Height())) : area;
}

void TRukoTextBox::RenderMask()
{
    // ink_ is resized together with the 8-bit coverage mask. Glyphs are drawn white, and the real
    // colours are applied in Paint through DrawMaskColor.
    const TRect area = TextArea(), m = MaskRect();
    if (mask_.Width() != m.Width() || mask_.Height() != m.Height() || mask_.PixelFormat() != 8) {
        mask_.SetSize(m.Width(), m.Height(), 8);
        ink_.SetSize(m.Width(), m.Height(), 32);
    }
    // Cleared before the early returns, so an empty mask or a missing glyph manager does not
    // trigger a render on every paint.
    maskDirty_ = false;
    // Records where the mask sits in the text area, so Paint can tell when it moved.
    maskOffset_ = TRect(m.Left - area.Left, m.Top - area.Top, 0, 0);
    if (mask_.IsEmpty()) return;
    mask_.Fill(0);
    TFontPixelManager* glyphs = Host().Glyphs();
    if (!glyphs) return;
    const std::string& text = ShownText();
    const std::string face = FaceName();
    const int32_t size = LineHeight();
    glyphs->SetQuality(3);
    try {
        const int32_t first = MultiLine ? topRow_ : 0;
        const int32_t last =
            std::min<int32_t>(int32_t(std::min<size_t>(rows_.size(), INT32_MAX)), first + VisibleRows() + 1);
        for (int32_t r = first; r < last; ++r) {
            const TRow& row = rows_[size_t(r)];
            const int64_t left = int64_t{RowLeft(row)} - m.Left;
            const int64_t top = area.Top + int64_t(r - first) * size - m.Top;
            if (top >= mask_.Height()) break;
            if (top + size <= 0) continue;
            size_t i = 0;
            for (size_t p = row.Start; p < row.End; p += CharLength(text, p), ++i) {
                const int64_t x = left + row.X[i], right = left + row.X[i + 1];
                // Skips characters left of the mask and zero-width ones.
                if (right <= 0 || x == right) continue;
                if (x >= mask_.Width()) break;
                const size_t length = CharLength(text, p);
                const TFontPixelRef glyph =
                    glyphs->GetGlyph(CodeAt(text, p, length), face, FontStyle & 15, size);
                TFontPixelManager::DrawGlyph(
                    *glyph, ink_, mask_, false,
                    TRect(int32_t(x), int32_t(top), int32_t(right), int32_t(top + size)), 0xFFFFFF, 0, 0, 0,
                    0, p == row.Start, p + length >= row.End);
            }
        }
    } catch (const ERukoError&) {
        // A failed glyph leaves the whole mask blank rather than partly drawn.
        mask_.Fill(0);
    }
}

// Draws in this order: the background, then a relayout and re-render if needed, then per row the
// selection band and three coloured runs of the mask plus the composition underline, then the
// caret, the edges and the scroll bar. Children are painted last in every path, and ClipRect is
// restored before them.
void TRukoTextBox::Paint(TCustomDIBX& surface)
{
    // A box stays undrawn until shown_ is set; LoadBox clears it.
    if (!GetVisible() || !shown_) return PaintChildren(surface);
    const TRect draw = GetDrawRect();
    TRect clip = IntersectRect(surface.ClipRect, draw);
    if (const TRect own = GetClipRect(); !own.IsEmpty()) clip = IntersectRect(clip, own);
    if (clip.IsEmpty()) return PaintChildren(surface);
    const TRect saved = surface.ClipRect;
    surface.ClipRect = clip;
    auto pixel = [&](int32_t color) { return uint32_t(surface.ColorToPixel(color)); };
    const TRect inner(draw.Left + EdgeWidth, draw.Top + EdgeWidth, draw.Right - EdgeWidth,
                      draw.Bottom - EdgeWidth);
    // A negative Color leaves the background unfilled.
    if (Color >= 0) surface.FillRect(inner, pixel(Color));

    // A resize shows up here as a wrap width different from the one Relayout stored.
    if (WrapWidth() != layoutWidth_) Relayout();
    const TRect area = TextArea(), m = MaskRect();
    if (maskDirty_ || mask_.Width() != m.Width() || mask_.Height() != m.Height() ||
        maskOffset_.Left != m.Left - area.Left || maskOffset_.Top != m.Top - area.Top)
        RenderMask();
    const bool focused = TakesKeys();
    const std::string& text = ShownText();
    const size_t selFrom = ShownPos(std::min(caret_, anchor_)), selTo = ShownPos(std::max(caret_, anchor_));
    const size_t compFrom = caret_, compTo = caret_ + composition_.size();
    const int32_t size = LineHeight();
    // A paused box draws its text in the disabled colour.
    const uint32_t ink = pixel(Paused ? DisabledTextColor : FontColor);
    const TRect areaClip = IntersectRect(clip, area);
    surface.ClipRect = areaClip;
    const int32_t first = MultiLine ? topRow_ : 0;
    const int32_t last =
        std::min<int32_t>(int32_t(std::min<size_t>(rows_.size(), INT32_MAX)), first + VisibleRows() + 1);
    for (int32_t r = first; r < last && !mask_.IsEmpty(); ++r) {
        const TRow& row = rows_[size_t(r)];
        const int64_t left = RowLeft(row), top = area.Top + int64_t(r - first) * size;
        const int64_t rowTop = top - m.Top;
        if (rowTop >= mask_.Height()) break;
        auto xOf = [&](size_t pos) { return XInRowShown(row, pos); };
        // Runs: before the selection, in it, after it (the selection shows only with the focus).
        const size_t a = focused ? std::clamp(selFrom, row.Start, row.End) : row.End;
        const size_t b = focused ? std::clamp(selTo, row.Start, row.End) : row.End;
        const int64_t xa = left + xOf(a), xb = left + xOf(b);
        // The band also covers a selected line break, one blank wide.
        int64_t bandRight = xb;
        // The band grows by a quarter line when the selection runs on past this row's line break.
        if (focused && selTo > row.End && selFrom <= row.End && row.Next > row.End) bandRight += size / 4;
        if (bandRight > xa)
            surface.FillRect(TRect(int32_t(xa), int32_t(top), int32_t(bandRight), int32_t(top + size)),
                             pixel(SelectionColor));
        auto run = [&](int64_t x0, int64_t x1, uint32_t value) {
            const int64_t from = std::max<int64_t>(x0 - m.Left, 0);
            const int64_t to = std::min<int64_t>(x1 - m.Left, mask_.Width());
            const int64_t srcTop = std::max<int64_t>(rowTop, 0);
            const int64_t srcBottom = std::min<int64_t>(rowTop + size, mask_.Height());
            if (to <= from || srcBottom <= srcTop) return;
            const TRect src{int32_t(from), int32_t(srcTop), int32_t(to), int32_t(srcBottom)};
            surface.DrawMaskColor(m.Left + int32_t(from), m.Top + int32_t(srcTop), mask_, src, false, false,
                                  value, 255);
        };
        // The same mask is drawn three times, each clipped to its x range; half the int32 range
        // stands for unbounded.
        run(INT32_MIN / 2, xa, ink);
        run(xa, xb, pixel(SelectedTextColor));
        run(xb, INT32_MAX / 2, ink);
        // The composition: underlined, its clause with a thicker line.
        if (!composition_.empty() && compTo > row.Start && compFrom < row.End) {
            const int64_t c0 = left + xOf(std::max(compFrom, row.Start)),
                          c1 = left + xOf(std::min(compTo, row.End));
            // A one-pixel line marks the part of the composition on this row.
            surface.FillRect(TRect(int32_t(c0), int32_t(top + size - 1), int32_t(c1), int32_t(top + size)),
                             ink);
            if (compLength_ >= 1) {
                size_t k0 = compFrom, k1;
                // The clause starts compCursor_ characters in and spans compLength_ characters.
                for (int32_t k = 0; k < compCursor_ && k0 < compTo; ++k)
                    k0 += CharLength(text, k0);
                k1 = k0;
                for (int32_t k = 0; k < compLength_ && k1 < compTo; ++k)
                    k1 += CharLength(text, k1);
                const size_t s0 = std::clamp(k0, row.Start, row.End), s1 = std::clamp(k1, row.Start, row.End);
                if (s1 > s0)
                    surface.FillRect(TRect(int32_t(left + xOf(s0)), int32_t(top + size - 2),
                                           int32_t(left + xOf(s1)), int32_t(top + size)),
                                     ink);
            }
        }
    }
    // The caret uses FontColor even when the box is paused.
    if (CaretShown()) surface.FillRect(CaretRect(), pixel(FontColor));
    // Widens the clip back so the edges and bar can be drawn outside the text area.
    surface.ClipRect = clip;

    // The sunken edge, then the memo's scroll bar.
    auto frame = [&](const TRect& r, int32_t topLeft, int32_t bottomRight) {
        if (r.IsEmpty()) return;
        surface.FillRect(TRect(r.Left, r.Top, r.Right, r.Top + 1), pixel(topLeft));
        surface.FillRect(TRect(r.Left, r.Top, r.Left + 1, r.Bottom), pixel(topLeft));
        surface.FillRect(TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom), pixel(bottomRight));
        surface.FillRect(TRect(r.Right - 1, r.Top, r.Right, r.Bottom), pixel(bottomRight));
    };
    frame(draw, EdgeShadow, EdgeHighlight);
    // Two nested frames make the edge: shadow over highlight outside, dark over light inside.
    frame(TRect(draw.Left + 1, draw.Top + 1, draw.Right - 1, draw.Bottom - 1), EdgeDark, EdgeLight);
    if (MultiLine) {
        const TRect bar = ScrollBarRect();
        surface.FillRect(bar, pixel(BarFace));
        const TRect up(bar.Left, bar.Top, bar.Right, std::min(bar.Top + ScrollBarWidth, bar.Bottom));
        const TRect down(bar.Left, std::max(bar.Bottom - ScrollBarWidth, bar.Top), bar.Right, bar.Bottom);
        for (const TRect& button : {up, down}) {
            surface.FillRect(button, pixel(BarButton));
            frame(button, EdgeHighlight, EdgeShadow);
        }
        // Arrow triangles, four rows.
        const int32_t cx = bar.Left + bar.Width() / 2;
        for (int32_t k = 0; k < 4; ++k) {
            // Each step widens the arrow by one pixel per side. The up arrow grows downward from 6
            // pixels below its button's top, and the down arrow mirrors it.
            surface.FillRect(TRect(cx - k, up.Top + 6 + k, cx + k + 1, up.Top + 7 + k), pixel(BarArrow));
            surface.FillRect(TRect(cx - k, down.Bottom - 7 - k, cx + k + 1, down.Bottom - 6 - k),
                             pixel(BarArrow));
        }
        // No thumb appears while every row fits or the track is too short.
        if (const TRect thumb = ThumbRect(); !thumb.IsEmpty()) {
            surface.FillRect(thumb, pixel(BarThumb));
            frame(thumb, EdgeHighlight, EdgeShadow);
        }
    }
    surface.ClipRect = saved;
    PaintChildren(surface);
}

} // namespace ruko
