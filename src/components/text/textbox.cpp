// The text box's editing: caret and selection, keys, typed text and the composition, the
// clipboard, one undo, the mouse, and the rule that decides whether the box is shown.
#include "components/textbox.h"

#include "base/globals.h"
#include "base/text.h"
#include "components/baselist.h"

#include <algorithm>

namespace ruko {

namespace {

// Windows virtual-key numbers the boxes act on.
enum : int
{
    VkBack = 8,
    VkTab = 9,
    VkReturn = 13,
    VkShift = 16,
    VkControl = 17,
    VkEscape = 27,
    VkPrior = 33,
    VkNext = 34,
    VkEnd = 35,
    VkHome = 36,
    VkLeft = 37,
    VkUp = 38,
    VkRight = 39,
    VkDown = 40,
    VkDelete = 46,
    VkA = 65,
    VkC = 67,
    VkV = 86,
    VkX = 88,
    VkZ = 90,
};

// While SyncBox asks the base what lies at a box's centre, boxes not shown yet count as there.
bool Syncing = false;

// The clipboard of a run without a platform one (tests, tools).
std::string& OwnClipboard()
{
    static std::string text;
    return text;
}

bool IsBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Word classes for Ctrl+arrows and double clicks: blanks, line breaks, single-byte word
// characters, other single-byte characters, double-byte characters.
int CharClass(std::string_view text, size_t pos)
{
    const auto c = static_cast<unsigned char>(text[pos]);
    if (IsBreak(char(c))) return 1;
    if (c <= ' ') return 0;
    if (CharLength(text, pos) == 2) return 4;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0xA1)
        return 2;
    return 3;
}

} // namespace

TRukoTextBox::TRukoTextBox(TRukoBaseList* owner, bool multiLine)
    : TRukoControl(owner), MultiLine(multiLine),
      MaxLength(multiLine ? TRukoMemo::MaxTyped : TRukoEdit::MaxTyped)
{
    HandleKey = true;
    Color = -1;
    Relayout();
}

TRukoTextBox::~TRukoTextBox() = default;

TRukoEdit::TRukoEdit(TRukoBaseList* owner) : TRukoTextBox(owner, false)
{
    // An edit appears when a script shows it.
    Visible = false;
}

TRukoMemo::TRukoMemo(TRukoBaseList* owner) : TRukoTextBox(owner, true) {}

// --- text, caret and selection ------------------------------------------------------------------

void TRukoTextBox::SetText(const std::string& text)
{
    composition_.clear();
    text_ = text;
    undo_ = {};
    typingUnit_ = false;
    if (MultiLine)
        caret_ = anchor_ = 0;
    else
        anchor_ = 0, caret_ = text_.size();
    topRow_ = scrollX_ = 0;
    Relayout();
    CaretMoved();
}

void TRukoTextBox::SetSelection(size_t anchor, size_t caret)
{
    // Onto character starts, never past the end.
    auto snap = [&](size_t pos) {
        pos = std::min(pos, text_.size());
        size_t start = 0;
        while (start < pos) {
            const size_t next = NextChar(start);
            if (next > pos) break;
            start = next;
        }
        return start;
    };
    anchor_ = snap(anchor);
    caret_ = snap(caret);
    if (!composition_.empty()) Relayout();
    CaretMoved();
}

std::string TRukoTextBox::SelectedText() const
{
    const size_t from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
    return text_.substr(from, to - from);
}

size_t TRukoTextBox::PrevChar(size_t pos) const
{
    if (pos == 0) return 0;
    if (pos >= 2 && text_[pos - 2] == '\r' && text_[pos - 1] == '\n') return pos - 2;
    // The last character start before pos: walk from a point no trail byte can be mistaken for.
    size_t start = pos - 1;
    while (start > 0 && IsLeadByte(static_cast<unsigned char>(text_[start - 1])))
        --start;
    // An even run of lead bytes before pos - 1 pairs up; an odd one makes pos - 2 a lead.
    return ((pos - 1 - start) % 2 == 1) ? pos - 2 : pos - 1;
}

size_t TRukoTextBox::NextChar(size_t pos) const
{
    if (pos >= text_.size()) return text_.size();
    if (text_[pos] == '\r' && pos + 1 < text_.size() && text_[pos + 1] == '\n') return pos + 2;
    return pos + CharLength(text_, pos);
}

