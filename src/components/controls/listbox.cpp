// The item list core: items, layout, the frame pieces, painting, properties and the record.
#include "components/listbox.h"

#include "base/numbers.h"
#include "base/text.h"
#include "components/alphafill.h"
#include "components/baselist.h"
#include "graphics/bromcache.h"
#include "io/fields.h"

#include <algorithm>
#include <cmath>

namespace ruko {

namespace {

int32_t CapSize(int64_t v)
{
    // Negative sums give 0 and large ones stop at MaxComponentSize.
    return int32_t(std::clamp<int64_t>(v, 0, MaxComponentSize));
}

// Where the tiling of a piece starts, from its alignment: centred or right-aligned patterns
// shift by what does not fit (or by the overhang of a frame larger than the piece).
int64_t AlignShift(uint8_t align, int64_t piece, int64_t frame)
{
    if (frame <= 0) return 0;
    // Centred, a piece of 100 with a frame of 30 gives -5, so the tiles start 5 pixels early, and
    // a frame of 120 gives -10. Right-aligned, a frame of 30 gives -10.
    if (align == HA_CENTER) return frame < piece ? -((piece % frame) / 2) : (piece - frame) / 2;
    if (align == HA_RIGHT) return frame < piece ? -(piece % frame) : piece - frame;
    return 0;
}

std::string TrimControls(const std::string& text)
{
    // Bytes below 32 are trimmed only at both ends, so inner line breaks remain for SplitLines,
    // and "\r\nA\nB\n" becomes "A\nB". Bytes of 128 and above count as text because of the uint8_t
    // comparison.
    size_t first = 0, last = text.size();
    while (first < last && uint8_t(text[first]) < 32)
        ++first;
    while (last > first && uint8_t(text[last - 1]) < 32)
        --last;
    return text.substr(first, last - first);
}

} // namespace

TRukoCustomListBox::TRukoCustomListBox(TRukoBaseList* owner) : TRukoControl(owner) {}

// --- items --------------------------------------------------------------------------------------

int32_t TRukoCustomListBox::ItemHeight() const
{
    // A row is as tall as the taller of the first normal label and the first hover label, and an
    // empty list gives 0.
    const TKwLabelDIB* a = const_cast<TKwLabelList&>(Items).Item(0);
    const TKwLabelDIB* b = const_cast<TKwLabelList&>(HoverItems).Item(0);
    return std::max(a ? a->Height : 0, b ? b->Height : 0);
}

void TRukoCustomListBox::SetText(const std::string& text)
{
    Invalidate();
    // Both label lists are rebuilt in step, one label per line, so index a names the same line in
    // each, and all checks and the scroll position start over.
    Items.Clear();
    HoverItems.Clear();
    Text = TrimControls(text);
    for (const std::string& line : SplitLines(Text)) {
        Items.Add().SetText(line);
        HoverItems.Add().SetText(line);
    }
    Checks.assign(size_t(Items.Count()), 0);
    TopIndex = 0;
    // Positions past the new items would be read by Select and OnMapOut: the hover goes quietly.
    if (HoverIndex >= Count()) HoverIndex = -1;
    if (Index >= Count()) Index = -1;
    // The new size is worked out at the next Step, not here.
    LayoutChanged();
}

bool TRukoCustomListBox::GetCheck(int64_t i) const
{
    // Indices out of range read as unchecked, and SetCheck ignores them.
    return i >= 0 && i < int64_t(Checks.size()) && Checks[size_t(i)] != 0;
}

void TRukoCustomListBox::SetCheck(int64_t i, bool flag)
{
    if (i < 0 || i >= int64_t(Checks.size()) || (Checks[size_t(i)] != 0) == flag) return;
    Checks[size_t(i)] = flag ? 1 : 0;
    Invalidate();
}

std::string TRukoCustomListBox::GetItemText(int64_t i) const
{
    const TKwLabelDIB* item = const_cast<TKwLabelList&>(Items).Item(i);
    return item ? item->Text : std::string();
}

int32_t TRukoCustomListBox::IndexOfItem(const std::string& text) const
{
    // Returns the first exact match, or -1 when there is none.
    for (int32_t i = 0; i < Count(); ++i)
        if (const_cast<TKwLabelList&>(Items).Item(i)->Text == text) return i;
    return -1;
}

void TRukoCustomListBox::LayoutChanged()
{
    NeedsLayout = true;
    Invalidate();
}

void TRukoCustomListBox::SetAlpha(int32_t v)
{
    if (v == Alpha) return;
    Alpha = v;
    // The labels take the same alpha, so the text fades with the frame.
    Items.Alpha = HoverItems.Alpha = v;
    Invalidate();
}

void TRukoCustomListBox::SetTopIndex(int64_t t)
{
    // The top row can go as far as Count - Rows but never below 0, so 10 items and 4 rows allow 0
    // to 6, while 3 items allow only 0.
    const int64_t last = std::max<int64_t>(int64_t(Count()) - Rows(), 0);
    const int32_t top = int32_t(std::clamp<int64_t>(t, 0, last));
    if (top == TopIndex) return;
    TopIndex = top;
    Invalidate();
}

void TRukoCustomListBox::SetPaused(bool b)
{
    Paused = b;
    if (!Owner) return;
    TRukoControl* focused = Owner->Focused();
    // Pausing takes the focus off this list or any of its descendants, and unpausing asks for the
    // focus only when no control has it.
    if (b && focused && (focused == this || IsAncestorOf(focused)))
        Owner->DropFocusWithin(this);
    else if (!b && !focused)
        Owner->RequestFocus();
}

// --- pictures -----------------------------------------------------------------------------------

void TRukoCustomListBox::SetBorderSource(int k, const std::string& name)
{
    // Pieces 0 to 8 run by rows, with k % 3 as the column and k / 3 as the row, as PieceRect reads
    // them, and any other k is ignored.
    if (k < 0 || k >= PieceCount) return;
    BorderSources[size_t(k)] = name;
    TRukoImageList& frames = BorderFrames[size_t(k)];
    frames.Load(Host().Pictures(), name);
    // A piece's size comes from its first frame, and a piece with no frames has size 0 by 0 and
    // adds nothing to the bands.
    PieceSizes[size_t(k)] =
        frames.Count() > 0 ? TPartSize{frames.Frame(0).Surface->Width(), frames.Frame(0).Surface->Height()}
                           : TPartSize{};
    pieceFrame_[size_t(k)] = 0;
    // The piece's animation starts again at frame 0 with that frame's delay.
    pieceRemaining_[size_t(k)] = frames.Count() > 0 ? frames.Frame(0).Delay : 0;
    LayoutChanged();
}

void TRukoCustomListBox::SetScrollSource(const std::string& name)
{
    ScrollSource = name;
    ScrollImage.Load(Host().Pictures(), name);
    // The scroll picture holds seven cells side by side, which PaintScrollBar uses as up (0,
    // pressed 1), down (2, pressed 3), track (4, pressed 5) and thumb (6).
    ScrollSize =
        ScrollImage.Exists() ? TPartSize{ScrollImage.Width() / 7, ScrollImage.Height()} : TPartSize{};
    LayoutChanged();
}

void TRukoCustomListBox::SetCheckSource(const std::string& name)
{
    CheckSource = name;
    CheckImage.Load(Host().Pictures(), name);
    // The check picture has two cells: cell 0 for a normal row and cell 1 for the hovered row.
    CheckSize = CheckImage.Exists() ? TPartSize{CheckImage.Width() / 2, CheckImage.Height()} : TPartSize{};
    LayoutChanged();
}

void TRukoCustomListBox::AnimatePieces()
{
    // While paused, or without an owner, every piece keeps its frame.
    if (AniPaused || !Owner) return;
    for (int k = 0; k < PieceCount; ++k) {
        const TRukoImageList& frames = BorderFrames[size_t(k)];
        if (frames.Count() < 2) continue;
        int64_t& remaining = pieceRemaining_[size_t(k)];
        int32_t& frame = pieceFrame_[size_t(k)];
        const int32_t before = frame;
        remaining -= Owner->FrameDelta;
        // The loop can skip several frames when a step is longer than their delays, and each delay
        // counts at least 1 so it always ends. For example, 10 ms remaining, a 35 ms step and 20
        // ms frames give -25, then -5, then 15, which moves two frames on.
        while (remaining <= 0) {
            frame = (frame + 1) % frames.Count();
            remaining += std::max(frames.Frame(frame).Delay, 1);
        }
        // Only the changed piece's rectangle is marked dirty, and only while the list shows.
        if (frame != before)
            if (TRukoBase* base = GetBase(); base && IsShowing()) base->AddDirtyRect(PieceRect(k));
    }
}

// --- layout -------------------------------------------------------------------------------------

TRukoCustomListBox::TBands TRukoCustomListBox::Bands() const
{
    auto w = [&](int k) { return PieceSizes[size_t(k)].Width; };
    auto h = [&](int k) { return PieceSizes[size_t(k)].Height; };
    // Each band takes the widest piece of its column, or the tallest of its row: pieces 0, 3 and 6
    // for the left, 2, 5 and 8 for the right, 0, 1 and 2 for the top, and 6, 7 and 8 for the
    // bottom.
    return {std::max({w(0), w(3), w(6)}), std::max({w(2), w(5), w(8)}), std::max({h(0), h(1), h(2)}),
            std::max({h(6), h(7), h(8)})};
}

void TRukoCustomListBox::MeasureSize(int32_t& width, int32_t& height)
{
    // Glyphs must be set before the labels are measured.
    Items.Glyphs = HoverItems.Glyphs = Host().Glyphs();
    Items.Measure();
    HoverItems.Measure();
    const TBands b = Bands();
    const int64_t scroll = HasScrollBar() ? ScrollSize.Width : 0;
    const int64_t border = 2 * int64_t(BorderWidth);
    // For example, a widest label of 80, a border of 1, bands of 4 and 4, a MarginX of 3, a scroll
    // width of 12 and a check width of 10 give 80 + 2 + 8 + 6 + 12 + 10 = 118.
    width = CapSize(int64_t(std::max(Items.MaxWidth(), HoverItems.MaxWidth())) + border + b.Left + b.Right +
                    2 * int64_t(MarginX) + scroll + CheckSize.Width);
    // Only the rows that have items count, so an empty list is as high as its frame.
    const int64_t rows = std::min(Rows(), Count());
    auto rowHeight = [](const TKwLabelList& list) {
        // A negative font height counts as 0.
        return 2 * int64_t(list.DrawnBorder()) + std::max(list.DrawnFontHeight(), 0) + list.DrawnShadow();
    };
    const int64_t v = std::max(rowHeight(Items), rowHeight(HoverItems));
    // For example, three rows of 16 with a LineSpace of 2 give 48 + 4 = 52, before the frame is
    // added.
    height = CapSize(rows * v + std::max<int64_t>(rows - 1, 0) * LineSpace + border + b.Top + b.Bottom +
                     2 * int64_t(MarginY));
}

void TRukoCustomListBox::Layout()
{
    int32_t width = 0, height = 0;
    MeasureSize(width, height);
    SetWidth(width);
    SetHeight(height);
    NeedsLayout = false;
    Invalidate();
}

TRect TRukoCustomListBox::InnerRect() const
{
    const TRect r = GetDrawRect();
    // The sums are taken in 64 bits and clamped, so wide borders cannot overflow the coordinates.
    return TRect(ClampToInt32(int64_t(r.Left) + BorderWidth), ClampToInt32(int64_t(r.Top) + BorderWidth),
                 ClampToInt32(int64_t(r.Right) - BorderWidth), ClampToInt32(int64_t(r.Bottom) - BorderWidth));
}

TRect TRukoCustomListBox::PieceRect(int k) const
{
    const TRect r = InnerRect();
    const TBands b = Bands();
    // No piece is placed while the inner area is shorter than the top band.
    if (r.IsEmpty() || r.Height() < b.Top) return TRect();
    const TPartSize size = PieceSizes[size_t(k)];
    int64_t left, right, top, bottom;
    switch (k % 3) {
    case 0:
        // Edge pieces sit against the inner side of their band, so a narrow corner in a wide band
        // hugs the middle. For example, an inner left of 10, a band of 8 and a piece width of 5
        // give 13 to 18.
        left = int64_t(r.Left) + b.Left - size.Width;
        right = left + size.Width;
        break;
    case 1:
        left = int64_t(r.Left) + b.Left;
        right = int64_t(r.Right) - b.Right;
        break;
    default:
        left = int64_t(r.Right) - b.Right;
        right = left + size.Width;
        break;
    }
    switch (k / 3) {
    case 0:
        top = int64_t(r.Top) + b.Top - size.Height;
        bottom = top + size.Height;
        break;
    case 1:
        top = int64_t(r.Top) + b.Top;
        bottom = int64_t(r.Bottom) - b.Bottom;
        break;
    default:
        top = int64_t(r.Bottom) - b.Bottom;
        bottom = top + size.Height;
        break;
    }
    // Pieces are clipped to the inner area only vertically.
    top = std::max<int64_t>(top, r.Top);
    bottom = std::min<int64_t>(bottom, r.Bottom);
    if (right <= left || bottom <= top) return TRect();
    return TRect(ClampToInt32(left), ClampToInt32(top), ClampToInt32(right), ClampToInt32(bottom));
}

int TRukoCustomListBox::Step()
{
    // Layout runs before the pieces animate, so the dirty rectangles use the new size.
    if (NeedsLayout) Layout();
    AnimatePieces();
    return 0;
}

// --- scroll bar ---------------------------------------------------------------------------------

TRukoCustomListBox::TScrollParts TRukoCustomListBox::ScrollParts() const
{
    TScrollParts parts;
    const TRect r = InnerRect();
    const TBands b = Bands();
    const int64_t h = ScrollSize.Height, sw = ScrollSize.Width;
    // The bar stands against the inner side of the right band.
    const int64_t x = int64_t(r.Right) - b.Right - sw;
    auto rect = [](int64_t left, int64_t top, int64_t w, int64_t hh) {
        return TRect(ClampToInt32(left), ClampToInt32(top), ClampToInt32(left + w), ClampToInt32(top + hh));
    };
    parts.Up = rect(x, int64_t(r.Top) + b.Top, sw, h);
    parts.Down = rect(x, int64_t(r.Bottom) - b.Bottom - h, sw, h);
    // The thumb's travel is the inner height less the bands and three cell heights (up, down and
    // the thumb itself).
    parts.TrackLength = int64_t(Height) - 2 * int64_t(BorderWidth) - b.Top - b.Bottom - 3 * h;
    const int64_t hidden = int64_t(Count()) - Rows();
    // A track with no length keeps the thumb at its top.
    const int64_t offset = hidden >= 1 && parts.TrackLength > 0 ? parts.TrackLength * TopIndex / hidden : 0;
    // For example, a track length of 100, 20 items and 5 rows hide 15 rows, so a TopIndex of 6
    // puts the thumb 40 pixels below the up button.
    parts.Thumb = rect(x, int64_t(GetDrawTop()) + BorderWidth + b.Top + h + offset, sw, h);
    return parts;
}

int64_t TRukoCustomListBox::TopIndexAt(int32_t y) const
{
    const TScrollParts parts = ScrollParts();
    const int64_t hidden = int64_t(Count()) - Rows();
    if (parts.TrackLength <= 0 || hidden < 1) return TopIndex;
    const TBands b = Bands();
    const int64_t h = ScrollSize.Height;
    // The distance is measured from the thumb's centre at its top position, so dragging holds the
    // thumb by its middle.
    const double p = double(int64_t(y) - GetDrawTop() - BorderWidth - b.Top - h - h / 2);
    // For example, with 15 rows hidden, a track length of 100 and a pointer 40 pixels down the
    // track, the new top is 6.
    const int64_t t = int64_t(std::nearbyint(double(hidden) * p / double(parts.TrackLength)));
    return std::clamp<int64_t>(t, 0, hidden);
}

// --- painting -----------------------------------------------------------------------------------

void TRukoCustomListBox::PaintPieces(TCustomDIBX& surface)
{
    for (int k = 0; k < PieceCount; ++k) {
        const TRukoImageList& frames = BorderFrames[size_t(k)];
        if (frames.Count() == 0) continue;
        TRect rect = PieceRect(k);
        // While the scroll bar shows, the middle piece is narrowed by the bar's width, so it does
        // not draw under the bar.
        if (k == 4 && HasScrollBar() && Phase == 0)
            rect.Right = std::max(rect.Left, ClampToInt32(int64_t(rect.Right) - ScrollSize.Width));
        if (rect.IsEmpty()) continue;
        // The frame index is clamped to the frames this piece has.
        const TBromItemFrame& frame = frames.Frame(std::clamp(pieceFrame_[size_t(k)], 0, frames.Count() - 1));
        const int64_t fw = frame.Surface->Width(), fh = frame.Surface->Height();
        if (fw <= 0 || fh <= 0) continue;
        // Only pieces in the middle column use a horizontal alignment, and only pieces in the
        // middle row use a vertical one.
        const int64_t shiftX = k % 3 == 1 ? AlignShift(BorderHAlign[size_t(k)], rect.Width(), fw) : 0;
        const int64_t shiftY = k / 3 == 1 ? AlignShift(BorderVAlign[size_t(k)], rect.Height(), fh) : 0;
        DrawCachedTiled(frame, surface, rect, int32_t(PatternOffset(-shiftX, fw)),
                        int32_t(PatternOffset(-shiftY, fh)), Alpha, false, false,
                        frame.Surface->BoundsRect());
    }
}

void TRukoCustomListBox::PaintScrollBar(TCustomDIBX& surface)
{
    const TScrollParts parts = ScrollParts();
    const TBromItemFrame& frame = ScrollImage.Frame();
    const int32_t sw = ScrollSize.Width, h = ScrollSize.Height;
    if (sw <= 0 || h <= 0) return;
    auto cell = [&](int c) { return TRect(c * sw, 0, (c + 1) * sw, h); };
    // The track spans from the bottom of the up button to the top of the down button.
    const TRect track(parts.Up.Left, parts.Up.Bottom, parts.Up.Right, parts.Down.Top);
    auto paintTrack = [&](int32_t top, int32_t bottom, bool pressed) {
        const TRect part(track.Left, std::max(top, track.Top), track.Right, std::min(bottom, track.Bottom));
        if (part.IsEmpty()) return;
        DrawCachedTiled(frame, surface, part, 0, int32_t(PatternOffset(int64_t(part.Top) - track.Top, h)),
                        Alpha, false, false, cell(pressed ? 5 : 4));
    };
    // The track above the thumb pages up and the part below pages down, and each shows its pressed
    // cell only while it is the hot part and held.
    paintTrack(track.Top, parts.Thumb.Top, HotPart == PageUpPart && TrackPressed);
    paintTrack(parts.Thumb.Bottom, track.Bottom, HotPart == PageDownPart && TrackPressed);
    DrawCached(frame, surface, parts.Up.Left, parts.Up.Top, Alpha, false, false,
               cell(HotPart == UpPart && ButtonPressed ? 1 : 0));
    DrawCached(frame, surface, parts.Down.Left, parts.Down.Top, Alpha, false, false,
               cell(HotPart == DownPart && ButtonPressed ? 3 : 2));
    DrawCached(frame, surface, parts.Thumb.Left, parts.Thumb.Top, Alpha, false, false, cell(6));
}

void TRukoCustomListBox::PaintItems(TCustomDIBX& surface)
{
    const TRect r = InnerRect();
    const TBands b = Bands();
    const int64_t c = CheckSize.Width;
    // Text starts after the left band, the margin and the check column.
    const int64_t x0 = int64_t(r.Left) + b.Left + MarginX + c;
    int64_t y = int64_t(r.Top) + b.Top + MarginY;
    // tw is the room left for text before the right band, the margin and any scroll bar.
    const int64_t tw = int64_t(r.Right) - b.Right - MarginX - x0 - (HasScrollBar() ? ScrollSize.Width : 0);
    const int64_t itemHeight = ItemHeight();
    const int32_t band = BandColor();
    // The hover band reaches half the line spacing above and below the row, but no further than
    // MarginY, so a LineSpace of 6 and a MarginY of 2 give 2.
    const int64_t half = std::min<int64_t>(LineSpace / 2, MarginY);
    const TRect clip = surface.EffectiveClip();
    // y moves on for every row, so rows skipped by the clip do not shift the ones after them.
    for (int64_t row = 0; row < Rows(); ++row) {
        const int64_t a = TopIndex + row;
        if (a >= Count() || y >= clip.Bottom) break;
        const bool hover = a == HoverIndex;
        // Rows lying wholly above the clip are skipped without drawing.
        if (y + itemHeight + half > clip.Top) {
            if (hover && band != -1) {
                // The band starts 1 pixel inside the left band and covers the margins, the check
                // column and the text width, less 2 pixels.
                const int64_t left = int64_t(r.Left) + b.Left + 1;
                FillWithAlpha(surface,
                              TRect(ClampToInt32(left), ClampToInt32(y - half),
                                    ClampToInt32(left + 2 * int64_t(MarginX) + tw + c - 2),
                                    ClampToInt32(y + itemHeight + half)),
                              band, Alpha);
            }
            // The hovered row draws from the hover list, so its font settings can differ from the
            // other rows.
            TKwLabelDIB* caption = (hover ? HoverItems : Items).Item(a);
            int64_t x = x0;
            // For example, a text width of 100 and a caption of 60 start at x0 + 20 when centred
            // and at x0 + 40 when right-aligned.
            if (HAlign == HA_CENTER)
                x = x0 + (tw - caption->Width) / 2;
            else if (HAlign == HA_RIGHT)
                x = x0 + tw - caption->Width;
            caption->Draw(ClampToInt32(x), ClampToInt32(y));
            if (GetCheck(a) && CheckImage.Exists()) {
                const int32_t cell = hover ? 1 : 0;
                // The check mark sits in the column just left of the text and is centred on the
                // row.
                DrawCached(CheckImage.Frame(), surface, ClampToInt32(x0 - CheckSize.Width),
                           ClampToInt32(y + (itemHeight - CheckSize.Height) / 2), Alpha, false, false,
                           TRect(cell * CheckSize.Width, 0, (cell + 1) * CheckSize.Width, CheckSize.Height));
            }
        }
        y += itemHeight + LineSpace;
    }
}

void TRukoCustomListBox::Paint(TCustomDIBX& surface)
{
    const TRect drawn = GetDrawRect();
    // Everything stays inside the drawn rectangle, so an opening menu shows only its open part.
    const TRect area = IntersectRect(surface.EffectiveClip(), drawn);
    if (!area.IsEmpty() && Alpha > 0 && Width > 0 && Height > 0) {
        // The clip is narrowed for this list only and put back before the children are painted.
        const TRect saved = surface.ClipRect;
        surface.ClipRect = area;
        Items.Surface = HoverItems.Surface = &surface;
        Items.Glyphs = HoverItems.Glyphs = Host().Glyphs();
        // The border is drawn only when it has a color and the drawn rectangle is at least as wide
        // as the border.
        if (BorderWidth > 0 && BorderColor != -1 && drawn.Width() >= BorderWidth)
            FrameWithAlpha(surface, drawn, BorderWidth, BorderColor, Alpha);
        if (!InnerRect().IsEmpty()) {
            if (Color != -1) FillWithAlpha(surface, InnerRect(), Color, Alpha);
            PaintPieces(surface);
            // The scroll bar is painted only in Phase 0, matching the narrowing of the middle
            // piece.
            if (Phase == 0 && HasScrollBar() && ScrollImage.Exists()) PaintScrollBar(surface);
            PaintItems(surface);
        }
        surface.ClipRect = saved;
    }
    PaintChildren(surface);
}

// --- properties ---------------------------------------------------------------------------------

bool TRukoCustomListBox::GetOwn(int id, TCustomParam& t)
{
    if (id >= PR_BORDERSOURCETL && id <= PR_BORDERSOURCEBR)
        return t.SetStr(BorderSources[size_t(id - PR_BORDERSOURCETL)]), true;
    // The horizontal alignment ids map to pieces 1, 4 and 7, the middle column, so the second such
    // id reads BorderHAlign[4].
    if (id >= PR_BORDERHALIGNT && id <= PR_BORDERHALIGNB)
        return t.SetInt(BorderHAlign[size_t((id - PR_BORDERHALIGNT) * 3 + 1)]), true;
    if (id >= PR_BORDERVALIGNL && id <= PR_BORDERVALIGNR)
        return t.SetInt(BorderVAlign[size_t(id - PR_BORDERHALIGNT)]), true;
    switch (id) {
    case PR_TEXT:
        return t.SetStr(Text), true;
    case PR_LINESPACE:
        return t.SetInt(LineSpace), true;
    case PR_ALPHA:
        return t.SetInt(Alpha), true;
    case PR_MARGINX:
        return t.SetInt(MarginX), true;
    case PR_MARGINY:
        return t.SetInt(MarginY), true;
    case PR_BORDERWIDTH:
        return t.SetInt(BorderWidth), true;
    case PR_BORDERCOLOR:
        return t.SetInt(BorderColor), true;
    case PR_ROWCOUNT:
        return t.SetInt(RowCount), true;
    case PR_SCROLLSOURCE:
        return t.SetStr(ScrollSource), true;
    case PR_CHECKSOURCE:
        return t.SetStr(CheckSource), true;
    case PR_TOPINDEX:
        return t.SetInt(TopIndex), true;
    case PR_HALIGN:
        return t.SetInt(HAlign), true;
    case PR_ONMAPIN:
        return t.SetStr(OnMapIn), true;
    case PR_ONMAPOUT:
        return t.SetStr(OnMapOut), true;
    case PR_ONSELECT:
        return t.SetStr(OnSelect), true;
    case PR_PAUSED:
        return t.SetFlag(Paused), true;
    case PR_INDEX:
        return t.SetInt(Index), true;
    case PR_ONIDLE:
        return t.SetStr(IdleCommand), true;
    case PR_COUNT:
        return t.SetInt(Count()), true;
    case PR_FONTNAME:
        return t.SetStr(Items.FontName), true;
    case PR_FONTHEIGHT:
        return t.SetInt(Items.FontHeight), true;
    case PR_ANTIALIAS:
        return t.SetFlag(Items.Quality > 0), true;
    case PR_FONTSTYLE:
        return t.SetInt(Items.FontStyle), true;
    case PR_FONTCOLOR:
        return t.SetInt(Items.FontColor), true;
    case PR_FONTBORDER:
        return t.SetInt(Items.Border), true;
    case PR_FONTBORDERCOLOR:
        return t.SetInt(Items.BorderColor), true;
    case PR_FONTSHADOW:
        return t.SetInt(Items.Shadow), true;
    case PR_FONTSHADOWCOLOR:
        return t.SetInt(Items.ShadowColor), true;
    case PR_FONTHOVERSTYLE:
        return t.SetInt(HoverItems.FontStyle), true;
    case PR_FONTHOVERCOLOR:
        return t.SetInt(HoverItems.FontColor), true;
    case PR_FONTHOVERBORDER:
        return t.SetInt(HoverItems.Border), true;
    case PR_FONTHOVERBORDERCOLOR:
        return t.SetInt(HoverItems.BorderColor), true;
    case PR_FONTHOVERSHADOW:
        return t.SetInt(HoverItems.Shadow), true;
    case PR_FONTHOVERSHADOWCOLOR:
        return t.SetInt(HoverItems.ShadowColor), true;
    default:
        return TRukoControl::GetOwn(id, t);
    }
}

bool TRukoCustomListBox::SetOwn(int id, const TCustomParam& v)
{
    // Caption settings: each changes sizes or pictures, so the items are measured again.
    auto font = [&](auto& field, auto value) {
        // A setting is changed, and the layout marked, only when the value differs, and the lambda
        // returns true so each case can return it.
        if (field != value) {
            field = value;
            LayoutChanged();
        }
        return true;
    };
    // The member pointer applies one setting to both the normal and the hover list, and the layout
    // is marked when either one changed.
    auto both = [&](auto member, auto value) {
        font(Items.*member, value);
        return font(HoverItems.*member, value);
    };
    if (id >= PR_BORDERSOURCETL && id <= PR_BORDERSOURCEBR)
        return SetBorderSource(id - PR_BORDERSOURCETL, v.GetStr()), true;
    if (id >= PR_BORDERHALIGNT && id <= PR_BORDERHALIGNB)
        return font(BorderHAlign[size_t((id - PR_BORDERHALIGNT) * 3 + 1)], uint8_t(v.GetInt()));
    if (id >= PR_BORDERVALIGNL && id <= PR_BORDERVALIGNR)
        return font(BorderVAlign[size_t(id - PR_BORDERHALIGNT)], uint8_t(v.GetInt()));
    switch (id) {
    case PR_TEXT:
        return SetText(v.GetStr()), true;
    case PR_LINESPACE:
        return font(LineSpace, v.GetInt());
    case PR_ALPHA:
        return SetAlpha(v.GetInt()), true;
    case PR_MARGINX:
        return font(MarginX, v.GetInt());
    case PR_MARGINY:
        return font(MarginY, v.GetInt());
    case PR_BORDERWIDTH:
        return font(BorderWidth, v.GetInt());
    case PR_BORDERCOLOR:
        return font(BorderColor, v.GetInt());
    case PR_ROWCOUNT:
        return font(RowCount, v.GetInt());
    case PR_SCROLLSOURCE:
        return SetScrollSource(v.GetStr()), true;
    case PR_CHECKSOURCE:
        return SetCheckSource(v.GetStr()), true;
    case PR_TOPINDEX:
        return SetTopIndex(v.GetInt()), true;
    case PR_HALIGN:
        return font(HAlign, uint8_t(v.GetInt()));
    case PR_ONMAPIN:
        return OnMapIn = v.GetStr(), true;
    case PR_ONMAPOUT:
        return OnMapOut = v.GetStr(), true;
    case PR_ONSELECT:
        return OnSelect = v.GetStr(), true;
    case PR_PAUSED:
        return SetPaused(v.GetFlag()), true;
    case PR_INDEX:
        // Any index outside the items means no selection, -1.
        Index = v.GetInt() >= 0 && v.GetInt() < Count() ? v.GetInt() : -1;
        return true;
    case PR_ONIDLE:
        return IdleCommand = v.GetStr(), true;
    case PR_FONTNAME:
        return both(&TKwLabelList::FontName, v.GetStr());
    case PR_FONTHEIGHT:
        return both(&TKwLabelList::FontHeight, v.GetInt());
    case PR_ANTIALIAS:
        return both(&TKwLabelList::Quality, v.GetFlag() ? 3 : 0);
    case PR_FONTSTYLE:
        // Style, color, border and shadow are kept apart for the normal rows and the hovered row.
        return font(Items.FontStyle, uint8_t(v.GetInt()));
    case PR_FONTCOLOR:
        return font(Items.FontColor, v.GetInt());
    case PR_FONTBORDER:
        return font(Items.Border, v.GetInt());
    case PR_FONTBORDERCOLOR:
        return font(Items.BorderColor, v.GetInt());
    case PR_FONTSHADOW:
        return font(Items.Shadow, v.GetInt());
    case PR_FONTSHADOWCOLOR:
        return font(Items.ShadowColor, v.GetInt());
    case PR_FONTHOVERSTYLE:
        return font(HoverItems.FontStyle, uint8_t(v.GetInt()));
    case PR_FONTHOVERCOLOR:
        return font(HoverItems.FontColor, v.GetInt());
    case PR_FONTHOVERBORDER:
        return font(HoverItems.Border, v.GetInt());
    case PR_FONTHOVERBORDERCOLOR:
        return font(HoverItems.BorderColor, v.GetInt());
    case PR_FONTHOVERSHADOW:
        return font(HoverItems.Shadow, v.GetInt());
    case PR_FONTHOVERSHADOWCOLOR:
        return font(HoverItems.ShadowColor, v.GetInt());
    default:
        return TRukoControl::SetOwn(id, v);
    }
}

// --- save record --------------------------------------------------------------------------------

void TRukoCustomListBox::SaveToStream(TKwBigStream& s) const
{
    // ListBoxLoad reads the same order, and the checks are written one byte per item with their
    // count given by the text's lines.
    SaveControlPart(s);
    Items.SaveToStream(s);
    HoverItems.SaveToStream(s);
    WriteStr(s, Text);
    for (int32_t v : {LineSpace, Alpha, MarginX, MarginY, BorderWidth, BorderColor, RowCount})
        WriteInt(s, v);
    for (int k = 0; k < PieceCount; ++k) {
        WriteStr(s, BorderSources[size_t(k)]);
        WriteByte(s, BorderHAlign[size_t(k)]);
        WriteByte(s, BorderVAlign[size_t(k)]);
    }
    WriteStr(s, ScrollSource);
    WriteStr(s, CheckSource);
    WriteInt(s, TopIndex);
    WriteByte(s, HAlign);
    // One byte per item, with no count before them.
    for (uint8_t check : Checks)
        WriteByte(s, check);
    WriteStr(s, OnSelect);
    WriteBool(s, Paused);
    WriteInt(s, Index);
    WriteInt(s, Phase);
    WriteStr(s, IdleCommand);
    WriteStr(s, OnMapIn);
    WriteStr(s, OnMapOut);
}

void TRukoCustomListBox::ListBoxLoad(TKwBigStream& s, int32_t version)
{
    Items.LoadFromStream(s, version);
    HoverItems.LoadFromStream(s, version);
    // SetText must come before the checks are read, because it sizes Checks and sets Count.
    SetText(ReadStr(s));
    LineSpace = ReadInt(s);
    SetAlpha(ReadInt(s));
    // SetAlpha returns early when the loaded alpha matches the current one, so the labels, which
    // just loaded their own alpha, are set again here.
    Items.Alpha = HoverItems.Alpha = Alpha;
    MarginX = ReadInt(s);
    MarginY = ReadInt(s);
    BorderWidth = ReadInt(s);
    BorderColor = ReadInt(s);
    RowCount = ReadInt(s);
    for (int k = 0; k < PieceCount; ++k) {
        SetBorderSource(k, ReadStr(s));
        BorderHAlign[size_t(k)] = ReadByte(s);
        BorderVAlign[size_t(k)] = ReadByte(s);
    }
    SetScrollSource(ReadStr(s));
    SetCheckSource(ReadStr(s));
    // The top row is held until the end, because SetTopIndex clamps against Count and Rows, which
    // need the text and RowCount.
    const int32_t top = ReadInt(s);
    // Records before version 104 hold an extra byte at this point, which is skipped.
    if (version < 104) ReadByte(s);
    HAlign = ReadByte(s);
    CheckCount(s, Count(), 1);
    for (uint8_t& check : Checks) {
        check = ReadByte(s);
        // Any check byte other than 0 or 1 marks the record as damaged.
        if (check > 1) RaiseDamaged();
    }
    OnSelect = ReadStr(s);
    Paused = ReadBool(s);
    const int32_t index = ReadInt(s);
    Phase = ReadInt(s);
    // Records above version 130 add the idle command, and records above 133 add the map-in and
    // map-out commands.
    if (version > 130) IdleCommand = ReadStr(s);
    if (version > 133) {
        OnMapIn = ReadStr(s);
        OnMapOut = ReadStr(s);
    }
    // -1 and the item indices are kept, and anything else becomes -1.
    Index = index >= -1 && index < Count() ? index : -1;
    // The size is worked out at the next Step, while the labels are measured with the host's
    // glyphs at once.
    NeedsLayout = true;
    Items.Glyphs = HoverItems.Glyphs = Host().Glyphs();
    Items.Measure();
    HoverItems.Measure();
    SetTopIndex(top);
}

void TRukoCustomListBox::LoadFromStream(TKwBigStream& s, int32_t version)
{
    LoadControlPart(s, version);
    ListBoxLoad(s, version);
    if (Phase != 0) RaiseDamaged(); // a plain list box does not open or close
}

} // namespace ruko
