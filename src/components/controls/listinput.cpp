// The item list's input: the item under a point, hover and selection, the scroll bar held by the
// mouse, keys and the wheel.
#include "base/globals.h"
#include "components/baselist.h"
#include "components/listbox.h"
#include "params/paramcollection.h"

#include <algorithm>

namespace ruko {

namespace {

// The wait before a held scroll part starts repeating and the gap between repeats, both in the
// units of GameTime that HoldStep subtracts from RepeatTimer.
constexpr int32_t HoldDelay = 300, HoldInterval = 50;
constexpr int32_t VkPageUp = 33, VkPageDown = 34, VkEnd = 35, VkHome = 36, VkUp = 38, VkDown = 40;

// Half-open test: low is inside, high is not.
bool InRange(int64_t v, int64_t low, int64_t high)
{
    return v >= low && v < high;
}

} // namespace

// The hit area is the inner rectangle less the margins and the scroll bar column, grown above and
// below by half the line space (at most MarginY). Rows are counted from half a line space above
// the first item, so each gap is split between its two neighbours: with ItemHeight 20 and
// LineSpace 4 the pitch is 24, and y = start + 30 gives row 1.
int32_t TRukoCustomListBox::ItemAt(int32_t x, int32_t y) const
{
    const int64_t pitch = int64_t(ItemHeight()) + LineSpace;
    // A zero or negative pitch would divide by zero or flip the rows.
    if (pitch <= 0 || Count() == 0) return -1;
    const TRect r = GetDrawRect();
    const TBands b = Bands();
    const int64_t half = std::min<int64_t>(LineSpace / 2, MarginY);
    const int64_t left = int64_t(r.Left) + b.Left + BorderWidth;
    const int64_t top = int64_t(r.Top) + MarginY + b.Top + BorderWidth - half;
    const int64_t right = int64_t(r.Right) - b.Right - BorderWidth - (HasScrollBar() ? ScrollSize.Width : 0);
    const int64_t bottom = int64_t(r.Bottom) - MarginY - b.Bottom - BorderWidth + half;
    if (!InRange(x, left, right) || !InRange(y, top, bottom)) return -1;
    const int64_t start = top + half - LineSpace / 2;
    if (y < start) return -1;
    // Only the rows shown (one more for a part row at the bottom) and only existing items.
    const int64_t row = (int64_t(y) - start) / pitch;
    const int64_t item = TopIndex + row;
    return row <= Rows() && item < Count() ? int32_t(item) : -1;
}

// OnMapOut is posted only when the hover goes to none, and OnMapIn for each new item; neither is
// posted again while one of its kind is still pending. Any hover change also drops the selection
// Index.
void TRukoCustomListBox::SetHover(int32_t i)
{
    if (i == HoverIndex) return;
    const int32_t old = HoverIndex;
    if (i < 0 && old >= 0 && old < Count() && !OnMapOut.empty() && !EventPending(PR_ONMAPOUT))
        Post(OnMapOut, PR_ONMAPOUT, {GetItemText(old), std::to_string(old)});
    HoverIndex = i;
    Index = -1;
    Invalidate();
    if (i >= 0 && !OnMapIn.empty() && !EventPending(PR_ONMAPIN))
        Post(OnMapIn, PR_ONMAPIN, {GetItemText(i), std::to_string(i)});
}

// Callers pass only a valid HoverIndex; its text goes to the host's selection and to OnSelect.
void TRukoCustomListBox::Select()
{
    Index = HoverIndex;
    const std::string text = GetItemText(Index);
    Host().SetSelection(text, Index);
    if (!OnSelect.empty() && !EventPending(PR_ONSELECT))
        Post(OnSelect, PR_ONSELECT, {text, std::to_string(Index)});
}

// A press defaults to the items; the scroll bar is tested only when no phase runs, a scroll bar is
// shown and its picture exists, and only within the column spanned by the up button.
void TRukoCustomListBox::LButtonDown(int32_t x, int32_t y)
{
    if (Paused) {
        TRukoControl::LButtonDown(x, y);
        return;
    }
    if (TRukoBase* base = GetBase()) {
        base->LClick = false;
        base->Capture |= 4;
    }
    HotPart = ItemsPart;
    if (Phase != 0 || !HasScrollBar() || !ScrollImage.Exists()) return;
    const TScrollParts parts = ScrollParts();
    if (!InRange(x, parts.Up.Left, parts.Up.Right)) return;
    if (parts.TrackLength > 0 && InRange(y, parts.Thumb.Top, parts.Thumb.Bottom)) {
        // Keeps the pointer's offset from the thumb's centre, so MouseMove passes y - DragOffset:
        // with the thumb top at 100 and ScrollSize.Height 16, a press at 110 gives 2, and moving
        // to 150 asks TopIndexAt(148).
        DragOffset = y - parts.Thumb.Top - ScrollSize.Height / 2;
        HotPart = ThumbPart;
    } else if (parts.Up.Contains(x, y)) {
        HotPart = UpPart;
    } else if (parts.Down.Contains(x, y)) {
        HotPart = DownPart;
    } else if (InRange(y, parts.Up.Bottom, parts.Thumb.Top)) {
        HotPart = PageUpPart;
    } else if (InRange(y, parts.Thumb.Bottom, parts.Down.Top)) {
        HotPart = PageDownPart;
    }
    // A press in the column outside every part stays on the items.
    if (HotPart == ItemsPart) return;
    // The first step at once, the next after the hold delay.
    LastTime = GameTime;
    // With the timer at 0 the first HoldStep steps at once; the hold delay then replaces the
    // interval it added.
    RepeatTimer = 0;
    MouseHold();
    RepeatTimer = HoldDelay;
}

void TRukoCustomListBox::HoldStep(bool pressed)
{
    // Adding the interval instead of resetting lets late frames catch up, one step per call. The
    // timer runs while the pointer is off the part, so the rhythm goes on when it comes back.
    RepeatTimer -= GameTime - LastTime;
    LastTime = GameTime;
    if (RepeatTimer > 0) return;
    RepeatTimer += HoldInterval;
    if (!pressed) return;
    const int64_t count = Count(), rows = Rows();
    switch (HotPart) {
    case UpPart:
        if (TopIndex > 0) SetTopIndex(int64_t(TopIndex) - 1);
        break;
    case DownPart:
        if (TopIndex + rows < count) SetTopIndex(int64_t(TopIndex) + 1);
        break;
    case PageUpPart:
        SetTopIndex(std::max<int64_t>(0, int64_t(TopIndex) - rows));
        break;
    case PageDownPart:
        // Stops at the last full page: with 10 items, 4 rows and TopIndex 5, the new top is min(9,
        // 6) = 6.
        if (TopIndex + rows < count) SetTopIndex(std::min(int64_t(TopIndex) + rows, count - rows));
        break;
    default:
        break;
    }
    Invalidate();
}

void TRukoCustomListBox::MouseHold()
{
    TRukoBase* base = GetBase();
    // Only the buttons and the track repeat; the thumb follows MouseMove.
    if (!base || HotPart < UpPart || HotPart > PageDownPart) return;
    const int32_t x = base->MouseX, y = base->MouseY;
    const TScrollParts parts = ScrollParts();
    bool pressed;
    if (HotPart == UpPart || HotPart == DownPart) {
        pressed = (HotPart == UpPart ? parts.Up : parts.Down).Contains(x, y);
        if (pressed != ButtonPressed) {
            ButtonPressed = pressed;
            Invalidate();
        }
    } else {
        pressed = InRange(x, parts.Up.Left, parts.Up.Right) &&
                  (HotPart == PageUpPart ? InRange(y, parts.Up.Bottom, parts.Thumb.Top)
                                         : InRange(y, parts.Thumb.Bottom, parts.Down.Top));
        if (pressed != TrackPressed) {
            TrackPressed = pressed;
            Invalidate();
        }
    }
    HoldStep(pressed);
}

void TRukoCustomListBox::LButtonUp(int32_t, int32_t)
{
    // The coordinates are unused: the item under the last move is taken, and only when the press
    // began on the items and the list is not disabled.
    if (!IsDisabled() && HotPart == ItemsPart && HoverIndex >= 0) Select();
    HotPart = -1;
    ButtonPressed = TrackPressed = false;
    Invalidate();
}

void TRukoCustomListBox::MouseMove(int32_t x, int32_t y)
{
    // The hover is not tracked while a scroll part is held.
    if (HotPart == ThumbPart)
        SetTopIndex(TopIndexAt(ClampToInt32(int64_t(y) - DragOffset)));
    else if ((HotPart == ItemsPart || HotPart == -1) && !Paused)
        SetHover(ItemAt(x, y));
    TRukoControl::MouseMove(x, y);
}

void TRukoCustomListBox::MouseLeave(TRukoControl* next)
{
    // The hover stays when the control is paused or ignores the mouse entirely.
    if (!Paused && IgnoreMouse != IM_ALL) SetHover(-1);
    TRukoControl::MouseLeave(next);
}

void TRukoCustomListBox::ScrollIntoView()
{
    if (HoverIndex < 0) return;
    // Scrolls as little as needed: hover 7, TopIndex 2 and 4 rows give a top of 4.
    if (HoverIndex < TopIndex)
        SetTopIndex(HoverIndex);
    else if (int64_t(HoverIndex) >= int64_t(TopIndex) + Rows())
        SetTopIndex(int64_t(HoverIndex) - Rows() + 1);
}

void TRukoCustomListBox::KeyRepeat(const std::vector<int32_t>& keys)
{
    // An empty list has no item to move to.
    const int64_t count = Count(), rows = Rows(), h = HoverIndex;
    if (count > 0) {
        int64_t target = h;
        // Only the first key found in this order counts. Up and Page Up from no hover go to the
        // last item; Down and Page Down go to the first.
        if (HasKey(keys, VkUp))
            target = h > 0 ? h - 1 : h < 0 ? count - 1 : h;
        else if (HasKey(keys, VkDown))
            target = h < 0 ? 0 : std::min(h + 1, count - 1);
        else if (HasKey(keys, VkPageUp))
            target = h > 0 ? std::max<int64_t>(0, h - rows) : h < 0 ? count - 1 : h;
        else if (HasKey(keys, VkPageDown))
            target = h < 0 ? 0 : std::min(count - 1, h + rows);
        else if (HasKey(keys, VkHome))
            target = 0;
        else if (HasKey(keys, VkEnd))
            target = count - 1;
        if (target != h) {
            SetHover(int32_t(target));
            ScrollIntoView();
        }
    }
    TRukoControl::KeyRepeat(keys);
}

bool TRukoCustomListBox::WheelTurned(bool up)
{
    // False tells the caller the wheel was not used.
    if (!HasScrollBar() || Paused || IsDisabled() || Phase != 0) return false;
    SetTopIndex(int64_t(TopIndex) + (up ? -1 : 1));
    // The hover follows the item now under the pointer.
    if (TRukoBase* base = GetBase(); base && HotPart == -1) SetHover(ItemAt(base->MouseX, base->MouseY));
    return true;
}

} // namespace ruko