size_t TRukoTextBox::NextWord(size_t pos) const
{
    if (pos >= text_.size()) return text_.size();
    const int cls = CharClass(text_, pos);
    if (cls == 1) return NextChar(pos);
    while (pos < text_.size() && CharClass(text_, pos) == cls)
        pos = NextChar(pos);
    while (pos < text_.size() && CharClass(text_, pos) == 0)
        pos = NextChar(pos);
    return pos;
}

size_t TRukoTextBox::PrevWord(size_t pos) const
{
    while (pos > 0 && CharClass(text_, PrevChar(pos)) == 0)
        pos = PrevChar(pos);
    if (pos == 0) return 0;
    const int cls = CharClass(text_, PrevChar(pos));
    if (cls == 1) return PrevChar(pos);
    while (pos > 0 && CharClass(text_, PrevChar(pos)) == cls)
        pos = PrevChar(pos);
    return pos;
}

void TRukoTextBox::SetPaused(bool paused)
{
    if (paused == Paused) return;
    Paused = paused;
    if (paused && Owner && Owner->Focused() == this) Owner->DropFocusWithin(this);
    if (paused) composition_.clear(), Relayout();
    Invalidate();
}

// --- keys and typed text ------------------------------------------------------------------------

bool TRukoTextBox::TakesKeys() const
{
    return shown_ && !Paused && Owner && Owner->Focused() == this;
}

bool TRukoTextBox::WantsTextInput() const
{
    return TakesKeys() && !ReadOnly;
}

void TRukoTextBox::Notify(int code)
{
    if (NotifyCommand.empty()) return;
    Post(NotifyCommand, PR_ONNOTIFY, {std::to_string(code), text_});
}

void TRukoTextBox::Key(int code, bool down, bool shift, bool ctrl)
{
    if (!down) {
        if (code == heldKey_) heldKey_ = 0;
        return;
    }
    Notify(code);
    if (code == VkShift || code == VkControl) return;
    heldKey_ = code;
    repeatTimer_ = KeyRepeatDelay;
    EditKey(code, shift, ctrl);
}

void TRukoTextBox::KeyTime(int32_t elapsedMs, bool shift, bool ctrl)
{
    if (!heldKey_) return;
    repeatTimer_ -= std::max(elapsedMs, 0);
    if (repeatTimer_ > 0) return;
    // A long stall gives one repeat, not a burst.
    repeatTimer_ = std::max(repeatTimer_ + KeyRepeatInterval, 1);
    Notify(heldKey_);
    EditKey(heldKey_, shift, ctrl);
}

void TRukoTextBox::EditKey(int code, bool shift, bool ctrl)
{
    // While a composition shows, the keys are the input method's.
    if (!composition_.empty()) return;
    const bool writable = !ReadOnly;
    const size_t from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
    if (ctrl) {
        switch (code) {
        case VkA:
            anchor_ = 0, caret_ = text_.size();
            return CaretMoved();
        case VkC:
            return Copy();
        case VkX:
            Copy();
            if (writable && from != to) Replace(from, to, "", false);
            return;
        case VkV:
            if (writable) Paste();
            return;
        case VkZ:
            if (writable) Undo();
            return;
        default:
            break;
        }
    }
    switch (code) {
    case VkLeft:
    case VkRight: {
        const bool left = code == VkLeft;
        if (!shift && !ctrl && from != to) return MoveCaret(left ? from : to, false);
        const size_t target = ctrl ? (left ? PrevWord(caret_) : NextWord(caret_))
                                   : (left ? PrevChar(caret_) : NextChar(caret_));
        return MoveCaret(target, shift);
    }
    case VkUp:
    case VkDown:
    case VkPrior:
    case VkNext: {
        if (!MultiLine) {
            if (code == VkUp || code == VkDown)
                MoveCaret(code == VkUp ? PrevChar(caret_) : NextChar(caret_), shift);
            return;
        }
        const size_t row = RowOf(caret_);
        const int64_t step = (code == VkUp || code == VkDown) ? 1 : std::max(VisibleRows(), 1);
        const int64_t target = std::clamp<int64_t>(
            int64_t(row) + ((code == VkUp || code == VkPrior) ? -step : step), 0, int64_t(rows_.size()) - 1);
        const int32_t x = goalX_ >= 0 ? goalX_ : XInRow(rows_[row], caret_);
        const int32_t keepGoal = x;
        if (code == VkPrior || code == VkNext) ScrollTo(topRow_ + int32_t(target - int64_t(row)));
        MoveCaret(PosInRow(rows_[size_t(target)], x), shift);
        goalX_ = keepGoal;
        return;
    }
    case VkHome:
    case VkEnd: {
        if (ctrl || !MultiLine) return MoveCaret(code == VkHome ? 0 : text_.size(), shift);
        const TRow& row = rows_[RowOf(caret_)];
        return MoveCaret(code == VkHome ? row.Start : row.End, shift);
    }
    case VkBack:
        if (!writable) return;
        if (from != to) return Replace(from, to, "", false);
        if (caret_ > 0) Replace(PrevChar(caret_), caret_, "", false);
        return;
    case VkDelete:
        if (!writable) return;
        if (from != to) return Replace(from, to, "", false);
        if (caret_ < text_.size()) Replace(caret_, NextChar(caret_), "", false);
        return;
    case VkReturn:
        if (MultiLine && writable) Replace(from, to, Accepted("\r\n"), true);
        return;
    case VkTab:
    case VkEscape:
    default:
        return;
    }
}

void TRukoTextBox::MoveCaret(size_t to, bool extend)
{
    caret_ = std::min(to, text_.size());
    if (!extend) anchor_ = caret_;
    typingUnit_ = false;
    CaretMoved();
}

void TRukoTextBox::CaretMoved()
{
    goalX_ = -1;
    caretTime_ = GameTime;
    blinkOn_ = true;
    ScrollCaretIntoView();
    Invalidate();
}

// Control characters go, but a memo keeps its line breaks as CR LF; an edit takes the text up to
// the first break. The result stops at a character boundary where the box would pass MaxLength.
std::string TRukoTextBox::Accepted(const std::string& cp932) const
{
    const size_t selected = std::max(caret_, anchor_) - std::min(caret_, anchor_);
    const size_t room = text_.size() - selected >= MaxLength ? 0 : MaxLength - (text_.size() - selected);
    std::string out;
    for (size_t pos = 0; pos < cp932.size();) {
        const size_t length = CharLength(cp932, pos);
        const char c = cp932[pos];
        std::string_view piece(cp932.data() + pos, length);
        pos += length;
        if (IsBreak(c)) {
            if (!MultiLine) break;
            if (c == '\r' && pos < cp932.size() && cp932[pos] == '\n') ++pos;
            piece = "\r\n";
        } else if (length == 1 && (static_cast<unsigned char>(c) < ' ' || c == 0x7F)) {
            continue;
        }
        if (out.size() + piece.size() > room) break;
        out += piece;
    }
    return out;
}

void TRukoTextBox::Replace(size_t from, size_t to, const std::string& with, bool typing)
{
    if (from == to && with.empty()) return;
    // One undo: a run of typing is one step, anything else starts a new one.
    if (!typing || !typingUnit_ || from != caret_) undo_ = {text_, caret_, anchor_, true};
    typingUnit_ = typing;
    text_.replace(from, to - from, with);
    caret_ = anchor_ = from + with.size();
    RelayoutEdit(from, to, from + with.size());
    const bool keep = typingUnit_;
    CaretMoved();
    typingUnit_ = keep;
}

void TRukoTextBox::TypeText(const std::string& cp932)
{
    const bool hadComposition = !composition_.empty();
    composition_.clear();
    if (hadComposition) Relayout();
    if (ReadOnly || !TakesKeys()) return;
    const std::string accepted = Accepted(cp932);
    if (accepted.empty()) return Invalidate();
    Replace(std::min(caret_, anchor_), std::max(caret_, anchor_), accepted, true);
}

void TRukoTextBox::SetComposition(const std::string& cp932, int32_t cursor, int32_t length)
{
    if (ReadOnly || !TakesKeys()) return;
    if (cp932.empty() && composition_.empty()) return;
    // The composition replaces the selection as soon as it starts.
    if (composition_.empty() && caret_ != anchor_)
        Replace(std::min(caret_, anchor_), std::max(caret_, anchor_), "", false);
    composition_.clear();
    // Characters that would not fit are not shown either.
    for (size_t pos = 0; pos < cp932.size();) {
        const size_t n = CharLength(cp932, pos);
        if (static_cast<unsigned char>(cp932[pos]) >= ' ' || n == 2) composition_.append(cp932, pos, n);
        pos += n;
    }
    const auto count = int32_t(std::min<size_t>(CharCount(composition_), INT32_MAX));
    compCursor_ = std::clamp(cursor, 0, count);
    compLength_ = std::clamp(length, -1, count - compCursor_);
    Relayout();
    CaretMoved();
}

void TRukoTextBox::Copy() const
{
    if (caret_ == anchor_) return;
    std::string utf8 = Cp932ToUtf8(SelectedText());
    // The clipboard holds LF line ends.
    std::erase(utf8, '\r');
    // Without the platform's clipboard, boxes copy to and paste from one of their own.
    if (!Host().SetClipboardText(utf8)) OwnClipboard() = utf8;
}

void TRukoTextBox::Paste()
{
    if (ReadOnly || !composition_.empty()) return;
    const std::string utf8 = Host().ClipboardText().value_or(OwnClipboard());
    const std::string accepted = Accepted(Utf8ToCp932Dropping(utf8));
    if (accepted.empty()) return;
    Replace(std::min(caret_, anchor_), std::max(caret_, anchor_), accepted, false);
}

void TRukoTextBox::Undo()
{
    if (!undo_.Valid || !composition_.empty()) return;
    // Undo of an undo takes the change back again.
    TUndoState redo{text_, caret_, anchor_, true};
    text_ = std::move(undo_.Text);
    caret_ = std::min(undo_.Caret, text_.size());
    anchor_ = std::min(undo_.Anchor, text_.size());
    undo_ = std::move(redo);
    typingUnit_ = false;
    Relayout();
    CaretMoved();
}

// --- shown state and focus ----------------------------------------------------------------------

void TRukoTextBox::SyncBox()
{
    // A memo resized wraps again.
    if (WrapWidth() != layoutWidth_) Relayout();
    bool shown = false;
    if (Owner && Visible && Parent && Parent->GetVisible() && IsShowing()) {
        const int64_t cx = int64_t{GetDrawLeft()} + Width / 2, cy = int64_t{GetDrawTop()} + Height / 2;
        TRukoBase& base = Owner->GetActiveBase();
        Syncing = true;
        shown = base.HitTest(int32_t(std::clamp<int64_t>(cx, INT32_MIN, INT32_MAX)),
                             int32_t(std::clamp<int64_t>(cy, INT32_MIN, INT32_MAX)), ~0u) == this;
        Syncing = false;
    }
    if (shown == shown_) return;
    shown_ = shown;
    Invalidate();
    if (!shown) {
        if (!composition_.empty()) composition_.clear(), Relayout();
        heldKey_ = 0;
        dragging_ = false;
        return;
    }
    if (Paused) return;
    TRukoControl* focused = Owner->Focused();
    TRukoTextBox* other = focused ? focused->AsTextBox() : nullptr;
    if (MultiLine || !other || other == this || !other->Shown()) Owner->SetFocus(this);
}

void TRukoTextBox::SetVisible(bool v)
{
    TRukoControl::SetVisible(v);
    SyncBox();
}

void TRukoTextBox::GotFocus()
{
    // The keys held as the box takes over are no longer the title's.
    if (Owner) Owner->ClearKeys();
    CaretMoved();
}

int TRukoTextBox::Step()
{
    const int result = TRukoControl::Step();
    // The caret and the selection show only with the focus.
    if (TakesKeys() != focusShown_) {
        focusShown_ = !focusShown_;
        Invalidate();
    }
    if (!composition_.empty() && !TakesKeys()) composition_.clear(), Relayout(), Invalidate();
    const bool blink = ((GameTime - caretTime_) / CaretBlinkMs) % 2 == 0;
    if (blink != blinkOn_) {
        blinkOn_ = blink;
        if (TakesKeys()) Invalidate();
    }
    return result;
}

bool TRukoTextBox::CaretShown() const
{
    return TakesKeys() && blinkOn_ && (composition_.empty() || compLength_ < 1);
}

// --- mouse --------------------------------------------------------------------------------------

TRukoControl* TRukoTextBox::HitTest(int32_t x, int32_t y, uint32_t acceptedMask)
{
    // A box that is not shown is not there for the pointer either (its children still are).
    TRukoControl* hit = TRukoControl::HitTest(x, y, acceptedMask);
    if (hit == this && !shown_ && !Syncing) return nullptr;
    return hit;
}

void TRukoTextBox::LButtonDown(int32_t x, int32_t y)
{
    TRukoBase* base = GetBase();
    if (base) {
        base->LClick = false;
        base->Capture |= 4;
    }
    if (Paused || !shown_) return;
    if (Owner && Owner->Focused() != this) Owner->SetFocus(this);
    if (!composition_.empty()) return;
    if (MultiLine && ScrollBarPress(x, y)) return;
    const size_t pos = PosAt(x, y);
    const bool twice =
        GameTime - lastClickTime_ <= 500 && std::abs(x - lastClickX_) <= 4 && std::abs(y - lastClickY_) <= 4;
    lastClickTime_ = twice ? -100000 : GameTime;
    lastClickX_ = x;
    lastClickY_ = y;
    if (twice) {
        // The word under the pointer, and the blanks after it.
        size_t from = pos, to = pos;
        if (pos < text_.size() && CharClass(text_, pos) != 1) {
            const int cls = CharClass(text_, pos);
            while (from > 0 && CharClass(text_, PrevChar(from)) == cls)
                from = PrevChar(from);
            to = NextWord(pos);
        }
        anchor_ = from;
        MoveCaret(to, true);
        return;
    }
    const bool shift = Owner && Owner->ModifierHeld(VkShift);
    MoveCaret(pos, shift);
    dragging_ = true;
}

void TRukoTextBox::MouseMove(int32_t x, int32_t y)
{
    if (dragging_) {
        const size_t pos = PosAt(x, y);
        if (pos != caret_) MoveCaret(pos, true);
    } else if (scrollPart_ == 5) {
        const TRect bar = ScrollBarRect();
        const int32_t track = bar.Height() - 2 * ScrollBarWidth - ThumbRect().Height();
        const int32_t rows = int32_t(rows_.size()) - VisibleRows();
        if (track > 0 && rows > 0)
            ScrollTo(int32_t(int64_t(y - thumbGrab_ - bar.Top - ScrollBarWidth) * rows / track));
    }
}

void TRukoTextBox::MouseHold()
{
    if (dragging_) {
        // Dragging past the edge scrolls on.
        if (TRukoBase* base = GetBase()) MouseMove(base->MouseX, base->MouseY);
        return;
    }
    if (scrollPart_ < 1 || scrollPart_ > 4) return;
    scrollTimer_ -= Owner ? Owner->FrameDelta : 0;
    if (scrollTimer_ > 0) return;
    scrollTimer_ = std::max(scrollTimer_ + KeyRepeatInterval, 1);
    const int32_t page = std::max(VisibleRows(), 1);
    const int32_t moves[] = {0, -1, 1, -page, page};
    ScrollTo(topRow_ + moves[scrollPart_]);
}

void TRukoTextBox::LButtonUp(int32_t, int32_t)
{
    dragging_ = false;
    scrollPart_ = 0;
}

bool TRukoTextBox::WheelTurned(bool up)
{
    if (!MultiLine || !shown_ || Paused) return false;
    ScrollTo(topRow_ + (up ? -3 : 3));
    return true;
}

bool TRukoTextBox::ScrollBarPress(int32_t x, int32_t y)
{
    const TRect bar = ScrollBarRect();
    if (!bar.Contains(x, y)) return false;
    const TRect thumb = ThumbRect();
    if (y < bar.Top + ScrollBarWidth)
        scrollPart_ = 1;
    else if (y >= bar.Bottom - ScrollBarWidth)
        scrollPart_ = 2;
    else if (!thumb.IsEmpty() && y >= thumb.Top && y < thumb.Bottom)
        scrollPart_ = 5, thumbGrab_ = y - thumb.Top;
    else
        scrollPart_ = thumb.IsEmpty() ? 0 : (y < thumb.Top ? 3 : 4);
    if (scrollPart_ >= 1 && scrollPart_ <= 4) {
        // One step at once, then the hold repeats after the key delay.
        scrollTimer_ = 0;
        MouseHold();
        scrollTimer_ = KeyRepeatDelay;
    }
    return true;
}

} // namespace ruko
